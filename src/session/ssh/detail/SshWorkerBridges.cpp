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

// The worker's bridges: channels tied to local sockets (jump hops, port
// forwards) and connections the server forwards to us.
namespace tolvex {

using namespace detail::worker;

void SshWorker::drainSocket() {
    for (int i = 0; i < kEmptyReads && !_transportDown && socketHasBytes(); ++i) {
        takeForwarded();
    }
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

} // namespace tolvex
