#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace tolvex::emu {

// The colours a terminal is painted with, in their fixed order. The theme
// tables build these; the view only reads them.
struct TerminalTheme {
    QColor cursor;
    QColor selection; // painted over the text, so the tables give it alpha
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
    // Carried by every theme; the view does not paint with them.
    QColor searchHitBackground;
    QColor searchHitBackgroundCurrent;
    QColor searchHitForeground;

    static constexpr int kColorCount = 23;

    // Colour i in the order above (0 cursor … 22 search-hit foreground).
    const QColor &at(int i) const { return const_cast<TerminalTheme *>(this)->at(i); }
    QColor &at(int i)
    {
        std::array<QColor *, kColorCount> all{&cursor,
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
    // The 16 ANSI colours, normal then bright (palette entries 0-15).
    const QColor &ansi(int index) const { return at(4 + (index & 15)); }

    // Builds a theme from 23 ARGB values in the order above.
    static TerminalTheme fromArgb(const std::array<unsigned, kColorCount> &argb)
    {
        TerminalTheme t;
        for (int i = 0; i < kColorCount; ++i)
            t.at(i) = QColor::fromRgba(argb[static_cast<std::size_t>(i)]);
        return t;
    }

    // Used until the owner gives the view its theme.
    static TerminalTheme fallback()
    {
        return fromArgb({0xFFAEAFAD, 0x80586E75, 0xFFCCCCCC, 0xFF1E1E1E, 0xFF000000, 0xFFCD3131, 0xFF0DBC79,
                         0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5, 0xFF666666, 0xFFF14C4C,
                         0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF, 0xFFFFFF2B,
                         0xFFFFDF5D, 0xFF000000});
    }

    bool operator==(const TerminalTheme &) const = default;
};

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
