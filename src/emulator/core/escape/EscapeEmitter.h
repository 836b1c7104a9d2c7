#pragma once

#include <string>
#include <string_view>

namespace tolvex::emu {

// Formats the texts the terminal sends back to the remote side.
struct EscapeEmitter {
    static std::u32string bracketedPaste(std::u32string_view text)
    {
        std::u32string out = U"\x1b[200~";
        out += text;
        out += U"\x1b[201~";
        return out;
    }
    static std::u32string size(int rows, int columns)
    {
        return U"\x1b[8;" + number(rows) + U";" + number(columns) + U"t";
    }
    static std::u32string cursorPosition(int column, int row)
    {
        return U"\x1b[" + number(row) + U";" + number(column) + U"R";
    }
    static std::u32string number(long long n)
    {
        const std::string s = std::to_string(n);
        return std::u32string(s.begin(), s.end());
    }
};

} // namespace tolvex::emu
