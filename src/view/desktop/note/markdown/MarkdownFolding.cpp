/*
 * Makes one pass over the lines and carries two things along: the depth of the last heading and
 * whether a code fence is open. A line's level therefore depends on all the text above it.
 */
#include "view/desktop/note/markdown/MarkdownFolding.h"

#include <QStringList>

namespace tolvex {

namespace mdfolding {

// ATX heading depth 1..6, 0 for any other line.
int headingDepth(const QString &line) {
    int indent = 0;
    while (indent < line.size() && indent < 4 && line[indent] == QLatin1Char(' ')) {
        ++indent;
    }
    // Four leading spaces make an indented code block in Markdown, not a heading.
    if (indent > 3) {
        return 0;
    }
    int hashes = 0;
    while (indent + hashes < line.size() && line[indent + hashes] == QLatin1Char('#')) {
        ++hashes;
    }
    if (hashes < 1 || hashes > 6) {
        return 0;
    }
    const int after = indent + hashes;
    // The hashes must end the line or be followed by a blank, so "#tag" gives 0.
    return after == line.size() || line[after] == QLatin1Char(' ') || line[after] == QLatin1Char('\t') ? hashes : 0;
}

bool isFence(const QString &line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1String("```")) || t.startsWith(QLatin1String("~~~"));
}

} // namespace mdfolding

QVector<int> MarkdownFolding::levels(const QString &text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVector<int> out;
    out.reserve(lines.size());
    int depth = 0; // the heading whose section we are in
    bool fenced = false;
    for (const QString &line : lines) {
        const int h = fenced ? 0 : mdfolding::headingDepth(line);
        if (mdfolding::isFence(line)) {
            fenced = !fenced;
        }
        if (h > 0) {
            // The lines "# A", "x", "## B", "y" give 0x2400, 0x401, 0x2401, 0x402.
            out << ((kBase + h - 1) | kHeader);
            depth = h;
        } else {
            out << kBase + depth;
        }
    }
    return out;
}

} // namespace tolvex
