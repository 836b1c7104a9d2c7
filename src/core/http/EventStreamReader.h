#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace tolvex {

// Reads a server-sent event stream as its bytes arrive, in reads of any size:
// bytes in, the data of each finished event out. Lines end at LF, CRLF or CR
// (also when a CR ends one read and its LF starts the next); an empty line
// ends an event. A "data" value is kept exactly as sent, a blank after the
// colon included, and every data line adds its value and one "\n". Comments
// and the fields "event", "id" and "retry" are skipped; any other field means
// the body is not an event stream, and the reader fails and stays failed.
class EventStreamReader {
public:
    // The data of every event these bytes finish ("" for an event without data).
    QStringList feed(QByteArrayView bytes);
    // The body has ended: an event without its empty line is dropped. False
    // when the stream failed, also at an unfinished last line naming an
    // unknown field (an error object sent without a line end).
    bool finish();

    bool failed() const { return _failed; }

private:
    void _line(QStringList &events);

    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _pending;
    QString _data;
    bool _afterCr = false;
    bool _failed = false;
};

} // namespace tolvex
