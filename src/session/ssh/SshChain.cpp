#include "session/ssh/SshChain.h"

#include "core/common/util/Delay.h"
#include "session/ConnectionText.h"

namespace tolvex {

void SshChain::close() {
    if (target) {
        target->close();
    }
    closeJumps();
}

void SshChain::closeJumps() {
    for (auto it = jumps.rbegin(); it != jumps.rend(); ++it) {
        (*it)->close();
    }
}

SshPrivateKey storedPrivateKey(const QString &text, const std::optional<QString> &passphrase) {
    QString pem = text.trimmed();
    pem.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return SshPrivateKey{pem, passphrase};
}

namespace {
QCoro::Task<> pause(int ms) {
    if (ms > 0) {
        auto wait = delayMs(ms);
        co_await wait;
    }
}
} // namespace

QCoro::Task<> SshChain::connect(std::shared_ptr<SshChain> chain, std::vector<std::optional<SshHop>> hops, SshHop target,
                                Options o) {
    auto write = [&o](const QString &line) {
        if (o.write) {
            o.write(line);
        }
    };
    auto optionsFor = [&o](const SshHop &hop) {
        SshConnectOptions c;
        c.host = hop.address;
        c.port = hop.port;
        c.username = hop.credentials.username;
        c.knownHostsPath = o.knownHostsPath;
        c.verifyHostKey = o.verifyHostKey;
        c.timeoutSeconds = o.timeoutSeconds;
        return c;
    };
    try {
        if (!hops.empty()) {
            write(ConnectionText::jumpChain(static_cast<int>(hops.size())));
        }
        for (std::size_t i = 0; i < hops.size(); ++i) {
            const int k = static_cast<int>(i) + 1;
            if (!hops[i]) {
                throw SshError(QStringLiteral("jump host %1 is not among the saved hosts").arg(k));
            }
            const SshHop hop = *hops[i];
            write(ConnectionText::jumpConnecting(k, hop.name, hop.address));
            auto client = std::make_shared<SshClient>();
            SshTunnel tunnel;
            if (!chain->jumps.empty()) {
                auto opening = chain->jumps.back()->openTunnel(hop.address, hop.port);
                tunnel = co_await opening;
            }
            const SshConnectOptions options = optionsFor(hop);
            auto connecting = client->connect(options, std::move(tunnel));
            co_await connecting;
            write(ConnectionText::jumpConnected(k));
            write(ConnectionText::jumpAuthenticating(k));
            auto authenticating = client->authenticate(hop.credentials);
            co_await authenticating;
            write(ConnectionText::jumpAuthenticated(k));
            chain->jumps.push_back(client);
            auto resting = pause(o.hopPauseMs);
            co_await resting;
        }
        SshTunnel tunnel;
        if (!chain->jumps.empty()) {
            auto resting = pause(o.chainPauseMs);
            co_await resting;
            auto opening = chain->jumps.back()->openTunnel(target.address, target.port);
            tunnel = co_await opening;
        }
        chain->target = std::make_shared<SshClient>();
        if (o.onTargetCreated) {
            o.onTargetCreated();
        }
        const SshConnectOptions options = optionsFor(target);
        auto connecting = chain->target->connect(options, std::move(tunnel));
        co_await connecting;
        write(ConnectionText::targetConnected());
        write(ConnectionText::targetAuthenticating());
        auto authenticating = chain->target->authenticate(target.credentials);
        co_await authenticating;
        write(ConnectionText::targetAuthenticated());
        auto resting = pause(o.authPauseMs);
        co_await resting;
    } catch (...) {
        chain->closeJumps();
        throw;
    }
}

} // namespace tolvex
