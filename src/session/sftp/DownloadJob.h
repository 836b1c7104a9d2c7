#pragma once

#include "session/sftp/SftpSlice.h"
#include "session/ssh/detail/ChannelWindow.h"

#include <QByteArray>
#include <QString>

#include <libssh/sftp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace tolvex {

class GrowingFile;

// One download, worker side: many read requests in flight, each answer
// written at its own offset, until the server reports the end of the file.
// Every call runs on the connection's worker, one at a time, each bounded.
class DownloadJob {
public:
    // The answers in flight stay below the channel's receive window, which
    // the job keeps open to kWindow (libssh's own is 1,280,000 bytes): a
    // server that cannot send them stops reading. Every byte asked for and
    // not yet taken sits ahead of the shell's echo on the connection, so the
    // job asks for no more than the round trip needs: kMinInFlight reads
    // (1 MiB) on a near link, growing with the shortest round trip seen to
    // kInFlight (4 MiB fills a 10 ms round trip at 400 MB/s). Reads stay at
    // 64 KiB: libssh takes a larger answer in one piece, and the echo waits
    // behind it.
    static constexpr std::uint32_t kReadChunk = 64 * 1024;
    static constexpr std::size_t kMinInFlight = 16;
    static constexpr std::size_t kInFlight = 64;
    // Reads added per millisecond of the shortest round trip.
    static constexpr double kReadsPerRttMs = 8.0;
    static constexpr std::uint32_t kWindow = 8 * 1024 * 1024;

    // Reads kept ahead of the end seen while a remote file still grows.
    static constexpr std::int64_t kFollowAhead = 16 * kReadChunk;

    // `sink`: the local file is written there (not under the remote name),
    // and its reader learns how far it is complete. `remoteEnded`: the remote
    // file is still being written until it turns true; till then its end is
    // where more is awaited, and the size is taken when it turns.
    explicit DownloadJob(QByteArray remotePath, std::shared_ptr<GrowingFile> sink = {},
                         std::shared_ptr<const std::atomic<bool>> remoteEnded = {});
    ~DownloadJob();
    DownloadJob(const DownloadJob &) = delete;
    DownloadJob &operator=(const DownloadJob &) = delete;

    struct Opened {
        std::int64_t size = 0; // as the server states it
        QString name;          // the local file name
        QString localPath;
    };
    // Opens the remote file, takes its size and creates the local file in the
    // folder ("" = the working folder) under the remote name made safe.
    Opened open(sftp_session s, const QString &localDir);
    SliceResult readSlice(sftp_session s, const SliceBudget &budget);
    // After the end of the stream: closes both files; throws when fewer bytes
    // came than the server stated and the file did not shrink meanwhile.
    void finish(sftp_session s);
    // Ends the download early; the partial local file stays.
    void stop(sftp_session s);

private:
    struct Request {
        std::uint32_t id;
        std::int64_t offset;
        std::uint32_t len;
        std::chrono::steady_clock::time_point sent;
    };
    // How many reads to keep asked for, by the shortest round trip seen.
    std::size_t readsWanted() const;
    void request(std::int64_t offset, std::uint32_t len);
    void fill();
    // Takes the oldest answer and writes what it brought (n bytes, 0 at the end).
    Request takeAnswer(sftp_session s, int &n);
    // Takes every answer due and writes it (a grown file then has its size taken).
    void drain(sftp_session s);
    void writeAt(const char *p, std::int64_t len, std::int64_t at);
    // The end of the bytes written with nothing missing before them.
    std::int64_t complete() const;
    void keepWindowOpen(sftp_session s);
    void closeRemote(sftp_session shared);

    QByteArray _remote;
    QString _localPath;
    int _fd = -1;
    OwnSftp _sftp; // _file belongs to it
    sftp_file _file = nullptr;
    std::deque<Request> _inFlight;
    std::vector<char> _buf;
    detail::ReadScratch _windowScratch;
    std::int64_t _sinceWindow = -1; // bytes received since the window was last opened
    std::int64_t _size = 0;
    std::int64_t _next = 0;     // offset of the next new request
    std::int64_t _received = 0; // bytes written locally
    bool _eof = false;
    std::shared_ptr<GrowingFile> _sink;
    std::shared_ptr<const std::atomic<bool>> _remoteEnded;
    bool _following = false; // the remote file still grows
    bool _caughtUp = false;  // an answer found the end while following
    std::int64_t _highest = 0; // the furthest end of an answer
    std::chrono::steady_clock::duration _shortestTrip = std::chrono::steady_clock::duration::max();
};

} // namespace tolvex
