#pragma once

#include "session/ssh/SftpChannel.h"
#include "session/ssh/SshChannel.h"
#include "session/ssh/SshTunnel.h"
#include "session/ssh/SshTypes.h"

#include <QObject>

#include <QCoroTask>

#include <memory>

namespace tolvex {

namespace detail {
class ClientCore;
}

// An SSH-2 client. Its libssh session lives on a worker thread of its own; the
// operations here never block the UI thread and complete on the event loop.
// State seen by the UI (isClosed, the signals) changes on the UI thread only.
// Awaited operations complete even when the client is destroyed meanwhile (with
// an SshError), so a caller must check that its own objects still exist.
// Coroutine parameters are references, each copied before the first
// suspension, so temporaries are fine.
class SshClient : public QObject {
    Q_OBJECT
public:
    explicit SshClient(QObject *parent = nullptr);
    ~SshClient() override; // closes channels and transport; never waits

    // TCP connection (or the given tunnel), key exchange and host key check.
    // The key is accepted when stored for host:port, else when the verifier
    // accepts it; without a verifier a new or changed key is refused.
    QCoro::Task<> connect(const SshConnectOptions &options, SshTunnel &&over = SshTunnel());

    // Offers the keys, the password and keyboard-interactive, as the server
    // allows. Throws SshAuthError when none is accepted.
    QCoro::Task<> authenticate(const SshCredentials &credentials);

    QCoro::Task<std::unique_ptr<SshChannel>> openShell(const QString &term, int cols, int rows);
    // Waits for a free session channel (see budget()); throws SshChannelRefused
    // when the server refuses one all the same.
    QCoro::Task<SshExecResult> exec(const QString &command);
    // A command whose output streams like a shell's (no pseudo-terminal).
    QCoro::Task<std::unique_ptr<SshChannel>> openExec(const QString &command);
    QCoro::Task<std::unique_ptr<SshChannel>> openDirectTcpip(const QString &host, int port);
    // A direct TCP channel bridged to a socket pair, for the next hop's client.
    QCoro::Task<SshTunnel> openTunnel(const QString &host, int port);
    // Joins a connected local socket (taken over) with a direct TCP channel;
    // gives the channel's id (see closeChannel).
    QCoro::Task<int> forwardSocket(int fd, const QString &host, int port);
    // "tcpip-forward": the bound port; throws when the server refuses.
    QCoro::Task<int> listenForward(const QString &address, int port);
    void cancelForward(const QString &address, int port);
    // A forwarded connection (see forwardedConnection) joined with a local socket.
    void attachForwardedChannel(int channelId, int fd);
    void rejectForwardedChannel(int channelId);
    // Ends a joined connection (forwardSocket's or attachForwardedChannel's):
    // its channel and its local socket close.
    void closeChannel(int channelId);
    // Throws when the server refuses the subsystem; the connection stays usable.
    QCoro::Task<std::shared_ptr<SftpChannel>> openSftp();

    // The session channels of this connection: shells, commands and SFTP
    // (the file manager's and each transfer's) count, tunnels do not.
    const std::shared_ptr<ChannelBudget> &budget() const;

    bool isConnected() const;
    bool isClosed() const;
    QString closeReason() const;
    // Ends channels, transport and the worker thread; the object stays, every
    // later operation fails. A connection the server ends goes the same way.
    void close();

signals:
    void disconnected(const QString &reason);
    void forwardedConnection(int channelId, int boundPort);
    // A channel of this client ended, from either side (its id as given out).
    void channelClosed(int channelId);

private:
    std::shared_ptr<detail::ClientCore> _core;
};

} // namespace tolvex
