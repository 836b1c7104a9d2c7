#pragma once

#include <cstdint>

namespace tolvex::emu {

namespace CellAttr {
inline constexpr std::uint32_t bold = 1;
inline constexpr std::uint32_t faint = 2;
inline constexpr std::uint32_t italic = 4;
inline constexpr std::uint32_t underline = 8;
inline constexpr std::uint32_t blink = 16;
inline constexpr std::uint32_t inverse = 32;
inline constexpr std::uint32_t invisible = 64;
inline constexpr std::uint32_t strikethrough = 128;
} // namespace CellAttr

// Colour words: the kind in bits 25-26, the value in the low 24 bits.
namespace CellColor {
inline constexpr std::uint32_t kindShift = 25;
inline constexpr std::uint32_t kindDefault = 0;
inline constexpr std::uint32_t kindNamed = 1;
inline constexpr std::uint32_t kindPalette = 2;
inline constexpr std::uint32_t kindRgb = 3;
inline constexpr std::uint32_t named(std::uint32_t n) { return 0x2000000u + n; }
inline constexpr std::uint32_t palette(std::uint32_t n) { return 0x4000000u + n; }
inline constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0x6000000u + (r << 16) + (g << 8) + b;
}
inline constexpr std::uint32_t kind(std::uint32_t word) { return (word >> kindShift) & 3; }
inline constexpr std::uint32_t value(std::uint32_t word) { return word & 0xFFFFFF; }
} // namespace CellColor

// Content word: code point in bits 0-20, cell width from bit 22.
namespace CellContent {
inline constexpr std::uint32_t codePointMask = 0x1FFFFF;
inline constexpr std::uint32_t widthShift = 22;
inline constexpr std::uint32_t make(char32_t cp, std::uint32_t width) {
    return static_cast<std::uint32_t>(cp) + width * 0x400000u;
}
inline constexpr char32_t codePoint(std::uint32_t word) { return word & codePointMask; }
inline constexpr std::uint32_t width(std::uint32_t word) { return word >> widthShift; }
} // namespace CellContent

// The pen: the colours and attributes that written and erased cells take.
struct CursorStyle {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint32_t attrs = 0;

    void setBold() { attrs |= CellAttr::bold; }
    void setFaint() { attrs |= CellAttr::faint; }
    void setItalic() { attrs |= CellAttr::italic; }
    void setUnderline() { attrs |= CellAttr::underline; }
    void setBlink() { attrs |= CellAttr::blink; }
    void setInverse() { attrs |= CellAttr::inverse; }
    void setInvisible() { attrs |= CellAttr::invisible; }
    void setStrikethrough() { attrs |= CellAttr::strikethrough; }
    void unsetBold() { attrs &= ~CellAttr::bold; }
    void unsetFaint() { attrs &= ~CellAttr::faint; }
    void unsetItalic() { attrs &= ~CellAttr::italic; }
    void unsetUnderline() { attrs &= ~CellAttr::underline; }
    void unsetBlink() { attrs &= ~CellAttr::blink; }
    void unsetInverse() { attrs &= ~CellAttr::inverse; }
    void unsetInvisible() { attrs &= ~CellAttr::invisible; }
    void unsetStrikethrough() { attrs &= ~CellAttr::strikethrough; }
    void setForegroundColor16(std::uint32_t n) { foreground = CellColor::named(n); }
    void setBackgroundColor16(std::uint32_t n) { background = CellColor::named(n); }
    void setForegroundColor256(std::uint32_t n) { foreground = CellColor::palette(n); }
    void setBackgroundColor256(std::uint32_t n) { background = CellColor::palette(n); }
    void setForegroundColorRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        foreground = CellColor::rgb(r, g, b);
    }
    void setBackgroundColorRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        background = CellColor::rgb(r, g, b);
    }
    void resetForegroundColor() { foreground = 0; }
    void resetBackgroundColor() { background = 0; }
    void reset() { foreground = background = attrs = 0; }

    friend bool operator==(const CursorStyle &, const CursorStyle &) = default;
};

} // namespace tolvex::emu
