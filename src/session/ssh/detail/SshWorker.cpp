#include "session/ssh/detail/SshWorker.h"
#include "session/ssh/detail/WorkerShared.h"

#include "core/common/util/PostToUi.h"
#include "core/common/util/SystemRandom.h"
#include "session/ssh/detail/ChannelWindow.h"

#include <QSocketNotifier>
#include <QTimer>

#include <openssl/crypto.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// The worker's connection: connect and authentication, the transport, SFTP
// and shutdown. Its channels and bridges are in SshWorkerChannels.cpp and
// SshWorkerBridges.cpp.
namespace tolvex {

using namespace detail::worker;

namespace {
// Longest wait on the socket between two looks at the clock during a login.
constexpr qint64 kLoginSliceMs = 100;

// Never lets OpenSSL ask for a pass phrase on the controlling terminal.
int refusePassphrasePrompt(const char *, char *, size_t, int, int, void *) { return -1; }

QByteArray utf8(const QString &s) { return s.toUtf8(); }

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool SshWorker::socketHasBytes() const {
    int n = 0;
    return ::ioctl(ssh_get_fd(_s), FIONREAD, &n) == 0 && n > 0;
}

SshWorker::SshWorker(std::weak_ptr<detail::ClientCore> ui) : _ui(std::move(ui)) {
    // libssh takes random bytes for every packet it sends, a typed key's included.
    useSystemRandom();
}

SshWorker::~SshWorker() {
    shutdown();
    // Runs on the worker thread as it ends: OpenSSL's state of this thread goes
    // now, not in a thread-exit handler that could race its exit clean-up.
    OPENSSL_thread_stop();
}

void SshWorker::throwError(const QString &what) {
    QString detail = _s ? QString::fromUtf8(ssh_get_error(_s)) : QString();
    throw SshError(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

void SshWorker::throwOpenFailure(const QString &what) {
    // An open-failure answer from the server: the connection is fine, it just
    // allows no more sessions now.
    if (_s && ssh_get_error_code(_s) == SSH_REQUEST_DENIED && !_transportDown) {
        throw SshChannelRefused(what + QStringLiteral(": ") + QString::fromUtf8(ssh_get_error(_s)));
    }
    throwError(what);
}

SshHostKey SshWorker::connect(const WorkerConnectParams &p) {
    if (_s) {
        throw SshError(QStringLiteral("the client is already connected"));
    }
    _s = ssh_new();
    if (!_s) {
        if (p.fd >= 0) {
            ::close(p.fd);
        }
        throw SshError(QStringLiteral("cannot create an SSH session"));
    }
    _clock = p.clock ? p.clock : steadyMs;
    _silenceSeconds = p.silenceSeconds;
    _silenceMs = static_cast<qint64>(p.silenceSeconds) * 1000;
    // Packets are counted on the raw counter, bytes off the socket on the other.
    ssh_set_counters(_s, &_socketBytes, &_received);
    const QByteArray host = utf8(p.host), user = utf8(p.username), known = utf8(p.knownHostsPath);
    const unsigned int port = static_cast<unsigned int>(p.port);
    const int nodelay = 1;
    const bool processConfig = false;
    const long timeout = p.timeoutSeconds;
    const int verbosity = SSH_LOG_NOLOG;
    ssh_options_set(_s, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(_s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(_s, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(_s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(_s, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(_s, SSH_OPTIONS_NODELAY, &nodelay);
    // Only for blocking calls once logged in; the login's own calls wait by
    // the silence limit (untilAnswered).
    ssh_options_set(_s, SSH_OPTIONS_TIMEOUT, &timeout);
    // Only our own file, also for the library's choice of host key algorithm.
    ssh_options_set(_s, SSH_OPTIONS_KNOWNHOSTS, known.isEmpty() ? "/dev/null" : known.constData());
    ssh_options_set(_s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // libssh's own connect waits for the TCP handshake by its per-call limit: ours waits by the silence limit.
    socket_t fd = p.fd >= 0 ? p.fd : tcpConnect(p);
    ssh_options_set(_s, SSH_OPTIONS_FD, &fd);
    _ownFd = fd;
    if (untilAnswered([this]() { return ssh_connect(_s); }, SSH_AGAIN) != SSH_OK) {
        throwLoginBroken(QStringLiteral("cannot connect to %1:%2").arg(p.host).arg(p.port));
    }
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(_s, &key) != SSH_OK) {
        throwError(QStringLiteral("the server sent no host key"));
    }
    SshHostKey out;
    out.type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    char *b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK) {
        out.base64 = QString::fromLatin1(b64);
        ssh_string_free_char(b64);
    }
    unsigned char *hash = nullptr;
    size_t hlen = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == 0) {
        char *fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        out.fingerprint = QString::fromLatin1(fp);
        ssh_string_free_char(fp);
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);

    _keepAlive = new QTimer(this);
    _keepAlive->setInterval(p.keepAliveSeconds * 1000);
    QObject::connect(_keepAlive, &QTimer::timeout, this, [this]() {
        if (_s && !_transportDown && ssh_send_ignore(_s, "") != SSH_OK) {
            checkTransport();
        }
        afterCall();
    });
    _keepAlive->start();
    return out;
}

QString SshWorker::silenceText() const {
    return QStringLiteral("the server sent nothing for %1 s").arg(_silenceSeconds);
}

int SshWorker::tcpConnect(const WorkerConnectParams &p) {
    const QString where = QStringLiteral("cannot connect to %1:%2").arg(p.host).arg(p.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int gai = ::getaddrinfo(utf8(p.host).constData(), QByteArray::number(p.port).constData(), &hints, &found);
    if (gai != 0) {
        throw SshError(where + QStringLiteral(": ") + QString::fromLocal8Bit(gai_strerror(gai)));
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> list(found, freeaddrinfo);
    QString failed;
    for (const addrinfo *ai = list.get(); ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            failed = QString::fromLocal8Bit(strerror(errno));
            continue;
        }
        int err = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            const qint64 start = _clock();
            for (;;) {
                pollfd pfd{fd, POLLOUT, 0};
                const qint64 left = start + _silenceMs - _clock();
                if (left <= 0) {
                    ::close(fd);
                    throw SshError(where + QStringLiteral(": ") + silenceText());
                }
                if (::poll(&pfd, 1, static_cast<int>(std::min<qint64>(left, kLoginSliceMs))) > 0) {
                    socklen_t len = sizeof err;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                        err = errno;
                    }
                    break;
                }
            }
        }
        if (err == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        ::close(fd);
        failed = QString::fromLocal8Bit(strerror(err));
    }
    throw SshError(where + QStringLiteral(": ") + failed);
}

int SshWorker::untilAnswered(const std::function<int()> &call, int again) {
    struct NonBlocking {
        ssh_session s;
        explicit NonBlocking(ssh_session session) : s(session) { ssh_set_blocking(s, 0); }
        ~NonBlocking() { ssh_set_blocking(s, 1); }
    } nonBlocking(_s);
    qint64 heard = _clock();
    std::uint64_t bytes = _socketBytes.in_bytes;
    for (;;) {
        // Read before the call: what came before this moment, the call takes in.
        const qint64 now = _clock();
        const int rc = call();
        if (rc != again) {
            return rc;
        }
        if (_socketBytes.in_bytes != bytes) {
            bytes = _socketBytes.in_bytes;
            heard = now;
        }
        const qint64 left = heard + _silenceMs - now;
        if (left <= 0) {
            throw SshError(silenceText());
        }
        // Bytes wake us at once; the slice covers output libssh still has to
        // flush and a clock that is not the system's.
        pollfd pfd{ssh_get_fd(_s), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<qint64>(left, kLoginSliceMs)));
    }
}

void SshWorker::throwLoginBroken(const QString &what) {
    const int status = ssh_get_status(_s);
    if (!ssh_is_connected(_s) || (status & SSH_CLOSED) ||
        QString::fromUtf8(ssh_get_error(_s)).startsWith(QLatin1String("Socket error: disconnected"))) {
        throw SshError(what + QStringLiteral(": the server closed the connection"));
    }
    const QString detail = QString::fromUtf8(ssh_get_error(_s));
    throw SshError(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

AuthStep SshWorker::authResult(int rc) {
    switch (rc) {
    case SSH_AUTH_SUCCESS: return {true, false, ssh_userauth_list(_s, nullptr)};
    case SSH_AUTH_PARTIAL: return {false, true, ssh_userauth_list(_s, nullptr)};
    case SSH_AUTH_DENIED: return {false, false, ssh_userauth_list(_s, nullptr)};
    default: // SSH_AUTH_ERROR; SSH_AUTH_AGAIN never leaves untilAnswered
        throwLoginBroken(QStringLiteral("the login broke off"));
    }
}

AuthStep SshWorker::authNone() {
    return authResult(untilAnswered([this]() { return ssh_userauth_none(_s, nullptr); }, SSH_AUTH_AGAIN));
}

AuthStep SshWorker::authKeys(const std::vector<SshPrivateKey> &keys) {
    AuthStep step;
    for (const auto &k : keys) {
        const QByteArray pem = k.pem.toUtf8();
        std::vector<std::optional<QByteArray>> phrases;
        if (k.passphrase) {
            // As stored first; a pass phrase typed with stray spaces trimmed second.
            phrases.push_back(k.passphrase->toUtf8());
            if (k.passphrase->trimmed() != *k.passphrase) {
                phrases.push_back(k.passphrase->trimmed().toUtf8());
            }
        } else {
            phrases.push_back(std::nullopt);
        }
        ssh_key key = nullptr;
        for (const auto &ph : phrases) {
            if (ssh_pki_import_privkey_base64(pem.constData(), ph ? ph->constData() : nullptr, refusePassphrasePrompt,
                                              nullptr, &key) == SSH_OK) {
                break;
            }
            key = nullptr;
        }
        if (!key) {
            throw SshError(QStringLiteral("the private key cannot be read (wrong pass phrase or unsupported format)"));
        }
        std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> owned(key, ssh_key_free);
        step = authResult(
            untilAnswered([this, key]() { return ssh_userauth_publickey(_s, nullptr, key); }, SSH_AUTH_AGAIN));
        if (step.success || step.partial) {
            return step;
        }
    }
    step.methods = ssh_userauth_list(_s, nullptr);
    return step;
}

AuthStep SshWorker::authPassword(const QString &password) {
    const QByteArray pw = password.toUtf8();
    return authResult(
        untilAnswered([this, &pw]() { return ssh_userauth_password(_s, nullptr, pw.constData()); }, SSH_AUTH_AGAIN));
}

KbdIntStep SshWorker::kbdint(const std::optional<QStringList> &answers) {
    if (answers) {
        for (int i = 0; i < answers->size(); ++i) {
            ssh_userauth_kbdint_setanswer(_s, static_cast<unsigned>(i), answers->at(i).toUtf8().constData());
        }
    }
    KbdIntStep step;
    step.rc = untilAnswered([this]() { return ssh_userauth_kbdint(_s, nullptr, nullptr); }, SSH_AUTH_AGAIN);
    switch (step.rc) {
    case SSH_AUTH_INFO: break;
    case SSH_AUTH_SUCCESS:
    case SSH_AUTH_PARTIAL:
    case SSH_AUTH_DENIED: return step;
    default: throwLoginBroken(QStringLiteral("the login broke off"));
    }
    step.request.name = QString::fromUtf8(ssh_userauth_kbdint_getname(_s));
    step.request.instruction = QString::fromUtf8(ssh_userauth_kbdint_getinstruction(_s));
    const int n = ssh_userauth_kbdint_getnprompts(_s);
    for (int i = 0; i < n; ++i) {
        char echo = 0;
        const char *text = ssh_userauth_kbdint_getprompt(_s, static_cast<unsigned>(i), &echo);
        step.request.prompts.push_back({QString::fromUtf8(text), echo != 0});
    }
    return step;
}

int SshWorker::allowedMethods() { return ssh_userauth_list(_s, nullptr); }

void SshWorker::authenticated() {
    // From here on the socket wakes the pump; what a call into the library
    // took off the socket meanwhile is pumped after that call (afterCall).
    if (_sessionN || !_s) {
        return;
    }
    _sessionN = new QSocketNotifier(ssh_get_fd(_s), QSocketNotifier::Read, this);
    QObject::connect(_sessionN, &QSocketNotifier::activated, this, [this]() { pump(); });
}

void SshWorker::afterCall() {
    settleWatches(); // a call that read packets may have taken a server's close
    if (_sessionN && !_transportDown && _received.in_packets != _packetsPumped) {
        schedulePump();
    }
}

namespace {
thread_local SshWorker *t_worker = nullptr;
} // namespace

SshWorker *SshWorker::onThisThread() { return t_worker; }

void SshWorker::bindToThisThread(SshWorker *worker) { t_worker = worker; }

void SshWorker::checkTransport() {
    if (!_s || _transportDown) {
        return;
    }
    const int status = ssh_get_status(_s);
    if (ssh_is_connected(_s) && !(status & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
        return;
    }
    QString reason = QString::fromUtf8(ssh_get_error(_s));
    if (reason.isEmpty()) {
        reason = QStringLiteral("the connection was closed by the server");
    }
    disconnect(reason);
}

void SshWorker::openSftp() {
    if (_sftp) {
        return;
    }
    if (!_s || _transportDown) {
        throw SshError(QStringLiteral("the connection is closed"));
    }
    sftp_session sftp = sftp_new(_s);
    if (!sftp) {
        throwOpenFailure(QStringLiteral("the server refused the SFTP subsystem"));
    }
    if (sftp_init(sftp) != SSH_OK) {
        const int code = sftp_get_error(sftp);
        sftp_free(sftp);
        throw SshError(QStringLiteral("the SFTP subsystem failed to start (code %1)").arg(code));
    }
    _sftp = sftp;
}

void SshWorker::disconnect(const QString &reason) {
    if (!_s || _transportDown) {
        return;
    }
    Scope scope(*this);
    _transportDown = true;
    std::vector<int> ids;
    for (const auto &kv : _entries) {
        ids.push_back(kv.first);
    }
    for (int id : ids) {
        finishEntry(id);
    }
    if (_sftp) {
        sftp_free(_sftp);
        _sftp = nullptr;
    }
    delete _sessionN;
    _sessionN = nullptr;
    if (_keepAlive) {
        _keepAlive->stop();
    }
    // One libssh closed itself (a socket error) it no longer reports.
    const bool fdOpen = _ownFd >= 0 && ssh_get_fd(_s) == _ownFd;
    ssh_disconnect(_s);
    if (fdOpen) {
        ::close(_ownFd);
    }
    _ownFd = -1;
    postToUi([ui = _ui, reason]() {
        if (auto core = ui.lock()) {
            core->onTransportClosed(reason);
        }
    });
}

void SshWorker::shutdown() {
    if (!_s) {
        return;
    }
    disconnect(QStringLiteral("closed"));
    reap(); // every channel is freed before its session
    ssh_free(_s);
    _s = nullptr;
    _watches.clear(); // no callback can come any more
}

} // namespace tolvex
