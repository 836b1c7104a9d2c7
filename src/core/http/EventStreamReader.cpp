#include "core/http/EventStreamReader.h"

namespace tolvex {

namespace {
enum class SseField { data, ignored, unknown };

SseField sseField(QStringView name) {
    if (name == u"data") {
        return SseField::data;
    }
    if (name == u"event" || name == u"id" || name == u"retry") {
        return SseField::ignored;
    }
    return SseField::unknown;
}

// The text before the first colon, the whole line when it has none.
QStringView sseName(const QString &line) {
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? QStringView(line) : QStringView(line).left(colon);
}
} // namespace

QStringList EventStreamReader::feed(QByteArrayView bytes) {
    QStringList events;
    if (_failed) {
        return events;
    }
    // The decoder keeps a character split between two reads until its rest arrives.
    const QString text = _decoder.decode(bytes);
    for (const QChar c : text) {
        if (c == u'\n' && _afterCr) {
            _afterCr = false; // the LF of a CRLF
            continue;
        }
        _afterCr = c == u'\r';
        if (c == u'\r' || c == u'\n') {
            _line(events);
            if (_failed) {
                return events;
            }
        } else {
            _pending += c;
        }
    }
    return events;
}

void EventStreamReader::_line(QStringList &events) {
    const QString line = std::exchange(_pending, {});
    if (line.isEmpty()) {
        events << std::exchange(_data, {});
        return;
    }
    if (line.startsWith(u':')) {
        return; // a comment
    }
    const QStringView name = sseName(line);
    switch (sseField(name)) {
    case SseField::data:
        _data += line.mid(name.size() + 1) + u'\n'; // "" when the line has no colon
        break;
    case SseField::ignored: break;
    case SseField::unknown: _failed = true; break;
    }
}

bool EventStreamReader::finish() {
    if (!_failed && !_pending.isEmpty() && !_pending.startsWith(u':')) {
        _failed = sseField(sseName(_pending)) == SseField::unknown;
    }
    _pending.clear();
    _data.clear();
    return !_failed;
}

} // namespace tolvex
