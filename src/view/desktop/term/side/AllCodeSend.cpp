#include "view/desktop/term/side/AllCodeSend.h"

#include "core/common/theme/CustomAppTheme.h"
#include "emulator/core/Terminal.h"
#include "session/term/TermLogic.h"
#include "view/common/ShellLexer.h"
#include "view/desktop/term/TermWiring.h"

#include <Qsci/qscilexerbash.h>
#include <Qsci/qsciscintilla.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr int kFieldHeight = 300;
constexpr int kLineNumberWidth = 50;

// Words picked out over the shell grammar's own colours.
struct WordStyle {
    QStringList words;
    QColor color;
};

const std::vector<WordStyle> &wordStyles() {
    static const std::vector<WordStyle> table = {
        {{"grep", "rm", "mv"}, QColor(0xCC, 0x78, 0x32)},
        {{"ls"}, QColor(0x68, 0x97, 0xBB)},
        {{"cd", "pwd", "mkdir", "chmod", "chown"}, QColor(0x4E, 0x9A, 0x06)},
        {{"echo", "cat", "nano", "vi"}, QColor(0x68, 0x97, 0xBB)},
        {{"{[", "}]", "$"}, QColor(0xEE, 0xA8, 0x4D)},
        {{"(ssb:)"}, QColor(0xFF, 0x57, 0x22)},
    };
    return table;
}

} // namespace

AllCodeSend::AllCodeSend(QWidget *parent) : QWidget(parent), _state(&termLogic()->state) {
    setObjectName(QStringLiteral("AllCodeSend"));
    setAttribute(Qt::WA_TranslucentBackground);
    const AppColorScheme c = CustomAppTheme::currentColors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _code = new QsciScintilla(this);
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setFixedHeight(kFieldHeight);
    _code->setUtf8(true);
    auto *lexer = new QsciLexerBash(_code);
    colourShellLexer(lexer, c.dark, 14);
    // Scintilla paints its paper opaque, ignoring alpha: compose the faint
    // tint onto the panel colour here, or a dark theme gets a white field.
    constexpr float kTint = 0.06F;
    const QColor base = c.scaffoldBackground;
    const QColor tint = c.onSurface;
    const QColor paper = QColor::fromRgbF(base.redF() * (1 - kTint) + tint.redF() * kTint,
                                          base.greenF() * (1 - kTint) + tint.greenF() * kTint,
                                          base.blueF() * (1 - kTint) + tint.blueF() * kTint);
    lexer->setDefaultPaper(paper);
    lexer->setPaper(paper);
    _code->setLexer(lexer);
    _code->setMarginType(0, QsciScintilla::NumberMargin);
    _code->setMarginWidth(0, kLineNumberWidth);
    _code->setMarginsBackgroundColor(c.scaffoldBackground);
    _code->setMarginsForegroundColor(c.hintColor);
    _code->setCaretForegroundColor(c.onSurface);
    _code->setFrameShape(QFrame::NoFrame);
    _code->setStyleSheet(QStringLiteral("QsciScintilla { border-radius: 12px; }"));
    for (std::size_t i = 0; i < wordStyles().size(); ++i) {
        const int indicator = static_cast<int>(i);
        _code->indicatorDefine(QsciScintilla::TextColorIndicator, indicator);
        _code->setIndicatorForegroundColor(wordStyles()[i].color, indicator);
    }
    connect(_code, &QsciScintilla::textChanged, this, &AllCodeSend::_styleWords);
    column->addWidget(_code);
    column->addSpacing(16);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto *info = new QLabel(this);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    row->addWidget(info);
    auto *hint = new QLabel(QStringLiteral("批命令将发送上述命令至所有活动窗口"), this);
    row->addWidget(hint);
    row->addSpacing(115);
    _send = new QPushButton(QStringLiteral("发送"), this);
    _send->setObjectName(QStringLiteral("sendButton"));
    connect(_send, &QPushButton::clicked, this, &AllCodeSend::send);
    row->addWidget(_send);
    column->addLayout(row);
}

void AllCodeSend::_styleWords() {
    const QString text = _code->text();
    const QByteArray utf8 = text.toUtf8();
    for (std::size_t i = 0; i < wordStyles().size(); ++i) {
        const int indicator = static_cast<int>(i);
        _code->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator), 0L);
        _code->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL, static_cast<long>(utf8.size()));
        for (const QString &word : wordStyles()[i].words) {
            const bool plain = word.front().isLetter();
            const QRegularExpression re(plain ? QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))
                                              : QRegularExpression::escape(word));
            for (auto it = re.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                // Scintilla counts bytes.
                const int start = static_cast<int>(text.left(m.capturedStart()).toUtf8().size());
                const int length = static_cast<int>(m.captured().toUtf8().size());
                _code->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start),
                                     static_cast<long>(length));
            }
        }
    }
}

void AllCodeSend::sendToSessions(const TermState &state, const QString &text) {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const std::u32string u32 = body.toStdU32String();
    for (const TermMap *pane : {&state.terms, &state.splitTerms}) {
        const std::vector<QString> keys = pane->keys();
        for (const auto &key : keys) {
            const auto *session = pane->get(key);
            if (!session || !*session || !(*session)->terminal) {
                continue;
            }
            emu::Terminal &terminal = *(*session)->terminal;
            if (!terminal.onOutput) {
                continue; // never connected
            }
            // Bracketed when the terminal asks for it, with every marker inside removed.
            terminal.paste(u32);
            terminal.onOutput(U"\r");
        }
    }
}

void AllCodeSend::send() {
    sendToSessions(*_state, _code->text());
    _code->clear();
}

} // namespace tolvex
