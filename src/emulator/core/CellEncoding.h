#pragma once

#include <cstdint>

// The words of a cell: attribute flags, colour words and the content word.
namespace tolvex::emu {

// Where each word sits among a cell's four.
namespace CellWord {
inline constexpr int foreground = 0;
inline constexpr int background = 1;
inline constexpr int flags = 2;
inline constexpr int content = 3;
inline constexpr int count = 4;
} // namespace CellWord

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

} // namespace tolvex::emu
