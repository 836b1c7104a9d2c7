#pragma once

#include "session/ssh/detail/ClientCore.h"

#include <QObject>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace tolvex {

struct WorkerConnectParams {
    QString host;
    int port = 22;
    QString username;
    QString knownHostsPath;
    int fd = -1; // a tunnel end instead of a TCP connection; owned from now on
    int timeoutSeconds = 15;
    int keepAliveSeconds = 10;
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
    void authenticated();

    detail::OpenedChannel openShell(const QString &term, int cols, int rows);
    void resizePty(int id, int cols, int rows);
    void startExec(const QString &command, WorkerReplyPromise<SshExecResult> done);
    detail::OpenedChannel openExecStream(const QString &command);
    detail::OpenedChannel openDirect(const QString &host, int port);
    int openBridged(const QString &host, int port, int fd);
    int listenForward(const QString &address, int port);
    void cancelForward(const QString &address, int port);
    void attachForwarded(int id, int fd);

    void write(int id, const QByteArray &bytes);
    void sendEof(int id);
    void closeChannel(int id);
    void resumeReading() { schedulePump(); }

    void openSftp();
    sftp_session sftp() const { return _sftp; }

    void disconnect(const QString &reason);
    void shutdown();

private:
    enum class Kind { Stream, Exec, Bridge, Pending };
    struct Entry {
        int id = 0;
        ssh_channel ch = nullptr;
        Kind kind = Kind::Stream;
        std::shared_ptr<detail::ChannelFlow> flow;
        QByteArray toChannel;
        bool eofQueued = false; // send EOF once toChannel is flushed
        bool eofSent = false;
        bool remoteEof = false;
        // exec
        QByteArray out, err;
        std::optional<WorkerReplyPromise<SshExecResult>> execDone;
        // bridge
        int fd = -1;
        QSocketNotifier *readN = nullptr;
        QSocketNotifier *writeN = nullptr;
        QByteArray toFd;
        bool fdEof = false;
    };

    ssh_channel newChannel();
    detail::OpenedChannel addStream(ssh_channel ch);
    Entry *find(int id);
    void attachFd(Entry &e, int fd);
    void schedulePump(int ms = 0);
    void pump();
    bool pumpEntry(Entry &e); // true when more may be waiting
    void flushToChannel(Entry &e);
    void readFd(Entry &e);
    void writeFd(Entry &e);
    void finishEntry(int id);
    void acceptForwards();
    void checkTransport();
    void notifyClosed(int id);
    void throwError(const QString &what);

    std::weak_ptr<detail::ClientCore> _ui;
    ssh_session _s = nullptr;
    sftp_session _sftp = nullptr;
    std::map<int, Entry> _entries;
    int _nextId = 1;
    int _listens = 0;
    bool _transportDown = false;
    bool _pumpQueued = false;
    QSocketNotifier *_sessionN = nullptr;
    QTimer *_keepAlive = nullptr;
    QTimer *_poll = nullptr;
};

} // namespace tolvex
