#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace tolvex {

// The colours a terminal is painted with, in their fixed order.
struct TerminalTheme {
    QColor cursor;
    QColor selection;
    QColor foreground;
    QColor background;
    QColor black;
    QColor red;
    QColor green;
    QColor yellow;
    QColor blue;
    QColor magenta;
    QColor cyan;
    QColor white;
    QColor brightBlack;
    QColor brightRed;
    QColor brightGreen;
    QColor brightYellow;
    QColor brightBlue;
    QColor brightMagenta;
    QColor brightCyan;
    QColor brightWhite;
    QColor searchHitBackground;
    QColor searchHitBackgroundCurrent;
    QColor searchHitForeground;

    static constexpr int kColorCount = 23;

    // Colour i in the order above (0 cursor .. 22 search-hit foreground).
    const QColor &at(int i) const;
    // The 16 ANSI colours, normal then bright.
    QColor ansi(int index) const;

    bool operator==(const TerminalTheme &) const = default;
};

// Font settings of a terminal view.
struct TerminalStyle {
    double fontSize = 14;
    double height = 1.2;  // line height as a multiple of the font size
    QString fontFamily;
    QStringList fontFamilyFallback;

    bool operator==(const TerminalStyle &) const = default;
};

} // namespace tolvex
