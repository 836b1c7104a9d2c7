#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

namespace tolvex {

// Raised when no echo can be sent at all (bad address, no ping facility).
class PingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One ICMP echo over IPv4. Gives the reply time in whole milliseconds, or -1
// when no reply came within the time-out. Never blocks the event loop: an
// unprivileged ICMP datagram socket where the system allows it, else a raw
// socket (root), else the system ping program run without a shell.
class IcmpPing {
public:
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kTtl = 255;

    // Which facility the next ping uses (for tests and the debug console).
    enum class Method { datagram, raw, program, none };
    // The facilities a ping may take: sockets first, or the program alone.
    enum class Allowed { any, programOnly };
    static Method availableMethod(Allowed allowed = Allowed::any);

    static QCoro::Task<int> ping(QString address, int timeoutMs = kTimeoutMs, int ttl = kTtl,
                                 Allowed allowed = Allowed::any);
};

} // namespace tolvex
