#include "session/sftp/SftpTransfers.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/TransferRun.h"
#include "session/termpage/TermLogic.h"
#include "session/term/TermModel.h"

#include <QDebug>

#include <algorithm>

namespace tolvex {

RxList<std::shared_ptr<FileManager>> &transferQueue() {
    return Registry::obtain<TermLogic>()->state.transferQueue;
}

int unfinishedTransfers() {
    const auto &items = transferQueue().items();
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto &t) { return t->unfinished(); }));
}

void announceIfAllDone() {
    if (unfinishedTransfers() == 0) {
        showToastFlat(QStringLiteral("传输完毕"), QStringLiteral("所有任务已传输完毕"), ToastKind::success);
    }
}

std::shared_ptr<FileManager> queueUpload(TermModel &session, const QString &localPath, const QByteArray &remoteDir,
                                         SliceBudget budget) {
    if (!session.sftp) {
        return nullptr;
    }
    qDebug().noquote() << "Uploading file: " << localPath;
    auto task = std::make_shared<FileManager>(localPath, remoteDir, session.sftp, FileManager::Upload);
    task->budget = budget;
    transferQueue().append(task);
    startDetached(TransferRun::upload(task));
    return task;
}

std::shared_ptr<FileManager> queueDownload(TermModel &session, const QByteArray &remotePath, const QString &localDir,
                                           SliceBudget budget) {
    if (!session.sftp) {
        return nullptr;
    }
    auto task = std::make_shared<FileManager>(localDir, remotePath, session.sftp, FileManager::Download);
    task->budget = budget;
    transferQueue().append(task);
    startDetached(TransferRun::download(task, localDir));
    return task;
}

void pauseTransfer(FileManager &task) {
    // A waiting upload can be held back too: it leaves the line.
    if (task.isUpload() && (task.status() == FileManager::Running || task.waiting())) {
        task.status = FileManager::Paused;
    }
}

void resumeTransfer(const std::shared_ptr<FileManager> &task) {
    // A second run over one ".tmp" would write it twice.
    if (!task->isUpload() || task->running() || task->status() == FileManager::Running ||
        task->status() == FileManager::Done || task->status() == FileManager::Cancelled) {
        return;
    }
    task->status = FileManager::Running;
    task->error = QString();
    startDetached(TransferRun::upload(task));
}

void cancelTransfer(const std::shared_ptr<FileManager> &task) {
    task->status = FileManager::Cancelled;
    transferQueue().removeIf([&](const auto &t) { return t == task; });
}

OneShot<> transferEnded(const std::shared_ptr<FileManager> &task) {
    OneShot<> ended;
    auto check = [ended, weak = std::weak_ptr<FileManager>(task)] {
        const auto t = weak.lock();
        if (!t || t->status() == FileManager::Done || t->status() == FileManager::Cancelled) {
            ended.complete();
        }
    };
    task->status.watch(task.get(), check);
    QObject::connect(task.get(), &QObject::destroyed, [ended] { ended.complete(); });
    check();
    return ended;
}

void clearFinishedTransfers() {
    transferQueue().removeIf([](const auto &t) { return t->status() == FileManager::Done; });
}

} // namespace tolvex
