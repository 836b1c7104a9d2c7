#include "session/ssh/SshClient.h"

#include "session/ssh/KnownHosts.h"
#include "session/ssh/detail/SshWorker.h"

#include <QThread>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace tolvex {

// ---------------------------------------------------------------- ClientCore
namespace detail {

namespace {
std::atomic<int> g_liveWorkers{0};
}

int liveWorkerCount() { return g_liveWorkers.load(); }

std::shared_ptr<ClientCore> ClientCore::create() {
    std::shared_ptr<ClientCore> core(new ClientCore());
    core->_thread = new QThread();
    core->_thread->setObjectName(QStringLiteral("ssh-worker"));
    core->_worker = new SshWorker(core);
    core->_worker->moveToThread(core->_thread);
    QObject::connect(core->_thread, &QThread::finished, core->_worker, &QObject::deleteLater);
    QObject::connect(core->_thread, &QThread::finished, core->_thread, &QObject::deleteLater);
    QObject::connect(core->_thread, &QThread::finished, []() { --g_liveWorkers; });
    ++g_liveWorkers;
    core->_thread->start();
    return core;
}

ClientCore::~ClientCore() { stopWorker(); }

void ClientCore::stopWorker() {
    if (!_worker) {
        return;
    }
    // Queued behind everything posted so far, so those calls still run.
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker]() {
            w->shutdown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    _worker = nullptr;
}

bool ClientCore::post(std::function<void(SshWorker &)> fn) {
    if (!_worker) {
        return false;
    }
    QMetaObject::invokeMethod(_worker, [w = _worker, fn = std::move(fn)]() { fn(*w); }, Qt::QueuedConnection);
    return true;
}

void ClientCore::onData(int id, const QByteArray &bytes, bool isStderr, const std::shared_ptr<ChannelFlow> &flow) {
    auto it = channels.find(id);
    if (it != channels.end() && it->second) {
        it->second->deliver(bytes, isStderr);
        return;
    }
    flow->inflight -= bytes.size();
}

void ClientCore::onChannelClosed(int id) {
    auto it = channels.find(id);
    if (it == channels.end()) {
        return;
    }
    QPointer<SshChannel> ch = it->second;
    channels.erase(it);
    if (ch) {
        ch->remoteClosed();
    }
}

void ClientCore::onForwarded(int id, int boundPort) {
    if (owner) {
        emit owner->forwardedConnection(id, boundPort);
        return;
    }
    post([id](SshWorker &w) { w.closeChannel(id); });
}

void ClientCore::onTransportClosed(const QString &reason) { markClosed(reason); }

void ClientCore::markClosed(const QString &reason) {
    if (closed) {
        return;
    }
    closed = true;
    connected = false;
    closeReason = reason;
    stopWorker();
    if (owner) {
        emit owner->disconnected(reason);
    }
}

} // namespace detail

// ---------------------------------------------------------------- SshChannel
SshChannel::SshChannel(std::shared_ptr<detail::ClientCore> core, int id, std::shared_ptr<detail::ChannelFlow> flow,
                       QObject *parent)
    : QObject(parent), _core(std::move(core)), _id(id), _flow(std::move(flow)) {
    _core->channels[_id] = this;
}

SshChannel::~SshChannel() {
    if (!_closed) {
        _core->channels.erase(_id);
        _core->post([id = _id](SshWorker &w) { w.closeChannel(id); });
    }
    for (const auto &h : _held) {
        _flow->inflight -= h.bytes.size();
    }
}

void SshChannel::start() {
    if (_started) {
        return;
    }
    _started = true;
    // Queued, so a caller finishes its wiring first.
    QMetaObject::invokeMethod(this, [this]() { flushHeld(); }, Qt::QueuedConnection);
}

void SshChannel::flushHeld() {
    QPointer<SshChannel> self(this);
    while (self && !_held.empty() && _turnBytes < kTurnBudget) {
        Held h = std::move(_held.front());
        _held.erase(_held.begin());
        emitNow(h.bytes, h.isStderr);
    }
    if (!self) {
        return;
    }
    if (!_held.empty()) {
        scheduleDrain();
        return;
    }
    if (_closePending) {
        _closePending = false;
        emit closed();
    }
}

void SshChannel::scheduleDrain() {
    if (_drainQueued) {
        return;
    }
    _drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            _drainQueued = false;
            flushHeld();
        },
        Qt::QueuedConnection);
}

void SshChannel::deliver(const QByteArray &bytes, bool isStderr) {
    if (!_started || !_held.empty() || _turnBytes >= kTurnBudget) {
        _held.push_back({bytes, isStderr}); // start() has queued the flush, or will
        if (_started) {
            scheduleDrain();
        }
        return;
    }
    emitNow(bytes, isStderr);
}

void SshChannel::emitNow(const QByteArray &bytes, bool isStderr) {
    if (_turnBytes == 0) {
        // Posted now, so it runs in the next turn, before a drain posted later.
        QMetaObject::invokeMethod(this, [this]() { _turnBytes = 0; }, Qt::QueuedConnection);
    }
    _turnBytes += bytes.size();
    // Locals: a slot may delete this channel.
    auto flow = _flow;
    auto core = _core;
    if (isStderr) {
        emit stderrData(bytes);
    } else {
        emit data(bytes);
    }
    const qint64 left = flow->inflight.fetch_sub(bytes.size()) - bytes.size();
    if (left <= detail::ChannelFlow::kLowWater && flow->paused.exchange(false)) {
        core->post([](SshWorker &w) { w.resumeReading(); });
    }
}

void SshChannel::remoteClosed() {
    if (_closed) {
        return;
    }
    _closed = true;
    if (!_started || !_held.empty()) {
        _closePending = true;
        return;
    }
    emit closed();
}

void SshChannel::write(const QByteArray &bytes) {
    if (_closed || bytes.isEmpty()) {
        return;
    }
    ++_out.writes;
    _typed.append(bytes);
    queueOut();
}

void SshChannel::writeReply(const QByteArray &bytes) {
    if (_closed || bytes.isEmpty()) {
        return;
    }
    ++_out.writes;
    if (queuedOut() + bytes.size() > detail::ChannelFlow::kOutLimit) {
        ++_out.droppedReplies;
        return;
    }
    _replies.append(bytes);
    queueOut();
}

qint64 SshChannel::queuedOut() const { return _flow->outQueued.load() + _typed.size() + _replies.size(); }

void SshChannel::queueOut() {
    _out.peakQueued = std::max(_out.peakQueued, queuedOut());
    if (_flushQueued) {
        return;
    }
    _flushQueued = true;
    // After the current turn: everything written meanwhile goes as one batch.
    QMetaObject::invokeMethod(this, [this]() { flushOut(); }, Qt::QueuedConnection);
}

void SshChannel::flushOut() {
    _flushQueued = false;
    if (_closed || (_typed.isEmpty() && _replies.isEmpty())) {
        _typed.clear();
        _replies.clear();
        return;
    }
    QByteArray batch = std::move(_typed);
    batch.append(_replies);
    _typed = QByteArray();
    _replies = QByteArray();
    _flow->outQueued += batch.size();
    ++_out.posts;
    const qint64 size = batch.size();
    auto flow = _flow;
    if (!_core->post([id = _id, batch = std::move(batch), flow](SshWorker &w) {
            if (!w.write(id, batch)) {
                flow->outQueued -= batch.size();
            }
        })) {
        flow->outQueued -= size;
    }
}

void SshChannel::sendEof() {
    if (!_closed) {
        flushOut(); // what was written goes before the end
        _core->post([id = _id](SshWorker &w) { w.sendEof(id); });
    }
}

void SshChannel::close() {
    if (_closed) {
        return;
    }
    _closed = true;
    _core->channels.erase(_id);
    _core->post([id = _id](SshWorker &w) { w.closeChannel(id); });
}

void SshChannel::resizePty(int cols, int rows) {
    if (!_closed) {
        _core->post([id = _id, cols, rows](SshWorker &w) { w.resizePty(id, cols, rows); });
    }
}

// ---------------------------------------------------------------- SshTunnel
SshTunnel::~SshTunnel() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

SshTunnel &SshTunnel::operator=(SshTunnel &&o) noexcept {
    if (this != &o) {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = std::exchange(o._fd, -1);
    }
    return *this;
}

// ---------------------------------------------------------------- SshClient
// Awaited operations are named locals: GCC 12 destroys temporaries inside a
// co_await expression (such as a lambda's captures) twice.
SshClient::SshClient(QObject *parent) : QObject(parent), _core(detail::ClientCore::create()) {
    _core->owner = this;
}

SshClient::~SshClient() {
    close();
    _core->owner = nullptr;
}

bool SshClient::isConnected() const { return _core->connected && !_core->closed; }
bool SshClient::isClosed() const { return _core->closed; }
QString SshClient::closeReason() const { return _core->closeReason; }

void SshClient::close() {
    if (_core->closed) {
        return;
    }
    _core->post([](SshWorker &w) { w.disconnect(QStringLiteral("closed")); });
    _core->markClosed(QStringLiteral("closed"));
}

QCoro::Task<> SshClient::connect(const SshConnectOptions &optionsRef, SshTunnel &&overRef) {
    auto core = _core;
    const SshConnectOptions options = optionsRef;
    SshTunnel over = std::move(overRef);
    if (core->closed) {
        throw SshError(QStringLiteral("the connection is closed"));
    }
    WorkerConnectParams p{options.host,           options.port,           options.username, options.knownHostsPath,
                          over.release(),         options.timeoutSeconds, options.keepAliveSeconds};
    auto handshake = detail::runOnWorker<SshHostKey>(core, [p](SshWorker &w) { return w.connect(p); });
    SshHostKey key = co_await handshake;

    HostKeyQuestion q{options.host, options.port, key, HostKeyStatus::Unknown, {}};
    if (!options.knownHostsPath.isEmpty()) {
        q.status = KnownHosts(options.knownHostsPath).check(options.host, options.port, key, &q.storedFingerprint);
    }
    if (q.status != HostKeyStatus::Known) {
        HostKeyDecision d = HostKeyDecision::Refuse;
        if (options.verifyHostKey) {
            auto asked = options.verifyHostKey(q);
            d = co_await asked;
        }
        if (d == HostKeyDecision::Refuse) {
            core->post([](SshWorker &w) { w.disconnect(QStringLiteral("host key refused")); });
            core->markClosed(QStringLiteral("host key refused"));
            throw SshError(q.status == HostKeyStatus::Changed
                               ? QStringLiteral("the host key of %1:%2 has changed and was not accepted")
                                     .arg(options.host)
                                     .arg(options.port)
                               : QStringLiteral("the host key of %1:%2 was not accepted")
                                     .arg(options.host)
                                     .arg(options.port));
        }
        if (d == HostKeyDecision::AcceptAndStore && !options.knownHostsPath.isEmpty()) {
            KnownHosts(options.knownHostsPath).store(options.host, options.port, key);
        }
    }
}

QCoro::Task<> SshClient::authenticate(const SshCredentials &cRef) {
    auto core = _core;
    const SshCredentials c = cRef;
    QStringList tried;
    auto probing = detail::runOnWorker<AuthStep>(core, [](SshWorker &w) { return w.authNone(); });
    AuthStep st = co_await probing;
    auto allows = [&st](int method) { return (st.methods & method) != 0; };
    if (!st.success && allows(SSH_AUTH_METHOD_PUBLICKEY) && !c.keys.empty()) {
        tried << QStringLiteral("publickey");
        auto tryingKeys = detail::runOnWorker<AuthStep>(core, [keys = c.keys](SshWorker &w) { return w.authKeys(keys); });
        st = co_await tryingKeys;
    }
    if (!st.success && allows(SSH_AUTH_METHOD_PASSWORD) && !c.password.isEmpty()) {
        tried << QStringLiteral("password");
        auto tryingPassword = detail::runOnWorker<AuthStep>(core,
                                                    [pw = c.password](SshWorker &w) { return w.authPassword(pw); });
        st = co_await tryingPassword;
    }
    if (!st.success && allows(SSH_AUTH_METHOD_INTERACTIVE) && c.keyboardInteractive) {
        tried << QStringLiteral("keyboard-interactive");
        std::optional<QStringList> answers;
        for (int round = 0; round < 16 && !st.success; ++round) {
            auto kbdStep = detail::runOnWorker<KbdIntStep>(core,
                                                                    [answers](SshWorker &w) { return w.kbdint(answers); });
            KbdIntStep k = co_await kbdStep;
            if (k.rc == SSH_AUTH_SUCCESS) {
                st.success = true;
                break;
            }
            if (k.rc != SSH_AUTH_INFO) {
                break;
            }
            if (k.request.prompts.empty()) {
                answers = QStringList();
            } else {
                auto asked = c.keyboardInteractive(k.request);
                answers = co_await asked;
            }
            while (answers->size() < static_cast<int>(k.request.prompts.size())) {
                answers->append(QString());
            }
        }
    }
    if (!st.success) {
        const QString list = tried.isEmpty() ? QStringLiteral("none of ours is allowed") : tried.join(QStringLiteral(", "));
        throw SshAuthError(QStringLiteral("access denied for %1 (tried: %2)").arg(c.username, list));
    }
    auto polling = detail::runOnWorker<void>(core, [](SshWorker &w) { w.authenticated(); });
    co_await polling;
    core->connected = true;
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openShell(const QString &termRef, int cols, int rows) {
    auto core = _core;
    const QString term = termRef;
    auto opening = detail::runOnWorker<detail::OpenedChannel>(
        core, [term, cols, rows](SshWorker &w) { return w.openShell(term, cols, rows); });
    auto opened = co_await opening;
    co_return std::make_unique<SshChannel>(core, opened.id, opened.flow);
}

QCoro::Task<SshExecResult> SshClient::exec(const QString &commandRef) {
    auto core = _core;
    const QString command = commandRef;
    WorkerReplyPromise<SshExecResult> done;
    auto starting = detail::runOnWorker<void>(core, [command, done](SshWorker &w) { w.startExec(command, done); });
    co_await starting;
    auto finished = done.awaitable();
    SshExecResult r = co_await finished;
    co_return r;
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openExec(const QString &commandRef) {
    auto core = _core;
    const QString command = commandRef;
    auto opening = detail::runOnWorker<detail::OpenedChannel>(
        core, [command](SshWorker &w) { return w.openExecStream(command); });
    auto opened = co_await opening;
    co_return std::make_unique<SshChannel>(core, opened.id, opened.flow);
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openDirectTcpip(const QString &hostRef, int port) {
    auto core = _core;
    const QString host = hostRef;
    auto opening = detail::runOnWorker<detail::OpenedChannel>(
        core, [host, port](SshWorker &w) { return w.openDirect(host, port); });
    auto opened = co_await opening;
    co_return std::make_unique<SshChannel>(core, opened.id, opened.flow);
}

QCoro::Task<SshTunnel> SshClient::openTunnel(const QString &hostRef, int port) {
    auto core = _core;
    const QString host = hostRef;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw SshError(QStringLiteral("cannot create a socket pair: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }
    SshTunnel mine(fds[1]);
    const int bridged = fds[0];
    auto bridging = detail::runOnWorker<int>(core, [host, port, bridged](SshWorker &w) {
        return w.openBridged(host, port, bridged);
    });
    co_await bridging;
    co_return mine;
}

QCoro::Task<> SshClient::forwardSocket(int fd, const QString &hostRef, int port) {
    auto core = _core;
    const QString host = hostRef;
    auto bridging = detail::runOnWorker<int>(core, [host, port, fd](SshWorker &w) { return w.openBridged(host, port, fd); });
    co_await bridging;
}

QCoro::Task<int> SshClient::listenForward(const QString &addressRef, int port) {
    auto core = _core;
    const QString address = addressRef;
    auto listening = detail::runOnWorker<int>(
        core, [address, port](SshWorker &w) { return w.listenForward(address, port); });
    const int bound = co_await listening;
    co_return bound;
}

void SshClient::cancelForward(const QString &address, int port) {
    _core->post([address, port](SshWorker &w) { w.cancelForward(address, port); });
}

void SshClient::attachForwardedChannel(int channelId, int fd) {
    if (!_core->post([channelId, fd](SshWorker &w) { w.attachForwarded(channelId, fd); })) {
        ::close(fd);
    }
}

void SshClient::rejectForwardedChannel(int channelId) {
    _core->post([channelId](SshWorker &w) { w.closeChannel(channelId); });
}

QCoro::Task<std::shared_ptr<SftpChannel>> SshClient::openSftp() {
    auto core = _core;
    auto starting = detail::runOnWorker<void>(core, [](SshWorker &w) { w.openSftp(); });
    co_await starting;
    co_return std::make_shared<SftpChannel>(core);
}

} // namespace tolvex
