#include "view/desktop/term/TermViewTheme.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"

namespace tolvex {

emu::TerminalTheme builtInTerminalTheme() {
    const AppColorScheme colors = CustomAppTheme::currentColors();
    QColor selection(0, 0, 0);
    selection.setAlphaF(0.5);
    QColor foreground = colors.dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    foreground.setAlphaF(colors.dark ? 0.8 : 0.87);
    emu::TerminalTheme t = emu::TerminalTheme::fromArgb(
        {0xAAAEAFAD, 0,          0,          0,          0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510,
         0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5, 0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543,
         0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF, 0xFFFFFF2B, 0xFF31FF26, 0xFF000000});
    t.selection = adjustColorBrightness(selection, 1.5);
    t.foreground = foreground;
    t.background = colors.scaffoldBackground;
    return t;
}

} // namespace tolvex
