#include "view/common/widget/ShellCodeEditor.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/ShellLexer.h"

#include <Qsci/qscilexerbash.h>

#include <QRegularExpression>

#include <cmath>

namespace tolvex {

const std::vector<ShellCodeEditor::WordStyle> &ShellCodeEditor::commandWords() {
    static const std::vector<WordStyle> table = {
        {{"grep", "rm", "mv"}, QColor(0xCC, 0x78, 0x32), true},
        {{"ls"}, QColor(0x68, 0x97, 0xBB), false, true},
        {{"cd", "pwd", "mkdir", "chmod", "chown"}, QColor(0x4E, 0x9A, 0x06), true},
        {{"echo", "cat", "nano", "vi"}, QColor(0x68, 0x97, 0xBB), true},
    };
    return table;
}

ShellCodeEditor::ShellCodeEditor(std::vector<WordStyle> words, QWidget *parent)
    : QsciScintilla(parent), _lexer(new QsciLexerBash(this)), _words(std::move(words)) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    setUtf8(true);
    colourShellLexer(_lexer, c.dark, 14);
    setLexer(_lexer);
    setMarginWidth(0, 0);
    setMarginWidth(1, 0);
    setMarginsBackgroundColor(c.scaffoldBackground);
    setMarginsForegroundColor(c.hintColor);
    setCaretForegroundColor(c.onSurface);
    setFrameShape(QFrame::NoFrame);
    _defineWordStyles();
    connect(this, &QsciScintilla::textChanged, this, &ShellCodeEditor::_styleWords);
}

void ShellCodeEditor::setPaperColor(const QColor &paper) {
    _lexer->setDefaultPaper(paper);
    _lexer->setPaper(paper);
    _defineWordStyles();
}

void ShellCodeEditor::_defineWordStyles() {
    const QFont font = _lexer->QsciLexer::defaultFont();
    const QByteArray family = font.family().toUtf8();
    for (std::size_t i = 0; i < _words.size(); ++i) {
        const auto style = static_cast<unsigned long>(kFirstWordStyle + static_cast<int>(i));
        SendScintilla(SCI_STYLESETFONT, style, family.constData());
        SendScintilla(SCI_STYLESETSIZEFRACTIONAL, style, std::lround(font.pointSizeF() * int(SC_FONT_SIZE_MULTIPLIER)));
        SendScintilla(SCI_STYLESETBOLD, style, static_cast<long>(_words[i].bold));
        SendScintilla(SCI_STYLESETITALIC, style, static_cast<long>(_words[i].italic));
        SendScintilla(SCI_STYLESETFORE, style, _words[i].color);
        SendScintilla(SCI_STYLESETBACK, style, _lexer->QsciLexer::defaultPaper());
    }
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
    // Indicators can colour text but not make it bold or italic, so the words
    // take styles of their own over the grammar's. The grammar styles the
    // whole text first; marking it all styled afterwards keeps the lexer from
    // styling over the words before the next change.
    const QString content = text();
    const QByteArray utf8 = content.toUtf8();
    SendScintilla(SCI_COLOURISE, 0UL, -1L);
    for (std::size_t i = 0; i < _words.size(); ++i) {
        const int style = kFirstWordStyle + static_cast<int>(i);
        for (const QString &word : _words[i].words) {
            const bool plain = word.front().isLetter();
            const QRegularExpression re(plain ? QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))
                                              : QRegularExpression::escape(word));
            for (auto it = re.globalMatch(content); it.hasNext();) {
                const auto m = it.next();
                // Scintilla counts bytes.
                const int start = static_cast<int>(content.left(m.capturedStart()).toUtf8().size());
                const int length = static_cast<int>(m.captured().toUtf8().size());
                SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
                SendScintilla(SCI_SETSTYLING, static_cast<unsigned long>(length), static_cast<long>(style));
            }
        }
    }
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(utf8.size()), 0L);
}

} // namespace tolvex
