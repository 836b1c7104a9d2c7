#include "session/ssh/SshClient.h"

#include "core/common/util/Delay.h"
#include "session/ssh/KnownHosts.h"
#include "session/ssh/detail/SshWorker.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace tolvex {

namespace {
// Refusals of a command's channel that the learned limit does not explain,
// each after a pause, before the command fails with the server's answer.
constexpr int kRefusedAgain = 5;
constexpr int kRefusedPauseMs = 100;
} // namespace

// Awaited operations are named locals: GCC 12 destroys temporaries inside a
// co_await expression (such as a lambda's captures) twice.
SshClient::SshClient(QObject *parent) : QObject(parent), _core(detail::ClientCore::create()) { _core->owner = this; }

SshClient::~SshClient() {
    close();
    _core->owner = nullptr;
}

bool SshClient::isConnected() const { return _core->connected && !_core->closed; }
bool SshClient::isClosed() const { return _core->closed; }
QString SshClient::closeReason() const { return _core->closeReason; }
const std::shared_ptr<ChannelBudget> &SshClient::budget() const { return _core->budget; }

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
    WorkerConnectParams p{options.host,   options.port,           options.username,         options.knownHostsPath,
                          over.release(), options.timeoutSeconds, options.keepAliveSeconds, options.silenceSeconds,
                          options.clock};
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
            throw SshError(
                q.status == HostKeyStatus::Changed
                    ? QStringLiteral("the host key of %1:%2 has changed and was not accepted")
                          .arg(options.host)
                          .arg(options.port)
                    : QStringLiteral("the host key of %1:%2 was not accepted").arg(options.host).arg(options.port));
        }
        if (d == HostKeyDecision::AcceptAndStore && !options.knownHostsPath.isEmpty()) {
            KnownHosts(options.knownHostsPath).store(options.host, options.port, key);
        }
    }
}

namespace {
// "the password was not accepted", "the key and the password were not accepted".
QString notAccepted(const QStringList &what, bool plural) {
    if (what.size() == 1) {
        return what.front() + (plural ? QStringLiteral(" were not accepted") : QStringLiteral(" was not accepted"));
    }
    return what.mid(0, what.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + what.back() +
           QStringLiteral(" were not accepted");
}

// The ways the server offers, as a user names them.
QString offered(int methods) {
    QStringList ways;
    if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
        ways << QStringLiteral("a key");
    }
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        ways << QStringLiteral("a password");
    }
    if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
        ways << QStringLiteral("answers to its questions");
    }
    if (ways.isEmpty()) {
        return QStringLiteral("the server offers no way to log in that this client knows");
    }
    return QStringLiteral("the server asks for %1, and none was given").arg(ways.join(QStringLiteral(" or ")));
}
} // namespace

QCoro::Task<> SshClient::authenticate(const SshCredentials &cRef) {
    auto core = _core;
    const SshCredentials c = cRef;
    // One method at a time, each only once, in this order, as long as the
    // server (after a partial success: still) allows it.
    enum Method { Keys, Password, Answers };
    bool tried[3] = {false, false, false};
    QStringList denied;
    bool plural = false;
    auto probing = detail::runOnWorker<AuthStep>(core, [](SshWorker &w) { return w.authNone(); });
    AuthStep st = co_await probing;
    auto next = [&]() -> std::optional<Method> {
        if (!tried[Keys] && (st.methods & SSH_AUTH_METHOD_PUBLICKEY) && !c.keys.empty()) {
            return Keys;
        }
        if (!tried[Password] && (st.methods & SSH_AUTH_METHOD_PASSWORD) && !c.password.isEmpty()) {
            return Password;
        }
        if (!tried[Answers] && (st.methods & SSH_AUTH_METHOD_INTERACTIVE) && c.keyboardInteractive) {
            return Answers;
        }
        return std::nullopt;
    };
    while (!st.success) {
        const std::optional<Method> method = next();
        if (!method) {
            break;
        }
        tried[*method] = true;
        if (*method == Keys) {
            auto tryingKeys =
                detail::runOnWorker<AuthStep>(core, [keys = c.keys](SshWorker &w) { return w.authKeys(keys); });
            st = co_await tryingKeys;
            if (!st.success && !st.partial) {
                denied << (c.keys.size() > 1 ? QStringLiteral("the keys") : QStringLiteral("the key"));
                plural = c.keys.size() > 1;
            }
            continue;
        }
        if (*method == Password) {
            auto tryingPassword =
                detail::runOnWorker<AuthStep>(core, [pw = c.password](SshWorker &w) { return w.authPassword(pw); });
            st = co_await tryingPassword;
            if (!st.success && !st.partial) {
                denied << QStringLiteral("the password");
            }
            continue;
        }
        std::optional<QStringList> answers;
        int rc = SSH_AUTH_DENIED;
        for (int round = 0; round < 16; ++round) {
            auto kbdStep = detail::runOnWorker<KbdIntStep>(core, [answers](SshWorker &w) { return w.kbdint(answers); });
            KbdIntStep k = co_await kbdStep;
            rc = k.rc;
            if (rc != SSH_AUTH_INFO) {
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
        auto listing = detail::runOnWorker<int>(core, [](SshWorker &w) { return w.allowedMethods(); });
        st = {rc == SSH_AUTH_SUCCESS, rc == SSH_AUTH_PARTIAL, co_await listing};
        if (!st.success && !st.partial) {
            denied << QStringLiteral("the answers");
            plural = true;
        }
    }
    if (!st.success) {
        throw SshAuthError(denied.isEmpty() ? offered(st.methods) : notAccepted(denied, plural || denied.size() > 1));
    }
    auto polling = detail::runOnWorker<void>(core, [](SshWorker &w) { w.authenticated(); });
    co_await polling;
    core->connected = true;
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openShell(const QString &termRef, int cols, int rows) {
    auto core = _core;
    const QString term = termRef;
    ChannelBudget::Lease lease = core->budget->take();
    auto opening = detail::runOnWorker<detail::OpenedChannel>(
        core, [term, cols, rows](SshWorker &w) { return w.openShell(term, cols, rows); });
    auto opened = co_await opening;
    lease.opened();
    auto shell = std::make_unique<SshChannel>(core, opened.id, opened.flow);
    shell->holdSession(std::move(lease));
    co_return shell;
}

QCoro::Task<SshExecResult> SshClient::exec(const QString &commandRef) {
    auto core = _core;
    const QString command = commandRef;
    // A refused channel is asked for again: at once when the refusal showed the
    // server allows fewer than assumed (the limit only goes down), after a short
    // pause a few times when it did not (a channel closed here may still count
    // there for a moment).
    for (int unexplained = 0;;) {
        auto waiting = core->budget->waitForChannel();
        ChannelBudget::Lease lease = co_await waiting;
        OneShot<SshExecResult> done;
        auto starting =
            detail::runOnWorker<int>(core, [command, done](SshWorker &w) { return w.startExec(command, done); });
        bool again = false;
        int id = 0;
        try {
            id = co_await starting;
        } catch (const SshChannelRefused &) {
            if (!lease.refused() && ++unexplained > kRefusedAgain) {
                throw;
            }
            again = true;
        }
        if (!again) {
            lease.opened();
            std::optional<SshExecResult> r;
            std::exception_ptr failure;
            try {
                r = co_await done;
            } catch (...) {
                failure = std::current_exception();
            }
            core->settle(id, std::move(lease));
            if (failure) {
                std::rethrow_exception(failure);
            }
            co_return std::move(*r);
        }
        lease.release();
        if (unexplained > 0) {
            auto pausing = delayMs(kRefusedPauseMs);
            co_await pausing;
        }
    }
}

QCoro::Task<std::unique_ptr<SshChannel>> SshClient::openExec(const QString &commandRef) {
    auto core = _core;
    const QString command = commandRef;
    auto waiting = core->budget->waitForChannel();
    ChannelBudget::Lease lease = co_await waiting;
    auto opening =
        detail::runOnWorker<detail::OpenedChannel>(core, [command](SshWorker &w) { return w.openExecStream(command); });
    std::optional<detail::OpenedChannel> opened;
    try {
        opened = co_await opening;
    } catch (const SshChannelRefused &) {
        lease.refused();
        throw;
    }
    lease.opened();
    auto stream = std::make_unique<SshChannel>(core, opened->id, opened->flow);
    stream->holdSession(std::move(lease));
    co_return stream;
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
    auto bridging = detail::runOnWorker<int>(
        core, [host, port, bridged](SshWorker &w) { return w.openBridged(host, port, bridged); });
    co_await bridging;
    co_return mine;
}

QCoro::Task<int> SshClient::forwardSocket(int fd, const QString &hostRef, int port) {
    auto core = _core;
    const QString host = hostRef;
    auto bridging =
        detail::runOnWorker<int>(core, [host, port, fd](SshWorker &w) { return w.openBridged(host, port, fd); });
    const int id = co_await bridging;
    co_return id;
}

QCoro::Task<int> SshClient::listenForward(const QString &addressRef, int port) {
    auto core = _core;
    const QString address = addressRef;
    auto listening =
        detail::runOnWorker<int>(core, [address, port](SshWorker &w) { return w.listenForward(address, port); });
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

void SshClient::rejectForwardedChannel(int channelId) { closeChannel(channelId); }

void SshClient::closeChannel(int channelId) {
    _core->post([channelId](SshWorker &w) { w.closeChannel(channelId); });
}

QCoro::Task<std::shared_ptr<SftpChannel>> SshClient::openSftp() {
    auto core = _core;
    ChannelBudget::Lease lease = core->budget->take();
    auto starting = detail::runOnWorker<void>(core, [](SshWorker &w) { w.openSftp(); });
    co_await starting;
    lease.opened();
    co_return std::make_shared<SftpChannel>(core, std::move(lease));
}

} // namespace tolvex
