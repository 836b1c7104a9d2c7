#include "core/logic/pages/login/LoginLogic.h"
#include "core/model/JsonFields.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Toast.h"
#include "core/http/UserApi.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"

#include <QDebug>
#include <QPointer>

namespace tolvex {

namespace {

constexpr int kRefusalMs = 3000;

// Built outside the coroutines: GCC 12 cannot keep a braced JSON list in a coroutine frame.
Json registerBody(const QString &name, const QString &pwd, const QString &email, const QString &code) {
    return Json{{"name", json::text(name)}, {"pwd", json::text(pwd)}, {"email", json::text(email)}, {"emailCode", json::text(code)}};
}
Json updatePwdBody(const QString &password, const QString &email, const QString &code) {
    return Json{{"password", json::text(password)}, {"email", json::text(email)}, {"code", json::text(code)}};
}
Json updateEmailBody(const QString &email, const QString &code, const QString &newEmail, const QString &newCode) {
    return Json{
        {"email", json::text(email)}, {"code", json::text(code)}, {"newEmail", json::text(newEmail)}, {"newCode", json::text(newCode)}};
}

FormFields loginFields(const QString &name, const QString &pwd) {
    return {{QStringLiteral("name"), name}, {QStringLiteral("pwd"), pwd}};
}
QueryParams codeQuery(const QString &email) { return {{QStringLiteral("email"), email}}; }

// Toasts the outcome of a form request; true on success, nothing on no answer.
bool reportOutcome(const ServiceReply &reply, const QString &doneTitle, const QString &doneText, int doneMs,
                   const QString &failedTitle) {
    if (!reply.answered()) {
        return false;
    }
    if (reply.accepted()) {
        showToastFlat(doneTitle, doneText, ToastKind::success, doneMs);
        return true;
    }
    showToastFlat(failedTitle, reply.message, ToastKind::error, kRefusalMs);
    return false;
}

} // namespace

LoginLogic::LoginLogic()
    : userServiceLogic(Registry::put<UserServiceLogic>()), indexLogic(Registry::put<IndexLogic>()) {}

QString LoginLogic::agreementUrl() const {
    auto *config = Registry::tryFind<ConfigServiceLogic>();
    return (config ? config->siteUrl() : QString::fromLatin1(ConfigState::kSiteUrl)) + QStringLiteral("/agreement");
}

QCoro::Task<bool> LoginLogic::login(QString name, QString pwd, bool agreementAccepted) {
    if (!agreementAccepted) {
        showToastFlat(QStringLiteral("登陆失败"), QStringLiteral("请先阅读并同意用户协议"), ToastKind::error, 2000);
        co_return false;
    }
    QPointer<LoginLogic> self(this);
    UserApi::User reply = co_await UserApi::login(loginFields(name, pwd));
    if (!self || !reply.answered()) {
        co_return false;
    }
    if (!reply.accepted()) {
        showToastFlat(QStringLiteral("登陆失败"), reply.message, ToastKind::error, kRefusalMs);
        co_return false;
    }
    if (!reply.data) {
        // An accepted login without a readable account cannot be kept.
        qDebug().noquote() << "login answer not readable:" << reply.dataError;
        showToastFlat(QStringLiteral("登陆失败"), QStringLiteral("服务返回的账户无法读取"), ToastKind::error,
                      kRefusalMs);
        co_return false;
    }
    co_await userServiceLogic->addUser(std::move(*reply.data));
    if (!self) {
        co_return true;
    }
    const bool refreshed = co_await userServiceLogic->fetchUser();
    if (!self || !refreshed) {
        co_return true; // the account is stored; the page stays
    }
    if (auto *menu = Registry::tryFind<MenuLogic>()) {
        menu->selectMenu(QStringLiteral("hosts"));
    }
    indexLogic->navigate(QStringLiteral("/hosts"));
    co_return true;
}

QCoro::Task<bool> LoginLogic::registerUser(QString name, QString pwd, QString email, QString emailCode) {
    const ServiceReply reply = co_await UserApi::registerUser(registerBody(name, pwd, email, emailCode));
    co_return reportOutcome(reply, QStringLiteral("注册成功"), QStringLiteral("恭喜注册成功！可进行登录"), 4000,
                            QStringLiteral("注册失败"));
}

QCoro::Task<bool> LoginLogic::updatePwd(QString email, QString code, QString password) {
    const ServiceReply reply = co_await UserApi::updatePwd(updatePwdBody(password, email, code));
    co_return reportOutcome(reply, QStringLiteral("修改成功"), QStringLiteral("密码修改成功，可进行登录"), 3000,
                            QStringLiteral("修改失败"));
}

QCoro::Task<bool> LoginLogic::updateEmail(QString email, QString code, QString newEmail, QString newCode) {
    const ServiceReply reply = co_await UserApi::updateEmail(updateEmailBody(email, code, newEmail, newCode));
    co_return reportOutcome(reply, QStringLiteral("修改成功"), QStringLiteral("邮箱修改成功，可进行登录"), 4000,
                            QStringLiteral("修改失败"));
}

QCoro::Task<LoginLogic::CodeOutcome> LoginLogic::sendEmailCode(QString email) {
    const ServiceReply reply = co_await UserApi::sendEmailCode(codeQuery(email));
    if (!reply.answered()) {
        co_return CodeOutcome::noAnswer;
    }
    if (!reply.accepted()) {
        showToastFlat(QStringLiteral("获取失败"), reply.message, ToastKind::error, kRefusalMs);
        co_return CodeOutcome::refused;
    }
    co_return CodeOutcome::sent;
}

} // namespace tolvex
