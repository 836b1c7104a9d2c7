#include "session/sftp/SftpWriter.h"

#include "session/sftp/SftpSlice.h"
#include "session/ssh/SshTypes.h"

#include <QtEndian>

#include <libssh/libssh.h>

#include <algorithm>

namespace tolvex {

namespace {
// SFTP v3 packet types and status codes.
constexpr std::uint8_t kFxpWrite = 6;
constexpr std::uint8_t kFxpStatus = 101;
constexpr std::uint8_t kFxpExtended = 200;
constexpr std::uint8_t kFxpExtendedReply = 201;
constexpr std::uint32_t kFxOk = 0;
// Any answer is late after this; the connection is taken as broken.
constexpr int kAnswerTimeoutMs = 30000;
// An answer larger than this is not one to a write or to "limits".
constexpr std::uint32_t kMaxAnswer = 64 * 1024;

void putU32(QByteArray &b, std::uint32_t v) {
    char x[4];
    qToBigEndian(v, x);
    b.append(x, 4);
}

void putU64(QByteArray &b, std::uint64_t v) {
    char x[8];
    qToBigEndian(v, x);
    b.append(x, 8);
}

void putString(QByteArray &b, const char *data, std::uint32_t len) {
    putU32(b, len);
    b.append(data, len);
}

std::uint32_t u32At(const QByteArray &b, qsizetype at) { return qFromBigEndian<std::uint32_t>(b.constData() + at); }

std::uint32_t newId(sftp_session s) { return ++s->id_counter; }

// Sends the whole packet; the channel's window was checked or the wait is wanted.
void sendAll(ssh_channel ch, const QByteArray &packet) {
    qsizetype at = 0;
    while (at < packet.size()) {
        const int n = ssh_channel_write(ch, packet.constData() + at, static_cast<std::uint32_t>(packet.size() - at));
        if (n <= 0) {
            throw SshError(QStringLiteral("the SFTP channel broke"));
        }
        at += n;
    }
}

// Reads one whole packet (length prefix included) into `in`, waiting up to the answer timeout.
QByteArray readPacket(ssh_channel ch, QByteArray &in) {
    for (;;) {
        if (in.size() >= 4) {
            const std::uint32_t len = u32At(in, 0);
            if (len == 0 || len > kMaxAnswer) {
                throw SshError(QStringLiteral("the server sent an SFTP packet that makes no sense"));
            }
            if (in.size() >= 4 + static_cast<qsizetype>(len)) {
                QByteArray packet = in.left(4 + len);
                in.remove(0, 4 + len);
                return packet;
            }
        }
        char buf[4096];
        const int n = ssh_channel_read_timeout(ch, buf, sizeof buf, 0, kAnswerTimeoutMs);
        if (n <= 0) {
            throw SshError(QStringLiteral("the SFTP channel broke"));
        }
        in.append(buf, n);
    }
}
} // namespace

SftpLimits SftpLimits::of(sftp_session s, std::uint32_t fallback) {
    SftpLimits limits{fallback};
    if (sftp_extension_supported(s, "limits@openssh.com", "1") != 1) {
        return limits;
    }
    // Nothing else is in flight on this session: the next packet is the answer.
    const std::uint32_t id = newId(s);
    static constexpr char kName[] = "limits@openssh.com";
    QByteArray body;
    body.append(char(kFxpExtended));
    putU32(body, id);
    putString(body, kName, sizeof kName - 1);
    QByteArray packet;
    putU32(packet, static_cast<std::uint32_t>(body.size()));
    packet.append(body);
    sendAll(s->channel, packet);
    QByteArray in;
    const QByteArray reply = readPacket(s->channel, in);
    if (!in.isEmpty() || reply.size() < 9 || u32At(reply, 5) != id) {
        throw SshError(QStringLiteral("the server answered an SFTP request that was not asked"));
    }
    // Max packet, max read, max write, max open handles: 64 bits each; 0 is "not said".
    if (std::uint8_t(reply[4]) != kFxpExtendedReply || reply.size() < 9 + 32) {
        return limits;
    }
    const auto length = [&](int at) {
        const std::uint64_t v = qFromBigEndian<std::uint64_t>(reply.constData() + 9 + at);
        return v == 0 ? fallback : static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 4096, kMaxLength));
    };
    limits.write = length(16);
    return limits;
}

SftpWriter::SftpWriter(sftp_file file) : _file(file), _channel(file->sftp->channel) {}

bool SftpWriter::canSend(std::uint32_t len) const {
    // Header: length, type, id, handle string, offset, data length.
    const std::uint32_t packet = 4 + 1 + 4 + 4 + ssh_string_len(_file->handle) + 8 + 4 + len;
    return _inFlight.size() < kMaxInFlight && ssh_channel_window_size(_channel) >= packet;
}

void SftpWriter::send(std::int64_t offset, const char *data, std::uint32_t len) {
    if (_written < 0) {
        _written = offset;
    }
    const std::uint32_t id = newId(_file->sftp);
    const std::uint32_t handleLen = static_cast<std::uint32_t>(ssh_string_len(_file->handle));
    _out.clear();
    putU32(_out, 1 + 4 + 4 + handleLen + 8 + 4 + len);
    _out.append(char(kFxpWrite));
    putU32(_out, id);
    putString(_out, static_cast<const char *>(ssh_string_data(_file->handle)), handleLen);
    putU64(_out, static_cast<std::uint64_t>(offset));
    putString(_out, data, len);
    _inFlight.push_back({id, offset, len});
    sendAll(_channel, _out);
}

void SftpWriter::collect(std::chrono::milliseconds wait) {
    if (_inFlight.empty()) {
        return;
    }
    // What came already, without waiting.
    for (;;) {
        const int avail = ssh_channel_poll(_channel, 0);
        if (avail == SSH_ERROR || (avail == SSH_EOF && _in.isEmpty())) {
            throw SshError(QStringLiteral("the SFTP channel broke"));
        }
        if (avail <= 0) {
            break;
        }
        const qsizetype at = _in.size();
        _in.resize(at + avail);
        const int n = ssh_channel_read_timeout(_channel, _in.data() + at, static_cast<std::uint32_t>(avail), 0, 0);
        _in.resize(at + std::max(n, 0));
        if (n <= 0) {
            break;
        }
    }
    if (takePackets() || wait.count() <= 0 || _inFlight.empty()) {
        return;
    }
    if (ssh_channel_poll_timeout(_channel, static_cast<int>(wait.count()), 0) > 0) {
        collect(std::chrono::milliseconds(0));
    }
}

bool SftpWriter::takePackets() {
    bool took = false;
    while (_in.size() >= 4) {
        const std::uint32_t len = u32At(_in, 0);
        if (len < 5 || len > kMaxAnswer) {
            throw SshError(QStringLiteral("the server sent an SFTP packet that makes no sense"));
        }
        if (_in.size() < 4 + static_cast<qsizetype>(len)) {
            break;
        }
        const std::uint8_t type = std::uint8_t(_in[4]);
        const std::uint32_t id = u32At(_in, 5);
        if (type != kFxpStatus || len < 1 + 4 + 4) {
            throw SshError(QStringLiteral("the server answered a write with something other than a status"));
        }
        const std::uint32_t status = u32At(_in, 9);
        QString message;
        if (len >= 1 + 4 + 4 + 4) {
            const std::uint32_t mlen = u32At(_in, 13);
            if (mlen <= len - 13) {
                message = QString::fromUtf8(_in.constData() + 17, mlen);
            }
        }
        _in.remove(0, 4 + len);
        answer(id, status, message);
        took = true;
    }
    return took;
}

void SftpWriter::answer(std::uint32_t id, std::uint32_t status, const QString &message) {
    auto it = std::find_if(_inFlight.begin(), _inFlight.end(), [id](const Request &r) { return r.id == id; });
    if (it == _inFlight.end() || it->answered) {
        throw SshError(QStringLiteral("the server answered an SFTP request that was not asked"));
    }
    it->answered = true;
    if (status != kFxOk) {
        it->refused = true;
        if (!_failure) {
            _failure = sftpStatusText(static_cast<int>(status), message);
        }
    }
    // Only what lies before the first refused write counts as written.
    while (!_inFlight.empty() && _inFlight.front().answered) {
        _stopped = _stopped || _inFlight.front().refused;
        if (!_stopped) {
            _written = _inFlight.front().offset + _inFlight.front().len;
        }
        _inFlight.pop_front();
    }
}

void SftpWriter::drain() {
    while (!_inFlight.empty()) {
        const auto before = _inFlight.size();
        collect(std::chrono::milliseconds(kAnswerTimeoutMs));
        if (_inFlight.size() == before && !takePackets()) {
            throw SshError(QStringLiteral("the server did not answer the writes in time"));
        }
    }
}

} // namespace tolvex
