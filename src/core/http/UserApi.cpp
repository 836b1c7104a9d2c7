#include "core/http/UserApi.h"

namespace tolvex {

QCoro::Task<HttpService::Answer> UserApi::getUserInfo() { return httpService().get(QStringLiteral("/user")); }

QCoro::Task<HttpService::Answer> UserApi::login(FormFields fields) {
    return httpService().postForm(QStringLiteral("/user/login"), std::move(fields));
}

QCoro::Task<HttpService::Answer> UserApi::registerUser(Json fields) {
    return httpService().postJson(QStringLiteral("/user/register/pro"), std::move(fields));
}

QCoro::Task<HttpService::Answer> UserApi::sendEmailCode(QueryParams query) {
    return httpService().get(QStringLiteral("/user/email-code"), std::move(query));
}

QCoro::Task<HttpService::Answer> UserApi::updateEmail(Json fields) {
    return httpService().postJson(QStringLiteral("/user/update-email"), std::move(fields));
}

QCoro::Task<HttpService::Answer> UserApi::updatePwd(Json fields) {
    return httpService().postJson(QStringLiteral("/user/update-pwd"), std::move(fields));
}

QCoro::Task<HttpService::Answer> UserApi::getClouds() { return httpService().get(QStringLiteral("/synV2")); }

QCoro::Task<HttpService::Answer> UserApi::getFriendsLogo() { return httpService().get(QStringLiteral("/friends")); }

QCoro::Task<HttpService::Answer> UserApi::getGroupQrcode() {
    return httpService().get(QStringLiteral("/groups_qrcode"));
}

} // namespace tolvex
