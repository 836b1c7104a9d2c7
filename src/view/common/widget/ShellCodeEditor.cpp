#include "view/common/widget/ShellCodeEditor.h"

#include "core/common/theme/CustomAppTheme.h"

#include <Qsci/qscilexerbash.h>

#include <QRegularExpression>

namespace tolvex {

namespace {

void colourShellLexer(QsciLexerBash *lexer, bool dark) {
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
    QFont f(QStringLiteral("monospace"));
    f.setPixelSize(14);
    lexer->setDefaultFont(f);
    lexer->setFont(f);
}

} // namespace

const std::vector<ShellCodeEditor::WordStyle> &ShellCodeEditor::commandWords() {
    static const std::vector<WordStyle> table = {
        {{"grep", "rm", "mv"}, QColor(0xCC, 0x78, 0x32)},
        {{"ls"}, QColor(0x68, 0x97, 0xBB)},
        {{"cd", "pwd", "mkdir", "chmod", "chown"}, QColor(0x4E, 0x9A, 0x06)},
        {{"echo", "cat", "nano", "vi"}, QColor(0x68, 0x97, 0xBB)},
    };
    return table;
}

ShellCodeEditor::ShellCodeEditor(std::vector<WordStyle> words, QWidget *parent)
    : QsciScintilla(parent), _lexer(new QsciLexerBash(this)), _words(std::move(words)) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    setUtf8(true);
    colourShellLexer(_lexer, c.dark);
    setLexer(_lexer);
    setMarginWidth(0, 0);
    setMarginWidth(1, 0);
    setMarginsBackgroundColor(c.scaffoldBackground);
    setMarginsForegroundColor(c.hintColor);
    setCaretForegroundColor(c.onSurface);
    setFrameShape(QFrame::NoFrame);
    for (std::size_t i = 0; i < _words.size(); ++i) {
        const int indicator = static_cast<int>(i);
        indicatorDefine(QsciScintilla::TextColorIndicator, indicator);
        setIndicatorForegroundColor(_words[i].color, indicator);
    }
    connect(this, &QsciScintilla::textChanged, this, &ShellCodeEditor::_styleWords);
}

void ShellCodeEditor::setPaperColor(const QColor &paper) {
    _lexer->setDefaultPaper(paper);
    _lexer->setPaper(paper);
}

void ShellCodeEditor::setTintedPaper() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    constexpr float kTint = 0.06F;
    const QColor base = c.scaffoldBackground;
    const QColor tint = c.onSurface;
    setPaperColor(QColor::fromRgbF(base.redF() * (1 - kTint) + tint.redF() * kTint,
                                   base.greenF() * (1 - kTint) + tint.greenF() * kTint,
                                   base.blueF() * (1 - kTint) + tint.blueF() * kTint));
}

void ShellCodeEditor::_styleWords() {
    const QString content = text();
    const QByteArray utf8 = content.toUtf8();
    for (std::size_t i = 0; i < _words.size(); ++i) {
        const int indicator = static_cast<int>(i);
        SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator), 0L);
        SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL, static_cast<long>(utf8.size()));
        for (const QString &word : _words[i].words) {
            const bool plain = word.front().isLetter();
            const QRegularExpression re(plain ? QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))
                                              : QRegularExpression::escape(word));
            for (auto it = re.globalMatch(content); it.hasNext();) {
                const auto m = it.next();
                // Scintilla counts bytes.
                const int start = static_cast<int>(content.left(m.capturedStart()).toUtf8().size());
                const int length = static_cast<int>(m.captured().toUtf8().size());
                SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start),
                              static_cast<long>(length));
            }
        }
    }
}

} // namespace tolvex
