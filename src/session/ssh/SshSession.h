#pragma once

#include "core/model/HostModel.h"
#include "session/TermEnvironment.h"
#include "session/ssh/SshTypes.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QObject;

namespace tolvex {

class SftpChannel;
class SshChain;
class SshChannel;
class SshClient;

// The SSH side of one terminal session: the jump-host chain to the target,
// the target's client, the interactive shell and the SFTP client. An attempt
// runs its steps in order: hops, shell, SFTP; the session wires the shell's
// streams itself. Event loop only.
class SshSession {
public:
    explicit SshSession(const TermEnvironment &environment);
    ~SshSession();

    std::shared_ptr<SshClient> client; // the target's client
    std::unique_ptr<SshChannel> shell;
    std::shared_ptr<SftpChannel> sftp;
    KbdIntHandler keyboardInteractiveHandler;

    // The attempt still runs and its session lives.
    using Current = std::function<bool()>;

    // A new chain for an attempt, kept until the attempt fails or the session closes.
    std::shared_ptr<SshChain> newChain();
    // Hops: connects and authenticates every jump host of the stored host and
    // the target, writing the progress lines. Throws as the chain does.
    QCoro::Task<> connectHops(std::shared_ptr<SshChain> chain, const HostModel &host,
                              std::function<void(const QString &)> write, std::function<void()> targetCreated);
    // Shell: the interactive shell with an xterm pseudo-terminal of the size.
    // False, and the chain closed, when the attempt was given up meanwhile.
    QCoro::Task<bool> openShell(std::shared_ptr<SshChain> chain, int columns, int rows, Current current);
    // SFTP: a server without the subsystem still gives a working shell.
    // False when the attempt was given up meanwhile.
    QCoro::Task<bool> openSftp(std::shared_ptr<SshChain> chain, Current current);
    // The attempt failed: the shell and SFTP go and every client of the
    // chain closes; `client` still names the failed target.
    void fail(const std::shared_ptr<SshChain> &chain);
    // Closes the shell, SFTP, the client and the whole chain; what `owner`
    // connected to the shell and the client is cut first.
    void close(QObject *owner);

private:
    const TermEnvironment &_environment;
    std::shared_ptr<SshChain> _chain;
};

} // namespace tolvex
