#pragma once

#include "session/sftp/SftpSlice.h"
#include "session/ssh/ChannelBudget.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tolvex {

class FileManager;

// Runs one task on the UI thread, one bounded step at a time on the worker of
// the task's session; between steps it reads the task's status, so pause and
// cancel take effect at the next step. A run that fails sets the task's error.
// A run first waits for its turn on its connection (TransferLine); one whose
// channel the server refuses goes back to waiting instead of failing.
class TransferRun {
public:
    static QCoro::Task<> upload(std::shared_ptr<FileManager> task);
    static QCoro::Task<> download(std::shared_ptr<FileManager> task, QString localDir);

private:
    enum class Attempt { Ended, Refused };
    // The place an attempt holds in its connection's session count, and the
    // channel it opened there (0 until it did): the place is given back once
    // the server has confirmed that channel's close.
    struct Turn {
        ChannelBudget::Lease lease;
        int channel = 0;
        // The job has opened its channel (or not yet: nothing changes).
        void opened(int id);
    };
    // Attempts, each in its turn on the connection, until one is not refused.
    static QCoro::Task<> inTurns(std::shared_ptr<FileManager> task,
                                 std::function<QCoro::Task<Attempt>(bool mayRetry, Turn &turn)> attempt);
    // One attempt in its turn; Refused when the server refused the channel and mayRetry.
    static QCoro::Task<Attempt> uploadOnce(std::shared_ptr<FileManager> task, bool mayRetry, Turn &turn);
    static QCoro::Task<Attempt> downloadOnce(std::shared_ptr<FileManager> task, QString localDir, bool mayRetry,
                                             Turn &turn);
};

} // namespace tolvex
