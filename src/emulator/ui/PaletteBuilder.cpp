#include "emulator/ui/PaletteBuilder.h"

#include "emulator/core/CellEncoding.h"
#include "emulator/core/TerminalColors.h"

#include <algorithm>

namespace tolvex::emu {

namespace {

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
    return 0xFF000000u | TerminalColors::standardColor(index);
}

Palette PaletteBuilder::build() const {
    Palette p{};
    for (int i = 0; i < 256; ++i)
        p[static_cast<std::size_t>(i)] = paletteColor(i);
    return p;
}

TerminalColors reportedColors(const TerminalTheme &theme) {
    const QRgb under = theme.background.rgb();
    auto shown = [under](QRgb c) {
        const int a = qAlpha(c);
        auto mix = [a](int over, int back) { return (over * a + back * (255 - a) + 127) / 255; };
        return std::uint32_t(mix(qRed(c), qRed(under))) << 16 | std::uint32_t(mix(qGreen(c), qGreen(under))) << 8 |
               std::uint32_t(mix(qBlue(c), qBlue(under)));
    };
    TerminalColors colors;
    colors.background = under & 0xFFFFFFu;
    colors.foreground = shown(theme.foreground.rgba());
    colors.cursor = shown(theme.cursor.rgba());
    const Palette palette = PaletteBuilder(theme).build();
    for (std::size_t i = 0; i < palette.size(); ++i)
        colors.palette[i] = shown(palette[i]);
    return colors;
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
