#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/util/OneShot.h"
#include "session/sftp/SliceBudget.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tolvex {
class TermModel;
class FileManager;

// Makes an upload task of one local file into a remote folder of the session, queues it, starts it.
// budget: the step size of its runs.
std::shared_ptr<FileManager> queueUpload(TermModel &session, const QString &localPath, const QByteArray &remoteDir,
                                         SliceBudget budget = {});
// Makes a download task of one remote file into a local folder, queues it, starts it.
std::shared_ptr<FileManager> queueDownload(TermModel &session, const QByteArray &remotePath, const QString &localDir,
                                           SliceBudget budget = {});

// The transfer panel's buttons. Pause: a running upload stops at its next
// step, the ".tmp" stays; a waiting one leaves the line. Resume: a paused, failed or new upload starts a run
// unless one of the task still runs. Cancel: the task leaves the queue; a
// running upload removes its ".tmp", a running download stops.
void pauseTransfer(FileManager &task);
void resumeTransfer(const std::shared_ptr<FileManager> &task);
void cancelTransfer(const std::shared_ptr<FileManager> &task);
// Completes once the task is done or cancelled (a paused or failed upload may
// still be resumed, so it is waited for), or when the task is gone.
OneShot<> transferEnded(const std::shared_ptr<FileManager> &task);
// Removes every done task from the queue.
void clearFinishedTransfers();

// The application-wide queue (TermState::transferQueue).
RxList<std::shared_ptr<FileManager>> &transferQueue();
// Tasks whose status is not done.
int unfinishedTransfers();
// Shows the "all done" toast when no unfinished task is left.
void announceIfAllDone();

} // namespace tolvex
