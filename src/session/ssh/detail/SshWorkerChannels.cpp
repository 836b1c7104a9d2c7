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

// The worker's channels: opening, writing, pumping and finishing them.
namespace tolvex {

using namespace detail::worker;

namespace {
// One pump's share of one channel before the others get theirs.
constexpr qint64 kPumpBytes = 1024 * 1024;
constexpr int kPumpRounds = 256;
constexpr qsizetype kBatch = kChunk;
// A command's output: four times fewer wake-ups of the UI thread per MiB.
constexpr qsizetype kBulkBatch = 4 * kChunk;
// libssh's default of 1,280,000 bytes is 4 ms of a loopback stream: a worker
// descheduled that long stops the server. Widened again once a quarter is used.
constexpr std::uint32_t kBulkWindow = 4 * 1024 * 1024;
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

} // namespace tolvex
