#pragma once

#include "session/ssh/detail/ChannelWindow.h"
#include "session/ssh/detail/ClientCore.h"

#include <QObject>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tolvex {

struct WorkerConnectParams {
    QString host;
    int port = 22;
    QString username;
    QString knownHostsPath;
    int fd = -1; // a tunnel end instead of a TCP connection; owned from now on
    int timeoutSeconds = 60;
    int keepAliveSeconds = 10;
    int silenceSeconds = 60;
    SteadyClock clock;
};

struct AuthStep {
    bool success = false;
    bool partial = false;
    int methods = 0;
};

struct KbdIntStep {
    int rc = 0; // SSH_AUTH_*
    KbdIntRequest request;
};

// Owns one libssh session on its own thread. libssh 0.10 blocks, so every
// call into it happens here; the UI side reaches it only through queued calls.
class SshWorker : public QObject {
public:
    explicit SshWorker(std::weak_ptr<detail::ClientCore> ui);
    ~SshWorker() override;

    SshHostKey connect(const WorkerConnectParams &p);
    AuthStep authNone();
    AuthStep authKeys(const std::vector<SshPrivateKey> &keys);
    AuthStep authPassword(const QString &password);
    KbdIntStep kbdint(const std::optional<QStringList> &answers);
    int allowedMethods(); // SSH_AUTH_METHOD_* the server last said it allows
    void authenticated();

    detail::OpenedChannel openShell(const QString &term, int cols, int rows);
    void resizePty(int id, int cols, int rows);
    // Gives the channel's id: its place in the server's count is given back
    // once the server confirmed the close (ClientCore::settle).
    int startExec(const QString &command, OneShot<SshExecResult> done);
    detail::OpenedChannel openExecStream(const QString &command);
    detail::OpenedChannel openDirect(const QString &host, int port);
    int openBridged(const QString &host, int port, int fd);
    int listenForward(const QString &address, int port);
    void cancelForward(const QString &address, int port);
    void attachForwarded(int id, int fd);

    // False when the channel is gone or ending: nothing was taken.
    bool write(int id, const QByteArray &bytes);
    void sendEof(int id);
    void closeChannel(int id);
    void resumeReading() { schedulePump(); }
    // Every call from the UI side ends here: a call into libssh that took
    // packets in may have left channels' bytes where the socket no longer wakes us.
    void afterCall();

    void openSftp();
    sftp_session sftp() const { return _sftp; }

    // The worker whose thread this is; none on other threads.
    static SshWorker *onThisThread();
    static void bindToThisThread(SshWorker *worker);
    // A session channel opened outside the worker's entries (a transfer's own
    // SFTP): an id whose release the UI side hears of once the server has
    // confirmed the close that letGoSessionChannel says was sent.
    int watchSessionChannel(ssh_channel ch);
    void letGoSessionChannel(int id);

    void disconnect(const QString &reason);
    void shutdown();

private:
    // Frees its libssh channel on every path, a thrown error included.
    struct ChannelFree {
        void operator()(ssh_channel ch) const { ssh_channel_free(ch); }
    };
    using ChannelPtr = std::unique_ptr<ssh_channel_struct, ChannelFree>;

    // Waits for the server's close of a session channel: until it comes the
    // server still counts the channel against its limit, whatever was closed
    // here. libssh calls back on it until it frees the channel, so it lives
    // until then (or until the session is freed).
    struct CloseWatch {
        ssh_channel_callbacks_struct callbacks{};
        int id = 0; // 0 while the channel is not given out
        bool serverClosed = false;
        bool letGo = false; // closed and freed here
    };

    enum class Kind { Stream, Exec, Bridge, Pending };
    // An entry that ends is only marked closing: callers up the stack may
    // still hold it. It leaves the map when the outermost call returns.
    struct Entry {
        int id = 0;
        ChannelPtr ch;
        Kind kind = Kind::Stream;
        // A command's output stream: it carries bulk data, not a shell's
        // keystrokes, so it takes larger batches and a wider window.
        bool bulk = false;
        qint64 sinceWindow = -1; // bytes read since the window was last widened; -1 before
        bool closing = false;
        CloseWatch *watch = nullptr; // session channels only
        std::shared_ptr<detail::ChannelFlow> flow;
        QByteArray toChannel;
        qsizetype toChannelSent = 0; // written part of toChannel, erased in bulk
        bool eofQueued = false;      // send EOF once toChannel is flushed
        bool eofSent = false;
        bool remoteEof = false;
        // exec
        QByteArray out, err;
        std::optional<OneShot<SshExecResult>> execDone;
        // bridge
        int fd = -1;
        QSocketNotifier *readN = nullptr;
        QSocketNotifier *writeN = nullptr;
        QByteArray toFd;
        bool fdEof = false;
    };

    // Counts nested calls; the outermost one erases the entries that ended.
    class Scope {
    public:
        explicit Scope(SshWorker &w) : _w(w) { ++_w._depth; }
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        SshWorker &_w;
    };

    ChannelPtr newChannel();
    // A session channel, watched for the server's close.
    ChannelPtr openSessionChannel(CloseWatch *&watch);
    ChannelPtr openSession(const QString &command, CloseWatch *&watch);
    CloseWatch *watchClose(ssh_channel ch);
    // Tells the UI side of the channels whose close the server confirmed.
    void settleWatches();
    detail::OpenedChannel addStream(ChannelPtr ch, CloseWatch *watch = nullptr);
    Entry *find(int id); // none for an entry that is closing
    static qsizetype unsent(const Entry &e) { return e.toChannel.size() - e.toChannelSent; }
    void attachFd(Entry &e, int fd);
    void schedulePump(int ms = 0);
    void pump();
    bool pumpEntry(Entry &e); // true when more may be waiting
    // Bytes or an end in the library's buffers that this entry could take now.
    bool hasUnread(Entry &e);
    // What the channel holds now, without waiting, appended to `into` (stdout,
    // up to `limit` or one chunk) or put there (stderr); SSH_ERROR when it broke.
    int readStdout(Entry &e, QByteArray &into, qsizetype limit);
    int readStderr(Entry &e, QByteArray &into);
    // Bytes on the socket that libssh has not read yet (it reads 4 KiB at a time).
    bool socketHasBytes() const;
    // Passes bytes read on to the entry's consumer and empties them; false when the entry ended.
    bool handOn(Entry &e, QByteArray &bytes, bool isStderr);
    void flushToChannel(Entry &e);
    void readFd(Entry &e);
    void writeFd(Entry &e);
    void finishEntry(Entry &e);
    void finishEntry(int id);
    void reap();
    // Reads the socket once without waiting; true when a forwarded connection came with it.
    bool takeForwarded();
    void acceptForwards();
    // Bytes no entry took (a paused stream's, a transfer's own SFTP session's)
    // go into the library's buffers, each channel's bounded by its window:
    // left on the socket they would wake the pump again at once.
    void drainSocket();
    void checkTransport();
    void notifyClosed(int id);
    void throwError(const QString &what);
    // A login step that broke: the server gone, or libssh's reason.
    [[noreturn]] void throwLoginBroken(const QString &what);
    // A TCP connection to the host, non-blocking; throws when it fails or the
    // server sent nothing back for the silence limit.
    int tcpConnect(const WorkerConnectParams &p);
    // Runs one login call of libssh without blocking, again and again with
    // the same arguments while it answers `again`, waiting on the socket in
    // between: only one request is ever pending, and the wait ends only when
    // the server sent nothing for the silence limit (then it throws).
    int untilAnswered(const std::function<int()> &call, int again);
    QString silenceText() const;
    AuthStep authResult(int rc);
    // As throwError; SshChannelRefused when the server refused the channel.
    void throwOpenFailure(const QString &what);

    std::weak_ptr<detail::ClientCore> _ui;
    ssh_session _s = nullptr;
    sftp_session _sftp = nullptr;
    std::map<int, Entry> _entries;
    std::list<CloseWatch> _watches; // stable addresses: libssh holds them
    detail::ReadScratch _scratch;   // stderr reads
    int _nextId = 1;
    int _listens = 0;
    bool _transportDown = false;
    bool _pumpQueued = false;
    int _depth = 0;
    QSocketNotifier *_sessionN = nullptr;
    QTimer *_keepAlive = nullptr;
    // The library counts the packets it takes in, on every path: a call that
    // took some in may have left bytes in a channel's buffer.
    ssh_counter_struct _received{};
    std::uint64_t _packetsPumped = 0;
    // Bytes read off the socket: any of them is a sign of life during a login.
    ssh_counter_struct _socketBytes{};
    SteadyClock _clock;
    // The socket handed to libssh: it forgets one it was given without closing it.
    int _ownFd = -1;
    qint64 _silenceMs = 60000;
    int _silenceSeconds = 60;
};

} // namespace tolvex
