#include "session/ssh/SshSession.h"

#include "core/common/registry/Registry.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "session/ssh/SshChain.h"
#include "session/ssh/SshClient.h"

#include <QDebug>
#include <QObject>

namespace tolvex {

namespace {

// The hop of a stored host: its address, login and stored key.
SshHop hopFor(const HostModel &h, CertificateServiceLogic &certificates, const KbdIntHandler &kbdInt) {
    SshHop hop;
    hop.name = h.name;
    hop.address = h.ipAddress;
    hop.port = static_cast<int>(h.port);
    hop.credentials.username = h.username;
    hop.credentials.password = h.password.value_or(QString());
    hop.credentials.keyboardInteractive = kbdInt;
    if (h.certificateId && !h.certificateId->isEmpty()) {
        if (auto cert = certificates.getCertificateById(*h.certificateId)) {
            // The client tries the pass phrase as stored, then trimmed.
            hop.credentials.keys.push_back(storedPrivateKey(cert->privateKey, cert->privateKeyPassword));
        }
    }
    return hop;
}

// The copy of the verifier lives in this frame until the user has answered.
QCoro::Task<HostKeyDecision> askAboutHostKey(HostKeyVerifier verify, HostKeyQuestion question) {
    if (!verify) {
        co_return HostKeyDecision::Refuse;
    }
    auto asking = verify(question);
    const HostKeyDecision decision = co_await asking;
    co_return decision;
}

} // namespace

SshSession::SshSession(const TermEnvironment &environment) : _environment(environment) {}

SshSession::~SshSession() = default;

std::shared_ptr<SshChain> SshSession::newChain() {
    _chain = std::make_shared<SshChain>();
    return _chain;
}

QCoro::Task<> SshSession::connectHops(std::shared_ptr<SshChain> chain, const HostModel &host,
                                      std::function<void(const QString &)> write,
                                      std::function<void()> targetCreated) {
    auto *certificates = Registry::put<CertificateServiceLogic>();
    auto *hosts = Registry::put<HostServiceLogic>();
    std::vector<std::optional<SshHop>> hops;
    for (const QString &id : host.jumpHostIds.value_or(QStringList())) {
        if (auto jump = hosts->getHostById(id)) {
            hops.push_back(hopFor(*jump, *certificates, keyboardInteractiveHandler));
        } else {
            hops.push_back(std::nullopt); // fails the attempt when the chain reaches it
        }
    }
    const SshHop target = hopFor(host, *certificates, keyboardInteractiveHandler);

    SshChain::Options options;
    options.knownHostsPath = _environment.knownHostsFile();
    options.verifyHostKey = [verify = _environment.prompts.verifyHostKey](HostKeyQuestion question) {
        return askAboutHostKey(verify, std::move(question));
    };
    options.write = std::move(write);
    options.onTargetCreated = std::move(targetCreated);
    options.hopPauseMs = _environment.pauses.hopMs;
    options.chainPauseMs = _environment.pauses.chainMs;
    options.authPauseMs = _environment.pauses.authMs;

    auto connecting = SshChain::connect(chain, std::move(hops), target, options);
    co_await connecting;
}

QCoro::Task<bool> SshSession::openShell(std::shared_ptr<SshChain> chain, int columns, int rows, Current current) {
    auto opening = chain->target->openShell(QStringLiteral("xterm-256color"), columns, rows);
    std::unique_ptr<SshChannel> opened = co_await opening;
    if (!current()) {
        chain->close();
        co_return false;
    }
    shell = std::move(opened);
    co_return true;
}

QCoro::Task<bool> SshSession::openSftp(std::shared_ptr<SshChain> chain, Current current) {
    try {
        auto opening = chain->target->openSftp();
        std::shared_ptr<SftpChannel> opened = co_await opening;
        if (!current()) {
            chain->close();
            co_return false;
        }
        sftp = std::move(opened);
    } catch (const std::exception &e) {
        if (!current()) {
            co_return false;
        }
        qDebug().noquote() << "SFTP is not available:" << e.what();
        sftp.reset();
    }
    co_return true;
}

void SshSession::fail(const std::shared_ptr<SshChain> &chain) {
    shell.reset();
    sftp.reset();
    chain->close();
    if (_chain == chain) {
        _chain.reset();
    }
}

void SshSession::close(QObject *owner) {
    if (shell) {
        QObject::disconnect(shell.get(), nullptr, owner, nullptr);
        shell->close();
        shell.reset();
    }
    sftp.reset();
    if (client) {
        QObject::disconnect(client.get(), nullptr, owner, nullptr);
        client->close();
        client.reset();
    }
    if (_chain) {
        _chain->close(); // the target and every jump host
        _chain.reset();
    }
}

} // namespace tolvex
