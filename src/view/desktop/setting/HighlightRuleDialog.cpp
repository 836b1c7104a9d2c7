#include "view/desktop/setting/HighlightRuleDialog.h"

#include "core/model/HighlightModel.h"
#include "session/highlight/KeywordRules.h"
#include "view/common/widget/NewDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvex {

HighlightRuleDialog::HighlightRuleDialog(std::shared_ptr<HighlightModel> editing, QWidget *parent)
    : QDialog(parent), _editing(std::move(editing)) {
    setWindowTitle(_editing ? QStringLiteral("编辑高亮") : QStringLiteral("添加高亮"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle());
    layout->addWidget(title);
    auto *form = new QFormLayout;
    _name = new QLineEdit(_editing ? _editing->name : QString());
    _regex = new QLineEdit(_editing ? _editing->regex : QString());
    _color = new QLineEdit(_editing ? _editing->color : QString());
    form->addRow(QStringLiteral("高亮名称"), _name);
    form->addRow(QStringLiteral("高亮正则"), _regex);
    form->addRow(QStringLiteral("高亮颜色（如 #FF5733）"), _color);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("取消"));
    _confirm = new QPushButton(_editing ? QStringLiteral("保存") : QStringLiteral("添加"));
    _confirm->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

std::shared_ptr<HighlightModel> HighlightRuleDialog::rule() const {
    auto r = std::make_shared<HighlightModel>();
    r->id = _editing ? _editing->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    r->createdAt = _editing ? _editing->createdAt : DateTime::now();
    r->name = _name->text();
    r->regex = _regex->text();
    r->color = _color->text();
    return r;
}

} // namespace tolvex
