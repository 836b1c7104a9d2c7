#pragma once

#include <cstdint>
#include <string>

namespace tolvex::emu {

// One cell read out of a line, into storage the caller owns and re-uses.
struct CellData {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint32_t flags = 0;
    std::uint32_t content = 0;

    static CellData empty() { return {}; }
    char32_t codePoint() const { return content & 0x1FFFFF; }
    int width() const { return static_cast<int>(content >> 22); }

    // 29-bit Jenkins one-at-a-time hash over the four words.
    std::uint32_t getHash() const {
        std::uint32_t h = 0;
        for (std::uint32_t v : {foreground, background, flags, content}) {
            h = (h + v) & 0x1FFFFFFF;
            h = (h + ((h & 0x7FFFF) << 10)) & 0x1FFFFFFF;
            h ^= h >> 6;
        }
        h = (h + ((h & 0x3FFFFFF) << 3)) & 0x1FFFFFFF;
        h ^= h >> 11;
        h = (h + ((h & 0x3FFF) << 15)) & 0x1FFFFFFF;
        return h;
    }

    std::string toString() const {
        return "CellData{foreground: " + std::to_string(foreground) + ", background: " + std::to_string(background) +
               ", flags: " + std::to_string(flags) + ", content: " + std::to_string(content) + "}";
    }

    friend bool operator==(const CellData &, const CellData &) = default;
};

} // namespace tolvex::emu
