#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tolvex {

// The content of the new-folder and the rename dialogs: a title, a focused
// text field with a hint and two buttons. Cancel closes the dialog; OK hands
// the text to the owner, which closes the dialog when its step is done.
class SftpNameDialog : public QWidget {
    Q_OBJECT
public:
    SftpNameDialog(const QString &title, const QString &hint, const QString &cancelText, const QString &okText,
                   QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QPushButton *okButton() const { return _ok; }
    QPushButton *cancelButton() const { return _cancel; }
    // Closes the dialog this content sits in.
    void closeDialog() { closeDialogOf(this); }
    // Closes the dialog a content widget sits in (the widget itself without one).
    static void closeDialogOf(QWidget *content);

signals:
    void submitted(const QString &text);

private:
    QLineEdit *_field;
    QPushButton *_ok;
    QPushButton *_cancel;
};

} // namespace tolvex
