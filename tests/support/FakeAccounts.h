#pragma once

#include "support/FakeService.h"

#include <QList>
#include <QMap>
#include <QString>

namespace tolvex::test {

// The account endpoints of the fake service, keeping their accounts:
// POST /user/login (form: name or e-mail, pwd), POST /user/register/pro,
// GET /user/email-code?email=, POST /user/update-pwd, POST /user/update-email,
// GET /user (by the "ttoken" header). Refusals carry a message as the real
// service's do.
class FakeAccounts {
public:
    struct Account {
        QString id; // 32 hexadecimal digits
        QString name;
        QString email;
        QString pwd;
        QString createAt; // local ISO date-time
        QString token;
    };

    // Adds its route to the service.
    explicit FakeAccounts(FakeService &service);
    ~FakeAccounts();

    QList<Account> accounts;
    // The code every e-mail-code request "mails".
    QString nextCode = QStringLiteral("123456");
    // The last code mailed, by address.
    QMap<QString, QString> mailed;

    // demo / demo@example.com, password "demo1234", registered 40 days ago.
    const Account &addDemo();
    const Account *byEmail(const QString &email) const;
    static Json toJson(const Account &account);

private:
    std::optional<FakeAnswer> _answer(const RecordedRequest &request);
    bool _takeCode(const QString &email, const QString &code);

    FakeService &_service;
    int _route = 0;
    int _next = 1;
};

} // namespace tolvex::test
