#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace tolvex {

// Splits a probe shell's output into the answers of its requests. Each
// answer is followed by a line feed and the line "<token> <sequence>". The
// token is random for each shell and known only to the client and that
// shell, so no report (a process or mount name in it) can end an answer
// early or pass for another one.
class ProbeFrames {
public:
    struct Frame {
        quint64 sequence = 0;
        QByteArray body;
    };

    explicit ProbeFrames(QByteArray token);

    // Takes the next bytes of output; gives the answers they complete, in
    // order. Nothing more once the output went wrong (see failed()).
    std::vector<Frame> feed(const QByteArray &bytes);
    // An end line that is no sequence number, or an answer past kMaxAnswer.
    bool failed() const { return _failed; }

    // Far past any report (eight processes, a few hundred mounts).
    static constexpr qsizetype kMaxAnswer = 16 * 1024 * 1024;

private:
    std::optional<Frame> next();

    QByteArray _marker; // "\n<token> "
    QByteArray _buffer;
    qsizetype _searchFrom = 0;
    bool _failed = false;
};

} // namespace tolvex
