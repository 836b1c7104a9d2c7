#include "core/common/theme/TerminalTheme.h"

#include <array>

namespace tolvex {

const QColor &TerminalTheme::at(int i) const {
    const std::array<const QColor *, kColorCount> all{
        &cursor,     &selection,   &foreground,  &background,   &black,       &red,
        &green,      &yellow,      &blue,        &magenta,      &cyan,        &white,
        &brightBlack, &brightRed,  &brightGreen, &brightYellow, &brightBlue,  &brightMagenta,
        &brightCyan, &brightWhite, &searchHitBackground, &searchHitBackgroundCurrent,
        &searchHitForeground};
    return *all.at(static_cast<std::size_t>(i));
}

QColor TerminalTheme::ansi(int index) const {
    if (index < 0 || index > 15) {
        return foreground;
    }
    return at(4 + index);
}

} // namespace tolvex
