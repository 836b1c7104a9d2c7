#pragma once

#include "session/ssh/SshClient.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex {

// One machine of a connection: a jump host or the target.
struct SshHop {
    QString name;
    QString address;
    int port = 22;
    SshCredentials credentials;
};

// The clients of one connection attempt: the jump hosts in order and the
// target, which runs over a tunnel of the last jump host.
class SshChain {
public:
    SshChain() = default;
    ~SshChain() { close(); }
    SshChain(const SshChain &) = delete;
    SshChain &operator=(const SshChain &) = delete;

    std::vector<std::shared_ptr<SshClient>> jumps;
    std::shared_ptr<SshClient> target;

    // Closes the target, then the jump hosts from the last to the first.
    void close();
    void closeJumps();

    struct Options {
        QString knownHostsPath;
        HostKeyVerifier verifyHostKey;
        std::function<void(const QString &)> write; // progress lines for the terminal
        std::function<void()> onTargetCreated;      // the target client exists (stored at once)
        int hopPauseMs = 1000;
        int chainPauseMs = 2000;
        int authPauseMs = 300;
        int timeoutSeconds = 60;
    };

    // Connects and authenticates every hop and the target, writing the
    // progress lines. A missing hop (nullopt) fails the attempt when reached.
    // On failure the jump clients are closed and the error is rethrown; the
    // target client, when made, stays in `target`.
    static QCoro::Task<> connect(std::shared_ptr<SshChain> chain, std::vector<std::optional<SshHop>> hops,
                                 SshHop target, Options options);
};

// A stored private key as the client wants it: surrounding white space
// trimmed and Windows line ends made Unix ones.
SshPrivateKey storedPrivateKey(const QString &text, const std::optional<QString> &passphrase);

} // namespace tolvex
