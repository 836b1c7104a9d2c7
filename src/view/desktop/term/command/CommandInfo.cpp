#include "view/desktop/term/command/CommandInfo.h"

#include "core/common/util/Task.h"
#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/pages/command/CommandParams.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "view/common/widget/ShellCodeEditor.h"
#include "view/desktop/term/command/ParamChips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr int kParamAreaHeight = 200;
constexpr int kEditorMinLines = 5;
constexpr int kEditorMaxLines = 9;

QLabel *boldLabel(const QString &text, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(14);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QHBoxLayout *helpLine(std::initializer_list<QWidget *> parts) {
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    for (QWidget *w : parts) {
        line->addWidget(w);
    }
    line->addStretch(1);
    return line;
}

} // namespace

const QString CommandInfo::kNewCommandText = QStringLiteral("ps -rf | grep {[$进程名称]}");

CommandInfo::CommandInfo(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CommandInfo"));
    const std::shared_ptr<CommandModel> editing = CommandLogic::instance()->state.editCommand();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *heading = new QLabel(QStringLiteral("基本信息"), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPixelSize(16);
    heading->setFont(hf);
    column->addWidget(heading);

    column->addWidget(new QLabel(QStringLiteral("命令名称"), this));
    _name = new QLineEdit(editing ? editing->name : QString(), this);
    _name->setObjectName(QStringLiteral("nameField"));
    column->addWidget(_name);
    _nameError = new QLabel(this);
    _nameError->setObjectName(QStringLiteral("nameError"));
    QPalette ep = _nameError->palette();
    ep.setColor(QPalette::WindowText, QColor(0xE5, 0x39, 0x35));
    _nameError->setPalette(ep);
    _nameError->hide();
    column->addWidget(_nameError);

    column->addWidget(new QLabel(QStringLiteral("所属分组"), this));
    _group = new QComboBox(this);
    _group->setObjectName(QStringLiteral("groupField"));
    _group->setPlaceholderText(QStringLiteral("请选择分组"));
    _groupId = editing ? editing->groupId.value_or(QStringLiteral("0")) : QStringLiteral("0");
    _fillGroups();
    connect(_group, &QComboBox::activated, this, [this](int index) { _groupId = _group->itemData(index).toString(); });
    column->addWidget(_group);

    _code = new ShellCodeEditor(ShellCodeEditor::commandWords(), this);
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setWrapMode(QsciScintilla::WrapNone);
    _code->setTintedPaper();
    const int lineHeight = _code->textHeight(0) > 0 ? _code->textHeight(0) : 18;
    _code->setMinimumHeight(lineHeight * kEditorMinLines + 8);
    _code->setMaximumHeight(lineHeight * kEditorMaxLines + 8);
    _code->setText(editing ? editing->code : kNewCommandText);
    connect(_code, &QsciScintilla::textChanged, this, &CommandInfo::_extract);
    column->addWidget(_code);

    const QColor green(0x4C, 0xAF, 0x50);
    const QColor blue(0x21, 0x96, 0xF3);
    column->addLayout(helpLine({new QLabel(QStringLiteral("命令参数可使用: "), this),
                                boldLabel(QStringLiteral("{[$我是参数]}"), green, this)}));
    column->addLayout(
        helpLine({new QLabel(QStringLiteral("例如: "), this), boldLabel(QStringLiteral("mkdir "), blue, this),
                  boldLabel(QStringLiteral("{[$文件夹名称]}"), green, this)}));

    _paramArea = new QWidget(this);
    _paramArea->setObjectName(QStringLiteral("paramArea"));
    auto *area = new QVBoxLayout(_paramArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(new QLabel(QStringLiteral("命令参数: "), _paramArea));
    auto *scroll = new QScrollArea(_paramArea);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(kParamAreaHeight);
    _chips = new ParamChips(scroll);
    scroll->setWidget(_chips);
    area->addWidget(scroll);
    column->addWidget(_paramArea);
    column->addStretch(1);

    _saveButton = new QPushButton(QStringLiteral("保存"), this);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(_saveButton, &QPushButton::clicked, this, &CommandInfo::_save);
    column->addWidget(_saveButton);
    _extract();
}

void CommandInfo::_fillGroups() {
    _group->clear();
    _group->addItem(QStringLiteral("默认分组"), QStringLiteral("0"));
    for (const auto &g : CommandLogic::store()->state->commandGroups) {
        _group->addItem(g->name, g->id);
    }
    // A group that is gone shows the hint and stays the command's group.
    _group->setCurrentIndex(_group->findData(_groupId));
}

void CommandInfo::_extract() {
    _params = extractSpecialParams(_code->text());
    _chips->setNames(paramNames(_params));
    _paramArea->setVisible(!_params.empty());
}

void CommandInfo::_save() {
    // Not trimmed: a name of spaces is a name.
    if (_name->text().isEmpty()) {
        _nameError->setText(QStringLiteral("请输入命令名称"));
        _nameError->show();
        return;
    }
    _nameError->hide();
    if (_saving) {
        return;
    }
    _saving = true;
    startDetached([](QPointer<CommandInfo> form, QString name, QString code, QString groupId) -> QCoro::Task<> {
        co_await CommandLogic::instance()->saveCommand(name, code, groupId);
        if (form) {
            form->_saving = false;
            emit form->saved();
        }
    }(this, _name->text(), _code->text(), _groupId));
}

} // namespace tolvex
