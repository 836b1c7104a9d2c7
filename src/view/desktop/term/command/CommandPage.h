#pragma once

#include "core/model/command/CommandModel.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>

class QToolButton;
class QVBoxLayout;

namespace tolvex {

class CommandLogic;
class CommandRow;

// The snippet panel, view 2 of the terminal page's right panel: at the root
// every group, then the root group's commands; inside a group a back row and
// that group's commands. It only reads the store's lists and the shared
// selection, and rebuilds whenever one of them changes.
class CommandPage : public QWidget {
    Q_OBJECT
public:
    explicit CommandPage(QWidget *parent = nullptr);

    QToolButton *addButton() const { return _add; }
    CommandRow *backRow() const { return _back; }
    // The menu of the last secondary-button release on a command row.
    QMenu *contextMenu() const { return _menu; }
    // Where that menu was anchored (global coordinates of the release).
    QPoint menuAnchor() const { return _menuAnchor; }

private:
    void _rebuild();
    void _openMenu(std::shared_ptr<CommandModel> command, const QPoint &globalPos);

    CommandLogic *_logic;
    QToolButton *_add;
    CommandRow *_back = nullptr;
    QVBoxLayout *_column;
    QWidget *_content = nullptr;
    QPointer<QMenu> _menu;
    QPoint _menuAnchor;
};

} // namespace tolvex
