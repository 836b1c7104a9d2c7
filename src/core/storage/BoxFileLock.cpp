#include "core/storage/BoxFileLock.h"

#include "core/common/util/OwnerOnly.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvex {

#ifdef _WIN32

bool BoxFileLock::acquire(const QString &path) {
    release(false);
    _heldElsewhere = false;
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        _error = QStringLiteral("Cannot open the lock file %1.").arg(path);
        return false;
    }
    OVERLAPPED ov{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        CloseHandle(h);
        _heldElsewhere = true;
        _error = QStringLiteral("The lock file %1 is held by another process.").arg(path);
        return false;
    }
    SetEndOfFile(h);
    _handle = h;
    _path = path;
    return true;
}

void BoxFileLock::release(bool deleteFile) {
    if (!_handle) {
        return;
    }
    OVERLAPPED ov{};
    UnlockFileEx(_handle, 0, 1, 0, &ov);
    CloseHandle(_handle);
    _handle = nullptr;
    if (deleteFile) {
        QFile::remove(_path);
    }
}

bool BoxFileLock::isHeld() const { return _handle != nullptr; }

#else

bool BoxFileLock::acquire(const QString &path) {
    release(false);
    _heldElsewhere = false;
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Not O_TRUNC: emptying must wait until the lock is ours.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            _error = QStringLiteral("Cannot open the lock file %1: %2.")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        keepToOwner(fd); // one an earlier version left open to others
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            _heldElsewhere = err == EWOULDBLOCK;
            _error = err == EWOULDBLOCK
                         ? QStringLiteral("The lock file %1 is held by another process.").arg(path)
                         : QStringLiteral("Cannot lock %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(err)));
            return false;
        }
        // A closing holder deletes the file; a lock on that old inode would be no lock at all.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::stat(native.constData(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0) {
            // An unemptied lock file changes nothing; the lock is what counts.
        }
        _fd = fd;
        _path = path;
        return true;
    }
    _error = QStringLiteral("Cannot lock %1: it keeps being replaced.").arg(path);
    return false;
}

void BoxFileLock::release(bool deleteFile) {
    if (_fd < 0) {
        return;
    }
    if (deleteFile) {
        // Delete while still locked, so no other opener locks the old inode in between.
        QFile::remove(_path);
    }
    ::flock(_fd, LOCK_UN);
    ::close(_fd);
    _fd = -1;
}

bool BoxFileLock::isHeld() const { return _fd >= 0; }

#endif

} // namespace tolvex
