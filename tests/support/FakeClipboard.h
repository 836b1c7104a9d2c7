#pragma once

#include "emulator/ui/TerminalClipboard.h"

#include <QString>

namespace tolvex::test {

// A clipboard and a primary selection of the test's own, for a terminal view:
// the offscreen platform has no primary selection, and a test must not depend
// on what another program put on the real clipboard.
class FakeClipboard : public emu::TerminalClipboard {
public:
    explicit FakeClipboard(bool withSelection = true) : withSelection(withSelection) {}

    bool supportsSelection() const override { return withSelection; }
    QString text(QClipboard::Mode mode) const override {
        if (mode == QClipboard::Selection)
            return withSelection ? selection : QString();
        return clipboard;
    }
    void setText(const QString &text, QClipboard::Mode mode) override {
        if (mode == QClipboard::Selection) {
            if (withSelection)
                selection = text;
        } else {
            clipboard = text;
        }
    }

    bool withSelection;
    QString clipboard;
    QString selection;
};

} // namespace tolvex::test
