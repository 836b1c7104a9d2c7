#pragma once

#include "view/desktop/login/AccountForm.h"

namespace tolvex {

class CodeButton;

// Moving the account to another address: a code to the bound address and one
// to the new address.
class UpdateEmail : public AccountForm {
    Q_OBJECT
public:
    explicit UpdateEmail(QWidget *parent = nullptr);

    FormField *emailField() const { return _email; }
    FormField *codeField() const { return _code; }
    FormField *newEmailField() const { return _newEmail; }
    FormField *newCodeField() const { return _newCode; }
    CodeButton *codeButton() const { return _codeButton; }
    CodeButton *newCodeButton() const { return _newCodeButton; }
    QPushButton *submitButton() const { return _submit; }

private:
    void _submitPressed();

    FormField *_email, *_code, *_newEmail, *_newCode;
    CodeButton *_codeButton, *_newCodeButton;
    QPushButton *_submit;
};

} // namespace tolvex
