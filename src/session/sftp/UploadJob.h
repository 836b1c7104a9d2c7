#pragma once

#include "session/sftp/SftpSlice.h"

#include <QByteArray>
#include <QString>

#include <libssh/sftp.h>

#include <cstdint>

namespace tolvex {

// One run of an upload, worker side: the local file goes into "<dir>/<name>.tmp",
// which is renamed onto "<dir>/<name>" when complete. Every call runs on the
// connection's worker, one at a time, each bounded.
class UploadJob {
public:
    // The last block of a ".tmp" that is compared with the local file before it is trusted.
    static constexpr std::int64_t kTrustBlock = 1024 * 1024;
    // OpenSSH takes writes up to 261,120 bytes; the offsets stay multiples of this.
    static constexpr std::int64_t kWriteChunk = 128 * 1024;

    UploadJob(QString localPath, QByteArray remoteDir, QByteArray remoteName);
    ~UploadJob();
    UploadJob(const UploadJob &) = delete;
    UploadJob &operator=(const UploadJob &) = delete;

    struct Plan {
        std::int64_t localSize = 0;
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
    const QByteArray &finalPath() const { return _final; }

private:
    bool tmpMatchesLocal(sftp_session s, std::int64_t tmpSize);

    QString _localPath;
    QByteArray _tmp;
    QByteArray _final;
    int _fd = -1;
    OwnSftp _sftp; // _file belongs to it
    sftp_file _file = nullptr;
    std::int64_t _size = 0;
    std::int64_t _offset = 0;
};

} // namespace tolvex
