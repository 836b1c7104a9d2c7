#pragma once

#include "core/common/theme/TerminalTheme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace tolvex::emu {

// The theme tables and the view share one colour set.
using TerminalTheme = ::tolvex::TerminalTheme;

// Font settings of a terminal view.
struct TerminalStyle {
    double fontSize = 14;      // logical pixels
    double height = 1.2;       // line height as a multiple of the font size
    QString fontFamily;        // empty: the fallback families choose
    QStringList fontFamilyFallback = defaultFallback();

    // Families tried in order for characters the family lacks.
    static QStringList defaultFallback()
    {
        return {QStringLiteral("Menlo"),
                QStringLiteral("Monaco"),
                QStringLiteral("Consolas"),
                QStringLiteral("Liberation Mono"),
                QStringLiteral("Courier New"),
                QStringLiteral("Noto Sans Mono CJK SC"),
                QStringLiteral("Noto Sans Mono CJK TC"),
                QStringLiteral("Noto Sans Mono CJK KR"),
                QStringLiteral("Noto Sans Mono CJK JP"),
                QStringLiteral("Noto Sans Mono CJK HK"),
                QStringLiteral("Noto Color Emoji"),
                QStringLiteral("Noto Sans Symbols"),
                QStringLiteral("monospace"),
                QStringLiteral("sans-serif")};
    }

    // The font of one run of text.
    QFont toFont(bool bold = false, bool italic = false, bool underline = false) const
    {
        QFont f;
        QStringList families;
        if (!fontFamily.isEmpty())
            families << fontFamily;
        families << fontFamilyFallback;
        f.setFamilies(families);
        f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        f.setFixedPitch(true);
        f.setPixelSize(qMax(1, qRound(fontSize)));
        f.setKerning(false);
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
        f.setItalic(italic);
        f.setUnderline(underline);
        return f;
    }

    bool operator==(const TerminalStyle &) const = default;
};

// The grid a view fits into its box.
struct TerminalSize {
    int width = 0;  // columns
    int height = 0; // rows

    bool operator==(const TerminalSize &) const = default;
    std::size_t hash() const { return std::hash<int>()(width) ^ std::hash<int>()(height); }
    QString toString() const { return QStringLiteral("TerminalSize(%1, %2)").arg(width).arg(height); }
};

enum class TerminalCursorType { block, underline, verticalBar };

} // namespace tolvex::emu
