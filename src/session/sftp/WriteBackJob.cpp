#include "session/sftp/WriteBackJob.h"

#include "session/sftp/RemotePath.h"
#include "session/ssh/SshTypes.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex {

namespace {
QString writeBackErrno(const QString &what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray folderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}
} // namespace

WriteBackJob::WriteBackJob(QString localPath, QByteArray target)
    : _localPath(std::move(localPath)), _target(std::move(target)) {}

WriteBackJob::~WriteBackJob() {
    forgetSftpFile(_file); // set only when the connection closed under the job
    if (_fd >= 0) {
        ::close(_fd);
    }
}

void WriteBackJob::prepare(sftp_session s, const RemoteStat &target) {
    _fd = ::open(QFile::encodeName(_localPath).constData(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) {
        throw SshError(writeBackErrno(QStringLiteral("cannot read %1").arg(_localPath)));
    }
    struct stat st {};
    if (::fstat(_fd, &st) != 0) {
        throw SshError(writeBackErrno(QStringLiteral("cannot read %1").arg(_localPath)));
    }
    _size = st.st_size;
    _mode = target.permissions ? (*target.permissions & 07777) : (st.st_mode & 0777);
    _gid = target.gid;
    // A link stays a link (its target is written); anything but a plain file
    // is written in place too.
    const bool replaceable = !target.isLink && (!target.exists || target.isRegular);
    if (replaceable && openTemporary(s, target)) {
        return;
    }
    _file = sftp_open(s, _target.constData(), O_WRONLY | O_TRUNC | (target.exists ? 0 : O_CREAT), _mode & 0777);
    if (!_file) {
        throw SshError(QStringLiteral("cannot write %1: %2").arg(QString::fromUtf8(_target), sftpReason(s)));
    }
}

bool WriteBackJob::openTemporary(sftp_session s, const RemoteStat &target) {
    const QByteArray name = RemotePath::baseName(_target);
    const QByteArray tmp = RemotePath::child(
        folderOf(_target), "." + name + ".tolvex-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16));
    // O_EXCL: never one of the user's files, whatever its name.
    sftp_file f = sftp_open(s, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!f) {
        return false; // the folder is not writable: in place
    }
    // The rename hands the target to whoever made the temporary: only the owner's own file is replaced.
    bool ours = !target.exists;
    if (target.exists && target.uid) {
        if (sftp_attributes a = sftp_fstat(f)) {
            ours = (a->flags & SSH_FILEXFER_ATTR_UIDGID) && a->uid == *target.uid;
            sftp_attributes_free(a);
        }
    }
    if (!ours) {
        sftp_close(f);
        sftp_unlink(s, tmp.constData());
        return false;
    }
    _file = f;
    _tmp = tmp;
    return true;
}

SliceResult WriteBackJob::writeSlice(sftp_session s, const SliceBudget &budget) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buf(static_cast<size_t>(kWriteChunk));
    std::int64_t done = 0;
    const QByteArray &into = _tmp.isEmpty() ? _target : _tmp;
    while (_offset < _size) {
        const std::int64_t want = std::min(kWriteChunk, _size - _offset);
        const ssize_t n = ::pread(_fd, buf.data(), static_cast<size_t>(want), _offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw SshError(writeBackErrno(QStringLiteral("cannot read %1").arg(_localPath)));
        }
        if (n == 0) {
            break; // the copy became shorter: what it holds now is written
        }
        if (sftp_write(_file, buf.data(), static_cast<size_t>(n)) != n) {
            throw SshError(QStringLiteral("cannot write %1: %2").arg(QString::fromUtf8(into), sftpReason(s)));
        }
        _offset += n;
        done += n;
        if (done >= budget.bytes || std::chrono::steady_clock::now() - start >= budget.time) {
            return {_offset, false};
        }
    }
    return {_offset, true};
}

void WriteBackJob::finish(sftp_session s) {
    sftp_file f = _file;
    _file = nullptr;
    if (f && sftp_close(f) != SSH_NO_ERROR) {
        throw SshError(QStringLiteral("cannot write %1: %2").arg(QString::fromUtf8(_target), sftpReason(s)));
    }
    if (_tmp.isEmpty()) {
        return;
    }
    if (sftp_chmod(s, _tmp.constData(), static_cast<mode_t>(_mode)) != SSH_OK) {
        throw SshError(QStringLiteral("cannot set the mode of %1: %2").arg(QString::fromUtf8(_tmp), sftpReason(s)));
    }
    if (_gid) {
        // The owner's own uid with the target's group; refused when the user is not in it.
        if (sftp_attributes a = sftp_stat(s, _tmp.constData())) {
            if (a->gid != *_gid) {
                sftp_chown(s, _tmp.constData(), a->uid, *_gid);
            }
            sftp_attributes_free(a);
        }
    }
}

void WriteBackJob::abandon(sftp_session s) {
    if (_file) {
        sftp_close(_file);
        _file = nullptr;
    }
    if (!_tmp.isEmpty()) {
        sftp_unlink(s, _tmp.constData());
    }
}

} // namespace tolvex
