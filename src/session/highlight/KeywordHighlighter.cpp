#include "session/highlight/KeywordHighlighter.h"

#include "emulator/core/CellEncoding.h"
#include "emulator/core/Terminal.h"

#include <algorithm>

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
    if (QChar::requiresSurrogates(cp)) {
        text += QChar(QChar::highSurrogate(cp));
        text += QChar(QChar::lowSurrogate(cp));
        cellOf.push_back(cell);
    } else {
        text += QChar(static_cast<char16_t>(cp));
    }
    cellOf.push_back(cell);
}

} // namespace

bool KeywordHighlighter::recolorLine(emu::BufferLine &line, const KeywordRules &rules) {
    // Reused between lines: a pass allocates nothing once they have grown.
    static thread_local QString text;
    static thread_local std::vector<int> cellOf; // the cell of each UTF-16 unit of text
    // The text of the line's written cells: empty cells contribute nothing,
    // so they cannot shift what a match colours.
    text.resize(0);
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
        return false;
    }
    bool changed = false;
    for (const KeywordRules::Rule &rule : rules.rules()) {
        const std::uint32_t fg = cellColorOf(rule.foreground);
        const std::uint32_t bg = cellColorOf(rule.background);
        auto it = rule.expression.globalMatch(text);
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
                std::uint32_t *words = line.words();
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
    return changed;
}

bool KeywordHighlighter::apply(emu::Terminal &terminal, const KeywordRules &rules, std::optional<Rows> only) {
    emu::Buffer &buffer = terminal.buffer();
    const emu::Buffer::LineRing &ring = buffer.lines();
    Memo &memo = _memos[&buffer];
    _scanned.clear();
    if (memo.rulesStamp != rules.stamp()) {
        // Every line gets the new rules.
        memo.seen.clear();
        memo.rulesStamp = rules.stamp();
    }
    const std::int64_t first = ring.absoluteStart();
    const int height = buffer.height();
    _next.resize(static_cast<std::size_t>(height));
    bool changed = false;
    for (int y = 0; y < height; ++y) {
        emu::BufferLine *line = ring.get(y);
        // Where this place was in the last pass: lines that scrolled out are gone from the front.
        const std::int64_t before = first + y - memo.firstAbsolute;
        if (before >= 0 && before < static_cast<std::int64_t>(memo.seen.size())) {
            const Seen &was = memo.seen[static_cast<std::size_t>(before)];
            if (was.line == line && was.revision == line->revision()) {
                _next[static_cast<std::size_t>(y)] = was;
                continue;
            }
        }
        if (only && (y < only->first || y > only->last)) {
            _next[static_cast<std::size_t>(y)] = Seen{}; // read when it comes into view
            continue;
        }
        _scanned.push_back(y);
        if (!rules.empty() && recolorLine(*line, rules)) {
            changed = true;
        }
        _next[static_cast<std::size_t>(y)] = Seen{line, line->revision()};
    }
    memo.firstAbsolute = first;
    memo.seen.swap(_next);
    return changed;
}

bool KeywordHighlighter::recolorBuffer(emu::Terminal &terminal, const KeywordRules &rules) {
    emu::Buffer &buffer = terminal.buffer();
    bool changed = false;
    for (int y = 0; y < buffer.height(); ++y) {
        changed = recolorLine(*buffer.lines().get(y), rules) || changed;
    }
    return changed;
}

} // namespace tolvex
