#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::emu::test {

inline std::u32string esc(std::u32string_view rest) { return U"\x1b" + std::u32string(rest); }

// Code points in a readable form for failure messages: ESC, ^X for the other
// C0 controls, DEL, \u{...} beyond ASCII.
inline std::string show(const std::u32string &text) {
    std::string out;
    for (char32_t c : text) {
        if (c == 0x1b)
            out += "ESC";
        else if (c < 0x20)
            out += std::string("^") + char('@' + c);
        else if (c == 0x7f)
            out += "DEL";
        else if (c < 0x7f)
            out += char(c);
        else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%X}", unsigned(c));
            out += buf;
        }
        out += ' ';
    }
    if (!out.empty())
        out.pop_back();
    return "\"" + out + "\"";
}

inline std::string show(const std::optional<std::u32string> &text) { return text ? show(*text) : "none"; }

} // namespace tolvex::emu::test
