#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"

#include <QColor>

namespace tolvex {

// Derives the application's colours from the current terminal theme: both
// application backgrounds take the theme's background, and the dark flag and
// mainThemeModel follow the table the theme comes from.
class ThemeColorController : public Controller {
    Q_OBJECT
public:
    static constexpr QRgb kPrimary = 0xFF2B64F6;
    static constexpr QRgb kSecondary = 0xFF5BD8B2;
    static constexpr QRgb kInitialLightBackground = 0xFFFFFFFF;
    static constexpr QRgb kInitialDarkBackground = 0xFF282A36;

    Rx<QColor> lightBackgroundColor{QColor::fromRgba(kInitialLightBackground)};
    Rx<QColor> darkBackgroundColor{QColor::fromRgba(kInitialDarkBackground)};
    Rx<bool> isDark{true};

    void onInit() override;

    bool currentThemeIsDark() const { return isDark.value(); }

    // Sets the transparency of both backgrounds; percent is clamped to 0..100.
    void updateBackgroundOpacityPercent(int percent);
};

} // namespace tolvex
