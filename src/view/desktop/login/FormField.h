#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tolvex {

// One input of the account forms: a filled, rounded single-line field with its
// name as the hint, an optional widget to its right, and its check message
// under it.
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString &hint, bool masked, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);

    // "" clears the message.
    void setError(const QString &message);
    QString error() const;

private:
    QLineEdit *_edit;
    QLabel *_error;
};

} // namespace tolvex
