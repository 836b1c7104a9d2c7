/*
 * Keeps the login form at the bottom of a stack and shows at most one other form over it. The
 * login form's signals create the other form and push it; its back signal pops it and uncovers the
 * login form, which keeps its input.
 */
#include "view/desktop/login/LoginPage.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/login/LoginLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "view/desktop/login/LoginForm.h"
#include "view/desktop/login/Register.h"
#include "view/desktop/login/UpdateEmail.h"
#include "view/desktop/login/UpdatePwd.h"

#include <QStackedLayout>
#include <QTimer>

namespace tolvex {

LoginPage::LoginPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginPage"));
    Registry::put<UserServiceLogic>();
    Registry::put<IndexLogic>();
    Registry::put<LoginLogic>();
    _stack = new QStackedLayout(this);
    _form = new LoginForm;
    _stack->addWidget(_form);
    connect(_form, &LoginForm::registerRequested, this, [this] { push(new Register); });
    connect(_form, &LoginForm::updatePwdRequested, this, [this] { push(new UpdatePwd); });
    connect(_form, &LoginForm::updateEmailRequested, this, [this] { push(new UpdateEmail); });
}

void LoginPage::push(AccountForm *form) {
    // Leaving the previous form first keeps the stack at two widgets at most.
    pop();
    _pushed = form;
    // The layout makes this page the parent, so the page owns the form from here on.
    _stack->addWidget(form);
    _stack->setCurrentWidget(form);
    connect(form, &AccountForm::backRequested, this, &LoginPage::pop);
}

void LoginPage::pop() {
    if (!_pushed) {
        return;
    }
    AccountForm *form = _pushed;
    // Cleared before the teardown, so a second pop finds nothing and returns.
    _pushed = nullptr;
    _stack->removeWidget(form);
    _stack->setCurrentWidget(_form);
    // The form may be the sender of this call. Its timers stop now: a
    // deleteLater alone would let them tick once more.
    for (QTimer *timer : form->findChildren<QTimer *>()) {
        timer->stop();
    }
    // Removing a widget from a layout leaves it a child of the page, so it must be hidden until it
    // is deleted.
    form->hide();
    form->deleteLater();
}

} // namespace tolvex
