#pragma once

#include "session/sftp/SftpFileOps.h"
#include "session/sftp/SftpSlice.h"

#include <QByteArray>
#include <QString>

#include <libssh/sftp.h>

#include <cstdint>

namespace tolvex {

// Writing an edited local copy back over its remote file, worker side. Where
// the folder lets the user create a file and the file is the user's own, the
// copy goes into a new temporary file beside the target that takes the
// target's mode and is then renamed over it (the caller renames), so the
// target is never seen half written; otherwise the target is written in
// place. Every call runs on the connection's worker, one at a time, each bounded.
class WriteBackJob {
public:
    static constexpr std::int64_t kWriteChunk = 128 * 1024;

    WriteBackJob(QString localPath, QByteArray target);
    ~WriteBackJob();
    WriteBackJob(const WriteBackJob &) = delete;
    WriteBackJob &operator=(const WriteBackJob &) = delete;

    // Opens the local copy and the remote file to write; `target` is what the
    // server said of the path just before.
    void prepare(sftp_session s, const RemoteStat &target);
    SliceResult writeSlice(sftp_session s, const SliceBudget &budget);
    // Closes the remote file; a temporary takes the target's mode and group.
    void finish(sftp_session s);
    // Closes what is open and removes the temporary.
    void abandon(sftp_session s);

    // Empty when the target is written in place.
    const QByteArray &temporary() const { return _tmp; }
    const QByteArray &target() const { return _target; }

private:
    bool openTemporary(sftp_session s, const RemoteStat &target);

    QString _localPath;
    QByteArray _target;
    QByteArray _tmp;
    int _fd = -1;
    sftp_file _file = nullptr;
    std::int64_t _size = 0;
    std::int64_t _offset = 0;
    std::uint32_t _mode = 0644;
    std::optional<std::uint32_t> _gid;
};

} // namespace tolvex
