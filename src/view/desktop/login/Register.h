/*
 * Declares a form that hands out its inputs and buttons through accessors, while the submission
 * stays private and is reached through the main button.
 */
#pragma once

#include "view/desktop/login/AccountForm.h"

namespace tolvex {

class CodeButton;

// Registering an account: name, e-mail with its mailed code, password twice.
class Register : public AccountForm {
    Q_OBJECT
public:
    explicit Register(QWidget *parent = nullptr);

    FormField *nameField() const { return _name; }
    FormField *emailField() const { return _email; }
    FormField *codeField() const { return _code; }
    FormField *passwordField() const { return _pwd; }
    FormField *confirmationField() const { return _confirmation; }
    CodeButton *codeButton() const { return _codeButton; }
    QPushButton *registerButton() const { return _submit; }

private:
    void _submitPressed();

    // Plain pointers that own nothing: the widgets are children in the form's tree, valid as long
    // as the form lives.
    FormField *_name, *_email, *_code, *_pwd, *_confirmation;
    CodeButton *_codeButton;
    QPushButton *_submit;
};

} // namespace tolvex
