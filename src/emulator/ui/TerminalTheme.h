#pragma once

#include "core/common/theme/TerminalTheme.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace tolvex::emu {

// The theme tables and the view share one colour set.
using TerminalTheme = ::tolvex::TerminalTheme;

// Font settings of a terminal view.
struct TerminalStyle {
    double fontSize = 14; // logical pixels
    double height = 1.2;  // line height as a multiple of the font size
    QString fontFamily;   // empty: the fallback families choose
    QStringList fontFamilyFallback = defaultFallback();

    // Families tried in order for characters the family lacks: text faces
    // first, the colour emoji face last. Qt takes any installed family of the
    // list before its own fallback, so an emoji face listed ahead of the text
    // faces would draw every digit, "#" and "*" (it has them for keycaps).
    static QStringList defaultFallback() {
        return {QStringLiteral("Menlo"),
                QStringLiteral("Monaco"),
                QStringLiteral("Consolas"),
                QStringLiteral("Liberation Mono"),
                QStringLiteral("Courier New"),
                QStringLiteral("monospace"),
                QStringLiteral("Noto Sans Mono CJK SC"),
                QStringLiteral("Noto Sans Mono CJK TC"),
                QStringLiteral("Noto Sans Mono CJK KR"),
                QStringLiteral("Noto Sans Mono CJK JP"),
                QStringLiteral("Noto Sans Mono CJK HK"),
                QStringLiteral("Noto Sans Symbols"),
                QStringLiteral("Noto Sans Symbols 2"),
                QStringLiteral("Noto Color Emoji")};
    }

    // The family the system gives for a generic name ("monospace",
    // "sans-serif", "serif"); other names unchanged. Qt does not resolve
    // generic names inside a family list, it skips them.
    static QString resolveFamily(const QString &family) {
        QFont::StyleHint hint;
        if (family.compare(QLatin1String("monospace"), Qt::CaseInsensitive) == 0)
            hint = QFont::Monospace;
        else if (family.compare(QLatin1String("sans-serif"), Qt::CaseInsensitive) == 0)
            hint = QFont::SansSerif;
        else if (family.compare(QLatin1String("serif"), Qt::CaseInsensitive) == 0)
            hint = QFont::Serif;
        else
            return family;
        QFont probe(family);
        probe.setStyleHint(hint);
        probe.setFixedPitch(hint == QFont::Monospace);
        return QFontInfo(probe).family();
    }

    // The font of one run of text.
    QFont toFont(bool bold = false, bool italic = false, bool underline = false) const {
        QFont f;
        QStringList families;
        if (!fontFamily.isEmpty())
            families << resolveFamily(fontFamily);
        for (const QString &family : fontFamilyFallback)
            families << resolveFamily(family);
        families.removeDuplicates();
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
