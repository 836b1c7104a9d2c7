#pragma once

#include "emulator/core/TerminalColors.h"
#include "emulator/ui/TerminalTheme.h"

#include <QRgb>

#include <array>
#include <cstdint>

namespace tolvex::emu {

using Palette = std::array<QRgb, 256>;

// The 256 colours of the indexed palette: the theme's 16, the 6×6×6 cube and 24 greys.
class PaletteBuilder {
public:
    explicit PaletteBuilder(const TerminalTheme &theme) : _theme(theme) {}

    Palette build() const;
    QRgb paletteColor(int index) const;

private:
    const TerminalTheme &_theme;
};

// The colours the remote program's colour queries are answered with: the
// theme's as shown, a translucent one taken over the background.
TerminalColors reportedColors(const TerminalTheme &theme);

// A cell's colour word resolved against a theme and palette: kind 0 is the
// theme's default, kinds 1 and 2 index the palette, kind 3 is opaque RGB.
QRgb resolveForeground(std::uint32_t word, const TerminalTheme &theme, const Palette &palette);
QRgb resolveBackground(std::uint32_t word, const TerminalTheme &theme, const Palette &palette);

} // namespace tolvex::emu
