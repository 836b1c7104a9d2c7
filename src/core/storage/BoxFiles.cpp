#include "core/storage/BoxFiles.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tolvex {

namespace {

std::atomic<int> gFailAppends{0};
std::atomic<int> gHoldCompactionMs{0};

bool syncHandle(int fd) {
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

std::filesystem::path fsPath(const QString &p) { return std::filesystem::path(p.toStdU16String()); }

} // namespace

void BoxFiles::failAppendsForTest(int n) { gFailAppends = n; }
void BoxFiles::holdCompactionsForTest(int milliseconds) { gHoldCompactionMs = milliseconds; }

BoxFiles::BoxFiles(QString folder, QString name) : _folder(std::move(folder)), _name(std::move(name)) {
    const QDir dir(_folder);
    _dataPath = dir.filePath(_name + QStringLiteral(".box"));
    _compactPath = dir.filePath(_name + QStringLiteral(".boxc"));
    _lockPath = dir.filePath(_name + QStringLiteral(".lock"));
}

void BoxFiles::syncFolder(const QString &folder) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void BoxFiles::openData() {
    _data.setFileName(_dataPath);
    if (!_data.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        throw BoxError(QStringLiteral("Cannot open %1: %2").arg(_dataPath, _data.errorString()));
    }
    _writeOffset = _data.size();
}

BoxFiles::OpenResult BoxFiles::open(const std::shared_ptr<const AdapterTable> &adapters,
                                    const std::shared_ptr<const SecretSealer> &sealer) {
    if (!QDir().mkpath(_folder)) {
        throw BoxError(QStringLiteral("Cannot create the folder %1.").arg(_folder));
    }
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
                throw BoxError(QStringLiteral("Cannot restore %1: %2").arg(_compactPath, QString::fromStdString(ec.message())));
            }
            syncFolder(_folder);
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
            // The cut frames may still be recovered by hand from the copy.
            const QString base = _dataPath + QStringLiteral(".corrupt-") +
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
            QString copy = base;
            for (int n = 1; QFileInfo::exists(copy); ++n) {
                copy = base + QStringLiteral("-%1").arg(n);
            }
            if (!QFile::copy(_dataPath, copy)) {
                throw BoxError(QStringLiteral("Cannot copy the damaged %1 aside.").arg(_dataPath));
            }
            if (!_data.resize(qint64(p)) || !syncHandle(_data.handle())) {
                throw BoxError(QStringLiteral("Cannot cut the damaged tail of %1.").arg(_dataPath));
            }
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
    bool ok = true;
    if (gFailAppends > 0) {
        --gFailAppends;
        // Leave a partial frame behind, as a full disk would.
        _data.seek(at);
        _data.write(bytes.constData(), std::min<qsizetype>(bytes.size(), 3));
        ok = false;
    } else {
        ok = _data.seek(at) && _data.write(bytes) == bytes.size();
    }
    if (!ok) {
        const QString why = _data.errorString().isEmpty() ? QStringLiteral("write failed") : _data.errorString();
        rewindTo(at);
        throw BoxError(QStringLiteral("Cannot write to %1: %2").arg(_dataPath, why));
    }
    _writeOffset = at + bytes.size();
    return at;
}

void BoxFiles::sync() {
    if (!syncHandle(_data.handle())) {
        throw BoxError(QStringLiteral("Cannot flush %1 to the disk.").arg(_dataPath));
    }
}

void BoxFiles::rewindTo(std::int64_t offset) {
    _data.resize(offset);
    _data.seek(offset);
    _writeOffset = offset;
}

void BoxFiles::compact(const std::vector<std::pair<std::int64_t, std::uint32_t>> &frames) {
    if (const int hold = gHoldCompactionMs.load(); hold > 0) {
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
    if (!compacted.open(QIODevice::WriteOnly | QIODevice::Truncate) || compacted.write(out) != out.size() ||
        !compacted.flush() || !syncHandle(compacted.handle())) {
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(compacted.errorString()));
    }
    compacted.close();
    _data.close();
    std::error_code ec;
    std::filesystem::rename(fsPath(_compactPath), fsPath(_dataPath), ec);
    openData();
    if (ec) {
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(QString::fromStdString(ec.message())));
    }
    syncFolder(_folder);
}

void BoxFiles::close() {
    _data.close();
    _lock.release(true);
}

} // namespace tolvex
