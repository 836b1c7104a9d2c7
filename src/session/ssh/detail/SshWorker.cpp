#include "session/ssh/detail/SshWorker.h"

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

namespace tolvex {

namespace {
constexpr int kChunk = 64 * 1024;
// One pump's share of one channel before the others get theirs.
constexpr qint64 kPumpBytes = 1024 * 1024;
constexpr int kPumpRounds = 256;
// Reads that bring this channel nothing while the socket has bytes: enough
// for the largest packet to arrive 4 KiB at a time.
constexpr int kEmptyReads = 16;
constexpr qsizetype kBatch = kChunk;
// A command's output: four times fewer wake-ups of the UI thread per MiB.
constexpr qsizetype kBulkBatch = 4 * kChunk;
// libssh's default of 1,280,000 bytes is 4 ms of a loopback stream: a worker
// descheduled that long stops the server. Widened again once a quarter is used.
constexpr std::uint32_t kBulkWindow = 4 * 1024 * 1024;
// Longest wait on the socket between two looks at the clock during a login.
constexpr qint64 kLoginSliceMs = 100;

// Never lets OpenSSL ask for a pass phrase on the controlling terminal.
int refusePassphrasePrompt(const char *, char *, size_t, int, int, void *) { return -1; }

void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

int SshWorker::readStdout(Entry &e, QByteArray &into, qsizetype limit) {
    const int avail = ssh_channel_poll(e.ch.get(), 0);
    if (avail <= 0) {
        return avail == SSH_ERROR ? SSH_ERROR : 0;
    }
    // Straight onto the end of the bytes handed on: no buffer in between.
    const qsizetype at = into.size();
    const int want = static_cast<int>(std::min<qsizetype>(avail, std::max<qsizetype>(limit - at, kChunk)));
    if (at == 0) {
        // A whole packet says a bulk stream: room for the batch at once, not
        // regrown (and copied) read by read. An echo gets what it needs.
        into.reserve(avail >= kChunk / 2 ? std::max<qsizetype>(want, limit) : want);
    } else if (into.capacity() < at + want) {
        into.reserve(std::max<qsizetype>(at + want, limit));
    }
    into.resize(at + want);
    const int n = ssh_channel_read_timeout(e.ch.get(), into.data() + at, static_cast<uint32_t>(want), 0, 0);
    into.resize(at + std::max(n, 0));
    return n;
}

int SshWorker::readStderr(Entry &e, QByteArray &into) {
    const int n = ssh_channel_read_timeout(e.ch.get(), _scratch.reserve(kChunk), kChunk, 1, 0);
    if (n > 0) {
        into = QByteArray(_scratch.data(), n);
    }
    return n;
}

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

SshWorker::Scope::~Scope() {
    if (--_w._depth == 0) {
        _w.reap();
    }
}

SshWorker::ChannelPtr SshWorker::newChannel() {
    if (!_s || _transportDown) {
        throw SshError(QStringLiteral("the connection is closed"));
    }
    ChannelPtr ch(ssh_channel_new(_s));
    if (!ch) {
        throwError(QStringLiteral("cannot create a channel"));
    }
    return ch;
}

SshWorker::CloseWatch *SshWorker::watchClose(ssh_channel ch) {
    CloseWatch &w = _watches.emplace_back();
    ssh_callbacks_init(&w.callbacks);
    w.callbacks.userdata = &w;
    // Only marks it: libssh is in the middle of reading a packet.
    w.callbacks.channel_close_function = [](ssh_session, ssh_channel, void *userdata) {
        static_cast<CloseWatch *>(userdata)->serverClosed = true;
    };
    ssh_set_channel_callbacks(ch, &w.callbacks);
    return &w;
}

void SshWorker::settleWatches() {
    for (auto it = _watches.begin(); it != _watches.end();) {
        // Both done: libssh has freed the channel and calls back no more.
        if (!it->serverClosed || !it->letGo) {
            ++it;
            continue;
        }
        if (it->id != 0) {
            postToUi([ui = _ui, id = it->id]() {
                if (auto core = ui.lock()) {
                    core->onSessionReleased(id);
                }
            });
        }
        it = _watches.erase(it);
    }
}

SshWorker::ChannelPtr SshWorker::openSessionChannel(CloseWatch *&watch) {
    ChannelPtr ch = newChannel();
    watch = watchClose(ch.get());
    if (ssh_channel_open_session(ch.get()) != SSH_OK) {
        // Never opened: no close will come for it.
        ssh_remove_channel_callbacks(ch.get(), &watch->callbacks);
        _watches.remove_if([w = watch](const CloseWatch &x) { return &x == w; });
        watch = nullptr;
        throwOpenFailure(QStringLiteral("the server refused a session channel"));
    }
    return ch;
}

SshWorker::ChannelPtr SshWorker::openSession(const QString &command, CloseWatch *&watch) {
    ChannelPtr ch = openSessionChannel(watch);
    const int rc = ssh_channel_request_exec(ch.get(), command.toUtf8().constData());
    if (rc != SSH_OK) {
        std::exchange(watch, nullptr)->letGo = true; // the channel is freed as this throws
    }
    if (rc == SSH_AGAIN) {
        // Still unanswered when the library's wait ended; the session's last
        // error (often an older refusal) says nothing of it.
        throw SshError(QStringLiteral("the server did not answer the command in time"));
    }
    if (rc != SSH_OK) {
        throwError(QStringLiteral("the server refused the command"));
    }
    return ch;
}

detail::OpenedChannel SshWorker::addStream(ChannelPtr ch, CloseWatch *watch) {
    Entry e;
    e.id = _nextId++;
    e.ch = std::move(ch);
    e.kind = Kind::Stream;
    e.watch = watch;
    if (watch) {
        watch->id = e.id;
    }
    e.flow = std::make_shared<detail::ChannelFlow>();
    detail::OpenedChannel opened{e.id, e.flow};
    // Posted before any of its output, so the UI keeps what comes before the handle.
    postToUi([ui = _ui, id = e.id]() {
        if (auto core = ui.lock()) {
            core->onOpened(id);
        }
    });
    _entries.emplace(e.id, std::move(e));
    schedulePump();
    return opened;
}

detail::OpenedChannel SshWorker::openShell(const QString &term, int cols, int rows) {
    Scope scope(*this);
    CloseWatch *watch = nullptr;
    ChannelPtr ch = openSessionChannel(watch);
    if (ssh_channel_request_pty_size(ch.get(), term.toUtf8().constData(), cols, rows) != SSH_OK ||
        ssh_channel_request_shell(ch.get()) != SSH_OK) {
        watch->letGo = true; // the channel is freed as this throws
        throwError(QStringLiteral("the server refused the shell"));
    }
    return addStream(std::move(ch), watch);
}

void SshWorker::resizePty(int id, int cols, int rows) {
    Scope scope(*this);
    if (Entry *e = find(id)) {
        ssh_channel_change_pty_size(e->ch.get(), cols, rows);
    }
}

int SshWorker::startExec(const QString &command, OneShot<SshExecResult> done) {
    Scope scope(*this);
    Entry e;
    e.ch = openSession(command, e.watch);
    e.id = _nextId++;
    e.watch->id = e.id;
    e.kind = Kind::Exec;
    e.execDone = std::move(done);
    const int id = e.id;
    _entries.emplace(id, std::move(e));
    schedulePump();
    return id;
}

detail::OpenedChannel SshWorker::openExecStream(const QString &command) {
    Scope scope(*this);
    CloseWatch *watch = nullptr;
    ChannelPtr ch = openSession(command, watch);
    detail::OpenedChannel opened = addStream(std::move(ch), watch);
    _entries.at(opened.id).bulk = true;
    return opened;
}

detail::OpenedChannel SshWorker::openDirect(const QString &host, int port) {
    Scope scope(*this);
    ChannelPtr ch = newChannel();
    if (ssh_channel_open_forward(ch.get(), host.toUtf8().constData(), port, "127.0.0.1", 0) != SSH_OK) {
        throwError(QStringLiteral("the server refused a tunnel to %1:%2").arg(host).arg(port));
    }
    return addStream(std::move(ch));
}

int SshWorker::openBridged(const QString &host, int port, int fd) {
    Scope scope(*this);
    // The socket is ours from here on: closed on every failure.
    struct FdGuard {
        int fd;
        ~FdGuard() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } guard{fd};
    ChannelPtr ch = newChannel();
    if (ssh_channel_open_forward(ch.get(), host.toUtf8().constData(), port, "127.0.0.1", 0) != SSH_OK) {
        throwError(QStringLiteral("the server refused a tunnel to %1:%2").arg(host).arg(port));
    }
    Entry e;
    e.id = _nextId++;
    e.ch = std::move(ch);
    e.kind = Kind::Bridge;
    auto [it, _] = _entries.emplace(e.id, std::move(e));
    attachFd(it->second, std::exchange(guard.fd, -1));
    schedulePump();
    return it->first;
}

int SshWorker::listenForward(const QString &address, int port) {
    if (!_s || _transportDown) {
        throw SshError(QStringLiteral("the connection is closed"));
    }
    int bound = 0;
    if (ssh_channel_listen_forward(_s, address.toUtf8().constData(), port, &bound) != SSH_OK) {
        throwError(QStringLiteral("the server refused to listen on %1:%2").arg(address).arg(port));
    }
    ++_listens;
    return bound ? bound : port;
}

void SshWorker::cancelForward(const QString &address, int port) {
    if (_s && !_transportDown && _listens > 0) {
        ssh_channel_cancel_forward(_s, address.toUtf8().constData(), port);
        --_listens;
    }
}

void SshWorker::attachForwarded(int id, int fd) {
    Scope scope(*this);
    Entry *e = find(id);
    if (!e || e->kind != Kind::Pending) {
        ::close(fd);
        return;
    }
    e->kind = Kind::Bridge;
    attachFd(*e, fd);
    schedulePump();
}

void SshWorker::attachFd(Entry &e, int fd) {
    setNonBlocking(fd);
    e.fd = fd;
    const int id = e.id;
    e.readN = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(e.readN, &QSocketNotifier::activated, this, [this, id]() {
        Scope scope(*this);
        if (Entry *x = find(id)) {
            readFd(*x);
        }
        afterCall(); // the channel write may have read the socket
    });
    e.writeN = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    e.writeN->setEnabled(false);
    QObject::connect(e.writeN, &QSocketNotifier::activated, this, [this, id]() {
        Scope scope(*this);
        if (Entry *x = find(id)) {
            writeFd(*x);
        }
    });
}

SshWorker::Entry *SshWorker::find(int id) {
    auto it = _entries.find(id);
    return it == _entries.end() || it->second.closing ? nullptr : &it->second;
}

bool SshWorker::write(int id, const QByteArray &bytes) {
    Scope scope(*this);
    Entry *e = find(id);
    if (!e || e->eofQueued) {
        return false;
    }
    e->toChannel.append(bytes);
    flushToChannel(*e);
    return true;
}

void SshWorker::sendEof(int id) {
    Scope scope(*this);
    if (Entry *e = find(id)) {
        e->eofQueued = true;
        flushToChannel(*e);
    }
}

void SshWorker::closeChannel(int id) {
    Scope scope(*this);
    finishEntry(id);
}

void SshWorker::flushToChannel(Entry &e) {
    while (unsent(e) > 0) {
        const uint32_t window = ssh_channel_window_size(e.ch.get());
        if (window == 0) {
            // Erase the written front only when it is the larger part: each
            // byte moves at most once or twice however the writes are cut.
            if (e.toChannelSent >= unsent(e)) {
                e.toChannel.remove(0, e.toChannelSent);
                e.toChannelSent = 0;
            }
            schedulePump(5); // the window opens when the peer adjusts it
            return;
        }
        const int n = static_cast<int>(std::min<qint64>({window, unsent(e), 32 * 1024}));
        const int rc =
            ssh_channel_write(e.ch.get(), e.toChannel.constData() + e.toChannelSent, static_cast<uint32_t>(n));
        if (rc < 0) {
            finishEntry(e);
            return;
        }
        e.toChannelSent += rc;
        if (e.flow) {
            e.flow->outQueued -= rc;
        }
    }
    e.toChannel.clear();
    e.toChannelSent = 0;
    if (e.eofQueued && !e.eofSent) {
        e.eofSent = true;
        ssh_channel_send_eof(e.ch.get());
    }
    if (e.kind == Kind::Bridge && e.readN && !e.fdEof) {
        e.readN->setEnabled(true);
    }
}

void SshWorker::readFd(Entry &e) {
    // Never take more from the socket than the channel can carry now.
    if (unsent(e) > 0 || ssh_channel_window_size(e.ch.get()) == 0) {
        e.readN->setEnabled(false);
        schedulePump(5);
        return;
    }
    char buf[kChunk];
    const ssize_t n = ::read(e.fd, buf, sizeof buf);
    if (n > 0) {
        e.toChannel.append(buf, static_cast<int>(n));
        flushToChannel(e);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // The socket ended: pass the end on, keep delivering the other direction.
    e.fdEof = true;
    e.readN->setEnabled(false);
    if (n < 0) {
        finishEntry(e);
        return;
    }
    e.eofQueued = true;
    flushToChannel(e);
    if (!e.closing && e.remoteEof && e.toFd.isEmpty()) {
        finishEntry(e);
    }
}

void SshWorker::writeFd(Entry &e) {
    while (!e.toFd.isEmpty()) {
        const ssize_t n = ::send(e.fd, e.toFd.constData(), static_cast<size_t>(e.toFd.size()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                e.writeN->setEnabled(true);
                return;
            }
            finishEntry(e);
            return;
        }
        e.toFd.remove(0, static_cast<int>(n));
    }
    e.writeN->setEnabled(false);
    if (e.remoteEof) {
        ::shutdown(e.fd, SHUT_WR);
        if (e.fdEof) {
            finishEntry(e);
            return;
        }
    }
    schedulePump();
}

void SshWorker::schedulePump(int ms) {
    if (_pumpQueued) {
        return;
    }
    _pumpQueued = true;
    QTimer::singleShot(ms, this, [this]() {
        _pumpQueued = false;
        pump();
    });
}

void SshWorker::pump() {
    if (!_s || _transportDown) {
        return;
    }
    Scope scope(*this);
    bool more = false;
    std::vector<int> ids;
    ids.reserve(_entries.size());
    for (const auto &kv : _entries) {
        ids.push_back(kv.first);
    }
    for (int id : ids) {
        if (Entry *e = find(id)) {
            more = pumpEntry(*e) || more;
        }
    }
    acceptForwards();
    if (!more) {
        drainSocket();
    }
    // Reading one channel may have taken another's bytes off the socket after
    // that one's turn: with the socket empty nothing would wake us for them.
    // A look that itself brought packets in looks again.
    for (int look = 0; !more; ++look) {
        const std::uint64_t packets = _received.in_packets;
        for (int id : ids) {
            if (Entry *e = find(id)) {
                more = hasUnread(*e) || more;
            }
        }
        if (_received.in_packets == packets) {
            break;
        }
        more = more || look == 3;
    }
    checkTransport();
    _packetsPumped = _received.in_packets;
    if (more) {
        schedulePump();
    }
}

bool SshWorker::hasUnread(Entry &e) {
    if (e.kind == Kind::Pending || (e.kind == Kind::Stream && e.flow->paused.load()) ||
        (e.kind == Kind::Bridge && !e.toFd.isEmpty())) {
        return false; // each resumes when its consumer catches up
    }
    ssh_channel ch = e.ch.get();
    if (ssh_channel_poll(ch, 0) > 0 || ssh_channel_poll(ch, 1) > 0) {
        return true;
    }
    // As pumpEntry ends: an end not yet taken, or a close without an end.
    return ssh_channel_is_eof(ch) ? !e.remoteEof : ssh_channel_is_closed(ch) != 0;
}

bool SshWorker::handOn(Entry &e, QByteArray &bytes, bool isStderr) {
    if (bytes.isEmpty()) {
        return true;
    }
    QByteArray out = std::move(bytes);
    bytes = QByteArray();
    switch (e.kind) {
    case Kind::Stream:
        e.flow->inflight += out.size();
        postToUi([ui = _ui, id = e.id, out = std::move(out), isStderr, flow = e.flow]() {
            if (auto core = ui.lock()) {
                core->onData(id, out, isStderr, flow);
            }
        });
        break;
    case Kind::Exec: (isStderr ? e.err : e.out).append(out); break;
    case Kind::Bridge:
        if (!isStderr) {
            e.toFd.append(out);
            writeFd(e);
        }
        break;
    case Kind::Pending: break;
    }
    return !e.closing;
}

bool SshWorker::pumpEntry(Entry &e) {
    if (e.kind == Kind::Pending) {
        return false;
    }
    flushToChannel(e);
    if (e.closing) {
        return false;
    }
    bool more = false;
    qint64 taken = 0;
    // A stream's bytes go to the UI thread in batches: one wake-up there per batch.
    const qsizetype batchLimit = e.kind == Kind::Stream ? (e.bulk ? kBulkBatch : kBatch) : 1;
    QByteArray batch;
    int emptyReads = 0;
    for (int round = 0; round < kPumpRounds; ++round) {
        if (e.kind == Kind::Stream && e.flow->inflight.load() + batch.size() > detail::ChannelFlow::kHighWater) {
            e.flow->paused = true;
            handOn(e, batch, false);
            return false;
        }
        if (e.kind == Kind::Bridge && !e.toFd.isEmpty()) {
            return false; // the socket drains first
        }
        const int n = readStdout(e, batch, batchLimit);
        if (n == SSH_ERROR) {
            finishEntry(e);
            return false;
        }
        if (n > 0) {
            emptyReads = 0;
            taken += n;
            if (batch.size() >= batchLimit && !handOn(e, batch, false)) {
                return false;
            }
        } else if (!socketHasBytes() || ++emptyReads > kEmptyReads) {
            // Otherwise a packet is still arriving 4 KiB a read: read on here,
            // not one turn of the loop per read. Past a whole packet's worth the
            // bytes are another channel's (a transfer's), and an echo waits.
            break; // the rest comes with the next notification
        }
        if (taken >= kPumpBytes) {
            more = true;
            break;
        }
    }
    if (!handOn(e, batch, false)) {
        return false;
    }
    // Once per pump: stderr is rare, and each empty read costs a poll of the socket.
    QByteArray err;
    int n = 0;
    if (e.bulk && e.sinceWindow >= 0) {
        e.sinceWindow += taken;
    }
    if (e.bulk && (e.sinceWindow < 0 || e.sinceWindow >= kBulkWindow / 4)) {
        n = detail::openWindowReadingStderr(e.ch.get(), kBulkWindow, _scratch);
        e.sinceWindow = 0;
        if (n > 0) {
            err = QByteArray(_scratch.data(), n);
        }
    } else {
        n = readStderr(e, err);
    }
    if (n == SSH_ERROR) {
        finishEntry(e);
        return false;
    }
    if (n > 0 && !handOn(e, err, true)) {
        return false;
    }
    ssh_channel ch = e.ch.get();
    if (ssh_channel_is_eof(ch) && ssh_channel_poll(ch, 0) <= 0 && ssh_channel_poll(ch, 1) <= 0) {
        if (!e.remoteEof) {
            e.remoteEof = true;
            if (e.kind == Kind::Bridge) {
                writeFd(e); // shuts the socket's sending side once drained
                return false;
            }
            finishEntry(e);
            return false;
        }
    } else if (ssh_channel_is_closed(ch)) {
        finishEntry(e);
        return false;
    }
    return more;
}

void SshWorker::finishEntry(int id) {
    auto it = _entries.find(id);
    if (it != _entries.end()) {
        finishEntry(it->second);
    }
}

void SshWorker::finishEntry(Entry &e) {
    if (e.closing) {
        return;
    }
    e.closing = true;
    if (e.kind == Kind::Exec && e.execDone) {
        if (e.remoteEof) {
            SshExecResult r{std::move(e.out), std::move(e.err), -1};
            if (!_transportDown) {
                r.exitStatus = ssh_channel_get_exit_status(e.ch.get());
            }
            e.execDone->complete(std::move(r));
        } else {
            e.execDone->fail(
                std::make_exception_ptr(SshError(QStringLiteral("the connection closed before the command ended"))));
        }
        e.execDone.reset();
    }
    // A notifier may be the sender of the call we are in: it goes later.
    for (QSocketNotifier **n : {&e.readN, &e.writeN}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
    if (e.fd >= 0) {
        ::close(e.fd);
        e.fd = -1;
    }
    if (e.flow) {
        e.flow->outQueued -= unsent(e);
    }
    e.toChannel.clear();
    e.toChannelSent = 0;
    if (e.ch) {
        if (!_transportDown && ssh_channel_is_open(e.ch.get())) {
            ssh_channel_close(e.ch.get());
        }
        e.ch.reset();
    }
    if (e.watch) {
        e.watch->letGo = true;
    }
    notifyClosed(e.id);
}

void SshWorker::reap() {
    std::erase_if(_entries, [](const auto &kv) { return kv.second.closing; });
    settleWatches();
}

namespace {
thread_local SshWorker *t_worker = nullptr;
} // namespace

SshWorker *SshWorker::onThisThread() { return t_worker; }
void SshWorker::bindToThisThread(SshWorker *worker) { t_worker = worker; }

int SshWorker::watchSessionChannel(ssh_channel ch) {
    CloseWatch *watch = watchClose(ch);
    watch->id = _nextId++;
    return watch->id;
}

void SshWorker::letGoSessionChannel(int id) {
    for (CloseWatch &w : _watches) {
        if (w.id == id) {
            w.letGo = true;
        }
    }
    settleWatches();
}

void SshWorker::notifyClosed(int id) {
    postToUi([ui = _ui, id]() {
        if (auto core = ui.lock()) {
            core->onChannelClosed(id);
        }
    });
}

bool SshWorker::takeForwarded() {
    int dport = 0;
    char *origin = nullptr;
    int oport = 0;
    // With no wait this reads the socket once, whatever channel its bytes are for.
    ssh_channel ch = ssh_channel_open_forward_port(_s, 0, &dport, &origin, &oport);
    if (origin) {
        ssh_string_free_char(origin);
    }
    if (!ch) {
        return false;
    }
    if (_listens <= 0) {
        ssh_channel_close(ch); // nothing of ours listens any more
        ssh_channel_free(ch);
        return true;
    }
    Entry e;
    e.id = _nextId++;
    e.ch.reset(ch);
    e.kind = Kind::Pending;
    const int id = e.id;
    _entries.emplace(id, std::move(e));
    postToUi([ui = _ui, id, dport]() {
        if (auto core = ui.lock()) {
            core->onForwarded(id, dport);
        }
    });
    return true;
}

void SshWorker::acceptForwards() {
    while (_listens > 0 && !_transportDown && takeForwarded()) {}
}

void SshWorker::drainSocket() {
    for (int i = 0; i < kEmptyReads && !_transportDown && socketHasBytes(); ++i) {
        takeForwarded();
    }
}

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
