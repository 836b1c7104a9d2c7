/*
 * Buffers a shell's output and cuts it at each marker: feed() calls next() until no whole answer
 * is left, and a partial one waits in the buffer for later bytes.
 */
#include "session/probes/ProbeFrames.h"

#include <algorithm>

namespace tolvex {

ProbeFrames::ProbeFrames(QByteArray token) : _marker('\n' + token + ' ') {}

std::vector<ProbeFrames::Frame> ProbeFrames::feed(const QByteArray &bytes) {
    std::vector<Frame> frames;
    if (_failed) {
        return frames;
    }
    _buffer.append(bytes);
    while (std::optional<Frame> f = next()) {
        frames.push_back(std::move(*f));
    }
    // Whole answers are already cut out here, so the limit measures only the unfinished one.
    if (!_failed && _buffer.size() > kMaxAnswer) {
        _failed = true;
    }
    if (_failed) {
        _buffer.clear();
    }
    return frames;
}

std::optional<ProbeFrames::Frame> ProbeFrames::next() {
    const qsizetype at = _buffer.indexOf(_marker, _searchFrom);
    if (at < 0) {
        // A marker cut by the chunk's end is found from here next time.
        _searchFrom = std::max<qsizetype>(0, _buffer.size() - _marker.size() + 1);
        return std::nullopt;
    }
    const qsizetype digits = at + _marker.size();
    const qsizetype end = _buffer.indexOf('\n', digits);
    if (end < 0) {
        _searchFrom = at; // the end line is still arriving
        // The largest 64-bit number, 18446744073709551615, has 20 digits, so a longer run without
        // a line feed can't be a sequence.
        if (_buffer.size() - digits > 20) {
            _failed = true;
        }
        return std::nullopt;
    }
    bool ok = false;
    const quint64 sequence = _buffer.mid(digits, end - digits).toULongLong(&ok);
    // The digit check is needed as well because toULongLong() also accepts surrounding spaces and
    // a leading plus sign.
    if (!ok || end == digits || !std::all_of(_buffer.begin() + digits, _buffer.begin() + end,
                                             [](char c) { return c >= '0' && c <= '9'; })) {
        _failed = true;
        return std::nullopt;
    }
    Frame f{sequence, _buffer.left(at)};
    _buffer.remove(0, end + 1);
    _searchFrom = 0;
    return f;
}

} // namespace tolvex
