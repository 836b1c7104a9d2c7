#include "core/common/theme/TerminalTheme.h"

#include <array>

namespace tolvex {

const QColor &TerminalTheme::at(int i) const {
    const std::array<const QColor *, kColorCount> all{&cursor,
                                                      &selection,
                                                      &foreground,
                                                      &background,
                                                      &black,
                                                      &red,
                                                      &green,
                                                      &yellow,
                                                      &blue,
                                                      &magenta,
                                                      &cyan,
                                                      &white,
                                                      &brightBlack,
                                                      &brightRed,
                                                      &brightGreen,
                                                      &brightYellow,
                                                      &brightBlue,
                                                      &brightMagenta,
                                                      &brightCyan,
                                                      &brightWhite,
                                                      &searchHitBackground,
                                                      &searchHitBackgroundCurrent,
                                                      &searchHitForeground};
    return *all.at(static_cast<std::size_t>(i));
}

TerminalTheme TerminalTheme::fromArgb(const std::array<unsigned, kColorCount> &argb) {
    TerminalTheme t;
    for (int i = 0; i < kColorCount; ++i) {
        t.at(i) = QColor::fromRgba(argb[static_cast<std::size_t>(i)]);
    }
    return t;
}

TerminalTheme TerminalTheme::fallback() {
    return fromArgb({0xFFAEAFAD, 0x80586E75, 0xFFCCCCCC, 0xFF1E1E1E, 0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510,
                     0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5, 0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543,
                     0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF, 0xFFFFFF2B, 0xFFFFDF5D, 0xFF000000});
}

} // namespace tolvex
