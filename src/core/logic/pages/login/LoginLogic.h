#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/login/LoginState.h"

#include <QCoroTask>
#include <QString>

namespace tolvex {

class IndexLogic;
class UserServiceLogic;

// The login page's controller: the account requests of the login, register,
// reset and e-mail forms with their toasts. The forms run their field checks
// before calling in.
class LoginLogic : public Controller {
    Q_OBJECT
public:
    enum class CodeOutcome { sent, refused, noAnswer };

    // Registers the user store and the navigator's controller (find-or-register).
    LoginLogic();

    LoginState state;
    UserServiceLogic *userServiceLogic = nullptr;
    IndexLogic *indexLogic = nullptr;

    // "/agreement" under the maker's site (setting "site_url").
    QString agreementUrl() const;

    // Logs in; on success stores and refreshes the account, then shows the
    // hosts page. True when the service accepted the login.
    QCoro::Task<bool> login(QString name, QString pwd, bool agreementAccepted);
    // Each true when the service accepted; the outcome is toasted.
    QCoro::Task<bool> registerUser(QString name, QString pwd, QString email, QString emailCode);
    QCoro::Task<bool> updatePwd(QString email, QString code, QString password);
    QCoro::Task<bool> updateEmail(QString email, QString code, QString newEmail, QString newCode);
    // Asks the service to mail a code; a refusal is toasted.
    QCoro::Task<CodeOutcome> sendEmailCode(QString email);
};

} // namespace tolvex
