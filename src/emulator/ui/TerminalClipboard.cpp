#include "emulator/ui/TerminalClipboard.h"

#include <QGuiApplication>

namespace tolvex::emu {

bool TerminalClipboard::supportsSelection() const { return QGuiApplication::clipboard()->supportsSelection(); }

QString TerminalClipboard::text(QClipboard::Mode mode) const { return QGuiApplication::clipboard()->text(mode); }

void TerminalClipboard::setText(const QString &text, QClipboard::Mode mode) {
    QGuiApplication::clipboard()->setText(text, mode);
}

TerminalClipboard &TerminalClipboard::system() {
    static TerminalClipboard clipboard;
    return clipboard;
}

} // namespace tolvex::emu
