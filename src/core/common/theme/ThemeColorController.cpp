#include "core/common/theme/ThemeColorController.h"

#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/TermTheme.h"

#include <algorithm>

namespace tolvex {

void ThemeColorController::onInit() {
    // Connection order is call order: backgrounds first, then brightness.
    TermTheme::bindOnThemeChanged(this, [this](const TerminalTheme &theme) {
        // The theme's own opaque background: a chosen transparency applies
        // again at its next update.
        QColor bg = theme.background;
        bg.setAlpha(255);
        lightBackgroundColor.set(bg);
        darkBackgroundColor.set(bg);
    });
    TermTheme::currentThemeName().watch(this, [this] {
        const bool dark = TermTheme::isDarkTerminalTheme(TermTheme::currentThemeName().value());
        isDark.set(dark);
        mainThemeModel().set(dark ? 1 : 0);
    });
}

void ThemeColorController::updateBackgroundOpacityPercent(int percent) {
    const double alpha = 1.0 - std::clamp(percent, 0, 100) / 100.0;
    auto withAlpha = [alpha](QColor c) {
        c.setAlphaF(static_cast<float>(alpha));
        return c;
    };
    lightBackgroundColor.set(withAlpha(lightBackgroundColor.value()));
    darkBackgroundColor.set(withAlpha(darkBackgroundColor.value()));
}

} // namespace tolvex
