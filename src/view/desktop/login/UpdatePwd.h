/*
 * Declares the password reset form, whose widgets are built in the constructor and read again when
 * the submit button is pressed.
 */
#pragma once

#include "view/desktop/login/AccountForm.h"

namespace tolvex {

class CodeButton;

// Resetting a forgotten password with a code mailed to the account's address.
class UpdatePwd : public AccountForm {
    Q_OBJECT
public:
    explicit UpdatePwd(QWidget *parent = nullptr);

    FormField *emailField() const { return _email; }
    FormField *codeField() const { return _code; }
    FormField *passwordField() const { return _password; }
    FormField *confirmationField() const { return _confirmation; }
    CodeButton *codeButton() const { return _codeButton; }
    QPushButton *submitButton() const { return _submit; }

private:
    void _submitPressed();

    // Assigned only in the constructor, which must fill each of them, as they have no default
    // value here.
    FormField *_email, *_code, *_password, *_confirmation;
    CodeButton *_codeButton;
    QPushButton *_submit;
};

} // namespace tolvex
