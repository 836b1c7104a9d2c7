// Keyword recolouring: matches of a pattern in the buffer's text get new colour words.
#include "emulator/core/CursorStyle.h"
#include "emulator/core/Terminal.h"
#include "session/term/TermModel.h"

#include <QRegularExpression>

#include <algorithm>

#include <vector>

namespace tolvex {

namespace {

// An ARGB colour as the cell's colour word: 24-bit RGB; 0 keeps the default.
std::uint32_t cellColorOf(std::uint32_t argb) {
    if (argb == 0) {
        return emu::CellColor::kindDefault;
    }
    return emu::CellColor::rgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void appendCodePoint(QString &text, std::vector<int> &cellOf, char32_t cp, int cell) {
    const char32_t one[1] = {cp};
    const QString units = QString::fromUcs4(one, 1);
    text += units;
    cellOf.insert(cellOf.end(), static_cast<std::size_t>(units.size()), cell);
}

} // namespace

void TermModel::changeTextColorExp(const QString &pattern, std::uint32_t foreground, std::uint32_t background) {
    const QRegularExpression expression(pattern);
    if (pattern.isEmpty() || !expression.isValid()) {
        return;
    }
    const std::uint32_t fg = cellColorOf(foreground);
    const std::uint32_t bg = cellColorOf(background);
    emu::Buffer &buffer = terminal->buffer();
    QString text;
    std::vector<int> cellOf; // the cell of each UTF-16 unit of text
    bool changed = false;
    for (int y = 0; y < buffer.height(); ++y) {
        emu::BufferLine &line = *buffer.lines().get(y);
        // The text of the line's written cells: empty cells contribute nothing,
        // so they cannot shift what a match colours.
        text.clear();
        cellOf.clear();
        for (int x = 0; x < line.length(); ++x) {
            const char32_t cp = line.getCodePoint(x);
            if (cp == 0) {
                continue;
            }
            appendCodePoint(text, cellOf, cp, x);
            if (const std::u32string *marks = line.getCombining(x)) {
                for (char32_t m : *marks) {
                    appendCodePoint(text, cellOf, m, x);
                }
            }
        }
        if (text.isEmpty()) {
            continue;
        }
        std::uint32_t *words = line.words();
        auto it = expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int from = static_cast<int>(m.capturedStart());
            const int to = static_cast<int>(m.capturedEnd());
            int last = -1;
            for (int i = from; i < to; ++i) {
                const int x = cellOf[static_cast<std::size_t>(i)];
                if (x == last) {
                    continue;
                }
                last = x;
                // The second cell of a double-width character goes with its first.
                const int width = std::max(1, line.getWidth(x));
                for (int c = x; c < x + width && c < line.length(); ++c) {
                    words[c * emu::BufferLine::kWordsPerCell] = fg;
                    words[c * emu::BufferLine::kWordsPerCell + 1] = bg;
                }
                changed = true;
            }
        }
    }
    if (changed) {
        terminal->write(std::u32string_view()); // an empty write: the view repaints
    }
}

} // namespace tolvex
