#include "view/desktop/term/command/UseCommand.h"

#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/pages/command/CommandParams.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/ShellCodeEditor.h"
#include "view/common/widget/TopWindow.h"
#include "view/desktop/term/TermWiring.h"
#include "view/desktop/term/side/AllCodeSend.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvex {

UseCommand::UseCommand(QWidget *parent)
    : QWidget(parent), _command(CommandLogic::instance()->state.selectedCommand()), _terms(&termLogic()->state) {
    setObjectName(QStringLiteral("UseCommand"));
    const nlohmann::ordered_json params =
        _command && _command->codeParams ? *_command->codeParams : nlohmann::ordered_json::array();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("命令发送窗口"), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    column->addWidget(title);

    _preview = new ShellCodeEditor(ShellCodeEditor::commandWords(), this);
    _preview->setObjectName(QStringLiteral("previewField"));
    _preview->setWrapMode(QsciScintilla::WrapWord);
    _preview->setTintedPaper();
    _preview->setText(_command ? _command->code : QString());
    column->addWidget(_preview, 2);

    const QStringList names = paramNames(params);
    if (!names.isEmpty()) {
        column->addWidget(new QLabel(QStringLiteral("命令参数: "), this));
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : names) {
        auto *field = new QLineEdit(inner);
        field->setObjectName(QStringLiteral("paramField"));
        field->setPlaceholderText(name);
        field->setFrame(false);
        field->setFixedHeight(kFieldHeight);
        QFont ff = field->font();
        ff.setPixelSize(14);
        field->setFont(ff);
        connect(field, &QLineEdit::textChanged, this, &UseCommand::_substitute);
        list->addWidget(field);
        _fields.append(field);
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _sendCurrent = new QPushButton(QStringLiteral("发送到当前窗口"), this);
    _sendCurrent->setObjectName(QStringLiteral("sendCurrentButton"));
    _sendAll = new QPushButton(QStringLiteral("发送到全部窗口"), this);
    _sendAll->setObjectName(QStringLiteral("sendAllButton"));
    connect(_sendCurrent, &QPushButton::clicked, this, &UseCommand::sendToCurrent);
    connect(_sendAll, &QPushButton::clicked, this, &UseCommand::sendToAll);
    buttons->addWidget(_sendCurrent);
    buttons->addWidget(_sendAll);
    column->addLayout(buttons);
}

void UseCommand::_substitute() {
    if (!_command) {
        return;
    }
    QStringList values;
    for (const QLineEdit *field : _fields) {
        values << field->text();
    }
    _preview->setText(substituteParams(
        _command->code, _command->codeParams ? *_command->codeParams : nlohmann::ordered_json::array(), values));
}

void UseCommand::sendToCurrent() {
    const auto *session = _terms->terms.get(_terms->currentKey());
    if (session && *session) {
        AllCodeSend::sendToSession(**session, _preview->text());
        // What is typed next goes where the command went.
        _terms->focusedPane.set(PaneIndex::Main);
    }
    emit sent();
}

void UseCommand::sendToAll() {
    AllCodeSend::sendToSessions(*_terms, _preview->text());
    emit sent();
}

QDialog *UseCommand::open(std::shared_ptr<CommandModel> command) {
    CommandLogic::instance()->state.selectedCommand = std::move(command);
    QWidget *window = topWindow();
    const QSize size = window ? window->size() : QSize(1300, 800);
    auto *content = new UseCommand;
    QDialog *dialog = showNewDialog(false, content, int(size.width() * kWidthShare), int(size.height() * kHeightShare));
    dialog->setObjectName(QStringLiteral("useCommandDialog"));
    connect(content, &UseCommand::sent, dialog, &QDialog::accept);
    return dialog;
}

} // namespace tolvex
