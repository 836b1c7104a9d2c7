#include "view/desktop/term/command/AddCommand.h"

#include "core/logic/pages/command/CommandLogic.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/TopWindow.h"
#include "view/desktop/term/command/CommandGroup.h"
#include "view/desktop/term/command/CommandInfo.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

AddCommand::AddCommand(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AddCommand"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *menu = new QWidget(this);
    menu->setFixedWidth(kMenuWidth);
    auto *entries = new QVBoxLayout(menu);
    entries->setContentsMargins(0, 0, 8, 0);
    _formTab = new QPushButton(QStringLiteral("添加命令"), menu);
    _formTab->setObjectName(QStringLiteral("formTab"));
    _groupsTab = new QPushButton(QStringLiteral("分组管理"), menu);
    _groupsTab->setObjectName(QStringLiteral("groupsTab"));
    for (QPushButton *b : {_formTab, _groupsTab}) {
        b->setCheckable(true);
        b->setFlat(true);
        entries->addWidget(b);
    }
    entries->addStretch(1);
    auto *logic = CommandLogic::instance();
    connect(_formTab, &QPushButton::clicked, this, [logic] { logic->changeAddSelectedTab(0); });
    connect(_groupsTab, &QPushButton::clicked, this, [logic] { logic->changeAddSelectedTab(1); });
    row->addWidget(menu);
    _viewColumn = new QVBoxLayout;
    row->addLayout(_viewColumn, 1);
    logic->state.tabIndex.watch(this, [this] { _showTab(); });
    _showTab();
}

void AddCommand::_showTab() {
    const bool groups = CommandLogic::instance()->state.tabIndex() == 1;
    _formTab->setChecked(!groups);
    _groupsTab->setChecked(groups);
    if (_view) {
        _view->hide();
        _view->deleteLater();
    }
    if (groups) {
        _view = new CommandGroup(this);
    } else {
        auto *form = new CommandInfo(this);
        connect(form, &CommandInfo::saved, this, &AddCommand::done);
        _view = form;
    }
    _viewColumn->addWidget(_view);
    _view->show();
}

QDialog *AddCommand::open(std::shared_ptr<CommandModel> editing) {
    auto *logic = CommandLogic::instance();
    logic->state.editCommand = std::move(editing);
    logic->changeAddSelectedTab(0);
    QWidget *window = topWindow();
    const QSize size = window ? window->size() : QSize(1300, 800);
    auto *content = new AddCommand;
    QDialog *dialog = showNewDialog(false, content, int(size.width() * kWidthShare), int(size.height() * kHeightShare));
    dialog->setObjectName(QStringLiteral("addCommandDialog"));
    connect(content, &AddCommand::done, dialog, &QDialog::accept);
    return dialog;
}

} // namespace tolvex
