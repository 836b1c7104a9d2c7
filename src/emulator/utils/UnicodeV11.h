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
    // The widths of the BMP, by code point: for loops over many characters,
    // which look the table up once.
    static const std::uint8_t *bmpWidths() { return bmpTable(); }
    static int astralWidthOf(char32_t cp) { return astralWidth(cp); }

private:
    static const std::uint8_t *bmpTable();
    static int astralWidth(char32_t cp);
};

} // namespace tolvex::emu
