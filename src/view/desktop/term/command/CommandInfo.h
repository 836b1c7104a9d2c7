#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tolvex {

class ParamChips;
class ShellCodeEditor;

// The command form, the editor dialog's first tab. Built from the edited
// command (or the defaults of a new one) each time the tab is shown; the
// parameter list follows the text on every change.
class CommandInfo : public QWidget {
    Q_OBJECT
public:
    static const QString kNewCommandText; // "ps -rf | grep {[$进程名称]}"

    explicit CommandInfo(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return _name; }
    QComboBox *groupField() const { return _group; }
    ShellCodeEditor *codeField() const { return _code; }
    QPushButton *saveButton() const { return _saveButton; }
    const nlohmann::ordered_json &params() const { return _params; }
    QString groupId() const { return _groupId; }

signals:
    // After a save that the store has taken.
    void saved();

private:
    void _extract();
    void _fillGroups();
    void _save();

    QLineEdit *_name;
    QLabel *_nameError;
    QComboBox *_group;
    ShellCodeEditor *_code;
    QWidget *_paramArea;
    ParamChips *_chips;
    QPushButton *_saveButton;
    QString _groupId;
    nlohmann::ordered_json _params = nlohmann::ordered_json::array();
    bool _saving = false;
};

} // namespace tolvex
