#include "view/desktop/term/side/AllCodeSend.h"

#include "emulator/core/Terminal.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/ShellCodeEditor.h"
#include "view/desktop/term/TermWiring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tolvex {

namespace {

// The field, the gap and the send row together: the panel's inside is a little higher.
constexpr int kLayoutHeight = 300;
constexpr int kLineNumberWidth = 50;

// The snippet words, and the placeholder and prompt marks a batch may hold.
std::vector<ShellCodeEditor::WordStyle> batchWords() {
    std::vector<ShellCodeEditor::WordStyle> words = ShellCodeEditor::commandWords();
    words.push_back({{"{[", "}]", "$"}, QColor(0xEE, 0xA8, 0x4D), true});
    words.push_back({{"(ssb:)"}, QColor(0xFF, 0x57, 0x22), true});
    return words;
}

} // namespace

AllCodeSend::AllCodeSend(QWidget *parent) : QWidget(parent), _state(&termLogic()->state) {
    setObjectName(QStringLiteral("AllCodeSend"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kLayoutHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _code = new ShellCodeEditor(batchWords(), this);
    _code->setObjectName(QStringLiteral("codeField"));
    // A faint tint composed onto the panel colour, or a dark theme gets a white field.
    _code->setTintedPaper();
    _code->setMarginType(0, QsciScintilla::NumberMargin);
    _code->setMarginWidth(0, kLineNumberWidth);
    _code->setStyleSheet(QStringLiteral("QsciScintilla { border-radius: 12px; }"));
    column->addWidget(_code, 1);
    column->addSpacing(kGap);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto *info = new QLabel(this);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    row->addWidget(info);
    _info = info;
    auto *hint = new QLabel(QStringLiteral("批命令将发送上述命令至所有活动窗口"), this);
    row->addWidget(hint);
    row->addSpacing(115);
    _send = new QPushButton(QStringLiteral("发送"), this);
    _send->setObjectName(QStringLiteral("sendButton"));
    connect(_send, &QPushButton::clicked, this, &AllCodeSend::send);
    row->addWidget(_send);
    column->addLayout(row);
}

bool AllCodeSend::sendToSession(const TermModel &session, const QString &text) {
    if (!session.terminal) {
        return false;
    }
    emu::Terminal &terminal = *session.terminal;
    if (!terminal.onOutput) {
        return false; // never connected
    }
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Bracketed when the terminal asks for it, with every ESC inside removed.
    terminal.paste(body.toStdU32String());
    terminal.textInput(U"\r");
    return true;
}

void AllCodeSend::sendToSessions(const TermState &state, const QString &text) {
    for (const TermMap *pane : {&state.terms, &state.splitTerms}) {
        const std::vector<QString> keys = pane->keys();
        for (const auto &key : keys) {
            const auto *session = pane->get(key);
            if (session && *session) {
                sendToSession(**session, text);
            }
        }
    }
}

void AllCodeSend::send() {
    sendToSessions(*_state, _code->text());
    _code->clear();
}

} // namespace tolvex
