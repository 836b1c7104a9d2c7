/*
 * Measures whether a Scintilla editor's text can be read against its background, as a test
 * assertion. Packed colours read from the editor are unpacked into QColor and put through the
 * contrast formula. The first check that fails returns at once with the colours or the missing
 * part in its message.
 */
#pragma once

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tolvex::test {

// WCAG contrast ratio of two colours (1 to 21).
inline double contrastRatio(const QColor &a, const QColor &b) {
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve, which is a straight line near black and a power above it, so that
        // the weighted sum adds linear light.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: white and
    // black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Scintilla keeps colours as 0xBBGGRR.
inline QColor scintillaColour(long bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// A dark editor whose every lexer style, line number and caret read on their paper.
inline ::testing::AssertionResult darkAndReadable(QsciScintilla *editor, double ratio = 4.5) {
    auto fore = [editor](int style) {
        return scintillaColour(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, static_cast<unsigned long>(style)));
    };
    auto back = [editor](int style) {
        return scintillaColour(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, static_cast<unsigned long>(style)));
    };
    const QColor paper = back(QsciScintillaBase::STYLE_DEFAULT);
    if (paper.lightnessF() >= 0.5) {
        return ::testing::AssertionFailure() << "paper " << paper.name().toStdString() << " is light";
    }
    QsciLexer *lexer = editor->lexer();
    if (!lexer) {
        return ::testing::AssertionFailure() << "no lexer";
    }
    for (int style = 0; style < 256; ++style) {
        // An empty description marks a style number the lexer does not use. The line number style
        // belongs to the editor, so it is let through without one.
        if (lexer->description(style).isEmpty() && style != QsciScintillaBase::STYLE_LINENUMBER) {
            continue;
        }
        const double r = contrastRatio(fore(style), back(style));
        if (r < ratio) {
            return ::testing::AssertionFailure()
                   << "style " << style << " (" << lexer->description(style).toStdString() << ") "
                   << fore(style).name().toStdString() << " on " << back(style).name().toStdString() << ": " << r;
        }
    }
    const QColor caret = scintillaColour(editor->SendScintilla(QsciScintillaBase::SCI_GETCARETFORE));
    // The caret has its own fixed limit of 3; `ratio` does not apply to it.
    if (contrastRatio(caret, paper) < 3) {
        return ::testing::AssertionFailure() << "caret " << caret.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace tolvex::test
