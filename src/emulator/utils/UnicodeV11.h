#pragma once

#include <cstdint>

namespace tolvex::emu {

// Cell widths of the Unicode 11.0 character database: 0 for controls, marks and
// format characters, 2 for East Asian wide and full-width characters, else 1.
class UnicodeV11 {
public:
    static int wcwidth(char32_t cp) {
        if (cp < 32)
            return 0;
        if (cp < 127)
            return 1;
        if (cp < 65536)
            return bmpTable()[cp];
        return astralWidth(cp);
    }
    // A Unicode scalar value: no surrogate, nothing past U+10FFFF.
    static bool isCodePoint(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

    // The widths of the BMP, by code point (for loops over many characters,
    // which look the table up once), and of the code points past it.
    static const std::uint8_t *bmpTable();
    static int astralWidth(char32_t cp);
};

} // namespace tolvex::emu
