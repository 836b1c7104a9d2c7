#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>

namespace tolvex {

// The named colours of one application look.
struct AppColorScheme {
    bool dark = true;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor background, onBackground;
    QColor scaffoldBackground;
    QColor iconColor;
    QColor hintColor;
};

// One application look: the colours, the palette and style sheet that carry
// them to the widgets, and the text font.
struct AppLook {
    AppColorScheme colors;
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// The application's light and dark looks, built from ThemeColorController's
// current backgrounds each time they are asked for.
class CustomAppTheme {
public:
    CustomAppTheme() = delete;

    static const QString kFontFamily; // "Alibaba"

    static AppLook lightTheme(const QString &fontFamily = kFontFamily);
    static AppLook darkTheme(const QString &fontFamily = kFontFamily);
    // The look of the current mode (mainThemeModel: 1 dark, 0 light).
    static AppLook current(const QString &fontFamily = kFontFamily);
    static AppColorScheme currentColors();

    // The font the looks use: the family first, then families that exist here,
    // so Chinese still renders when the family is not installed.
    static QFont appFont(const QString &family, double pointSize = 10);

    // The colour with its HSL lightness scaled by factor, clamped to 0..1.
    static QColor adjustLightness(const QColor &color, double factor);

    // Calls back on every change that changes the looks (brightness, dark
    // flag, either background), for as long as context lives.
    static void watch(QObject *context, std::function<void()> onChange);

    // "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor &c);
};

} // namespace tolvex
