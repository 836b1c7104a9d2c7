#pragma once

#include <QByteArray>
#include <QString>

#include <libssh/sftp.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace tolvex {

// The largest write the server takes, as it announces it in
// "limits@openssh.com" (at most kMaxLength); `fallback` when it does not.
// Uses the session itself: call it while nothing is in flight.
struct SftpLimits {
    static constexpr std::uint32_t kMaxLength = 256 * 1024;
    std::uint32_t write = 0;
    static SftpLimits of(sftp_session s, std::uint32_t fallback);
};

// Writes into one open SFTP file with many requests in flight: libssh 0.10's
// sftp_write waits for each answer, one round trip per write. The requests
// and their STATUS answers travel on the file's SFTP channel beside libssh,
// which would refuse an answer it did not ask for: no libssh call may use
// that session while requests are in flight (drain() first). Worker thread only.
class SftpWriter {
public:
    // OpenSSH's client keeps as many writes in flight.
    static constexpr std::size_t kMaxInFlight = 64;
    // A server that announces no limit still took these before.
    static constexpr std::uint32_t kDefaultChunk = 128 * 1024;

    explicit SftpWriter(sftp_file file);

    // Room for a write of `len` bytes now: fewer than kMaxInFlight requests
    // and the channel's window open for all of it, so the send never waits.
    bool canSend(std::uint32_t len) const;
    // Sends a write of `len` bytes at `offset`; throws when the channel broke.
    void send(std::int64_t offset, const char *data, std::uint32_t len);
    // Takes the answers that came, waiting up to `wait` for one when none has;
    // throws when the channel broke or the server answered what was not asked.
    void collect(std::chrono::milliseconds wait);
    // Waits for every answer (bounded by the connection's timeout per answer).
    void drain();

    std::size_t inFlight() const { return _inFlight.size(); }
    // The end of the bytes written with nothing missing before them.
    std::int64_t written() const { return _written; }
    // The first write the server refused, with its reason; later ones are not counted.
    const std::optional<QString> &failure() const { return _failure; }

private:
    struct Request {
        std::uint32_t id;
        std::int64_t offset;
        std::uint32_t len;
        bool answered = false;
        bool refused = false;
    };
    bool takePackets(); // true when one answer was taken
    void answer(std::uint32_t id, std::uint32_t status, const QString &message);

    sftp_file _file;
    ssh_channel _channel;
    std::deque<Request> _inFlight;
    QByteArray _in; // answers read, not yet parsed
    QByteArray _out;
    std::int64_t _written = -1;
    std::optional<QString> _failure;
    bool _stopped = false; // a refused write was passed: _written stays
};

} // namespace tolvex
