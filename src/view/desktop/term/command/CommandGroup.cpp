#include "view/desktop/term/command/CommandGroup.h"

#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "view/desktop/term/command/CommandDialogs.h"
#include "view/desktop/term/command/CommandEmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

CommandGroup::CommandGroup(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CommandGroup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("分组列表"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title);
    header->addStretch(1);
    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addGroupButton"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("添加分组"));
    connect(add, &QToolButton::clicked, this, [] { CommandDialogs::showGroupDialog(nullptr); });
    header->addWidget(add);
    column->addLayout(header);
    _rows = new QVBoxLayout;
    column->addLayout(_rows, 1);
    CommandLogic::store()->state->commandGroups.watch(this, [this] { _rebuild(); });
    _rebuild();
}

void CommandGroup::_rebuild() {
    if (_list) {
        _list->hide();
        _list->deleteLater();
    }
    const auto &groups = CommandLogic::store()->state->commandGroups;
    if (groups.empty()) {
        _list = new CommandEmptyState(QStringLiteral("命令分组为空，请创建分组"), this);
        _rows->addWidget(_list);
        _list->show();
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("groupList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    for (const auto &group : groups) {
        auto *row = new QWidget(inner);
        row->setObjectName(QStringLiteral("groupRow"));
        row->setProperty("groupId", group->id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto *name = new QLabel(group->name, row);
        name->setObjectName(QStringLiteral("groupName"));
        line->addWidget(name, 1);
        auto *edit = new QToolButton(row);
        edit->setObjectName(QStringLiteral("editGroupButton"));
        edit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        edit->setToolTip(QStringLiteral("修改分组"));
        connect(edit, &QToolButton::clicked, this, [group] { CommandDialogs::showGroupDialog(group); });
        line->addWidget(edit);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteGroupButton"));
        remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        remove->setToolTip(QStringLiteral("删除分组"));
        const QString id = group->id;
        connect(remove, &QToolButton::clicked, this, [id] { CommandDialogs::deleteGroup(id); });
        line->addWidget(remove);
        list->addWidget(row);
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    _list = scroll;
    _rows->addWidget(_list);
    _list->show();
}

} // namespace tolvex
