#pragma once

#include "core/http/HttpService.h"

namespace tolvex {

// Account calls. Each gives the decoded answer, or nothing.
class UserApi {
public:
    // GET /user: data is the logged-in user's record.
    static QCoro::Task<HttpService::Answer> getUserInfo();
    // Form POST /user/login with name, pwd.
    static QCoro::Task<HttpService::Answer> login(FormFields fields);
    // JSON POST /user/register/pro with name, pwd, email, emailCode.
    static QCoro::Task<HttpService::Answer> registerUser(Json fields);
    // GET /user/email-code?email=
    static QCoro::Task<HttpService::Answer> sendEmailCode(QueryParams query);
    // JSON POST /user/update-email with email, code, newEmail, newCode.
    static QCoro::Task<HttpService::Answer> updateEmail(Json fields);
    // JSON POST /user/update-pwd with password, email, code.
    static QCoro::Task<HttpService::Answer> updatePwd(Json fields);
    // GET /synV2: the user's cloud backups.
    static QCoro::Task<HttpService::Answer> getClouds();
    // GET /friends: the partner list.
    static QCoro::Task<HttpService::Answer> getFriendsLogo();
    // GET /groups_qrcode: the chat-group QR codes.
    static QCoro::Task<HttpService::Answer> getGroupQrcode();
};

} // namespace tolvex
