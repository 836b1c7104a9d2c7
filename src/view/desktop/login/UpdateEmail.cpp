/*
 * Builds the form that moves an account from one e-mail address to another, asking for a mailed
 * code from each. Both code buttons share one way of sending but read different fields, and each
 * has its own countdown, so waiting on one does not block the other.
 */
#include "view/desktop/login/UpdateEmail.h"

#include "core/common/util/Task.h"
#include "view/desktop/login/CodeButton.h"
#include "view/desktop/login/FormField.h"

#include <QPushButton>

namespace tolvex {

UpdateEmail::UpdateEmail(QWidget *parent) : AccountForm(parent) {
    setObjectName(QStringLiteral("UpdateEmail"));
    const auto send = [logic = logic()](QString address) { return logic->sendEmailCode(address); };
    _email = addField(QStringLiteral("邮箱"));
    _codeButton = new CodeButton([this] { return _email->text(); }, send);
    _code = addField(QStringLiteral("邮箱验证码"), false, _codeButton);
    _newEmail = addField(QStringLiteral("更换新邮箱"));
    _newCodeButton = new CodeButton([this] { return _newEmail->text(); }, send);
    // The button's constructor names every instance "codeButton"; a second name keeps the two
    // apart in lookups by object name.
    _newCodeButton->setObjectName(QStringLiteral("newCodeButton"));
    _newCode = addField(QStringLiteral("邮箱验证码"), false, _newCodeButton);
    _submit = addMainButton(QStringLiteral("绑定邮箱"));
    connect(_submit, &QPushButton::clicked, this, &UpdateEmail::_submitPressed);
    addBackButton();
}

void UpdateEmail::_submitPressed() {
    // Each check runs whatever the earlier ones gave, so one press marks every empty field.
    bool ok = checkFilled(_email, QStringLiteral("请输入邮箱"));
    ok = checkFilled(_code, QStringLiteral("请输入邮箱验证码")) && ok;
    ok = checkFilled(_newEmail, QStringLiteral("请输入新邮箱")) && ok;
    ok = checkFilled(_newCode, QStringLiteral("请输入新邮箱验证码")) && ok;
    if (!ok) {
        return;
    }
    startDetached(logic()->updateEmail(_email->text(), _code->text(), _newEmail->text(), _newCode->text()));
}

} // namespace tolvex
