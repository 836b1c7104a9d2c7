#include "view/desktop/term/command/CommandPage.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "view/common/SvgIcon.h"
#include "view/common/TermIcons.h"
#include "view/desktop/command_market/CommandMarketWiring.h"
#include "view/desktop/term/command/AddCommand.h"
#include "view/desktop/term/command/CommandDialogs.h"
#include "view/desktop/term/command/CommandEmptyState.h"
#include "view/desktop/term/command/CommandRow.h"
#include "view/desktop/term/command/UseCommand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

CommandPage::CommandPage(QWidget *parent) : QWidget(parent), _logic(CommandLogic::instance()) {
    setObjectName(QStringLiteral("CommandPage"));
    // The market's first registration loads its first page and the categories
    // the share flow offers, before the market page is ever shown.
    commandMarketLogic();
    SvgIcon::ensureResources();
    const AppColorScheme c = CustomAppTheme::currentColors();
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(8, 8, 8, 8);
    _column->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("快捷命令"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    header->addWidget(title);
    header->addStretch(1);
    _add = new QToolButton(this);
    _add->setObjectName(QStringLiteral("addCommandButton"));
    _add->setIcon(termIcon(TermIconKind::plus, c.iconColor));
    _add->setToolTip(QStringLiteral("创建命令"));
    _add->setAutoRaise(true);
    connect(_add, &QToolButton::clicked, this, [] { AddCommand::open(nullptr); });
    header->addWidget(_add);
    _column->addLayout(header);

    _back = new CommandRow(termIcon(TermIconKind::chevronLeft, c.iconColor), QString(), QString(), this);
    _column->addWidget(_back);

    auto *store = CommandLogic::store();
    for (const ObservableBase *o : std::initializer_list<const ObservableBase *>{
             &_logic->state.groupId, &_logic->state.groupName, &store->state->commands, &store->state->commandGroups}) {
        o->watch(this, [this] { _rebuild(); });
    }
    _rebuild();
}

void CommandPage::_rebuild() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    auto *store = CommandLogic::store();
    const bool atRoot = _logic->state.groupId() == QStringLiteral("0");

    // The back row is rebuilt for the name it shows.
    auto *back = new CommandRow(termIcon(TermIconKind::chevronLeft, c.iconColor), _logic->state.groupName(),
                                QStringLiteral("返回上一级"), this);
    back->setObjectName(QStringLiteral("backRow"));
    back->setVisible(!atRoot);
    connect(back, &CommandRow::tapped, this, [this] { startDetached(_logic->enterGroup(QStringLiteral("0"), {})); });
    delete _column->replaceWidget(_back, back); // the old widget's layout item is ours to free
    _back->hide();
    _back->deleteLater();
    _back = back;

    if (_content) {
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    const auto &groups = store->state->commandGroups;
    const auto &commands = store->state->commands;
    if (groups.empty() && commands.empty()) {
        _content = new CommandEmptyState(QStringLiteral("你还没有添加快捷命令"), this);
        _column->addWidget(_content, 1);
        _content->show();
        return;
    }
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("commandContent"));
    auto *content = new QVBoxLayout(_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(2);
    if (atRoot) {
        const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
        for (const auto &group : groups) {
            auto *row = new CommandRow(folder, group->name, QString(), _content);
            row->setObjectName(QStringLiteral("groupRow"));
            row->setProperty("groupId", group->id);
            const QString id = group->id;
            const QString name = group->name;
            connect(row, &CommandRow::tapped, this, [this, id, name] { startDetached(_logic->enterGroup(id, name)); });
            content->addWidget(row);
        }
    }
    auto *scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("commandList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    const QIcon code = SvgIcon::icon(QStringLiteral(":/static/img/svg/termview_code.svg"), 22, c.iconColor);
    for (const auto &command : commands) {
        auto *row = new CommandRow(code, command->name, command->code, inner);
        row->setProperty("commandId", command->id);
        connect(row, &CommandRow::tapped, this, [command] { UseCommand::open(command); });
        connect(row, &CommandRow::menuRequested, this, [this, command](const QPoint &at) { _openMenu(command, at); });
        list->addWidget(row);
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    content->addWidget(scroll, 1);
    _column->addWidget(_content, 1);
    // Shown now, not on the layout's queued show, so the rows are there at once.
    _content->show();
}

void CommandPage::_openMenu(std::shared_ptr<CommandModel> command, const QPoint &globalPos) {
    if (_menu) {
        _menu->close();
        _menu->deleteLater();
    }
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("commandMenu"));
    _menu->setAttribute(Qt::WA_DeleteOnClose);
    _menu->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("编辑"), this,
                     [command] { AddCommand::open(command); });
    _menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("删除"), this,
                     [this, command] { startDetached(_logic->deleteCommand(command)); });
    _menu->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("分享命令市场"), this,
                     [command] { CommandDialogs::shareCommand(command); });
    _menuAnchor = globalPos;
    _menu->popup(globalPos);
}

} // namespace tolvex
