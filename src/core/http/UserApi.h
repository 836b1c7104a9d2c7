#pragma once

#include "core/http/HttpService.h"
#include "core/http/ServiceReply.h"
#include "core/model/Friend.h"
#include "core/model/QRCodeModel.h"
#include "core/model/SynV2.h"
#include "core/model/UserModel.h"

#include <memory>
#include <vector>

namespace tolvex {

// Account calls. Each gives the envelope's verdict and, where the callers
// read one, the typed payload of "data".
class UserApi {
public:
    using User = ServiceResult<std::shared_ptr<UserModel>>;

    // GET /user: data is the logged-in user's record, read when accepted.
    static QCoro::Task<User> getUserInfo();
    // Form POST /user/login with name, pwd: data is the account with its token, read when accepted.
    static QCoro::Task<User> login(FormFields fields);
    // JSON POST /user/register/pro with name, pwd, email, emailCode.
    static QCoro::Task<ServiceReply> registerUser(Json fields);
    // GET /user/email-code?email=
    static QCoro::Task<ServiceReply> sendEmailCode(QueryParams query);
    // JSON POST /user/update-email with email, code, newEmail, newCode.
    static QCoro::Task<ServiceReply> updateEmail(Json fields);
    // JSON POST /user/update-pwd with password, email, code.
    static QCoro::Task<ServiceReply> updatePwd(Json fields);
    // The three lists are read from any envelope whose "data" is a list,
    // whatever "success" says. One element that does not read drops the list,
    // but for the backups: there it alone is left out, and logged.
    // GET /synV2: the user's cloud backups.
    static QCoro::Task<ServiceResult<std::vector<SynV2>>> getClouds();
    // GET /friends: the partner list.
    static QCoro::Task<ServiceResult<std::vector<Friend>>> getFriendsLogo();
    // GET /groups_qrcode: the chat-group QR codes.
    static QCoro::Task<ServiceResult<std::vector<QRCodeModel>>> getGroupQrcode();
};

} // namespace tolvex
