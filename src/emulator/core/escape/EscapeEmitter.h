#pragma once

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
    static std::u32string number(long long n) {
        const std::string s = std::to_string(n);
        return std::u32string(s.begin(), s.end());
    }
};

} // namespace tolvex::emu
