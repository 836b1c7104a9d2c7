#pragma once

#include "session/highlight/KeywordRules.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tolvex::emu {
class Buffer;
class BufferLine;
class Terminal;
} // namespace tolvex::emu

namespace tolvex {

// Recolours the matches of the highlight rules in one terminal's buffers.
// A pass looks only at the lines written since the pass before, or at every
// line once the rules were compiled again. UI thread, like the terminal.
class KeywordHighlighter {
public:
    // Ring rows first … last, both included.
    struct Rows {
        int first = 0;
        int last = 0;
    };
    // Recolours the current buffer's new and changed lines, only those among
    // `only` when given (the rows in view: the others keep what they were
    // and are read once they come into view); true when a cell changed
    // colour. The caller tells the view (the terminal is not notified).
    bool apply(emu::Terminal &terminal, const KeywordRules &rules, std::optional<Rows> only = std::nullopt);

    // The rows of the buffer the last pass scanned, in order.
    const std::vector<int> &scannedRows() const { return _scanned; }

    // Recolours the rules' matches in one line; true when a cell changed.
    static bool recolorLine(emu::BufferLine &line, const KeywordRules &rules);
    // Recolours the rules' matches in the first buffer-height lines of the
    // current buffer; true when a cell changed.
    static bool recolorBuffer(emu::Terminal &terminal, const KeywordRules &rules);

private:
    struct Seen {
        const emu::BufferLine *line = nullptr;
        std::uint64_t revision = 0;
    };
    // What a pass left in one buffer, by the line's place since the ring began.
    struct Memo {
        std::uint64_t rulesStamp = 0;
        std::int64_t firstAbsolute = 0;
        std::vector<Seen> seen;
    };

    std::map<const emu::Buffer *, Memo> _memos; // the main and the alternate buffer
    std::vector<Seen> _next;
    std::vector<int> _scanned;
};

} // namespace tolvex
