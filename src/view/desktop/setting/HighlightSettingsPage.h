#pragma once

#include <QColor>
#include <QDialog>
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

// The add and edit dialog of one highlight rule: name, expression and colour,
// stored as typed.
class HighlightRuleDialog : public QDialog {
    Q_OBJECT
public:
    // No rule: "添加高亮" with empty fields; a rule: "编辑高亮" filled with it.
    explicit HighlightRuleDialog(std::shared_ptr<HighlightModel> editing, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return _name; }
    QLineEdit *regexField() const { return _regex; }
    QLineEdit *colorField() const { return _color; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *confirmButton() const { return _confirm; }

    // The rule the fields give: the edited rule's id and creation time, or new ones.
    std::shared_ptr<HighlightModel> rule() const;

private:
    std::shared_ptr<HighlightModel> _editing;
    QLineEdit *_name;
    QLineEdit *_regex;
    QLineEdit *_color;
    QPushButton *_cancel;
    QPushButton *_confirm;
};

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
