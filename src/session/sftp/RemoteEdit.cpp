#include "session/sftp/RemoteEdit.h"

#include "core/common/util/FileUtil.h"
#include "core/common/util/Toast.h"
#include "core/model/HostModel.h"
#include "session/sftp/EditWatcher.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/RemotePath.h"
#include "session/sftp/SftpFileOps.h"
#include "session/sftp/TransferRun.h"
#include "session/sftp/WriteBackJob.h"
#include "session/ssh/SftpChannel.h"
#include "session/ssh/SshTypes.h"
#include "session/term/TermModel.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/stat.h>

namespace tolvex {

namespace {

std::shared_ptr<SftpChannel> sftpOf(const std::shared_ptr<TermModel> &session) {
    if (!session || !session->sftp) {
        throw SshError(QStringLiteral("SFTP is not open"));
    }
    return session->sftp;
}

QByteArray remoteFolderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The permission step: the upload must be able to write the file, and nothing
// is ever opened to others. Gives the attributes the write goes by.
QCoro::Task<RemoteStat> makeWritable(std::shared_ptr<TermModel> session, QByteArray path, RemoteStat st) {
    qDebug().noquote() << "远程文件存在，检查权限...";
    if (!st.permissions) {
        qDebug().noquote() << "⚠️ 无法获取远程文件权限，按原样写入";
        co_return st;
    }
    if (*st.permissions & 0200) {
        qDebug().noquote() << "✅ 远程文件属主已有写权限，无需修改";
        co_return st;
    }
    qDebug().noquote() << "⚠️ 文件属主不可写，检查当前SSH用户UID...";
    auto asking = session->execute(QStringLiteral("id -u"));
    const SshExecResult r = co_await std::move(asking);
    bool ok = false;
    const qint64 uid = QString::fromUtf8(r.out).trimmed().toLongLong(&ok);
    if (r.exitStatus != 0 || !ok) {
        throw SshError(QStringLiteral("cannot learn the SSH user's uid: %1").arg(QString::fromUtf8(r.err).trimmed()));
    }
    const qint64 owner = st.uid ? qint64(*st.uid) : -1;
    qDebug().noquote() << "远程文件UID=" << owner << ", 当前SSH用户(uid=" << uid << ")";
    if (owner != uid) {
        throw SshError(
            QStringLiteral("%1 属于其他用户 (uid %2)，属主无写权限，未上传").arg(QString::fromUtf8(path)).arg(owner));
    }
    const std::uint32_t mode = (*st.permissions & 07777) | 0200;
    qDebug().noquote() << "✅ 当前用户是属主，只添加属主写权限";
    auto changing = SftpFileOps::chmod(*sftpOf(session), path, mode);
    co_await changing;
    st.permissions = (*st.permissions & ~07777u) | mode;
    co_return st;
}

} // namespace

QString RemoteEdit::editFolder() { return QDir(QDir::tempPath()).filePath(QStringLiteral("Tolvex_edit")); }

QString RemoteEdit::localCopyPath(const HostModel &host, const QByteArray &remotePath) {
    const QString hostTag = sanitizeWindowsFileNamePart(
        QStringLiteral("%1@%2_%3").arg(host.username, host.ipAddress).arg(host.port));
    const QString folderTag = QString::fromLatin1(
        QCryptographicHash::hash(remoteFolderOf(remotePath), QCryptographicHash::Sha256).toHex().left(16));
    return QDir(editFolder())
        .filePath(hostTag + QLatin1Char('/') + folderTag + QLatin1Char('/') +
                  sanitizeWindowsFileNamePart(QString::fromUtf8(RemotePath::baseName(remotePath))));
}

QString RemoteEdit::backupSuffix(const QDateTime &at) {
    const QDate d = at.date();
    const QTime t = at.time();
    return QStringLiteral(".bak%1%2%3%4%5").arg(d.year()).arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute());
}

QCoro::Task<std::optional<QString>> RemoteEdit::editFile(std::shared_ptr<TermModel> session, QByteArray remotePath,
                                                         OpenWith type, Clock clock) {
    const std::shared_ptr<SftpChannel> sftp = sftpOf(session);
    auto stating = SftpFileOps::stat(*sftp, remotePath);
    const RemoteStat st = co_await stating;
    if (!st.exists) {
        throw SshError(QStringLiteral("cannot open %1: no such file").arg(QString::fromUtf8(remotePath)));
    }
    if (st.size > kMaxSize) {
        showToastFlat(QStringLiteral("提示"), QStringLiteral("文件内容大于10M，请下载后打开"), ToastKind::warning);
        co_return std::nullopt;
    }
    const QString local = localCopyPath(*session->host, remotePath);
    if (RemotePath::baseName(remotePath).isEmpty() || QFileInfo(local).fileName().isEmpty()) {
        throw SshError(QStringLiteral("%1 has no name a local file can take").arg(QString::fromUtf8(remotePath)));
    }
    ensureDirectoryExists(QFileInfo(local).absolutePath());
    // Others on this machine do not read the copies.
    ::chmod(QFile::encodeName(editFolder()).constData(), 0700);

    // Fetched beside the copy and renamed onto it whole: the watch never sees
    // a copy half written.
    QTemporaryDir staging(QFileInfo(local).absolutePath() + QStringLiteral("/.fetch-XXXXXX"));
    if (!staging.isValid()) {
        throw SshError(
            QStringLiteral("cannot write into %1: %2").arg(QFileInfo(local).absolutePath(), staging.errorString()));
    }
    auto task = std::make_shared<FileManager>(staging.path(), remotePath, sftp, FileManager::Download);
    co_await TransferRun::download(task, staging.path());
    if (task->status() != FileManager::Done) {
        throw SshError(task->error().isEmpty()
                           ? QStringLiteral("the download of %1 stopped").arg(QString::fromUtf8(remotePath))
                           : task->error());
    }
    if (std::rename(QFile::encodeName(task->localPath()).constData(), QFile::encodeName(local).constData()) != 0) {
        throw SshError(QStringLiteral("cannot write %1").arg(local));
    }
    copyFile(local, local + backupSuffix(clock()));

    RxList<WatchFiles> &list = EditWatcher::list();
    const QDateTime modified = QFileInfo(local).lastModified();
    bool found = false;
    list.update([&](std::vector<WatchFiles> &items) {
        for (WatchFiles &w : items) {
            if (w.localPath == local) {
                // The copy is the host's again: no write-back of the fetch itself.
                w.termKey = session->termKey;
                w.lastModified = modified;
                found = true;
            }
        }
    });
    if (!found) {
        WatchFiles entry{local, QString::fromUtf8(remotePath), session->termKey, type, modified};
        qDebug().noquote() << entry.toString();
        list.append(entry);
    }
    co_return local;
}

QCoro::Task<> RemoteEdit::writeBack(std::shared_ptr<TermModel> session, QString localPath, QByteArray remotePath) {
    const std::shared_ptr<SftpChannel> sftp = sftpOf(session);
    auto stating = SftpFileOps::stat(*sftp, remotePath);
    RemoteStat st = co_await stating;
    if (st.exists) {
        auto checking = makeWritable(session, remotePath, st);
        st = co_await std::move(checking);
    }
    auto job = std::make_shared<WriteBackJob>(localPath, remotePath);
    const SliceBudget budget;
    try {
        auto preparing = sftp->runSlice([job, st](sftp_session s) { job->prepare(s, st); });
        co_await preparing;
        for (bool atEnd = false; !atEnd;) {
            auto writing = sftp->runSlice([job, budget](sftp_session s) { return job->writeSlice(s, budget); });
            atEnd = (co_await writing).atEnd;
        }
        auto finishing = sftp->runSlice([job](sftp_session s) { job->finish(s); });
        co_await finishing;
        if (!job->temporary().isEmpty()) {
            // rename(2) on the host: the target is replaced in one step.
            auto moving = session->execute(QStringLiteral("mv -f -- %1 %2")
                                               .arg(TermModel::shellQuote(QString::fromUtf8(job->temporary())),
                                                    TermModel::shellQuote(QString::fromUtf8(remotePath))));
            const SshExecResult r = co_await std::move(moving);
            if (r.exitStatus != 0) {
                throw SshError(QStringLiteral("mv: %1").arg(QString::fromUtf8(r.err).trimmed()));
            }
        }
    } catch (const std::exception &) {
        try {
            sftp->runSlice([job](sftp_session s) { job->abandon(s); });
        } catch (const std::exception &) {}
        throw;
    }
}

} // namespace tolvex
