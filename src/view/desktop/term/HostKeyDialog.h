#pragma once

#include "session/ssh/SshTypes.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/PromptPresence.h"

class QLabel;
class QPushButton;

namespace tolvex {

// Asks whether to trust a host key that is not stored, or that differs from
// the stored one. Closing it or pressing Enter refuses; a press outside does
// nothing.
class HostKeyDialog : public BlurPanelDialog {
    Q_OBJECT
public:
    explicit HostKeyDialog(const HostKeyQuestion &question, QWidget *parent = nullptr);

    HostKeyDecision decision() const { return _decision; }
    QString detailsText() const;
    QPushButton *refuseButton() const { return _refuse; }
    QPushButton *acceptOnceButton() const { return _once; }
    QPushButton *acceptAndStoreButton() const { return _store; }

private:
    void _decide(HostKeyDecision decision);

    HostKeyDecision _decision = HostKeyDecision::Refuse;
    QLabel *_details;
    QPushButton *_refuse;
    QPushButton *_once;
    QPushButton *_store;
    PromptPresence::Hold _open;
};

} // namespace tolvex
