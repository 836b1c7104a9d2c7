#pragma once

#include "core/model/supervisory_models/TopProcesses.h"
#include "view/common/widget/BlurPanelDialog.h"

#include <functional>
#include <memory>

#include <QCoroTask>

class QMessageBox;

namespace tolvex {

class TermModel;

// The details of one process as it was when its row was tapped, in a bottom
// sheet over the window: chips, the command line and executable with copy
// buttons, and ending the process after a confirmation. A press outside the
// sheet closes it. Deletes itself when closed.
class ProcessDetailsSheet : public BlurPanelDialog {
    Q_OBJECT
public:
    // Ends a process on the session's host and returns the command's output;
    // throws when it cannot.
    using Killer = std::function<QCoro::Task<QString>(TermModel &session, int pid)>;
    // The session's own kill command.
    static Killer sessionKiller();

    ProcessDetailsSheet(std::shared_ptr<TermModel> session, TopProcess process, Killer killer, QWidget *parent);

    const TopProcess &process() const { return _process; }
    void copyAll();
    // Opens the confirmation; "强制停止" goes on to end the process.
    QMessageBox *askKill();

signals:
    // After a kill finished, with its outcome (for tests).
    void killFinished(bool ok, QString message);

private:
    QCoro::Task<> _kill();
    static void _copy(const QString &text);

    std::shared_ptr<TermModel> _session;
    TopProcess _process;
    Killer _killer;
    QDialog *_progress = nullptr;
};

} // namespace tolvex
