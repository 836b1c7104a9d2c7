/*
 * Lays out the login form and turns its clicks into either a login request or a signal asking for
 * another form. It never switches forms itself: the register link and the sheet only emit, and
 * whoever holds the form reacts. A login starts only after both fields pass their check, and its
 * outcome is not awaited here.
 */
#include "view/desktop/login/LoginForm.h"

#include "core/common/util/Task.h"
#include "core/logic/pages/login/LoginLogic.h"
#include "view/common/widget/BottomSheet.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/login/FormField.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvex {

LoginForm::LoginForm(QWidget *parent) : AccountForm(parent) {
    setObjectName(QStringLiteral("LoginForm"));
    _name = addField(QStringLiteral("用户名/邮箱"));
    _pwd = addField(QStringLiteral("密码"), true);
    _login = addMainButton(QStringLiteral("登录"));
    connect(_login, &QPushButton::clicked, this, &LoginForm::_loginPressed);
    // Return in the password field clicks the button, so keyboard and mouse share one path and a
    // disabled button would block both.
    connect(_pwd->edit(), &QLineEdit::returnPressed, _login, &QPushButton::click);

    auto *agreementRow = new QHBoxLayout;
    agreementRow->setSpacing(4);
    _agreement = new QCheckBox;
    _agreement->setObjectName(QStringLiteral("agreement"));
    // The text is a button apart from the check box, so clicking it opens the agreement without
    // ticking the box.
    _agreementLink = new QPushButton(QStringLiteral("我已阅读并接受用户协议"));
    _agreementLink->setObjectName(QStringLiteral("agreementLink"));
    _agreementLink->setFlat(true);
    _agreementLink->setCursor(Qt::PointingHandCursor);
    _agreementLink->setStyleSheet(QStringLiteral("QPushButton{color:#1E88E5;font-size:14pt;border:none;}"));
    connect(_agreementLink, &QPushButton::clicked, this,
            [this] { HomeServices::current().openUrl(QUrl(logic()->agreementUrl())); });
    agreementRow->addWidget(_agreement);
    agreementRow->addWidget(_agreementLink);
    agreementRow->addStretch(1);
    // The row's widgets have no parent until now; adding the row to the column hands them to the
    // holder.
    column()->addLayout(agreementRow);

    auto *linkRow = new QHBoxLayout;
    _register = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("注册"));
    _register->setObjectName(QStringLiteral("registerLink"));
    _register->setFlat(true);
    connect(_register, &QPushButton::clicked, this, &LoginForm::registerRequested);
    _more = new QPushButton(QStringLiteral("⋯ 更多"));
    _more->setObjectName(QStringLiteral("moreLink"));
    _more->setFlat(true);
    connect(_more, &QPushButton::clicked, this, &LoginForm::_openMore);
    linkRow->addWidget(_register);
    linkRow->addStretch(1);
    linkRow->addWidget(_more);
    column()->addLayout(linkRow);
}

void LoginForm::_loginPressed() {
    bool ok = checkFilled(_name, QStringLiteral("请输入用户名/邮箱"));
    // The check stands before "&& ok" so that it still runs after the name has failed; swapped,
    // short-circuiting would leave the password field without its message.
    ok = checkFilled(_pwd, QStringLiteral("请输入密码")) && ok;
    if (!ok) {
        return;
    }
    // The state of the agreement box is passed along and not tested here, so an unticked box does
    // not stop the call.
    startDetached(logic()->login(_name->text(), _pwd->text(), _agreement->isChecked()));
}

void LoginForm::_openMore() {
    // The sheet closes before the chosen page is pushed.
    BottomSheet::show(
        this, {QStringLiteral("重置密码"), QStringLiteral("更换绑定邮箱")},
        [self = QPointer<LoginForm>(this)](int index) {
            if (!self) {
                return;
            }
            // The index follows the order of the labels above: 0 resets the password, anything
            // else changes the address. Labels, glyphs and this branch must be reordered together.
            if (index == 0) {
                emit self->updatePwdRequested();
            } else {
                emit self->updateEmailRequested();
            }
        },
        BottomSheet::Look{.maxWidth = kMoreSheetMaxWidth,
                          .dragHandle = true,
                          .glyphs = {QStringLiteral("✱"), QStringLiteral("✉")},
                          .forwardArrows = true});
}

} // namespace tolvex
