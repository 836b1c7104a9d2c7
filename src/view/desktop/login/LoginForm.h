#pragma once

#include "view/desktop/login/AccountForm.h"

class QCheckBox;

namespace tolvex {

// The login form: user name or e-mail, password, the agreement, and the ways
// to register, reset the password or change the bound address.
class LoginForm : public AccountForm {
    Q_OBJECT
public:
    static constexpr int kMoreSheetMaxWidth = 640; // "更多" sheet

    explicit LoginForm(QWidget *parent = nullptr);

    FormField *nameField() const { return _name; }
    FormField *passwordField() const { return _pwd; }
    QPushButton *loginButton() const { return _login; }
    QCheckBox *agreementBox() const { return _agreement; }
    QPushButton *agreementLink() const { return _agreementLink; }
    QPushButton *registerButton() const { return _register; }
    QPushButton *moreButton() const { return _more; }

signals:
    void registerRequested();
    void updatePwdRequested();
    void updateEmailRequested();

private:
    void _loginPressed();
    void _openMore();

    FormField *_name, *_pwd;
    QPushButton *_login;
    QCheckBox *_agreement;
    QPushButton *_agreementLink;
    QPushButton *_register;
    QPushButton *_more;
};

} // namespace tolvex
