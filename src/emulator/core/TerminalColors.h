#pragma once

#include <array>
#include <cstdint>

namespace tolvex::emu {

// The colours a view shows for the terminal, as 0xRRGGBB, for the remote
// program's colour queries (OSC 4, 10, 11, 12). The view sets them from its
// theme; a terminal without a view answers with xterm's defaults.
struct TerminalColors {
    std::uint32_t foreground = 0xE5E5E5;
    std::uint32_t background = 0x000000;
    std::uint32_t cursor = 0xE5E5E5;
    std::array<std::uint32_t, 256> palette = standardPalette();

    // Entries 16-255 of the indexed palette: the 6×6×6 cube and 24 greys.
    static constexpr std::uint32_t standardColor(int index) {
        constexpr std::uint32_t levels[6] = {0, 95, 135, 175, 215, 255};
        if (index < 232) {
            const int n = index < 16 ? 0 : index - 16;
            return levels[n / 36] << 16 | levels[(n / 6) % 6] << 8 | levels[n % 6];
        }
        const auto v = static_cast<std::uint32_t>(8 + 10 * (index > 255 ? 23 : index - 232));
        return v << 16 | v << 8 | v;
    }

    // xterm's sixteen, then the cube and the greys.
    static constexpr std::array<std::uint32_t, 256> standardPalette() {
        std::array<std::uint32_t, 256> p{0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                         0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        for (int i = 16; i < 256; ++i)
            p[static_cast<std::size_t>(i)] = standardColor(i);
        return p;
    }

    bool operator==(const TerminalColors &) const = default;
};

} // namespace tolvex::emu
