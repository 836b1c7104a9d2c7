#include "core/common/theme/CustomAppTheme.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/ThemeColorController.h"

#include <algorithm>

namespace tolvex {

const QString CustomAppTheme::kFontFamily = QStringLiteral("Alibaba");

namespace {

struct Backgrounds {
    QColor light;
    QColor dark;
};

Backgrounds backgrounds() {
    if (auto *c = Registry::tryFind<ThemeColorController>()) {
        return {c->lightBackgroundColor.value(), c->darkBackgroundColor.value()};
    }
    return {QColor::fromRgba(ThemeColorController::kInitialLightBackground),
            QColor::fromRgba(ThemeColorController::kInitialDarkBackground)};
}

QString buildStyleSheet(const AppColorScheme &c, const QColor &thumb, const QColor &inputBorder,
                        double defaultBorderWidth, const QColor &focusBorder) {
    const QColor track(128, 128, 128, 51); // grey at 20 %
    const QString fill = CustomAppTheme::css(c.scaffoldBackground);
    QString s;
    s += QStringLiteral(
             // Radius 3, half the thickness: a larger radius draws square
             // corners here (the style sheet drops radii over half a side),
             // where 8 would be clamped to the same round ends.
             "QScrollBar:vertical { width: 6px; background: %1; border: none; border-radius: 3px; margin: 0; }"
             "QScrollBar:horizontal { height: 6px; background: %1; border: none; border-radius: 3px; margin: 0; }"
             "QScrollBar::handle { background: %2; border-radius: 3px; min-height: 24px; min-width: 24px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
             .arg(CustomAppTheme::css(track), CustomAppTheme::css(thumb));
    // Input borders by state: enabled a hairline (width 0), otherwise the
    // default width, focused 2, and red 2 while the field holds an error
    // (the "inputError" property, focused or not).
    s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox {"
                        " background: %1; color: %2; border: 1px solid %4; border-radius: 8px; padding: 10px 12px;"
                        " selection-background-color: %5; }"
                        "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QSpinBox:disabled,"
                        " QComboBox:disabled { border: %3px solid %4; }"
                        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus {"
                        " border: 2px solid %6; }"
                        "QLineEdit[inputError=\"true\"], QTextEdit[inputError=\"true\"],"
                        " QPlainTextEdit[inputError=\"true\"], QSpinBox[inputError=\"true\"],"
                        " QComboBox[inputError=\"true\"] { border: 2px solid red; }")
             .arg(fill, CustomAppTheme::css(c.onSurface), QString::number(defaultBorderWidth),
                  CustomAppTheme::css(inputBorder), CustomAppTheme::css(c.primary), CustomAppTheme::css(focusBorder));
    s += QStringLiteral(
             "QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 6px 14px; }"
             "QPushButton:hover { background: %2; }"
             "QPushButton:disabled { background: %3; color: %4; }"
             "QPushButton[flat=\"true\"] { background: transparent; color: %5; }"
             "QPushButton[flat=\"true\"]:hover { background: %6; }")
             .arg(CustomAppTheme::css(c.primary), CustomAppTheme::css(c.primary.lighter(115)),
                  CustomAppTheme::css(QColor(128, 128, 128, 90)), CustomAppTheme::css(c.hintColor),
                  CustomAppTheme::css(c.secondary),
                  CustomAppTheme::css(QColor(c.secondary.red(), c.secondary.green(), c.secondary.blue(), 30)));
    s +=
        QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; }")
            .arg(CustomAppTheme::css(c.onSurface), CustomAppTheme::css(c.dark ? QColor(0xFF3A3D4A) : QColor(Qt::white)),
                 CustomAppTheme::css(inputBorder));
    return s;
}

QPalette buildPalette(const AppColorScheme &c) {
    QPalette p;
    const QColor text = c.onSurface;
    p.setColor(QPalette::Window, c.scaffoldBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, c.scaffoldBackground);
    p.setColor(QPalette::AlternateBase, c.surface);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, c.onPrimary);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::PlaceholderText, c.hintColor);
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, c.hintColor);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.hintColor);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.hintColor);
    return p;
}

} // namespace

QString CustomAppTheme::css(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QColor CustomAppTheme::adjustLightness(const QColor &color, double factor) {
    const QColor hsl = color.toHsl();
    const float lightness = std::clamp(static_cast<float>(hsl.lightnessF() * factor), 0.0F, 1.0F);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF());
    return out.toRgb();
}

QFont CustomAppTheme::appFont(const QString &family, double pointSize) {
    QFont f;
    QStringList families{family};
    if (family != kFontFamily) {
        families << kFontFamily;
    }
    families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Microsoft YaHei")
             << QStringLiteral("PingFang SC") << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("sans-serif");
    f.setFamilies(families);
    f.setPointSizeF(pointSize);
    return f;
}

namespace {

AppColorScheme lightColors(const Backgrounds &bg) {
    AppColorScheme c;
    c.dark = false;
    c.primary = QColor::fromRgba(ThemeColorController::kPrimary);
    c.onPrimary = Qt::white;
    c.secondary = QColor::fromRgba(ThemeColorController::kSecondary);
    c.onSecondary = Qt::black;
    c.error = QColor::fromRgba(0xFFB00020);
    c.onError = Qt::white;
    c.surface = bg.light;
    c.onSurface = Qt::black;
    c.background = Qt::white;
    c.onBackground = Qt::black;
    c.scaffoldBackground = bg.light;
    c.iconColor = QColor(0, 0, 0, 138);
    c.hintColor = QColor(Qt::gray);
    return c;
}

AppColorScheme darkColors(const Backgrounds &bg) {
    AppColorScheme c;
    c.dark = true;
    c.primary = QColor::fromRgba(ThemeColorController::kPrimary);
    c.onPrimary = Qt::black;
    c.secondary = QColor::fromRgba(ThemeColorController::kSecondary);
    c.onSecondary = Qt::black;
    c.error = QColor::fromRgba(0xFFCF6679);
    c.onError = Qt::black;
    c.surface = bg.dark;
    c.onSurface = Qt::white;
    c.background = QColor::fromRgba(0xFF121212);
    c.onBackground = Qt::white;
    c.scaffoldBackground = bg.dark;
    c.iconColor = QColor(255, 255, 255, 179);
    c.hintColor = QColor(Qt::gray);
    return c;
}

} // namespace

AppLook CustomAppTheme::lightTheme(const QString &fontFamily) {
    const Backgrounds bg = backgrounds();
    const AppColorScheme c = lightColors(bg);
    const QColor border = adjustLightness(bg.light, 0.9);
    AppLook look;
    look.colors = c;
    look.palette = buildPalette(c);
    look.styleSheet = buildStyleSheet(c, adjustLightness(bg.light, 0.9), border, 0.5, border);
    look.font = appFont(fontFamily);
    return look;
}

AppLook CustomAppTheme::darkTheme(const QString &fontFamily) {
    const Backgrounds bg = backgrounds();
    const AppColorScheme c = darkColors(bg);
    AppLook look;
    look.colors = c;
    look.palette = buildPalette(c);
    look.styleSheet = buildStyleSheet(c, adjustLightness(bg.dark, 1.8), adjustLightness(bg.dark, 1.2), 1,
                                      adjustLightness(bg.dark, 1.8));
    look.font = appFont(fontFamily);
    return look;
}

AppLook CustomAppTheme::current(const QString &fontFamily) {
    return mainThemeModel().value() == 1 ? darkTheme(fontFamily) : lightTheme(fontFamily);
}

// Painters ask for the colours on every frame: no palette, style sheet or font is built for them.
AppColorScheme CustomAppTheme::currentColors() {
    const Backgrounds bg = backgrounds();
    return mainThemeModel().value() == 1 ? darkColors(bg) : lightColors(bg);
}

void CustomAppTheme::watch(QObject *context, std::function<void()> onChange) {
    mainThemeModel().watch(context, onChange);
    if (auto *c = Registry::tryFind<ThemeColorController>()) {
        c->isDark.watch(context, onChange);
        c->lightBackgroundColor.watch(context, onChange);
        c->darkBackgroundColor.watch(context, onChange);
    }
}

} // namespace tolvex
