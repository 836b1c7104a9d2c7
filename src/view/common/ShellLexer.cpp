#include "view/common/ShellLexer.h"

#include <Qsci/qscilexerbash.h>

#include <QColor>
#include <QFont>

namespace tolvex {

void colourShellLexer(QsciLexerBash *lexer, bool dark, int pixelSize) {
    const QColor text = dark ? QColor(0xF8, 0xF8, 0xF2) : QColor(0x0E, 0x0E, 0x0E);
    const QColor keyword(0xF9, 0x26, 0x72);
    const QColor string = dark ? QColor(0xE6, 0xDB, 0x74) : QColor(0x8A, 0x80, 0x1C);
    const QColor number(0xAE, 0x81, 0xFF);
    const QColor title = dark ? QColor(0xA6, 0xE2, 0x2E) : QColor(0x5C, 0x85, 0x0F);
    const QColor symbol = dark ? QColor(0x66, 0xD9, 0xEF) : QColor(0x1F, 0x8A, 0x9E);
    lexer->setDefaultColor(text);
    for (int style = 0; style <= QsciLexerBash::SingleQuotedHereDocument; ++style) {
        lexer->setColor(text, style);
    }
    lexer->setColor(keyword, QsciLexerBash::Keyword);
    lexer->setColor(string, QsciLexerBash::DoubleQuotedString);
    lexer->setColor(string, QsciLexerBash::SingleQuotedString);
    lexer->setColor(number, QsciLexerBash::Number);
    lexer->setColor(title, QsciLexerBash::Scalar);
    lexer->setColor(title, QsciLexerBash::ParameterExpansion);
    lexer->setColor(symbol, QsciLexerBash::Operator);
    lexer->setColor(symbol, QsciLexerBash::Backticks);
    // Scintilla takes point sizes: a pixel-sized font reaches it as size -1 and draws minute.
    QFont f(QStringLiteral("monospace"));
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    lexer->setDefaultFont(f);
    lexer->setFont(f);
}

} // namespace tolvex
