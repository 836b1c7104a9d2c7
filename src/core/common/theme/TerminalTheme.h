#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>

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
    QColor &at(int i) { return const_cast<QColor &>(std::as_const(*this).at(i)); }
    // The 16 ANSI colours, normal then bright (palette entries 0-15).
    const QColor &ansi(int index) const { return at(4 + (index & 15)); }

    // Builds a theme from 23 ARGB values in the order above.
    static TerminalTheme fromArgb(const std::array<unsigned, kColorCount> &argb);
    // Used until the owner gives a view its theme.
    static TerminalTheme fallback();

    bool operator==(const TerminalTheme &) const = default;
};

} // namespace tolvex
