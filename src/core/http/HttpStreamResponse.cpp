#include "core/http/HttpStreamResponse.h"

#include <algorithm>
#include <utility>

namespace tolvex {

namespace {

// Headers beyond this are not an answer this client reads.
constexpr int kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxLine = 8 * 1024;

} // namespace

void HttpStreamResponse::_fail() {
    _failed = true;
    _stage = Stage::done;
}

// Takes one CRLF- or LF-ended line off the front of bytes, across reads.
bool HttpStreamResponse::_takeLine(QByteArrayView &bytes, QByteArray &line) {
    const qsizetype lf = bytes.indexOf('\n');
    if (lf < 0) {
        _line += bytes;
        bytes = {};
        if (_line.size() > kMaxLine) {
            _fail();
        }
        return false;
    }
    _line += bytes.first(lf);
    bytes = bytes.sliced(lf + 1);
    if (_line.endsWith('\r')) {
        _line.chop(1);
    }
    line = std::exchange(_line, {});
    return true;
}

// Moves up to the bytes still owed (of the body or the chunk) into body;
// true once all of them have come.
bool HttpStreamResponse::_takeCounted(QByteArrayView &bytes, QByteArray &body) {
    const qsizetype n = static_cast<qsizetype>(std::min<qint64>(_left, bytes.size()));
    body += bytes.first(n);
    bytes = bytes.sliced(n);
    _left -= n;
    return _left == 0;
}

void HttpStreamResponse::_statusLine(const QByteArray &line) {
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = line.split(' ');
    bool ok = false;
    const int status = parts.size() >= 2 && line.startsWith("HTTP/1.") ? parts.at(1).toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999) {
        _fail();
        return;
    }
    _status = status;
    _framing = Framing::untilClose;
    _stage = Stage::headers;
}

void HttpStreamResponse::_header(const QByteArray &line) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        _fail();
        return;
    }
    const QByteArray name = line.first(colon).trimmed().toLower();
    const QByteArray value = line.sliced(colon + 1).trimmed().toLower();
    if (name == "transfer-encoding") {
        // The last coding frames the body; anything but chunked runs to the close.
        _framing = value.split(',').constLast().trimmed() == "chunked" ? Framing::chunked : Framing::untilClose;
    } else if (name == "content-length" && _framing != Framing::chunked) {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        if (!ok || length < 0 || (_framing == Framing::length && length != _left)) {
            _fail();
            return;
        }
        _framing = Framing::length;
        _left = length;
    }
}

void HttpStreamResponse::_headersEnded() {
    if (_status < 200) {
        _stage = Stage::statusLine; // an interim answer: the real one follows
        return;
    }
    switch (_framing) {
    case Framing::chunked: _stage = Stage::chunkSize; break;
    case Framing::length: _stage = _left == 0 ? Stage::done : Stage::body; break;
    case Framing::untilClose: _stage = Stage::body; break;
    }
}

void HttpStreamResponse::_chunkSize(const QByteArray &line) {
    QByteArray digits = line;
    if (const qsizetype semicolon = digits.indexOf(';'); semicolon >= 0) {
        digits.truncate(semicolon); // chunk extensions are ignored
    }
    digits = digits.trimmed();
    bool ok = !digits.isEmpty() && digits.size() <= 15;
    const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
    if (!ok || size < 0) {
        _fail();
        return;
    }
    _left = size;
    _stage = size == 0 ? Stage::trailers : Stage::chunkData;
}

QByteArray HttpStreamResponse::feed(QByteArrayView bytes) {
    QByteArray body;
    QByteArray line;
    while (!bytes.isEmpty() && _stage != Stage::done) {
        switch (_stage) {
        case Stage::statusLine:
        case Stage::headers: {
            const qsizetype before = bytes.size();
            const bool whole = _takeLine(bytes, line);
            _headerBytes += static_cast<int>(before - bytes.size());
            if (_headerBytes > kMaxHeaderBytes) {
                _fail();
            } else if (!whole) {
                break;
            } else if (_stage == Stage::statusLine) {
                _statusLine(line);
            } else if (line.isEmpty()) {
                _headersEnded();
            } else {
                _header(line);
            }
            break;
        }
        case Stage::body:
            if (_framing == Framing::untilClose) {
                body += bytes;
                bytes = {};
            } else if (_takeCounted(bytes, body)) {
                _stage = Stage::done;
            }
            break;
        case Stage::chunkSize:
            if (_takeLine(bytes, line)) {
                _chunkSize(line);
            }
            break;
        case Stage::chunkData:
            if (_takeCounted(bytes, body)) {
                _stage = Stage::chunkDataEnd;
            }
            break;
        case Stage::chunkDataEnd:
            if (_takeLine(bytes, line)) {
                if (line.isEmpty()) {
                    _stage = Stage::chunkSize;
                } else {
                    _fail();
                }
            }
            break;
        case Stage::trailers:
            if (_takeLine(bytes, line) && line.isEmpty()) {
                _stage = Stage::done;
            }
            break;
        case Stage::done: break;
        }
        if (_failed) {
            break;
        }
    }
    return body;
}

bool HttpStreamResponse::close() {
    if (!_failed && _stage == Stage::body && _framing == Framing::untilClose) {
        _stage = Stage::done;
    }
    return ended() && !_failed;
}

} // namespace tolvex
