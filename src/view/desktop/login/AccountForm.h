#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tolvex {

class FormField;
class LoginLogic;

// The frame every account form shares: a column 400 wide in the middle of the
// content area under the headline "Tolvex-Pro". A field's check runs only when
// the main button is pressed.
class AccountForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 400;

    explicit AccountForm(QWidget *parent = nullptr);

    // A message under the field when it is empty; true when filled.
    static bool checkFilled(FormField *field, const QString &emptyMessage);
    // Both fields filled and equal; a difference marks both.
    static bool checkPasswords(FormField *password, FormField *confirmation);

signals:
    // "登录": back to the login form.
    void backRequested();

protected:
    FormField *addField(const QString &hint, bool masked = false, QWidget *trailing = nullptr);
    QPushButton *addMainButton(const QString &text);
    QPushButton *addBackButton();
    QVBoxLayout *column() const { return _column; }

    LoginLogic *logic() const { return _logic; }

private:
    QVBoxLayout *_column;
    LoginLogic *_logic;
};

} // namespace tolvex
