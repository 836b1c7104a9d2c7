#pragma once

#include <QClipboard>
#include <QString>

namespace tolvex::emu {

// Where a terminal view copies to and pastes from: the clipboard and, where the
// windowing system has one (X11, Wayland), the primary selection that a mouse
// selection sets and a middle click pastes. The system one by default; a test
// gives its own, as the offscreen platform has no primary selection.
class TerminalClipboard {
public:
    virtual ~TerminalClipboard() = default;

    virtual bool supportsSelection() const;
    virtual QString text(QClipboard::Mode mode) const;
    virtual void setText(const QString &text, QClipboard::Mode mode);

    // The application's clipboard (QGuiApplication::clipboard()).
    static TerminalClipboard &system();
};

} // namespace tolvex::emu
