#pragma once

#include "core/model/command/CommandModel.h"

#include <QWidget>

#include <memory>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace tolvex {

// The editor dialog's content: the tab column ("添加命令", "分组管理") and the
// chosen tab's view, the command form for any tab index but 1.
class AddCommand : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 150;
    static constexpr double kWidthShare = 0.5;
    static constexpr double kHeightShare = 0.9;

    explicit AddCommand(QWidget *parent = nullptr);

    // Opens the dialog on the command form, for the command or a new one.
    static QDialog *open(std::shared_ptr<CommandModel> editing);

    QPushButton *tabButton(int index) const { return index == 1 ? _groupsTab : _formTab; }
    QWidget *tabView() const { return _view; }

signals:
    // The form saved its command.
    void done();

private:
    void _showTab();

    QPushButton *_formTab;
    QPushButton *_groupsTab;
    QVBoxLayout *_viewColumn;
    QWidget *_view = nullptr;
};

} // namespace tolvex
