#include "core/storage/BoxFiles.h"

#include "core/common/util/OwnerOnly.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace tolvex {

namespace {

// Tells a test what reached the disk, in order.
void trace(const BoxDiskFaults *faults, const QString &event) {
    if (faults && faults->trace) {
        faults->trace(event);
    }
}

bool syncHandle(int fd) {
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

// The cause of the last failed system call on this thread, in the system's words.
QString lastSystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

#ifndef _WIN32
// A full disk, for tests: a few bytes go in, then the disk is full.
ssize_t writeToFullDisk(int fd, const void *data, std::size_t size, bool first) {
    if (first && size > 3) {
        return ::write(fd, data, 3);
    }
    errno = ENOSPC;
    return -1;
}
#endif

// Writes all of the bytes at the file's position; false with errno set when
// the system refuses some of them (a short write is retried for the rest).
bool writeAll(int fd, const char *data, std::size_t size, bool diskFullForTest = false) {
#ifndef _WIN32
    const bool full = diskFullForTest;
    bool first = true;
    while (size > 0) {
        const ssize_t n = full ? writeToFullDisk(fd, data, size, first) : ::write(fd, data, size);
        first = false;
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
#else
    if (diskFullForTest) {
        errno = ENOSPC;
        return false;
    }
    while (size > 0) {
        const int n = ::_write(fd, data, unsigned(std::min<std::size_t>(size, 1u << 30)));
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
#endif
}

#ifndef _WIN32
constexpr mode_t kOwnerOnly = 0600;
#endif
constexpr QFileDevice::Permissions kOwnerOnlyPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::filesystem::path fsPath(const QString &p) { return std::filesystem::path(p.toStdU16String()); }

} // namespace

BoxFiles::BoxFiles(QString folder, QString name, std::shared_ptr<BoxDiskFaults> faults)
    : _folder(std::move(folder)), _name(std::move(name)), _faults(std::move(faults)) {
    const QDir dir(_folder);
    _dataPath = dir.filePath(_name + QStringLiteral(".box"));
    _compactPath = dir.filePath(_name + QStringLiteral(".boxc"));
    _lockPath = dir.filePath(_name + QStringLiteral(".lock"));
}

void BoxFiles::syncFolder(const QString &folder, const BoxDiskFaults *faults) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
        trace(faults, QStringLiteral("synced ") + folder);
    }
#else
    Q_UNUSED(folder);
    Q_UNUSED(faults);
#endif
}

void BoxFiles::createFolder(const QString &folder) { createFolder(folder, nullptr); }

void BoxFiles::createFolder(const QString &folder, const BoxDiskFaults *faults) {
    bool created = false;
    try {
        // An existing data folder of ours is closed to others too.
        created = makeOwnerOnlyFolder(folder);
    } catch (const std::runtime_error &e) {
        throw BoxError(QString::fromStdString(e.what()));
    }
    if (created) {
        syncFolder(QFileInfo(folder).absolutePath(), faults);
    }
}

void BoxFiles::openData() {
    _data.setFileName(_dataPath);
    const bool created = !QFileInfo::exists(_dataPath);
    if (!_data.open(QIODevice::ReadWrite | QIODevice::Unbuffered, kOwnerOnlyPermissions)) {
        throw BoxError(QStringLiteral("Cannot open %1: %2").arg(_dataPath, _data.errorString()));
    }
    // A file an earlier version left readable to others is closed to them now.
    keepToOwner(_data);
    if (created) {
        // The new name must survive a crash along with what is written to it.
        syncFolder(_folder, _faults.get());
    }
    _writeOffset = _data.size();
}

void BoxFiles::keepAside(const QString &path, const QByteArray &bytes) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) {
        throw BoxError(QStringLiteral("Cannot create %1: %2").arg(path, lastSystemError()));
    }
    const bool ok = writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && ::fsync(fd) == 0;
    const QString why = ok ? QString() : lastSystemError();
    ::close(fd);
    if (ok) {
        trace(_faults.get(), QStringLiteral("synced ") + path);
    }
    if (!ok) {
        QFile::remove(path);
        throw BoxError(QStringLiteral("Cannot write %1: %2").arg(path, why));
    }
#else
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyPermissions) || f.write(bytes) != bytes.size() ||
        !f.flush() || !syncHandle(f.handle())) {
        const QString why = f.errorString();
        f.close();
        f.remove();
        throw BoxError(QStringLiteral("Cannot write %1: %2").arg(path, why));
    }
#endif
    syncFolder(_folder, _faults.get());
}

BoxFiles::OpenResult BoxFiles::open(const std::shared_ptr<const AdapterTable> &adapters,
                                    const std::shared_ptr<const SecretSealer> &sealer) {
    createFolder(_folder, _faults.get());
    // The lock comes first: nothing of the box's files is touched while another process may hold it.
    if (!_lock.acquire(_lockPath)) {
        throw BoxError(_lock.error());
    }
    try {
        if (QFileInfo::exists(_dataPath)) {
            if (QFileInfo::exists(_compactPath)) {
                QFile::remove(_compactPath);
            }
        } else if (QFileInfo::exists(_compactPath)) {
            qDebug().noquote() << "Restoring compacted file.";
            std::error_code ec;
            std::filesystem::rename(fsPath(_compactPath), fsPath(_dataPath), ec);
            if (ec) {
                throw BoxError(
                    QStringLiteral("Cannot restore %1: %2").arg(_compactPath, QString::fromStdString(ec.message())));
            }
            syncFolder(_folder, _faults.get());
        }
        openData();

        _data.seek(0);
        const QByteArray bytes = _data.readAll();
        if (bytes.size() != _writeOffset) {
            throw BoxError(QStringLiteral("Cannot read %1: %2").arg(_dataPath, _data.errorString()));
        }

        DecodeContext ctx(adapters, sealer);
        std::map<BoxKey, LoadedEntry> index;
        OpenResult result;
        std::size_t p = 0;
        BoxFrame frame;
        BoxFrame::Status status;
        while (true) {
            ctx.plainSecretSeen = false;
            status = BoxFrame::decode(bytes.constData(), std::size_t(bytes.size()), p, frame, ctx);
            if (status != BoxFrame::Status::Ok) {
                break;
            }
            result.plainSecretSeen |= ctx.plainSecretSeen;
            auto it = index.find(frame.key);
            if (frame.isDelete()) {
                if (it != index.end()) {
                    index.erase(it);
                    ++result.deletedCount;
                }
            } else if (it != index.end()) {
                it->second.value = std::move(*frame.value);
                it->second.offset = std::int64_t(p);
                it->second.length = frame.length;
                it->second.plainSecret = ctx.plainSecretSeen;
                ++result.deletedCount;
            } else {
                index.emplace(frame.key, LoadedEntry{frame.key, std::move(*frame.value), std::int64_t(p), frame.length,
                                                     ctx.plainSecretSeen});
            }
            p += frame.length;
        }
        result.unsealFailures = ctx.unsealFailures;

        if (status == BoxFrame::Status::Damaged) {
            qDebug().noquote() << "Recovering corrupted box.";
            // The cut bytes may still be recovered by hand from the copy. Only
            // they are kept: the sound part stays in the box, where its secrets
            // get sealed, and the copy is on disk before anything is cut.
            const QDateTime now = _faults && _faults->clock ? _faults->clock() : QDateTime::currentDateTime();
            const QString base =
                _dataPath + QStringLiteral(".corrupt-") + now.toString(QStringLiteral("yyyyMMddHHmmss"));
            QString copy = base;
            for (int n = 1; QFileInfo::exists(copy); ++n) {
                copy = base + QStringLiteral("-%1").arg(n);
            }
            keepAside(copy, bytes.mid(qsizetype(p)));
            if (!_data.resize(qint64(p)) || !syncHandle(_data.handle())) {
                throw BoxError(
                    QStringLiteral("Cannot cut the damaged tail of %1: %2").arg(_dataPath, lastSystemError()));
            }
            trace(_faults.get(), QStringLiteral("cut ") + _dataPath);
            _writeOffset = std::int64_t(p);
        }

        result.entries.reserve(index.size());
        for (auto &[key, entry] : index) {
            result.entries.push_back(std::move(entry));
        }
        return result;
    } catch (...) {
        _data.close();
        _lock.release(true);
        throw;
    }
}

std::int64_t BoxFiles::append(const QByteArray &bytes) {
    const std::int64_t at = _writeOffset;
    // The descriptor itself, so a refusal comes with the system's reason
    // ("No space left on device"), which a short write through QFile loses.
    if (!_data.seek(at)) {
        throw BoxError(QStringLiteral("Cannot write to %1: %2").arg(_dataPath, _data.errorString()));
    }
    const bool full = _faults && _faults->takeFailedAppend();
    if (!writeAll(_data.handle(), bytes.constData(), std::size_t(bytes.size()), full)) {
        const QString why = lastSystemError();
        rewindTo(at);
        throw BoxError(QStringLiteral("Cannot write to %1: %2").arg(_dataPath, why));
    }
    _writeOffset = at + bytes.size();
    return at;
}

void BoxFiles::sync() {
    if (!syncHandle(_data.handle())) {
        throw BoxError(QStringLiteral("Cannot flush %1 to the disk: %2").arg(_dataPath, lastSystemError()));
    }
}

void BoxFiles::rewindTo(std::int64_t offset) {
    _data.resize(offset);
    _data.seek(offset);
    _writeOffset = offset;
}

void BoxFiles::compact(const std::vector<std::pair<std::int64_t, std::uint32_t>> &frames) {
    if (const int hold = _faults ? _faults->holdCompactionMs.load() : 0; hold > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    }
    _data.seek(0);
    const QByteArray bytes = _data.read(_writeOffset);
    if (bytes.size() != _writeOffset) {
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(_data.errorString()));
    }
    QByteArray out;
    for (const auto &[offset, length] : frames) {
        if (offset < 0 || offset + std::int64_t(length) > bytes.size()) {
            throw BoxError("Could not compact box: Unexpected EOF.");
        }
        out.append(bytes.constData() + offset, length);
    }
    QFile compacted(_compactPath);
    // It becomes the data file: the owner's alone from its first byte.
    QFile::remove(_compactPath);
    if (!compacted.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, kOwnerOnlyPermissions)) {
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(compacted.errorString()));
    }
    keepToOwner(compacted);
    if (!writeAll(compacted.handle(), out.constData(), std::size_t(out.size())) || !syncHandle(compacted.handle())) {
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(lastSystemError()));
    }
    compacted.close();
    _data.close();
    std::error_code ec;
    std::filesystem::rename(fsPath(_compactPath), fsPath(_dataPath), ec);
    openData();
    if (ec) {
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(QString::fromStdString(ec.message())));
    }
    syncFolder(_folder, _faults.get());
}

void BoxFiles::close() {
    _data.close();
    _lock.release(true);
}

} // namespace tolvex
