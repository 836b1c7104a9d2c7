#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvex {

// Any failure of an SSH client: socket, protocol, refused channel, host key.
class SshError : public std::runtime_error {
public:
    explicit SshError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// No offered authentication method was accepted.
class SshAuthError : public SshError {
public:
    using SshError::SshError;
};

// The server refused to open one more session channel (a command, a shell, an
// SFTP subsystem): it allows a connection only so many at once. The connection
// itself is fine; the same request may succeed once another channel closed.
class SshChannelRefused : public SshError {
public:
    using SshError::SshError;
};

// A private key (PEM or OpenSSH text) with its optional pass phrase.
struct SshPrivateKey {
    QString pem;
    std::optional<QString> passphrase;
};

struct KbdIntPrompt {
    QString text;
    bool echo = false;
};

struct KbdIntRequest {
    QString name;
    QString instruction;
    std::vector<KbdIntPrompt> prompts;
};

// Answers one keyboard-interactive request, one answer per prompt in order.
using KbdIntHandler = std::function<QCoro::Task<QStringList>(KbdIntRequest)>;

struct SshCredentials {
    QString username;
    QString password;
    std::vector<SshPrivateKey> keys;
    KbdIntHandler keyboardInteractive;
};

// The key a server presented.
struct SshHostKey {
    QString type;        // "ssh-ed25519", "ssh-rsa", ...
    QString base64;      // public key blob
    QString fingerprint; // "SHA256:..."
};

enum class HostKeyStatus { Known, Unknown, Changed };
enum class HostKeyDecision { Refuse, AcceptOnce, AcceptAndStore };

struct HostKeyQuestion {
    QString host; // address as given
    int port = 22;
    SshHostKey key;
    HostKeyStatus status = HostKeyStatus::Unknown;
    QString storedFingerprint; // for a changed key
};

// Asks the user about a key that is not stored, or differs from the stored one.
using HostKeyVerifier = std::function<QCoro::Task<HostKeyDecision>(HostKeyQuestion)>;

struct SshExecResult {
    QByteArray out;
    QByteArray err;
    int exitStatus = -1;
};

// Milliseconds on a steady clock. Called on the client's worker thread.
using SteadyClock = std::function<qint64()>;

// The machine a client talks to (over TCP, or over a tunnel given beside),
// the known-hosts file to check its key against and who decides on a key
// that is not stored.
struct SshConnectOptions {
    QString host;
    int port = 22;
    QString username;
    QString knownHostsPath;
    HostKeyVerifier verifyHostKey;
    // A login (TCP connection, key exchange, authentication) goes on as long
    // as the server answers; it ends when the server sent nothing this long.
    int silenceSeconds = 60;
    SteadyClock clock; // how the silence is measured; empty: the system's steady clock
    // libssh's own limit on one blocking call once logged in (opening a channel).
    int timeoutSeconds = 60;
    int keepAliveSeconds = 10;
};

} // namespace tolvex
