#include "session/sftp/SftpTransfers.h"

#include "core/common/registry/Registry.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/RemotePath.h"
#include "session/term/TermLogic.h"
#include "session/term/TermModel.h"

namespace tolvex {

namespace {
TermState &transferState() { return Registry::find<TermLogic>()->state; }
} // namespace

std::shared_ptr<FileManager> queueUpload(TermModel &session, const QString &localPath, const QByteArray &remoteDir) {
    auto task = std::make_shared<FileManager>(localPath, remoteDir, session.sftp, FileManager::Upload);
    transferState().transferQueue.append(task);
    return task;
}

std::shared_ptr<FileManager> queueDownload(TermModel &session, const QByteArray &remotePath, const QString &localDir) {
    auto task = std::make_shared<FileManager>(localDir, remotePath, session.sftp, FileManager::Download);
    transferState().transferQueue.append(task);
    return task;
}

void pauseTransfer(FileManager &task) { task.status = FileManager::Paused; }
void resumeTransfer(const std::shared_ptr<FileManager> &) {}
void cancelTransfer(const std::shared_ptr<FileManager> &task) {
    task->status = FileManager::Cancelled;
    transferState().transferQueue.removeIf([&](const auto &t) { return t == task; });
}
void clearFinishedTransfers() {
    transferState().transferQueue.removeIf([](const auto &t) { return t->status() == FileManager::Done; });
}

} // namespace tolvex
