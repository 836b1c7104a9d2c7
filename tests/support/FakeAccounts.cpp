/*
 * Plays an account service inside the test process: requests are matched by path and method,
 * checked against the accounts in memory and answered in JSON. Registration and the two update
 * requests need a code that an earlier e-mail-code request stored for the address, so a test has
 * to ask for one first. The account list and the mailed codes are public, so a test can prepare or
 * inspect them between requests.
 */
#include "support/FakeAccounts.h"
#include "core/model/JsonFields.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrlQuery>

namespace tolvex::test {

namespace {

FakeAnswer refusal(const QString &message) { return FakeAnswer::envelope(nullptr, false, message, "400"); }

// A body that is no object, a missing member and a member of another type all give a null string,
// so callers need just isEmpty().
QString member(const Json &body, const char *name) {
    return body.is_object() && body.contains(name) && body[name].is_string() ? QString::fromStdString(body[name].get<std::string>())
                                                                             : QString();
}

} // namespace

FakeAccounts::FakeAccounts(FakeService &service) : _service(service) {
    // The lambda holds `this`, so the route must be gone before this object is; the destructor
    // sees to that, and needs the service to be still alive.
    _route = _service.addRoute([this](const RecordedRequest &r) { return _answer(r); });
}

FakeAccounts::~FakeAccounts() { _service.removeRoute(_route); }

// The reference points into `accounts`, so adding or removing accounts afterwards can invalidate
// it.
const FakeAccounts::Account &FakeAccounts::addDemo() {
    const QString createAt = QDateTime::currentDateTime().addDays(-40).toString(Qt::ISODate);
    accounts.append({QStringLiteral("5f2b9c0e7d4a4e61b3c8a1f09e6d2c47"), QStringLiteral("demo"),
                     QStringLiteral("demo@example.com"), QStringLiteral("demo1234"), createAt,
                     QStringLiteral("token-demo")});
    return accounts.back();
}

// Compares exactly, case included, and returns the first match. The pointer goes into `accounts`
// and lasts only until that list changes.
const FakeAccounts::Account *FakeAccounts::byEmail(const QString &email) const {
    for (const auto &a : accounts) {
        if (a.email == email) {
            return &a;
        }
    }
    return nullptr;
}

// The password is left out of the answer.
Json FakeAccounts::toJson(const Account &a) {
    return Json{{"id", json::text(a.id)},       {"name", json::text(a.name)},
                {"email", json::text(a.email)}, {"createAt", json::text(a.createAt)},
                {"regIp", "127.0.0.1"},    {"source", "pro"},
                {"personId", ""},          {"shareToken", json::text("share-" + a.id)},
                {"token", json::text(a.token)}, {"status", 1}};
}

bool FakeAccounts::_takeCode(const QString &email, const QString &code) {
    // An address without a mailed code yields a null string, which compares equal to an empty one;
    // without the first test an empty code would pass for it.
    if (code.isEmpty() || mailed.value(email) != code) {
        return false;
    }
    mailed.remove(email); // a code serves once
    return true;
}

std::optional<FakeAnswer> FakeAccounts::_answer(const RecordedRequest &request) {
    const QByteArray &path = request.path;
    if (path == "/user/email-code" && request.method == "GET") {
        const QString email =
            QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
        if (email.isEmpty()) {
            return refusal(QStringLiteral("请输入邮箱"));
        }
        // Replaces an earlier code for the address. No account is required, since registration
        // needs its code before the account exists.
        mailed.insert(email, nextCode);
        return FakeAnswer::envelope(nullptr);
    }
    if (path == "/user/login" && request.method == "POST") {
        QString name, pwd;
        for (const auto &[key, value] : request.formFields()) {
            if (key == QLatin1String("name")) {
                name = value;
            } else if (key == QLatin1String("pwd")) {
                pwd = value;
            }
        }
        for (const auto &a : accounts) {
            // The name field may hold either the name or the e-mail. An empty one is turned down
            // even if a test added an account with an empty name.
            if ((a.name == name || a.email == name) && a.pwd == pwd && !name.isEmpty()) {
                return FakeAnswer::envelope(toJson(a));
            }
        }
        return refusal(QStringLiteral("用户名或密码错误"));
    }
    if (path == "/user/register/pro" && request.method == "POST") {
        const Json body = request.json();
        const QString name = member(body, "name"), email = member(body, "email");
        if (name.isEmpty() || email.isEmpty() || member(body, "pwd").isEmpty()) {
            return refusal(QStringLiteral("参数不完整"));
        }
        for (const auto &a : accounts) {
            if (a.name == name) {
                return refusal(QStringLiteral("用户名已存在"));
            }
            if (a.email == email) {
                return refusal(QStringLiteral("邮箱已被注册"));
            }
        }
        // Taken only after the duplicate checks, so a refusal for a used name or address leaves
        // the code valid for another try.
        if (!_takeCode(email, member(body, "emailCode"))) {
            return refusal(QStringLiteral("验证码错误"));
        }
        const int n = _next++;
        // An MD5 digest in hexadecimal has the 32 digits an id needs. It depends on the name
        // alone, so the same name gets the same id in each run.
        const QString id =
            QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
        accounts.append({id, name, email, member(body, "pwd"), QDateTime::currentDateTime().toString(Qt::ISODate),
                         QStringLiteral("token-%1").arg(n)});
        // Carries no account data; the client gets its token by logging in.
        return FakeAnswer::envelope(nullptr);
    }
    if (path == "/user/update-pwd" && request.method == "POST") {
        const Json body = request.json();
        const QString email = member(body, "email");
        if (!byEmail(email)) {
            return refusal(QStringLiteral("邮箱未注册"));
        }
        if (!_takeCode(email, member(body, "code"))) {
            return refusal(QStringLiteral("验证码错误"));
        }
        for (auto &a : accounts) {
            if (a.email == email) {
                // The token stays as it was, so a client already logged in is still recognised by
                // GET /user.
                a.pwd = member(body, "password");
            }
        }
        return FakeAnswer::envelope(nullptr);
    }
    if (path == "/user/update-email" && request.method == "POST") {
        const Json body = request.json();
        const QString email = member(body, "email"), newEmail = member(body, "newEmail");
        if (!byEmail(email)) {
            return refusal(QStringLiteral("邮箱未注册"));
        }
        // The second test also refuses the account's own current address as the new one.
        if (newEmail.isEmpty() || byEmail(newEmail)) {
            return refusal(QStringLiteral("新邮箱不可用"));
        }
        if (!_takeCode(email, member(body, "code")) || !_takeCode(newEmail, member(body, "newCode"))) {
            return refusal(QStringLiteral("验证码错误"));
        }
        for (auto &a : accounts) {
            if (a.email == email) {
                a.email = newEmail;
            }
        }
        return FakeAnswer::envelope(nullptr);
    }
    if (path == "/user" && request.method == "GET") {
        const QString token = QString::fromUtf8(request.header("ttoken"));
        for (const auto &a : accounts) {
            // A request without the header gives an empty token, which must not match an account
            // that a test added without one.
            if (!token.isEmpty() && a.token == token) {
                return FakeAnswer::envelope(toJson(a));
            }
        }
        return FakeAnswer::missingLogin();
    }
    // No value means the request is not one of those handled here.
    return std::nullopt;
}

} // namespace tolvex::test
