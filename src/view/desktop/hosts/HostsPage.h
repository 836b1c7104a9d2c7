#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace tolvex {

class HostsLogic;
class HostsTable;
class HostEmpty;
class HostServiceLogic;

// The route "/hosts": title, host count, search and group filter, buttons,
// then the table or the empty view.
class HostsPage : public QWidget {
    Q_OBJECT
public:
    explicit HostsPage(QWidget *parent = nullptr);

    QLabel *countLabel() const { return _count; }
    QLineEdit *searchField() const { return _search; }
    QComboBox *groupFilter() const { return _groupBox; }
    HostsTable *table() const { return _table; }
    bool showsEmpty() const;
    QPushButton *addButton() const { return _add; }

private:
    void _rebuild();
    void _fillGroups();
    void _watchAutoSync();

    HostsLogic *_logic;
    HostServiceLogic *_hosts;
    QLabel *_count = nullptr;
    QLineEdit *_search = nullptr;
    QComboBox *_groupBox = nullptr;
    QPushButton *_add = nullptr;
    QStackedLayout *_stack = nullptr;
    HostsTable *_table = nullptr;
    HostEmpty *_empty = nullptr;
    int _syncToastCount = 0;
};

} // namespace tolvex
