/*
 * Builds a form that takes an address, the code mailed to it and a new password typed twice, and
 * on submit hands the texts to the account logic as a detached task once the checks have passed.
 */
#include "view/desktop/login/UpdatePwd.h"

#include "core/common/util/Task.h"
#include "view/desktop/login/CodeButton.h"
#include "view/desktop/login/FormField.h"

#include <QPushButton>

namespace tolvex {

UpdatePwd::UpdatePwd(QWidget *parent) : AccountForm(parent) {
    setObjectName(QStringLiteral("UpdatePwd"));
    _email = addField(QStringLiteral("邮箱"));
    _codeButton = new CodeButton([this] { return _email->text(); },
                                 [logic = logic()](QString address) { return logic->sendEmailCode(address); });
    _code = addField(QStringLiteral("邮箱验证码"), false, _codeButton);
    _password = addField(QStringLiteral("密码"), true);
    _confirmation = addField(QStringLiteral("确认密码"), true);
    _submit = addMainButton(QStringLiteral("修改密码"));
    connect(_submit, &QPushButton::clicked, this, &UpdatePwd::_submitPressed);
    addBackButton();
}

void UpdatePwd::_submitPressed() {
    bool ok = checkFilled(_email, QStringLiteral("请输入邮箱"));
    // The check stands left of && so that it runs even after a failed one; with ok first, an empty
    // address would skip the checks of code and passwords.
    ok = checkFilled(_code, QStringLiteral("请输入邮箱验证码")) && ok;
    ok = checkPasswords(_password, _confirmation) && ok;
    if (!ok) {
        return;
    }
    startDetached(logic()->updatePwd(_email->text(), _code->text(), _password->text()));
}

} // namespace tolvex
