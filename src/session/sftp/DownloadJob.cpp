#include "session/sftp/DownloadJob.h"

#include "core/common/util/FileUtil.h"
#include "session/sftp/GrowingFile.h"
#include "session/sftp/RemotePath.h"
#include "session/ssh/detail/ChannelWindow.h"
#include "session/ssh/SshTypes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tolvex {

namespace {
QString downloadErrno(const QString &what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

DownloadJob::DownloadJob(QByteArray remotePath, std::shared_ptr<GrowingFile> sink,
                         std::shared_ptr<const std::atomic<bool>> remoteEnded)
    : _remote(std::move(remotePath)), _sink(std::move(sink)), _remoteEnded(std::move(remoteEnded)) {
    _following = _remoteEnded && !_remoteEnded->load();
}

DownloadJob::~DownloadJob() {
    forgetSftpFile(_file); // set only when the connection closed under the run
    if (_fd >= 0) {
        ::close(_fd);
    }
}

DownloadJob::Opened DownloadJob::open(sftp_session shared, const QString &localDir) {
    const QString name = sanitizeWindowsFileNamePart(QString::fromUtf8(RemotePath::baseName(_remote)));
    if (name.isEmpty()) {
        throw SshError(QStringLiteral("%1 has no name a local file can take").arg(QString::fromUtf8(_remote)));
    }
    _sftp.open(shared);
    sftp_session s = _sftp.get(shared);
    _file = sftp_open(s, _remote.constData(), O_RDONLY, 0);
    if (!_file) {
        throw SshError(QStringLiteral("cannot open %1: %2").arg(QString::fromUtf8(_remote), sftpReason(s)));
    }
    sftp_attributes a = sftp_fstat(_file);
    const bool sized = a && (a->flags & SSH_FILEXFER_ATTR_SIZE);
    _size = sized ? static_cast<std::int64_t>(a->size) : 0;
    if (a) {
        sftp_attributes_free(a);
    }
    if (!sized && !_following) {
        throw SshError(QStringLiteral("the server states no size for %1").arg(QString::fromUtf8(_remote)));
    }
    if (!localDir.isEmpty() && !QDir().mkpath(localDir)) {
        throw SshError(QStringLiteral("cannot create the folder %1").arg(localDir));
    }
    _localPath = _sink ? _sink->path() : localDir.isEmpty() ? name : QDir(localDir).filePath(name);
    _fd = ::open(QFile::encodeName(_localPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (_fd < 0) {
        throw SshError(downloadErrno(QStringLiteral("cannot write %1").arg(_localPath)));
    }
    _buf.resize(kReadChunk);
    return {_following ? -1 : _size, name, _localPath};
}

void DownloadJob::request(std::int64_t offset, std::uint32_t len) {
    // libssh reads from the handle's offset; ours travels with each request.
    sftp_seek64(_file, static_cast<std::uint64_t>(offset));
    const int id = sftp_async_read_begin(_file, len);
    if (id < 0) {
        throw SshError(QStringLiteral("cannot read %1: %2").arg(QString::fromUtf8(_remote), sftpReason(_file->sftp)));
    }
    _inFlight.push_back({static_cast<std::uint32_t>(id), offset, len, std::chrono::steady_clock::now()});
}

std::size_t DownloadJob::readsWanted() const {
    if (_shortestTrip == std::chrono::steady_clock::duration::max()) {
        return kMinInFlight;
    }
    const double ms = std::chrono::duration<double, std::milli>(_shortestTrip).count();
    return std::clamp<std::size_t>(kMinInFlight + static_cast<std::size_t>(ms * kReadsPerRttMs), kMinInFlight,
                                   kInFlight);
}

void DownloadJob::fill() {
    const std::size_t wanted = readsWanted();
    while (!_eof && !_caughtUp && _inFlight.size() < wanted && (!_following || _next < _highest + kFollowAhead)) {
        request(_next, kReadChunk);
        _next += kReadChunk;
    }
}

void DownloadJob::keepWindowOpen(sftp_session s) {
    // Again once a quarter of it is used, so the requests in flight always fit.
    if (_sinceWindow >= 0 && _sinceWindow < kWindow / 4) {
        return;
    }
    if (detail::openWindowReadingStderr(s->channel, kWindow, _windowScratch) == SSH_ERROR) {
        throw SshError(QStringLiteral("cannot read %1: %2").arg(QString::fromUtf8(_remote), sftpReason(s)));
    }
    _sinceWindow = 0;
}

std::int64_t DownloadJob::complete() const {
    std::int64_t c = _next;
    for (const Request &r : _inFlight) {
        c = std::min(c, r.offset);
    }
    return std::min(c, _highest);
}

void DownloadJob::writeAt(const char *p, std::int64_t left, std::int64_t at) {
    while (left > 0) {
        const ssize_t w = ::pwrite(_fd, p, static_cast<size_t>(left), at);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            throw SshError(downloadErrno(QStringLiteral("cannot write %1").arg(_localPath)));
        }
        p += w;
        left -= w;
        at += w;
    }
}

DownloadJob::Request DownloadJob::takeAnswer(sftp_session s, int &n) {
    const Request r = _inFlight.front();
    _inFlight.pop_front();
    n = sftp_async_read(_file, _buf.data(), r.len, r.id);
    if (n < 0) {
        throw SshError(QStringLiteral("cannot read %1: %2").arg(QString::fromUtf8(_remote), sftpReason(s)));
    }
    _shortestTrip = std::min(_shortestTrip, std::chrono::steady_clock::now() - r.sent);
    if (n > 0) {
        writeAt(_buf.data(), n, r.offset);
        _highest = std::max(_highest, r.offset + n);
    }
    return r;
}

void DownloadJob::drain(sftp_session s) {
    while (!_inFlight.empty()) {
        int n = 0;
        const Request r = takeAnswer(s, n);
        if (static_cast<std::uint32_t>(n) < r.len) {
            _next = std::min(_next, r.offset + n);
        }
    }
}

SliceResult DownloadJob::readSlice(sftp_session shared, const SliceBudget &budget) {
    sftp_session s = _sftp.get(shared);
    if (_sink) {
        if (const auto gone = _sink->state().abandoned) {
            throw SshError(*gone);
        }
    }
    if (_following && _remoteEnded->load()) {
        // Its writer closed it: what is missing now is all there is to read.
        drain(s);
        _following = false;
        sftp_attributes a = sftp_fstat(_file);
        const bool sized = a && (a->flags & SSH_FILEXFER_ATTR_SIZE);
        _size = sized ? static_cast<std::int64_t>(a->size) : 0;
        if (a) {
            sftp_attributes_free(a);
        }
        if (!sized) {
            throw SshError(QStringLiteral("the server states no size for %1").arg(QString::fromUtf8(_remote)));
        }
        _received = _next;
    }
    _caughtUp = false;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t done = 0;
    keepWindowOpen(s);
    fill();
    while (!_inFlight.empty()) {
        int n = 0;
        const Request r = takeAnswer(s, n);
        if (n > 0) {
            _received += n;
            done += n;
            _sinceWindow += n;
        }
        if (_following) {
            if (static_cast<std::uint32_t>(n) < r.len) {
                // The end as it is now: ask again from here once it has grown.
                _next = std::min(_next, r.offset + n);
                _caughtUp = true;
            }
        } else if (n == 0) {
            _eof = true; // requests past the end answer the same
        } else if (static_cast<std::uint32_t>(n) < r.len) {
            // A short answer before the end: ask again for the rest.
            request(r.offset + n, r.len - static_cast<std::uint32_t>(n));
        }
        keepWindowOpen(s);
        fill();
        if (done >= budget.bytes || std::chrono::steady_clock::now() - start >= budget.time) {
            break;
        }
    }
    const std::int64_t position = _following ? complete() : _received;
    if (_sink) {
        _sink->grow(complete());
    }
    return {position, !_following && _eof && _inFlight.empty(), _following && _inFlight.empty()};
}

void DownloadJob::closeRemote(sftp_session shared) {
    try {
        _sftp.get(shared);
    } catch (const SshError &) {
        return; // the connection is gone; the destructor frees what is left
    }
    // Answers still on their way go with the own session.
    if (_file) {
        sftp_close(_file);
        _file = nullptr;
    }
    _inFlight.clear();
    _sftp.close(shared);
}

void DownloadJob::finish(sftp_session shared) {
    sftp_session s = _sftp.get(shared);
    // A short read is checked before the own session goes.
    std::int64_t now = _received;
    if (_received < _size) {
        now = -1;
        if (sftp_attributes a = sftp_stat(s, _remote.constData())) {
            now = static_cast<std::int64_t>(a->size);
            sftp_attributes_free(a);
        }
    }
    closeRemote(shared);
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) {
        throw SshError(downloadErrno(QStringLiteral("cannot write %1").arg(_localPath)));
    }
    if (_sink && _received >= _size) {
        _sink->grow(_received);
        _sink->finish();
    }
    // Complete, or the file grew and all of it came, or it shrank to what came.
    if (_received < _size && now != _received) {
        throw SshError(QStringLiteral("the download of %1 ended after %2 of %3 bytes")
                           .arg(QString::fromUtf8(_remote))
                           .arg(_received)
                           .arg(_size));
    }
}

void DownloadJob::stop(sftp_session s) {
    closeRemote(s);
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

} // namespace tolvex
