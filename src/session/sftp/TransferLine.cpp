#include "session/sftp/TransferLine.h"

#include "core/common/util/OneShot.h"
#include "session/sftp/FileManager.h"
#include "session/ssh/SftpChannel.h"

#include <QTimer>

namespace tolvex {

namespace {

bool leftTheLine(const FileManager &task) {
    const int status = task.status();
    return status == FileManager::Paused || status == FileManager::Cancelled || status == FileManager::Done;
}

// Completes on the budget's next change (unless told to wait out the pause),
// the task's next status or the pause, whichever comes first.
struct Wake {
    OneShot<> woken;
    QObject context;
    QTimer pause;

    Wake(const ChannelBudget &budget, const FileManager &task, int pauseMs, bool onBudgetChange = true) {
        if (onBudgetChange) {
            QObject::connect(&budget, &ChannelBudget::changed, &context, [w = woken] { w.complete(); });
        }
        task.status.watch(&context, [w = woken] { w.complete(); });
        if (pauseMs >= 0) {
            pause.setSingleShot(true);
            QObject::connect(&pause, &QTimer::timeout, &context, [w = woken] { w.complete(); });
            pause.start(pauseMs);
        }
    }
};

} // namespace

QCoro::Task<std::optional<ChannelBudget::Lease>> TransferLine::turn(std::shared_ptr<FileManager> task) {
    std::shared_ptr<ChannelBudget> budget;
    if (const std::shared_ptr<SftpChannel> client = task->client.lock()) {
        budget = client->budget();
    }
    if (!budget) {
        co_return ChannelBudget::Lease();
    }
    const quint64 ticket = budget->enterTransferLine();
    struct Leave {
        ChannelBudget &budget;
        FileManager &task;
        quint64 ticket;
        ~Leave() {
            task.waiting = false;
            budget.leaveTransferLine(ticket);
        }
    } leave{*budget, *task, ticket};
    while (!leftTheLine(*task) && !budget->mayStartTransfer(ticket)) {
        task->waiting = true;
        Wake wake(*budget, *task, -1);
        co_await wake.woken;
    }
    if (leftTheLine(*task)) {
        co_return std::nullopt;
    }
    co_return budget->takeTransfer();
}

QCoro::Task<> TransferLine::afterRefusal(std::shared_ptr<FileManager> task, ChannelBudget::Lease turn) {
    std::shared_ptr<SftpChannel> client = task->client.lock();
    if (!client) {
        co_return;
    }
    const std::shared_ptr<ChannelBudget> budget = client->budget();
    client.reset();
    const bool explained = turn.refused();
    turn.release();
    task->waiting = true;
    // A refusal the limit does not explain is a channel closed here that the
    // server still counts: only time frees it, not a change here (another
    // refused transfer giving its turn back would wake this one at once, and
    // the two would use up their refusals while the server catches up).
    Wake wake(*budget, *task, kRefusalPauseMs, explained);
    co_await wake.woken;
    task->waiting = false;
}

} // namespace tolvex
