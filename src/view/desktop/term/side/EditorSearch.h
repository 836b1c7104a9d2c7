#pragma once

#include <QString>

#include <optional>

namespace tolvex {

// A place in a text split at "\n": the line index and the column in it.
struct LineColumn {
    int line = 0;
    int column = 0;
    bool operator==(const LineColumn &) const = default;
};

// The absolute offset of a place: the lengths of the lines before it, each
// plus one for its line feed, plus the column.
qsizetype offsetOf(const QString &text, LineColumn at);
// The place of an offset; past the last line gives the line count and column 0.
LineColumn lineColumnOf(const QString &text, qsizetype offset);

struct TextMatch {
    LineColumn start;
    LineColumn end;
    bool operator==(const TextMatch &) const = default;
};

// The next occurrence of query at or after `from`, case-sensitive and plain;
// it does not wrap to the top. An empty query finds nothing.
std::optional<TextMatch> findNextMatch(const QString &text, const QString &query, LineColumn from);

} // namespace tolvex
