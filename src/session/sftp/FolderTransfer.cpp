#include "session/sftp/FolderTransfer.h"

#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/RemotePath.h"
#include "session/sftp/SftpTransfers.h"
#include "session/sftp/TarGz.h"
#include "session/sftp/TransferRun.h"
#include "session/ssh/SshTypes.h"
#include "session/term/TermModel.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvex {

namespace {

QString quoted(const QByteArray &remote) { return TermModel::shellQuote(QString::fromUtf8(remote)); }

// The command's error text, else its exit status.
QString commandFailure(const SshExecResult &r) {
    const QString err = QString::fromUtf8(r.err).trimmed();
    return err.isEmpty() ? QStringLiteral("exit status %1").arg(r.exitStatus) : err;
}

QCoro::Task<SshExecResult> runRemote(const std::weak_ptr<TermModel> &weak, const QString &command) {
    const std::shared_ptr<TermModel> session = weak.lock();
    if (!session) {
        throw SshError(QStringLiteral("the session is closed"));
    }
    auto running = session->execute(command);
    SshExecResult r = co_await running;
    co_return r;
}

// The folder's parent and its last part; "/" has no last part.
std::pair<QByteArray, QByteArray> parentAndName(const QByteArray &path) {
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0) {
        return {QByteArrayLiteral("."), p};
    }
    return {slash == 0 ? QByteArrayLiteral("/") : p.left(slash), p.mid(slash + 1)};
}

} // namespace

QString FolderTransfer::remoteTempCommand(const QByteArray &folder) {
    return QStringLiteral("mktemp -- ") + quoted(RemotePath::child(folder, ".tolvex-upload-XXXXXXXXXX"));
}

QString FolderTransfer::remotePackCommand(const QByteArray &parent, const QByteArray &name) {
    // The archive's name comes from mktemp; it is removed again when tar fails.
    return QStringLiteral("a=$(mktemp) || exit 1; tar -czf \"$a\" -C %1 -- %2 || { s=$?; rm -f -- \"$a\"; exit $s; };"
                          " printf '%s\\n' \"$a\"")
        .arg(quoted(parent), quoted(name));
}

QString FolderTransfer::remoteUnpackCommand(const QByteArray &archive, const QByteArray &folder) {
    return QStringLiteral("tar -xzf %1 -C %2; s=$?; rm -f -- %1; exit $s").arg(quoted(archive), quoted(folder));
}

QCoro::Task<FolderTransfer::Outcome> FolderTransfer::upload(std::weak_ptr<TermModel> weak, QString localFolder,
                                                            QByteArray remoteDir) {
    const QFileInfo info(localFolder);
    if (!info.isDir()) {
        qDebug().noquote() << "文件夹不存在";
        co_return Outcome::Failed;
    }
    QTemporaryDir scratch; // private (0700); holds the archive until the run ends
    std::shared_ptr<FileManager> task;
    QByteArray remoteArchive;
    try {
        if (!scratch.isValid()) {
            throw TarGz::Error(QStringLiteral("cannot make a temporary folder: %1").arg(scratch.errorString()));
        }
        const QString archive = QDir(scratch.path()).filePath(info.fileName() + QStringLiteral(".tar.gz"));
        auto packing = TarGz::packAsync(info.absoluteFilePath(), archive);
        co_await packing;
        auto naming = runRemote(weak, remoteTempCommand(remoteDir));
        const SshExecResult made = co_await std::move(naming);
        if (made.exitStatus != 0) {
            throw SshError(QStringLiteral("mktemp: ") + commandFailure(made));
        }
        remoteArchive = made.out.trimmed();
        const std::shared_ptr<TermModel> session = weak.lock();
        if (!session || !session->sftp) {
            throw SshError(QStringLiteral("SFTP is not open"));
        }
        task = std::make_shared<FileManager>(archive, remoteDir, session->sftp, FileManager::Upload);
        task->name = QString::fromUtf8(RemotePath::baseName(remoteArchive));
        task->isFolder = 1;
        task->folderName = info.fileName();
        transferQueue().append(task);
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        qDebug().noquote() << "文件夹上传失败: " << why;
        showToastFlat(QStringLiteral("上传失败"), why, ToastKind::error);
        if (!remoteArchive.isEmpty()) {
            startDetached(runRemote(weak, QStringLiteral("rm -f -- ") + quoted(remoteArchive)));
        }
        co_return Outcome::Failed;
    }
    co_await TransferRun::upload(task);
    // A paused or failed upload may still be resumed from its row.
    co_await transferEnded(task);
    if (task->status() != FileManager::Done) {
        try {
            auto removing = runRemote(weak, QStringLiteral("rm -f -- ") + quoted(remoteArchive));
            co_await std::move(removing);
        } catch (const std::exception &) {}
        co_return Outcome::Stopped;
    }
    showToastFlat(QStringLiteral("上传成功"), QStringLiteral("打包文件上传成功，准备解压..."), ToastKind::success);
    try {
        auto unpacking = runRemote(weak, remoteUnpackCommand(remoteArchive, remoteDir));
        const SshExecResult r = co_await std::move(unpacking);
        if (r.exitStatus != 0) {
            throw SshError(commandFailure(r));
        }
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        qDebug().noquote() << "Failed to upload file: " << QString::fromUtf8(remoteArchive) << ", error: " << why;
        showToastFlat(QStringLiteral("解压失败"), why, ToastKind::error);
        co_return Outcome::Failed;
    }
    showToastFlat(QStringLiteral("解压完成"), QStringLiteral("文件夹内容已恢复"), ToastKind::success);
    co_return Outcome::Done;
}

QCoro::Task<FolderTransfer::Outcome> FolderTransfer::download(std::weak_ptr<TermModel> weak, QByteArray remoteFolder,
                                                              QString localDir) {
    const auto [parent, name] = parentAndName(remoteFolder);
    const std::shared_ptr<TermModel> owner = weak.lock();
    if (!owner || !owner->sftp || name.isEmpty()) {
        co_return Outcome::Failed;
    }
    const QString folderName = QString::fromUtf8(name);
    if (localDir.isEmpty()) {
        localDir = QDir::currentPath(); // where a file download without a folder lands too
    }
    auto task = std::make_shared<FileManager>(QString(), QByteArray(), owner->sftp, FileManager::Download);
    task->name = folderName;
    task->isFolder = 1;
    task->folderName = folderName;
    task->status = FileManager::Preparing;
    transferQueue().append(task);

    auto fail = [&task](const QString &why) {
        qDebug().noquote() << "文件夹下载失败: " << why;
        task->error = why; // the row shows it; the task stays until cancelled
        showToastFlat(QStringLiteral("下载失败"), why, ToastKind::error);
    };

    QByteArray remoteArchive;
    try {
        auto packing = runRemote(weak, remotePackCommand(parent, name));
        const SshExecResult r = co_await std::move(packing);
        if (r.exitStatus != 0) {
            throw SshError(QStringLiteral("tar: ") + commandFailure(r));
        }
        remoteArchive = r.out.trimmed();
        if (remoteArchive.isEmpty()) {
            throw SshError(QStringLiteral("the host named no archive"));
        }
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return Outcome::Failed;
    }
    if (task->status() == FileManager::Cancelled) {
        startDetached(runRemote(weak, QStringLiteral("rm -f -- ") + quoted(remoteArchive)));
        co_return Outcome::Stopped;
    }
    QTemporaryDir scratch;
    task->remotePath = remoteArchive;
    task->status = FileManager::Running;
    co_await TransferRun::download(task, scratch.path());
    try {
        auto removing = runRemote(weak, QStringLiteral("rm -f -- ") + quoted(remoteArchive));
        const SshExecResult r = co_await std::move(removing);
        if (r.exitStatus != 0) {
            qDebug().noquote() << "cannot remove" << QString::fromUtf8(remoteArchive) << commandFailure(r);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "cannot remove" << QString::fromUtf8(remoteArchive) << e.what();
    }
    if (task->status() == FileManager::Cancelled) {
        co_return Outcome::Stopped;
    }
    if (task->status() != FileManager::Done) {
        showToastFlat(QStringLiteral("下载失败"), task->error(), ToastKind::error);
        co_return Outcome::Failed;
    }
    try {
        auto unpacking = TarGz::extractAsync(task->localPath(), localDir);
        const TarGz::Extracted got = co_await unpacking;
        task->localPath = QDir(localDir).filePath(folderName);
        if (!got.refused.isEmpty()) {
            showToastFlat(QStringLiteral("部分内容未解压"), got.refused.join(QLatin1Char('\n')), ToastKind::warning);
        }
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return Outcome::Failed;
    }
    co_return Outcome::Done;
}

} // namespace tolvex
