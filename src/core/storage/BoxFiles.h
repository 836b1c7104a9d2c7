#pragma once

#include "core/storage/BoxDiskFaults.h"
#include "core/storage/BoxFileLock.h"
#include "core/storage/BoxFrame.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tolvex {

// The files of one box, used only on its disk worker's thread: the data file
// (read at open and by compaction, appended to by batches), the compaction
// file and the lock.
class BoxFiles {
public:
    // faults: what a test stages on this box's disk work; none: the disk as it is.
    BoxFiles(QString folder, QString name, std::shared_ptr<BoxDiskFaults> faults = nullptr);

    const QString &dataPath() const { return _dataPath; }
    const QString &compactPath() const { return _compactPath; }
    const QString &lockPath() const { return _lockPath; }

    // One live entry as the open found it.
    struct LoadedEntry {
        BoxKey key;
        BoxValue value;
        std::int64_t offset;
        std::uint32_t length;
        bool plainSecret; // a secret field of its record was a plain text
    };
    struct OpenResult {
        std::vector<LoadedEntry> entries; // in key order
        int deletedCount = 0;
        bool plainSecretSeen = false; // in any frame, live or dead
        int unsealFailures = 0;
    };

    // Locks, chooses the data file, reads and decodes it, cuts a damaged tail
    // (after keeping the cut bytes aside, synced). The folder and the files
    // it makes are owner-only. Throws BoxError; on failure every handle is
    // closed, the lock file is deleted when this call locked it and the data
    // file keeps its bytes.
    OpenResult open(const std::shared_ptr<const AdapterTable> &adapters,
                    const std::shared_ptr<const SecretSealer> &sealer);

    // Appends at the write offset with one write; on failure cuts the file
    // back to the write offset and throws. Returns the offset written at.
    std::int64_t append(const QByteArray &bytes);
    // Flushes appended bytes to the disk; throws on failure.
    void sync();
    // Cuts the file back to an offset reached before (after a failed sync).
    void rewindTo(std::int64_t offset);
    std::int64_t writeOffset() const { return _writeOffset; }

    // Copies the frames (offset, length), in the given order, into the
    // compaction file, syncs it and renames it over the data file. Throws;
    // the data file is then unchanged and open again.
    void compact(const std::vector<std::pair<std::int64_t, std::uint32_t>> &frames);

    // Closes every handle and deletes the lock file.
    void close();

    // Creates the folder when missing and closes an existing one to others
    // (it holds hosts, notes and keys). Throws BoxError.
    static void createFolder(const QString &folder);

private:
    void openData();
    // Writes a new owner-only file and syncs it and the folder.
    void keepAside(const QString &path, const QByteArray &bytes);
    // As the public one; the syncs reach the trace of faults, when given.
    static void createFolder(const QString &folder, const BoxDiskFaults *faults);
    static void syncFolder(const QString &folder, const BoxDiskFaults *faults);

    QString _folder;
    QString _name;
    QString _dataPath, _compactPath, _lockPath;
    std::shared_ptr<BoxDiskFaults> _faults;
    QFile _data;
    BoxFileLock _lock;
    std::int64_t _writeOffset = 0;
};

} // namespace tolvex
