#include "view/desktop/term/side/EditorSearch.h"

#include <QStringView>

namespace tolvex {

qsizetype offsetOf(const QString &text, LineColumn at) {
    qsizetype offset = 0;
    qsizetype lineStart = 0;
    for (int line = 0; line < at.line; ++line) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), lineStart);
        if (feed < 0) {
            // Past the last line: the end of the text.
            return text.size();
        }
        offset += feed - lineStart + 1;
        lineStart = feed + 1;
    }
    return offset + at.column;
}

LineColumn lineColumnOf(const QString &text, qsizetype offset) {
    qsizetype begin = 0;
    int line = 0;
    for (;;) {
        qsizetype feed = text.indexOf(QLatin1Char('\n'), begin);
        const bool last = feed < 0;
        if (last) {
            feed = text.size();
        }
        const qsizetype end = feed + 1;
        if (offset < end) {
            return {line, int(offset - begin)};
        }
        ++line;
        if (last) {
            return {line, 0};
        }
        begin = end;
    }
}

std::optional<TextMatch> findNextMatch(const QString &text, const QString &query, LineColumn from) {
    if (query.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype start = offsetOf(text, from);
    const qsizetype found = text.indexOf(query, start, Qt::CaseSensitive);
    if (found < 0) {
        return std::nullopt;
    }
    return TextMatch{lineColumnOf(text, found), lineColumnOf(text, found + query.size())};
}

} // namespace tolvex
