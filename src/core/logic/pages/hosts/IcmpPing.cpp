#include "core/logic/pages/hosts/IcmpPing.h"

#include "core/common/util/OneShot.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>

namespace tolvex {

namespace {

#ifdef Q_OS_LINUX

// Opens an ICMP socket of the given type; -1 when the system refuses it.
int openIcmp(int type) { return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP); }

quint16 checksum(const unsigned char *data, std::size_t len) {
    quint32 sum = 0;
    for (std::size_t i = 0; i + 1 < len; i += 2) {
        sum += (quint32(data[i]) << 8) | data[i + 1];
    }
    if (len & 1) {
        sum += quint32(data[len - 1]) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return quint16(~sum);
}

// One datagram with the kernel's arrival stamp when it gives one.
ssize_t receiveStamped(int fd, unsigned char *buf, std::size_t size, sockaddr_in &from,
                       std::optional<timespec> &arrivedAt) {
    iovec iov{buf, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    if (n < 0) {
        return n;
    }
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec t{};
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            arrivedAt = t;
        }
    }
    return n;
}

// Whole milliseconds from the send to the reply's arrival, rounded toward
// zero; the time we read it when the kernel gave no stamp (or the clock was set meanwhile).
int replyMs(const timespec &sentAt, const std::optional<timespec> &arrivedAt, const QElapsedTimer &readClock) {
    if (arrivedAt) {
        const qint64 ns = (qint64(arrivedAt->tv_sec) - qint64(sentAt.tv_sec)) * 1000000000LL +
                          (qint64(arrivedAt->tv_nsec) - qint64(sentAt.tv_nsec));
        if (ns >= 0 && ns <= readClock.nsecsElapsed()) {
            return int(ns / 1000000);
        }
    }
    return int(readClock.nsecsElapsed() / 1000 / 1000);
}

// One echo on an open socket, answered through a socket notifier.
QCoro::Task<int> echoOnSocket(int fd, bool raw, quint32 ipv4, int timeoutMs, int ttl) {
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    // The kernel stamps each reply as it arrives: the reply time is then the
    // echo's own, not the event loop's delay before we read it.
    const int stamp = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);

    const quint16 ident = quint16(QRandomGenerator::global()->bounded(1, 0xFFFF));
    const quint16 seq = quint16(QRandomGenerator::global()->bounded(1, 0xFFFF));
    unsigned char packet[64] = {};
    packet[0] = ICMP_ECHO;
    packet[4] = ident >> 8;
    packet[5] = ident & 0xFF;
    packet[6] = seq >> 8;
    packet[7] = seq & 0xFF;
    for (std::size_t i = 8; i < sizeof packet; ++i) {
        packet[i] = static_cast<unsigned char>(i);
    }
    const quint16 sum = checksum(packet, sizeof packet);
    packet[2] = sum >> 8;
    packet[3] = sum & 0xFF;

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);

    QElapsedTimer clock;
    clock.start();
    timespec sentAt{};
    ::clock_gettime(CLOCK_REALTIME, &sentAt);
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
        const int err = errno;
        if (err == ENETUNREACH || err == EHOSTUNREACH || err == ENETDOWN) {
            co_return -1; // nowhere to send it: no reply
        }
        throw PingError(std::string("sendto: ") + std::strerror(err));
    }

    // Reads the datagrams waiting; the reply time once our echo's reply is among them.
    auto readReply = [&]() -> std::optional<int> {
        unsigned char buf[1500];
        for (;;) {
            sockaddr_in from{};
            std::optional<timespec> arrivedAt;
            const ssize_t n = receiveStamped(fd, buf, sizeof buf, from, arrivedAt);
            if (n < 0) {
                return std::nullopt; // EAGAIN: wait for the next datagram
            }
            std::size_t off = 0;
            if (raw) {
                if (n < 20) {
                    continue;
                }
                off = std::size_t(buf[0] & 0x0F) * 4;
            }
            if (std::size_t(n) < off + 8 || from.sin_addr.s_addr != to.sin_addr.s_addr) {
                continue;
            }
            const unsigned char *icmp = buf + off;
            const quint16 gotSeq = quint16((icmp[6] << 8) | icmp[7]);
            const quint16 gotId = quint16((icmp[4] << 8) | icmp[5]);
            // The datagram socket rewrites the identifier and filters by it itself.
            if (icmp[0] != ICMP_ECHOREPLY || gotSeq != seq || (raw && gotId != ident)) {
                continue;
            }
            return replyMs(sentAt, arrivedAt, clock);
        }
    };
    // A loopback echo is answered within the send itself. Read there, its
    // time is the echo's own even when the kernel has not begun stamping
    // arrivals yet (it stamps them as they are read until then), with no
    // event loop turn in it.
    if (const std::optional<int> now = readReply()) {
        co_return *now;
    }

    OneShot<int> result;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &notifier, [result]() mutable { result.complete(-1); });
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&, result]() mutable {
        if (const std::optional<int> ms = readReply()) {
            result.complete(*ms);
            notifier.setEnabled(false);
            timer.stop();
        }
    });
    timer.start(timeoutMs);
    const int v = co_await result;
    co_return v;
}

#endif

// The system's ping program: one echo, the address as one argument, no shell.
QCoro::Task<int> pingProgram(QString address, int timeoutMs, int ttl) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (program.isEmpty()) {
        throw PingError("no ping facility: ICMP sockets refused and no ping program");
    }
    auto *process = new QProcess;
    OneShot<int> result;
    QObject::connect(process, &QProcess::finished, process, [process, result](int, QProcess::ExitStatus) mutable {
        const QString out = QString::fromLocal8Bit(process->readAllStandardOutput());
        static const QRegularExpression timeRe(QStringLiteral("time[=<]\\s*([0-9.]+)\\s*ms"));
        const auto m = timeRe.match(out);
        result.complete(m.hasMatch() ? int(m.captured(1).toDouble()) : -1);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, result](QProcess::ProcessError e) mutable {
        if (e == QProcess::FailedToStart) {
            result.fail(std::make_exception_ptr(PingError("ping program failed to start")));
            process->deleteLater();
        }
    });
    const int waitSeconds = std::max(1, (timeoutMs + 999) / 1000);
    process->start(program, {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                             QString::number(waitSeconds), QStringLiteral("-t"), QString::number(ttl), address});
    const int v = co_await result;
    co_return v;
}

QCoro::Task<std::optional<quint32>> resolveIpv4(QString address) {
    QHostAddress literal;
    if (literal.setAddress(address)) {
        bool ok = false;
        const quint32 v4 = literal.toIPv4Address(&ok);
        co_return ok ? std::optional<quint32>(v4) : std::nullopt;
    }
    OneShot<std::optional<quint32>> found;
    QHostInfo::lookupHost(address, QCoreApplication::instance(), [found](const QHostInfo &info) mutable {
        for (const auto &a : info.addresses()) {
            bool ok = false;
            const quint32 v4 = a.toIPv4Address(&ok);
            if (ok) {
                found.complete(v4);
                return;
            }
        }
        found.complete(std::nullopt);
    });
    auto v = co_await found;
    co_return v;
}

} // namespace

IcmpPing::Method IcmpPing::availableMethod(Allowed allowed) {
#ifdef Q_OS_LINUX
    if (allowed == Allowed::any) {
        for (auto [type, method] : {std::pair{SOCK_DGRAM, Method::datagram}, std::pair{SOCK_RAW, Method::raw}}) {
            const int fd = openIcmp(type);
            if (fd >= 0) {
                ::close(fd);
                return method;
            }
        }
    }
#endif
    return QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty() ? Method::none : Method::program;
}

QCoro::Task<int> IcmpPing::ping(QString address, int timeoutMs, int ttl, Allowed allowed) {
    address = address.trimmed();
    // Never let an address reach the ping program as an option.
    if (address.isEmpty() || address.startsWith(QLatin1Char('-'))) {
        throw PingError("invalid address: " + address.toStdString());
    }
#ifdef Q_OS_LINUX
    if (allowed == Allowed::any) {
        const auto ipv4 = co_await resolveIpv4(address);
        if (!ipv4) {
            co_return -1; // no IPv4 address: nothing to echo
        }
        for (int type : {SOCK_DGRAM, SOCK_RAW}) {
            const int fd = openIcmp(type);
            if (fd >= 0) {
                const int v = co_await echoOnSocket(fd, type == SOCK_RAW, *ipv4, timeoutMs, ttl);
                co_return v;
            }
        }
    }
#endif
    const int v = co_await pingProgram(address, timeoutMs, ttl);
    co_return v;
}

} // namespace tolvex
