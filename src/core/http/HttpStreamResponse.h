#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tolvex {

// Reads an HTTP/1.1 answer as its bytes arrive: the status line and headers,
// then the body by its framing (chunked, a length, or up to the close). It
// says whether the body ended as its framing promised, which a client that
// hands on the body alone cannot: a chunked stream cut by the server must not
// pass for a whole one.
class HttpStreamResponse {
public:
    // The body bytes these bytes carry (chunk framing taken off).
    QByteArray feed(QByteArrayView bytes);
    // The connection has closed: true when the body had ended by its framing,
    // or runs up to the close.
    bool close();

    bool ended() const { return _stage == Stage::done; }
    bool failed() const { return _failed; }

private:
    enum class Stage { statusLine, headers, body, chunkSize, chunkData, chunkDataEnd, trailers, done };
    enum class Framing { untilClose, length, chunked };

    bool _takeLine(QByteArrayView &bytes, QByteArray &line);
    bool _takeCounted(QByteArrayView &bytes, QByteArray &body);
    void _statusLine(const QByteArray &line);
    void _header(const QByteArray &line);
    void _headersEnded();
    void _chunkSize(const QByteArray &line);
    void _fail();

    Stage _stage = Stage::statusLine;
    Framing _framing = Framing::untilClose;
    QByteArray _line;
    qint64 _left = 0; // of the body (length) or of the current chunk
    int _status = 0;
    int _headerBytes = 0;
    bool _failed = false;
};

} // namespace tolvex
