#pragma once

#include "core/common/util/OneShot.h"
#include "session/forward/PortForwardRule.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QTcpServer;

namespace tolvex {

class SshClient;

// Runs one rule. A local rule listens here and carries each connection
// through a direct TCP channel; a remote rule has the server listen and
// carries each forwarded channel to a local connection. Bytes flow on the SSH
// connection's worker thread; accepting happens on the event loop.
class PortForward : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<SshClient *()>; // the session's client when a connection arrives

    PortForward(ClientSource client, PortForwardRule rule, QObject *parent = nullptr);
    ~PortForward() override;

    // Runs until the listener ends: stop(), the SSH connection closing, or an
    // error (a bad port, a failed bind, a refused channel, a failed local
    // connection), which is rethrown. A remote rule the server refuses ends
    // at once with "Failed to forward remote port" on the debug console.
    // Either runningChanged(true) (the listener is bound) or startFailed comes
    // first, once.
    QCoro::Task<> run();
    // Ends the listener and every connection made through it.
    void stop();
    // Connections joined through this forward that are still open.
    std::size_t openConnections() const { return _joined.size(); }

    bool isRunning() const { return _running; }
    // The port actually listened on (a local 0 or a remote 0 picks one).
    int boundPort() const { return _boundPort; }
    const PortForwardRule &rule() const { return _rule; }

    // A port text as a number 0-65535; throws otherwise.
    static int parsePort(const QString &text);

signals:
    void runningChanged(bool running);
    // The listener could not be set up; the reason reads as a sentence's end.
    void startFailed(const QString &reason);

private:
    class Listener;
    QCoro::Task<> runLocal();
    QCoro::Task<> runRemote();
    void enqueue(int item);
    QCoro::Task<> drain();
    QCoro::Task<> carryLocal(int fd);
    QCoro::Task<> carryRemote(int channelId);
    void finish(std::exception_ptr error = nullptr);
    void track(SshClient *client, int channelId);

    ClientSource _client;
    PortForwardRule _rule;
    bool _running = false;
    bool _started = false;
    bool _busy = false;
    int _boundPort = 0;
    int _remotePort = 0;
    QPointer<SshClient> _remoteClient;
    // The channels of joined connections, by the client that carries them.
    QPointer<SshClient> _joinedClient;
    std::set<int> _joined;
    std::deque<int> _queue;
    Listener *_server = nullptr;
    std::optional<OneShot<>> _done;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
