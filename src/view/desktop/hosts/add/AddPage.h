#pragma once

#include <QWidget>

class QDialog;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace tolvex {

class AddLogic;

// Opens the host dialog: empty for "" or loaded with the host of that id.
// Its AddLogic is removed from the registry when the dialog closes.
QDialog *openHostDialog(const QString &editHostId);

// The host dialog: tab menu on the left, the tab on the right, save buttons
// under the form tabs.
class AddPage : public QWidget {
    Q_OBJECT
public:
    explicit AddPage(QWidget *parent = nullptr);

    QWidget *currentTab() const { return _tab; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *saveConnectButton() const { return _saveConnect; }

private:
    void _showTab();

    AddLogic *_logic;
    QListWidget *_menu = nullptr;
    QVBoxLayout *_tabArea = nullptr;
    QWidget *_tab = nullptr;
    QWidget *_buttons = nullptr;
    QPushButton *_save = nullptr;
    QPushButton *_saveConnect = nullptr;
};

} // namespace tolvex
