#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace tolvex {

class HighlightModel;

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

} // namespace tolvex
