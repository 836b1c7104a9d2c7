#pragma once

#include "session/sftp/SftpSlice.h"

#include <QByteArray>
#include <QString>

#include <libssh/sftp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvex {

class GrowingFile;
class SftpWriter;

// One run of an upload, worker side: the local file goes into "<dir>/<name>.tmp",
// which is renamed onto "<dir>/<name>" when complete. Every call runs on the
// connection's worker, one at a time, each bounded.
class UploadJob {
public:
    // The last block of a ".tmp" that is compared with the local file before it is trusted.
    static constexpr std::int64_t kTrustBlock = 1024 * 1024;

    // With `growing`, the local file is still being written: the job sends
    // what is there and its end is the one the writer sets.
    UploadJob(QString localPath, QByteArray remoteDir, QByteArray remoteName,
              std::shared_ptr<GrowingFile> growing = {});
    ~UploadJob();
    UploadJob(const UploadJob &) = delete;
    UploadJob &operator=(const UploadJob &) = delete;

    struct Plan {
        std::int64_t localSize = 0; // -1 while a growing file has no end yet
        std::int64_t offset = 0; // where this run writes from
        bool complete = false;   // the ".tmp" already holds the whole file
    };
    // Each call takes the connection's shared session and works on the job's own.
    // Opens the local file and the ".tmp" (kept only when its last block
    // matches the local file and it is not larger, else truncated).
    Plan prepare(sftp_session s);
    SliceResult writeSlice(sftp_session s, const SliceBudget &budget);
    // Closes the ".tmp", removes an existing final file and renames; throws on failure.
    void finish(sftp_session s);
    // Ends the run early: closes the ".tmp", removing it when asked.
    void stop(sftp_session s, bool removeTmp);

    const QByteArray &tmpPath() const { return _tmp; }
    // The id of its own SFTP channel once opened (0 before); read after a step returned.
    int channelId() const { return _sftp.channelId(); }
    const QByteArray &finalPath() const { return _final; }

private:
    bool tmpMatchesLocal(sftp_session s, std::int64_t tmpSize);
    // A growing file's present end into _size; false while more is to come.
    bool followSource();
    // After a refused write: waits for the rest, then throws why.
    [[noreturn]] void failWrite();
    // Takes the answers still due and cuts the ".tmp" back to what was
    // reported; false when they did not come (the handle is then dropped).
    bool endWrites(sftp_session s);

    QString _localPath;
    QByteArray _tmp;
    QByteArray _final;
    int _fd = -1;
    OwnSftp _sftp; // _file belongs to it
    sftp_file _file = nullptr;
    std::int64_t _size = 0;
    std::int64_t _offset = 0;   // written and reported
    std::int64_t _sent = 0;     // where the next write goes
    std::int64_t _runStart = 0; // where this run began
    std::uint32_t _chunk = 0;
    std::vector<char> _buf;
    std::unique_ptr<SftpWriter> _writer;
    std::shared_ptr<GrowingFile> _growing;
};

} // namespace tolvex
