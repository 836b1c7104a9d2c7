/*
 * Gives the terminal tests short ways to write UTF-8 into a terminal and to read the result back.
 * The screen can be read as trimmed text, or the current buffer flattened into numbers that
 * compare with one ==. The buffer not in use does not enter the snapshot.
 */
#pragma once

#include "emulator/core/Terminal.h"

#include <string>
#include <vector>

namespace tolvex::emu::test {

// Each call has its own decoder, so a character cut between two calls is not joined.
inline std::u32string u32(std::string_view utf8) {
    Utf8Decoder d;
    std::u32string out;
    d.decode(utf8, out);
    return out;
}

inline void feed(Terminal &t, std::string_view utf8) { t.writeUtf8(utf8); }

// Screen row r as UTF-8 text, trailing blanks trimmed.
inline std::string row(const Terminal &t, int r) { return t.buffer().screenLine(r).toUtf8(); }

// All screen rows joined with "\n", trailing empty rows dropped.
inline std::string screen(const Terminal &t) {
    std::vector<std::string> rows;
    for (int r = 0; r < t.height(); ++r)
        rows.push_back(row(t, r));
    // Only empty rows at the end go; those above stay, so an x alone on the second row gives
    // "\nx".
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::string s;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i)
            s += '\n';
        s += rows[i];
    }
    return s;
}

// Everything observable of the current buffer: every cell word of every line,
// wrapped flags, cursor and size.
inline std::vector<std::uint32_t> snapshot(const Terminal &t) {
    const Buffer &b = t.buffer();
    std::vector<std::uint32_t> s{static_cast<std::uint32_t>(t.width()),
                                 static_cast<std::uint32_t>(t.height()),
                                 static_cast<std::uint32_t>(b.cursorColumn()),
                                 static_cast<std::uint32_t>(b.cursorRow()),
                                 static_cast<std::uint32_t>(b.height()),
                                 t.cursor().foreground,
                                 t.cursor().background,
                                 t.cursor().attrs,
                                 t.isUsingAltBuffer() ? 1u : 0u};
    for (int i = 0; i < b.height(); ++i) {
        const BufferLine &l = b.lines()[i];
        // The flag and length before the cells keep lines divided differently from giving equal
        // snapshots.
        s.push_back(l.isWrapped ? 1u : 0u);
        s.push_back(static_cast<std::uint32_t>(l.length()));
        for (int x = 0; x < l.length(); ++x) {
            CellData c;
            l.getCellData(x, c);
            s.insert(s.end(), {c.foreground, c.background, c.flags, c.content});
        }
    }
    return s;
}

} // namespace tolvex::emu::test
