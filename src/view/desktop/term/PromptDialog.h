#pragma once

#include "session/ssh/SshTypes.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/PromptPresence.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tolvex {

// One keyboard-interactive prompt: the answer is hidden until the eye is
// pressed. A press outside does not close it.
class PromptDialog : public BlurPanelDialog {
    Q_OBJECT
public:
    // The panel colour and padding the session's prompts share.
    static constexpr int kPadding = 20;
    static QColor panelColor();

    explicit PromptDialog(const KbdIntPrompt &prompt, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QToolButton *eyeButton() const { return _eye; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *okButton() const { return _ok; }
    bool isHidden() const;
    void toggleVisible();

private:
    QLineEdit *_field;
    QToolButton *_eye;
    QPushButton *_cancel;
    QPushButton *_ok;
    PromptPresence::Hold _open;
};

} // namespace tolvex
