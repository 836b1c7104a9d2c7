#include "view/common/widget/ShellCodeEditor.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/ShellLexer.h"

#include <Qsci/qscilexerbash.h>

#include <QRegularExpression>

namespace tolvex {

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
    colourShellLexer(_lexer, c.dark, 14);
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
