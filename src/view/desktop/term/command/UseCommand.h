#pragma once

#include "core/model/command/CommandModel.h"

#include <QList>
#include <QWidget>

#include <memory>

class QDialog;
class QLineEdit;
class QPushButton;

namespace tolvex {

class ShellCodeEditor;
class TermState;

// The send dialog's content: the selected command's text as an editable
// preview, one field per parameter record, and the two send buttons. Each
// change of a field rebuilds the preview from the stored text.
class UseCommand : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthShare = 0.3;
    static constexpr double kHeightShare = 0.8;
    static constexpr int kFieldHeight = 35;

    explicit UseCommand(QWidget *parent = nullptr);

    // Opens the dialog for the command.
    static QDialog *open(std::shared_ptr<CommandModel> command);

    ShellCodeEditor *preview() const { return _preview; }
    const QList<QLineEdit *> &paramFields() const { return _fields; }
    QPushButton *sendCurrentButton() const { return _sendCurrent; }
    QPushButton *sendAllButton() const { return _sendAll; }

    // The main pane's current session gets the preview, then a carriage return.
    void sendToCurrent();
    // Every session of the main pane, then of the split pane, each in its own
    // terminal's paste mode.
    void sendToAll();

signals:
    void sent();

private:
    void _substitute();

    std::shared_ptr<CommandModel> _command;
    TermState *_terms;
    ShellCodeEditor *_preview;
    QList<QLineEdit *> _fields;
    QPushButton *_sendCurrent;
    QPushButton *_sendAll;
};

} // namespace tolvex
