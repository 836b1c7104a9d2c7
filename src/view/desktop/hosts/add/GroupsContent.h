#pragma once

#include "view/desktop/hosts/add/ListSection.h"

#include <QColor>

#include <functional>

class QDialog;

namespace tolvex {

class GroupModel;
class GroupServiceLogic;

// The tab "分组管理": host groups added, edited and deleted at once.
class GroupsContent : public ListSection {
    Q_OBJECT
public:
    explicit GroupsContent(GroupServiceLogic *groups, QWidget *parent = nullptr);

    QDialog *showAddGroupDialog();
    QDialog *showEditGroupDialog(const QString &groupId);
    QColor currentColor() const { return _currentColor; }

    // Eight upper-case hexadecimal digits, alpha first.
    static QString colorText(const QColor &c);

private:
    QDialog *_groupDialog(const QString &title, const QString &name, bool withHex, const QString &okText,
                          std::function<void(const QString &name)> onOk);
    void _rebuild();

    GroupServiceLogic *_groups;
    QColor _currentColor = QColor::fromRgba(0xFF2196F3);
};

} // namespace tolvex
