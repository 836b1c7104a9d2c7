#pragma once

#include "session/sftp/SftpSlice.h"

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
    // Attempts, each in its turn on the connection, until one is not refused.
    static QCoro::Task<> inTurns(std::shared_ptr<FileManager> task,
                                 std::function<QCoro::Task<Attempt>(bool mayRetry)> attempt);
    // One attempt in its turn; Refused when the server refused the channel and mayRetry.
    static QCoro::Task<Attempt> uploadOnce(std::shared_ptr<FileManager> task, bool mayRetry);
    static QCoro::Task<Attempt> downloadOnce(std::shared_ptr<FileManager> task, QString localDir, bool mayRetry);
};

} // namespace tolvex
