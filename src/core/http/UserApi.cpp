#include "core/http/UserApi.h"

#include "core/common/util/ErrorLog.h"

#include <QDebug>

namespace tolvex {

namespace {

UserApi::User readUser(const HttpService::Answer &answer) {
    UserApi::User result(ServiceReply::of(answer));
    if (result.accepted()) {
        result.readWith([&] { return UserModel::fromJson(answerData(answer)); });
    }
    return result;
}

template <typename T>
ServiceResult<std::vector<T>> readList(const HttpService::Answer &answer) {
    ServiceResult<std::vector<T>> result(ServiceReply::of(answer));
    if (result.isEnvelope()) {
        result.readWith([&] { return listOf<T>(answerData(answer)); });
    }
    return result;
}

// Every backup that reads; one that does not is left out and logged, so that
// it cannot hide the others.
ServiceResult<std::vector<SynV2>> readBackups(const HttpService::Answer &answer) {
    ServiceResult<std::vector<SynV2>> result(ServiceReply::of(answer));
    const Json &data = answerData(answer);
    if (!result.isEnvelope() || !data.is_array()) {
        return result;
    }
    std::vector<SynV2> backups;
    backups.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        try {
            backups.push_back(SynV2::fromJson(data[i]));
        } catch (...) {
            const Json &id = data[i].is_object() && data[i].contains("id") ? data[i]["id"] : Json();
            const QString message = QStringLiteral("Cloud backup %1 (id %2) left out of the list: %3")
                                        .arg(i)
                                        .arg(QString::fromStdString(id.dump()), currentErrorText());
            qDebug().noquote() << message;
            logErrorToFile(message);
        }
    }
    result.data = std::move(backups);
    return result;
}

} // namespace

QCoro::Task<UserApi::User> UserApi::getUserInfo() {
    co_return readUser(co_await httpService().get(QStringLiteral("/user")));
}

QCoro::Task<UserApi::User> UserApi::login(FormFields fields) {
    co_return readUser(co_await httpService().postForm(QStringLiteral("/user/login"), std::move(fields)));
}

QCoro::Task<ServiceReply> UserApi::registerUser(Json fields) {
    co_return ServiceReply::of(
        co_await httpService().postJson(QStringLiteral("/user/register/pro"), std::move(fields)));
}

QCoro::Task<ServiceReply> UserApi::sendEmailCode(QueryParams query) {
    co_return ServiceReply::of(co_await httpService().get(QStringLiteral("/user/email-code"), std::move(query)));
}

QCoro::Task<ServiceReply> UserApi::updateEmail(Json fields) {
    co_return ServiceReply::of(
        co_await httpService().postJson(QStringLiteral("/user/update-email"), std::move(fields)));
}

QCoro::Task<ServiceReply> UserApi::updatePwd(Json fields) {
    co_return ServiceReply::of(co_await httpService().postJson(QStringLiteral("/user/update-pwd"), std::move(fields)));
}

QCoro::Task<ServiceResult<std::vector<SynV2>>> UserApi::getClouds() {
    co_return readBackups(co_await httpService().get(QStringLiteral("/synV2")));
}

QCoro::Task<ServiceResult<std::vector<Friend>>> UserApi::getFriendsLogo() {
    co_return readList<Friend>(co_await httpService().get(QStringLiteral("/friends")));
}

QCoro::Task<ServiceResult<std::vector<QRCodeModel>>> UserApi::getGroupQrcode() {
    co_return readList<QRCodeModel>(co_await httpService().get(QStringLiteral("/groups_qrcode")));
}

} // namespace tolvex
