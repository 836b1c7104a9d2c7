#include "emulator/ui/PaletteBuilder.h"

#include "emulator/core/CursorStyle.h"

#include <algorithm>

namespace tolvex::emu {

namespace {

constexpr int cubeLevels[6] = {0, 95, 135, 175, 215, 255};

const std::array<QRgb, 24> &grayscaleColors() {
    static const std::array<QRgb, 24> greys = [] {
        std::array<QRgb, 24> g{};
        for (int i = 0; i < 24; ++i) {
            const int v = 8 + 10 * i;
            g[static_cast<std::size_t>(i)] = qRgb(v, v, v);
        }
        return g;
    }();
    return greys;
}

QRgb resolveIndexed(std::uint32_t word, const Palette &palette, QRgb fallback) {
    switch (CellColor::kind(word)) {
    case CellColor::kindNamed:
    case CellColor::kindPalette:
        // The low 24 bits may hold anything when a highlighter wrote the word.
        return palette[CellColor::value(word) & 0xFF];
    case CellColor::kindRgb: return 0xFF000000u | CellColor::value(word);
    default: return fallback;
    }
}

} // namespace

QRgb PaletteBuilder::paletteColor(int index) const {
    if (index < 16)
        return _theme.ansi(std::max(index, 0)).rgba();
    if (index < 232) {
        const int n = index - 16;
        return qRgb(cubeLevels[n / 36], cubeLevels[(n / 6) % 6], cubeLevels[n % 6]);
    }
    return grayscaleColors()[static_cast<std::size_t>(std::clamp(index, 232, 255) - 232)];
}

Palette PaletteBuilder::build() const {
    Palette p{};
    for (int i = 0; i < 256; ++i)
        p[static_cast<std::size_t>(i)] = paletteColor(i);
    return p;
}

QRgb resolveForeground(std::uint32_t word, const TerminalTheme &theme, const Palette &palette) {
    if (CellColor::kind(word) == CellColor::kindDefault)
        return theme.foreground.rgba();
    return resolveIndexed(word, palette, theme.foreground.rgba());
}

QRgb resolveBackground(std::uint32_t word, const TerminalTheme &theme, const Palette &palette) {
    if (CellColor::kind(word) == CellColor::kindDefault)
        return theme.background.rgba();
    return resolveIndexed(word, palette, theme.background.rgba());
}

} // namespace tolvex::emu
