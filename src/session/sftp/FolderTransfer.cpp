#include "session/sftp/FolderTransfer.h"

#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/GrowingFile.h"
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

#include <atomic>
#include <optional>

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

QString FolderTransfer::remotePackCommand(const QByteArray &archive, const QByteArray &parent,
                                          const QByteArray &name) {
    return QStringLiteral("tar -czf %1 -C %2 -- %3").arg(quoted(archive), quoted(parent), quoted(name));
}

QString FolderTransfer::remoteUnpackCommand(const QByteArray &archive, const QByteArray &folder) {
    return QStringLiteral("tar -xzf %1 -C %2; s=$?; rm -f -- %1; exit $s").arg(quoted(archive), quoted(folder));
}

namespace {

// Waits for a thread's result, whatever it is; its error text, if any.
template <class R>
QCoro::Task<QString> settle(OneShot<R> running) {
    try {
        co_await running;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// The host's tar; `ended` turns true when it returned, however it went.
QCoro::Task<SshExecResult> packOnHost(std::weak_ptr<TermModel> weak, QString command,
                                      std::shared_ptr<std::atomic<bool>> ended) {
    struct Mark {
        std::atomic<bool> &ended;
        ~Mark() { ended = true; }
    } mark{*ended};
    auto running = runRemote(weak, command);
    co_return co_await std::move(running);
}

void folderUploadFailed(const QString &why) {
    qDebug().noquote() << "文件夹上传失败: " << why;
    showToastFlat(QStringLiteral("上传失败"), why, ToastKind::error);
}

QCoro::Task<> removeRemote(std::weak_ptr<TermModel> weak, QByteArray archive) {
    try {
        auto removing = runRemote(weak, QStringLiteral("rm -f -- ") + quoted(archive));
        const SshExecResult r = co_await std::move(removing);
        if (r.exitStatus != 0) {
            qDebug().noquote() << "cannot remove" << QString::fromUtf8(archive) << commandFailure(r);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "cannot remove" << QString::fromUtf8(archive) << e.what();
    }
}

// An upload's archive and its ".tmp".
QCoro::Task<> removeUpload(std::weak_ptr<TermModel> weak, QByteArray archive) {
    try {
        auto removing = runRemote(weak, QStringLiteral("rm -f -- %1 %2")
                                            .arg(quoted(archive), quoted(archive + QByteArrayLiteral(".tmp"))));
        co_await std::move(removing);
    } catch (const std::exception &) {}
}

// Once the host's tar ended, its archive goes.
QCoro::Task<> removeAfter(QCoro::Task<SshExecResult> tar, std::weak_ptr<TermModel> weak, QByteArray archive) {
    try {
        co_await std::move(tar);
    } catch (const std::exception &) {}
    auto removing = removeRemote(weak, archive);
    co_await std::move(removing);
}

} // namespace

QCoro::Task<FolderTransfer::Outcome> FolderTransfer::upload(std::weak_ptr<TermModel> weak, QString localFolder,
                                                            QByteArray remoteDir) {
    const QFileInfo info(localFolder);
    if (!info.isDir()) {
        qDebug().noquote() << "文件夹不存在";
        co_return Outcome::Failed;
    }
    QTemporaryDir scratch; // private (0700); holds the archive until the run ends
    if (!scratch.isValid()) {
        folderUploadFailed(QStringLiteral("cannot make a temporary folder: %1").arg(scratch.errorString()));
        co_return Outcome::Failed;
    }
    // The archive is sent while it is packed: the upload reads as far as the
    // packer wrote. Every way out below waits for the packer, which writes
    // into the scratch folder.
    const QString archive = QDir(scratch.path()).filePath(info.fileName() + QStringLiteral(".tar.gz"));
    auto stream = std::make_shared<GrowingFile>(archive);
    QFile(archive).open(QIODevice::WriteOnly); // there before the upload opens it
    OneShot<QStringList> packing = TarGz::packAsync(info.absoluteFilePath(), stream);
    std::shared_ptr<FileManager> task;
    QByteArray remoteArchive;
    QString failure;
    try {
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
        task->localStream = stream;
        transferQueue().append(task);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        stream->abandon(failure);
        auto stopping = settle(packing);
        co_await std::move(stopping);
        folderUploadFailed(failure);
        if (!remoteArchive.isEmpty()) {
            startDetached(removeUpload(weak, remoteArchive));
        }
        co_return Outcome::Failed;
    }
    co_await TransferRun::upload(task);
    if (task->status() == FileManager::Cancelled) {
        stream->abandon(QStringLiteral("the upload was cancelled"));
    }
    auto packed = settle(packing);
    const QString packFailure = co_await std::move(packed);
    if (!packFailure.isEmpty() && task->status() != FileManager::Cancelled) {
        // Nothing to unpack: the task goes, and so does what reached the host.
        task->status = FileManager::Cancelled;
        transferQueue().removeIf([&task](const auto &t) { return t == task; });
        folderUploadFailed(packFailure);
        auto removing = removeUpload(weak, remoteArchive);
        co_await std::move(removing);
        co_return Outcome::Failed;
    }
    // A paused or failed upload may still be resumed from its row.
    co_await transferEnded(task);
    if (task->status() != FileManager::Done) {
        auto removing = removeUpload(weak, remoteArchive);
        co_await std::move(removing);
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
        if (task->status() == FileManager::Done) {
            task->status = FileManager::Preparing; // nothing of it is in place
        }
        showToastFlat(QStringLiteral("下载失败"), why, ToastKind::error);
    };

    // The host's tar writes the archive while it is downloaded, and it is
    // unpacked while it arrives; it lands in a hidden folder beside the
    // target and moves into place only when every step succeeded.
    QByteArray remoteArchive;
    QTemporaryDir scratch;
    std::shared_ptr<TarGz::Staging> staging;
    try {
        if (!scratch.isValid()) {
            throw TarGz::Error(QStringLiteral("cannot make a temporary folder: %1").arg(scratch.errorString()));
        }
        staging = std::make_shared<TarGz::Staging>(localDir);
        auto naming = runRemote(weak, QStringLiteral("mktemp"));
        const SshExecResult made = co_await std::move(naming);
        if (made.exitStatus != 0) {
            throw SshError(QStringLiteral("mktemp: ") + commandFailure(made));
        }
        remoteArchive = made.out.trimmed();
        if (remoteArchive.isEmpty()) {
            throw SshError(QStringLiteral("the host named no archive"));
        }
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return Outcome::Failed;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto packing = packOnHost(weak, remotePackCommand(remoteArchive, parent, name), ended);
    const QString archive = QDir(scratch.path()).filePath(folderName + QStringLiteral(".tar.gz"));
    QFile(archive).open(QIODevice::WriteOnly); // there before the unpacker opens it
    auto stream = std::make_shared<GrowingFile>(archive);
    OneShot<TarGz::Extracted> unpacking = TarGz::extractAsync(stream, staging->path());

    task->remotePath = remoteArchive;
    task->localStream = stream;
    task->remoteEnded = ended;
    if (task->status() != FileManager::Cancelled) {
        task->status = FileManager::Running;
        co_await TransferRun::download(task, scratch.path());
    }
    if (task->status() != FileManager::Done) {
        stream->fail(task->error().isEmpty() ? QStringLiteral("the download stopped") : task->error());
    }
    auto unpacked = settle(unpacking);
    const QString unpackFailure = co_await std::move(unpacked);
    if (task->status() == FileManager::Cancelled) {
        // The host's tar may still run: its archive goes once it ends.
        startDetached(removeAfter(std::move(packing), weak, remoteArchive));
        co_return Outcome::Stopped;
    }
    std::optional<SshExecResult> tar;
    QString tarFailure;
    try {
        tar = co_await std::move(packing);
    } catch (const std::exception &e) {
        tarFailure = QString::fromUtf8(e.what());
    }
    auto removing = removeRemote(weak, remoteArchive);
    co_await std::move(removing);
    if (tar && tar->exitStatus != 0) {
        tarFailure = commandFailure(*tar);
    }
    if (!tarFailure.isEmpty()) {
        fail(QStringLiteral("tar: ") + tarFailure);
        co_return Outcome::Failed;
    }
    if (task->status() != FileManager::Done) {
        fail(task->error().isEmpty() ? unpackFailure : task->error());
        co_return Outcome::Failed;
    }
    if (!unpackFailure.isEmpty()) {
        fail(unpackFailure);
        co_return Outcome::Failed;
    }
    try {
        auto committing = TarGz::commitAsync(staging);
        QStringList refused = co_await committing;
        auto got = co_await unpacking;
        refused = got.refused + refused;
        task->localPath = QDir(localDir).filePath(folderName);
        if (!refused.isEmpty()) {
            showToastFlat(QStringLiteral("部分内容未解压"), refused.join(QLatin1Char('\n')), ToastKind::warning);
        }
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        co_return Outcome::Failed;
    }
    co_return Outcome::Done;
}

} // namespace tolvex
