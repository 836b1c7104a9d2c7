#include "session/sftp/UploadJob.h"

#include "session/sftp/GrowingFile.h"
#include "session/sftp/RemotePath.h"
#include "session/sftp/SftpWriter.h"
#include "session/ssh/SshTypes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex {

namespace {
QString uploadErrno(const QString &what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Reads exactly len bytes at offset; false at a short read.
bool preadAll(int fd, char *buf, std::int64_t len, std::int64_t offset) {
    while (len > 0) {
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(len), offset);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        buf += n;
        len -= n;
        offset += n;
    }
    return true;
}
} // namespace

UploadJob::UploadJob(QString localPath, QByteArray remoteDir, QByteArray remoteName,
                     std::shared_ptr<GrowingFile> growing)
    : _localPath(std::move(localPath)), _tmp(RemotePath::child(remoteDir, remoteName + ".tmp")),
      _final(RemotePath::child(remoteDir, remoteName)), _growing(std::move(growing)) {}

bool UploadJob::followSource() {
    if (!_growing) {
        return true;
    }
    const GrowingFile::State st = _growing->state();
    if (st.failure) {
        throw SshError(*st.failure);
    }
    if (st.abandoned) {
        throw SshError(*st.abandoned);
    }
    _size = st.available;
    return st.finished;
}

UploadJob::~UploadJob() {
    forgetSftpFile(_file); // set only when the connection closed under the run
    if (_fd >= 0) {
        ::close(_fd);
    }
}

UploadJob::Plan UploadJob::prepare(sftp_session shared) {
    _sftp.open(shared);
    sftp_session s = _sftp.get(shared);
    _fd = ::open(QFile::encodeName(_localPath).constData(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) {
        throw SshError(uploadErrno(QStringLiteral("cannot read %1").arg(_localPath)));
    }
    struct stat st {};
    if (::fstat(_fd, &st) != 0) {
        throw SshError(uploadErrno(QStringLiteral("cannot read %1").arg(_localPath)));
    }
    _size = st.st_size;
    const bool ended = followSource();

    std::int64_t tmpSize = 0;
    if (sftp_attributes a = sftp_stat(s, _tmp.constData())) {
        tmpSize = static_cast<std::int64_t>(a->size);
        sftp_attributes_free(a);
    }
    // A ".tmp" is another run's work only when its bytes are ours.
    const bool keep = tmpSize > 0 && tmpSize <= _size && tmpMatchesLocal(s, tmpSize);
    Plan plan;
    plan.localSize = ended ? _size : -1;
    plan.offset = keep ? tmpSize : 0;
    plan.complete = keep && tmpSize == _size && ended;
    _offset = plan.offset;
    if (plan.complete) {
        return plan;
    }
    const int flags = O_WRONLY | O_CREAT | (keep ? 0 : O_TRUNC);
    _file = sftp_open(s, _tmp.constData(), flags, (st.st_mode & 0777) | 0600);
    if (!_file) {
        throw SshError(QStringLiteral("cannot open %1: %2").arg(QString::fromUtf8(_tmp), sftpReason(s)));
    }
    // Offsets travel with each write: no seek.
    _chunk = SftpLimits::of(s, SftpWriter::kDefaultChunk).write;
    _writer = std::make_unique<SftpWriter>(_file);
    _runStart = _sent = _offset;
    return plan;
}

bool UploadJob::tmpMatchesLocal(sftp_session s, std::int64_t tmpSize) {
    const std::int64_t from = std::max<std::int64_t>(0, tmpSize - kTrustBlock);
    const std::int64_t len = tmpSize - from;
    std::vector<char> local(static_cast<size_t>(len));
    if (!preadAll(_fd, local.data(), len, from)) {
        return false;
    }
    sftp_file f = sftp_open(s, _tmp.constData(), O_RDONLY, 0);
    if (!f) {
        return false;
    }
    std::vector<char> remote(static_cast<size_t>(len));
    bool ok = sftp_seek64(f, static_cast<std::uint64_t>(from)) == 0;
    std::int64_t got = 0;
    while (ok && got < len) {
        const ssize_t n =
            sftp_read(f, remote.data() + got, static_cast<size_t>(std::min<std::int64_t>(len - got, 64 * 1024)));
        if (n <= 0) {
            ok = false;
        } else {
            got += n;
        }
    }
    sftp_close(f);
    return ok && std::memcmp(local.data(), remote.data(), static_cast<size_t>(len)) == 0;
}

SliceResult UploadJob::writeSlice(sftp_session shared, const SliceBudget &budget) {
    _sftp.get(shared); // throws once the connection closed under the run
    const bool ended = followSource();
    const auto deadline = std::chrono::steady_clock::now() + budget.time;
    // A step ends on a whole number of steps from where the run began, and no
    // write crosses such a line, so fixed steps end on known offsets.
    const std::int64_t step = std::max<std::int64_t>(budget.bytes, 4096);
    const auto nextLine = [&](std::int64_t at) {
        return std::min(_size, _runStart + ((at - _runStart) / step + 1) * step);
    };
    const std::int64_t stepEnd = nextLine(_offset);
    _buf.resize(_chunk);
    for (;;) {
        // Requests run ahead of the step: the server keeps writing while the UI takes its turn.
        while (_sent < _size && (_writer->inFlight() == 0 || std::chrono::steady_clock::now() < deadline)) {
            const auto len = static_cast<std::uint32_t>(std::min<std::int64_t>(_chunk, nextLine(_sent) - _sent));
            if (!_writer->canSend(len) && _writer->inFlight() > 0) {
                break;
            }
            errno = 0;
            if (!preadAll(_fd, _buf.data(), len, _sent)) {
                if (errno != 0) {
                    throw SshError(uploadErrno(QStringLiteral("cannot read %1").arg(_localPath)));
                }
                throw SshError(QStringLiteral("%1 became shorter during the upload").arg(_localPath));
            }
            _writer->send(_sent, _buf.data(), len);
            _sent += len;
        }
        _writer->collect(std::chrono::milliseconds(0));
        if (_writer->failure()) {
            failWrite();
        }
        // What lies past the step's line is reported by the next step.
        const std::int64_t written = std::min(std::max(_writer->written(), _offset), stepEnd);
        if (written >= stepEnd) {
            _offset = written;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            _offset = written;
            break;
        }
        _writer->collect(left);
        if (_writer->failure()) {
            failWrite();
        }
    }
    return {_offset, ended && _offset >= _size, !ended && _offset >= _size};
}

void UploadJob::failWrite() {
    const QString why = *_writer->failure();
    try {
        _writer->drain();
    } catch (const SshError &) {}
    // Writes after the refused one may have landed: the ".tmp" keeps only what came before it.
    _offset = std::max<std::int64_t>(_runStart, _writer->written());
    throw SshError(QStringLiteral("cannot write %1: %2").arg(QString::fromUtf8(_tmp), why));
}

bool UploadJob::endWrites(sftp_session s) {
    if (!_writer) {
        return true;
    }
    try {
        _writer->drain();
    } catch (const SshError &) {
        // Answers are still due on the channel: libssh must not read them.
        forgetSftpFile(_file);
        _file = nullptr;
        _writer.reset();
        return false;
    }
    // The ".tmp" holds what the run reported and no more, so a resume starts there.
    if (_writer->written() > _offset) {
        sftp_attributes_struct a{};
        a.flags = SSH_FILEXFER_ATTR_SIZE;
        a.size = static_cast<std::uint64_t>(_offset);
        sftp_setstat(s, _tmp.constData(), &a);
    }
    _writer.reset();
    return true;
}

void UploadJob::finish(sftp_session shared) {
    sftp_session s = _sftp.get(shared);
    if (!endWrites(s)) {
        throw SshError(QStringLiteral("cannot write %1: the server did not answer").arg(QString::fromUtf8(_tmp)));
    }
    if (_file) {
        sftp_file f = _file;
        _file = nullptr;
        if (sftp_close(f) != SSH_NO_ERROR) {
            throw SshError(QStringLiteral("cannot close %1: %2").arg(QString::fromUtf8(_tmp), sftpReason(s)));
        }
    }
    // SFTP v3 rename does not replace: the final file goes first, whatever its size.
    if (sftp_attributes a = sftp_stat(s, _final.constData())) {
        const bool isDir = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
        const std::uint32_t mode = a->permissions & 07777;
        sftp_attributes_free(a);
        if (isDir) {
            throw SshError(QStringLiteral("%1 is a folder").arg(QString::fromUtf8(_final)));
        }
        sftp_chmod(s, _tmp.constData(), mode); // the replaced file keeps its mode
        if (sftp_unlink(s, _final.constData()) != 0) {
            throw SshError(QStringLiteral("cannot remove %1: %2").arg(QString::fromUtf8(_final), sftpReason(s)));
        }
    }
    if (sftp_rename(s, _tmp.constData(), _final.constData()) != 0) {
        throw SshError(QStringLiteral("cannot rename %1 to %2: %3")
                           .arg(QString::fromUtf8(_tmp), QString::fromUtf8(_final), sftpReason(s)));
    }
    _sftp.close(shared);
}

void UploadJob::stop(sftp_session shared, bool removeTmp) {
    sftp_session s = nullptr;
    try {
        s = _sftp.get(shared);
    } catch (const SshError &) {
        return; // the connection is gone, and its handles with it
    }
    endWrites(s);
    if (_file) {
        sftp_close(_file);
        _file = nullptr;
    }
    if (removeTmp) {
        sftp_unlink(s, _tmp.constData());
    }
    _sftp.close(shared);
}

} // namespace tolvex
