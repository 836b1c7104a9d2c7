#pragma once

#include "session/sftp/SftpSlice.h"

#include <QCoroTask>

#include <memory>

namespace tolvex {

class FileManager;

// Runs one task on the UI thread, one bounded step at a time on the worker of
// the task's session; between steps it reads the task's status, so pause and
// cancel take effect at the next step. A run that fails sets the task's error.
class TransferRun {
public:
    // The step size of every run (tests make it small to stop at known offsets).
    static SliceBudget &budget();

    static QCoro::Task<> upload(std::shared_ptr<FileManager> task);
    static QCoro::Task<> download(std::shared_ptr<FileManager> task, QString localDir);
};

} // namespace tolvex
