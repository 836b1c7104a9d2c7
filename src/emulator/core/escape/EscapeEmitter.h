#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::emu {

// Formats the replies the terminal sends back to the remote side (a paste is
// framed by frameBracketedPaste).
struct EscapeEmitter {
    static std::u32string size(int rows, int columns) {
        return U"\x1b[8;" + number(rows) + U";" + number(columns) + U"t";
    }
    static std::u32string cursorPosition(int column, int row) {
        return U"\x1b[" + number(row) + U";" + number(column) + U"R";
    }
    static std::u32string decCursorPosition(int column, int row) {
        return U"\x1b[?" + number(row) + U";" + number(column) + U"R";
    }
    // A colour query's answer in xterm's form, ESC ] head rgb:rrrr/gggg/bbbb,
    // ended as the query was: BEL, or ESC \ (ST).
    static std::u32string color(std::u32string_view head, std::uint32_t rgb, bool bel) {
        static constexpr char32_t digits[] = U"0123456789abcdef";
        std::u32string out = U"\x1b]" + std::u32string(head) + U"rgb:";
        for (const int shift : {16, 8, 0}) {
            const std::uint32_t v = (rgb >> shift) & 0xFF;
            if (shift != 16)
                out += U'/';
            // Four digits a channel: 0xAB is 0xABAB, as xterm scales 8 bits to 16.
            for (int k = 0; k < 2; ++k) {
                out += digits[v >> 4];
                out += digits[v & 0xF];
            }
        }
        out += bel ? U"\a" : U"\x1b\\";
        return out;
    }
    static std::u32string number(long long n) {
        const std::string s = std::to_string(n);
        return std::u32string(s.begin(), s.end());
    }
};

} // namespace tolvex::emu
