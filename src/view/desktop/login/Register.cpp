/*
 * Builds the registration form and submits it once all its checks pass. The code button sits
 * inside the code field but reads the address from the e-mail field, and its request runs apart
 * from the submission.
 */
#include "view/desktop/login/Register.h"

#include "core/common/util/Task.h"
#include "view/desktop/login/CodeButton.h"
#include "view/desktop/login/FormField.h"

#include <QPushButton>

namespace tolvex {

Register::Register(QWidget *parent) : AccountForm(parent) {
    setObjectName(QStringLiteral("Register"));
    _name = addField(QStringLiteral("用户名"));
    _email = addField(QStringLiteral("邮箱"));
    // The address is read through this at each press, so the code goes to what is typed then, not
    // to the text at construction.
    _codeButton = new CodeButton([this] { return _email->text(); },
                                 [logic = logic()](QString address) { return logic->sendEmailCode(address); });
    _code = addField(QStringLiteral("邮箱验证码"), false, _codeButton);
    _pwd = addField(QStringLiteral("密码"), true);
    _confirmation = addField(QStringLiteral("确认密码"), true);
    _submit = addMainButton(QStringLiteral("注册"));
    connect(_submit, &QPushButton::clicked, this, &Register::_submitPressed);
    addBackButton();
}

void Register::_submitPressed() {
    // Every check runs, so each failing field shows its message.
    bool ok = checkFilled(_name, QStringLiteral("请输入用户名"));
    ok = checkFilled(_email, QStringLiteral("请输入邮箱")) && ok;
    ok = checkFilled(_code, QStringLiteral("请输入邮箱验证码")) && ok;
    // Called before "&& ok", so the password messages appear even when an earlier field failed.
    ok = checkPasswords(_pwd, _confirmation) && ok;
    if (!ok) {
        return;
    }
    startDetached(logic()->registerUser(_name->text(), _pwd->text(), _email->text(), _code->text()));
}

} // namespace tolvex
