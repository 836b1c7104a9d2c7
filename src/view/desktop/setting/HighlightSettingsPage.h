#pragma once

#include "view/desktop/setting/HighlightRuleDialog.h"

#include <QColor>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tolvex {

class HighlightModel;
class HighlightServiceLogic;

// The highlight rules: one row per stored rule with its colour dot, a menu to
// edit or delete it, and a button to add one. It works on the rule store
// alone; the session views recolour from the store when it changes.
class HighlightSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit HighlightSettingsPage(QWidget *parent = nullptr);

    struct Row {
        std::shared_ptr<HighlightModel> rule;
        QLabel *dot = nullptr;
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr;
        QToolButton *menu = nullptr; // "编辑" (edit) and "删除" (delete)
    };
    const std::vector<Row> &rows() const { return _rows; }
    QPushButton *addButton() const { return _add; }

    // The dot's colour: the rule's colour when it reads, grey otherwise.
    static QColor dotColor(const QString &text);

    // The dialogs open without blocking and store the rule on confirm.
    HighlightRuleDialog *showAddDialog();
    HighlightRuleDialog *showEditDialog(const std::shared_ptr<HighlightModel> &rule);
    QCoro::Task<> deleteHighlight(QString id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    HighlightRuleDialog *_open(HighlightRuleDialog *dialog);

    HighlightServiceLogic *_store;
    std::vector<Row> _rows;
    QVBoxLayout *_listLayout = nullptr;
    QPushButton *_add = nullptr;
};

// Opens the page in the blurred dialog over the top window (the status bar
// uses 700 high, the settings page 750).
QDialog *showHighlightSettings(int height = 700);

} // namespace tolvex
