#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace tolvex {

class AccountForm;
class LoginForm;

// The page of the route "/login": the login form, with the register, reset
// and e-mail forms pushed over it in the content area. A pushed form is
// deleted when it is left, so its input and its countdowns go with it.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);

    LoginForm *loginForm() const { return _form; }
    // The form pushed over the login form, or nothing.
    AccountForm *pushed() const { return _pushed; }

    void push(AccountForm *form);
    void pop();

private:
    QStackedLayout *_stack;
    LoginForm *_form;
    QPointer<AccountForm> _pushed;
};

} // namespace tolvex
