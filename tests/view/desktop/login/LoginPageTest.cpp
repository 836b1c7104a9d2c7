/*
 * Takes the login page and its three pushed forms through validation, requests, answers and
 * navigation. Most tests are tables: each row fills a form, presses its button and compares field
 * errors, toasts and recorded requests with what the row expects. A login sends two requests, the
 * login itself and then a refresh of the account, and the route moves to the hosts only when both
 * succeed. The pushed forms send one request, report it in a toast and stay open. The last test
 * joins registration and login against fake account endpoints.
 */
#include "AccountFixture.h"
#include "core/model/JsonFields.h"

#include "support/FakeAccounts.h"
#include "view/common/widget/BottomSheet.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/login/LoginWiring.h"
#include "view/desktop/login/Register.h"
#include "view/desktop/login/UpdateEmail.h"
#include "view/desktop/login/UpdatePwd.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>

namespace tolvex::test {
namespace {

// A complete account as the service sends it. Login needs more than an id and a name: an answer
// with just those two is reported below as unreadable.
Json accountJson(const QString &id, const QString &name, const QString &token) {
    return Json{{"id", json::text(id)},
                {"name", json::text(name)},
                {"email", "ann@example.com"},
                {"createAt", "2024-01-01T00:00:00"},
                {"token", json::text(token)},
                {"status", 1}};
}

class LoginPageTest : public AccountFixture {};

TEST_F(LoginPageTest, ChecksRunBeforeAnythingIsSent) {
    struct Case {
        QString name, pwd;
        bool agreed;
        QString nameError, pwdError;
        QStringList toasts;
    };
    const QString agreement = toastLine("登陆失败", "请先阅读并同意用户协议", ToastKind::error, 2000);
    // Empty fields are checked before the agreement. The second row leaves the box unticked as
    // well, yet expects the two field errors and no toast.
    const Case cases[] = {
        {"", "", true, "请输入用户名/邮箱", "请输入密码", {}},
        {"", "", false, "请输入用户名/邮箱", "请输入密码", {}},
        {"ann", "", true, "", "请输入密码", {}},
        {"", "pw", true, "请输入用户名/邮箱", "", {}},
        // Both filled, agreement unticked: the toast only.
        {"ann", "pw", false, "", "", {agreement}},
    };
    for (const auto &c : cases) {
        toasts.clear();
        LoginForm *form = openPage()->loginForm();
        fill(form->nameField(), c.name);
        fill(form->passwordField(), c.pwd);
        form->agreementBox()->setChecked(c.agreed);
        form->loginButton()->click();
        EXPECT_EQ(form->nameField()->error(), c.nameError) << c.name.toStdString() << "/" << c.pwd.toStdString();
        EXPECT_EQ(form->passwordField()->error(), c.pwd.isEmpty() ? c.pwdError : "");
        EXPECT_EQ(toastLines(), c.toasts);
        // A new page for the next row, so errors and text from this one cannot carry over.
        delete page.data();
    }
    // Checked once after the loop, so it covers all the rows together.
    EXPECT_TRUE(sent("/user/login").isEmpty());
}

TEST_F(LoginPageTest, SuccessStoresPublishesAndShowsTheHosts) {
    // The two answers differ in the name alone, which lets the test tell whether the login answer
    // or the later refresh is the one that is held.
    fake.answer("/user/login", FakeAnswer::envelope(accountJson("u-1234567890", "ann", "tok-login")));
    fake.answer("/user", FakeAnswer::envelope(accountJson("u-1234567890", "ann-refreshed", "tok-login")));
    LoginForm *form = openPage()->loginForm();
    fill(form->nameField(), "ann@example.com");
    fill(form->passwordField(), "s3cret");
    form->agreementBox()->setChecked(true);
    form->loginButton()->click();

    // Nothing below waits again, so the menu, the user and both requests must be in place by the
    // time the route changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return index->state.currentRoute.value() == "/hosts"; }, kWaitMs));
    EXPECT_EQ(menu->state.selectedMenu.value(), "hosts");
    // A multipart form with the two fields, in order.
    ASSERT_EQ(sent("/user/login").size(), 1);
    EXPECT_EQ(sent("/user/login")[0].formFields(),
              (QList<QPair<QString, QString>>{{"name", "ann@example.com"}, {"pwd", "s3cret"}}));
    // The refresh carried the new token and its answer is what is held.
    ASSERT_EQ(sent("/user").size(), 1);
    EXPECT_EQ(sent("/user")[0].header("ttoken"), "tok-login");
    auto *users = find<UserServiceLogic>();
    ASSERT_TRUE(users->state->user());
    EXPECT_EQ(users->state->user()->name, "ann-refreshed");
    EXPECT_TRUE(toasts.empty());

    // Stored: a restart reads the account back.
    restart();
    // Looked up again, not read through the earlier pointer, because the restart comes in between.
    ASSERT_TRUE(find<UserServiceLogic>()->state->user());
    EXPECT_EQ(find<UserServiceLogic>()->state->user()->id, "u-1234567890");
}

TEST_F(LoginPageTest, RefusalsAndSilenceLeaveThePageWhereItIs) {
    // The stored flag is checked twice: as the result of login() and as whether a user is held
    // afterwards.
    struct Case {
        const char *why;
        FakeAnswer login;
        FakeAnswer refresh;
        bool stored;
        QStringList toasts;
    };
    // The row that stores an account has to stay last. The rows share one user store and nothing
    // here logs out between them, while the earlier rows expect no user at all. A failed HTTP
    // status gives no toast, but an answer that arrives and cannot be used does, even if its
    // message is empty.
    const Case cases[] = {
        {"refused",
         FakeAnswer::envelope(nullptr, false, "用户名或密码错误", "400"),
         FakeAnswer::envelope(nullptr),
         false,
         {toastLine("登陆失败", "用户名或密码错误", ToastKind::error, 3000)}},
        {"no answer", FakeAnswer::httpStatus(502), FakeAnswer::envelope(nullptr), false, {}},
        {"accepted without a readable account",
         FakeAnswer::envelope(Json{{"id", "u-1"}, {"name", "ann"}}),
         FakeAnswer::envelope(nullptr),
         false,
         {toastLine("登陆失败", "服务返回的账户无法读取", ToastKind::error, 3000)}},
        {"answered with a list",
         FakeAnswer::json("[]"),
         FakeAnswer::envelope(nullptr),
         false,
         {toastLine("登陆失败", "", ToastKind::error, 3000)}},
        // The account is kept; the page stays because the refresh failed.
        {"refresh fails",
         FakeAnswer::envelope(accountJson("u-42424242", "ann", "tok")),
         FakeAnswer::envelope(nullptr, false, "busy", "500"),
         true,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        toasts.clear();
        fake.clearRequests();
        fake.answer("/user/login", c.login);
        fake.answer("/user", c.refresh);
        // Run to its end, so a late navigation cannot slip past the checks.
        EXPECT_EQ(runTask(Registry::put<LoginLogic>()->login("ann", "pw", true)), c.stored);
        EXPECT_EQ(toastLines(), c.toasts);
        EXPECT_EQ(find<UserServiceLogic>()->state->user() != nullptr, c.stored);
        // Holds for the last row too: an account that is kept does not move the page unless the
        // refresh also succeeds.
        EXPECT_EQ(index->state.currentRoute.value(), "/login");
        EXPECT_EQ(menu->state.selectedMenu.value(), "login");
    }
}

// The forms pushed over the login page: what each check says.
TEST_F(LoginPageTest, FormChecksMarkEachFailingField) {
    // The lists go together by position: input[i] is typed into the i-th field and errors[i] is
    // expected from it. A row therefore needs as many inputs and errors as its form has listed
    // fields.
    struct Case {
        const char *why;
        // A factory and not a form, because each row works on its own form in its own page.
        std::function<AccountForm *()> make;
        std::function<QList<FormField *>(AccountForm *)> fields;
        QStringList input;
        QStringList errors;
    };
    const QString mismatch = "两次密码不一致，请确认密码";
    const auto registerFields = [](AccountForm *f) {
        auto *r = static_cast<Register *>(f);
        return QList<FormField *>{r->nameField(), r->emailField(), r->codeField(), r->passwordField(),
                                  r->confirmationField()};
    };
    const auto pwdFields = [](AccountForm *f) {
        auto *u = static_cast<UpdatePwd *>(f);
        return QList<FormField *>{u->emailField(), u->codeField(), u->passwordField(), u->confirmationField()};
    };
    const auto emailFields = [](AccountForm *f) {
        auto *u = static_cast<UpdateEmail *>(f);
        return QList<FormField *>{u->emailField(), u->codeField(), u->newEmailField(), u->newCodeField()};
    };
    const auto makeRegister = [] { return static_cast<AccountForm *>(new Register); };
    const auto makePwd = [] { return static_cast<AccountForm *>(new UpdatePwd); };
    const auto makeEmail = [] { return static_cast<AccountForm *>(new UpdateEmail); };
    // The two password fields are judged separately. With pw1 and pw2 both get the mismatch text.
    // With pw1 and an empty confirmation, the first gets the mismatch text and the second its own
    // missing-input text. Equal passwords such as p and p leave both clear, even when another
    // field fails.
    const Case cases[] = {
        {"register empty",
         makeRegister,
         registerFields,
         {"", "", "", "", ""},
         {"请输入用户名", "请输入邮箱", "请输入邮箱验证码", "请输入密码", "请输入确认密码"}},
        {"register mismatch marks both",
         makeRegister,
         registerFields,
         {"ann", "a@x", "1", "pw1", "pw2"},
         {"", "", "", mismatch, mismatch}},
        {"register confirmation missing",
         makeRegister,
         registerFields,
         {"ann", "a@x", "1", "pw1", ""},
         {"", "", "", mismatch, "请输入确认密码"}},
        {"register no form check of the address",
         makeRegister,
         registerFields,
         {"ann", "not-an-address", "", "p", "p"},
         {"", "", "请输入邮箱验证码", "", ""}},
        {"reset empty",
         makePwd,
         pwdFields,
         {"", "", "", ""},
         {"请输入邮箱", "请输入邮箱验证码", "请输入密码", "请输入确认密码"}},
        {"reset mismatch marks both", makePwd, pwdFields, {"a@x", "1", "x", "y"}, {"", "", mismatch, mismatch}},
        {"e-mail empty",
         makeEmail,
         emailFields,
         {"", "", "", ""},
         {"请输入邮箱", "请输入邮箱验证码", "请输入新邮箱", "请输入新邮箱验证码"}},
        {"e-mail new code missing",
         makeEmail,
         emailFields,
         {"a@x", "1", "b@x", ""},
         {"", "", "", "请输入新邮箱验证码"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AccountForm *form = c.make();
        openPage()->push(form);
        const auto fields = c.fields(form);
        for (int i = 0; i < fields.size(); ++i) {
            fill(fields[i], c.input[i]);
        }
        // The three forms share this object name for their submit button, so one loop can press it
        // without knowing the form's type.
        form->findChild<QPushButton *>("mainButton")->click();
        QStringList errors;
        for (auto *f : fields) {
            errors << f->error();
        }
        // The whole list is compared, so an error on a field that should be clear fails the row
        // just like a missing one.
        EXPECT_EQ(errors, c.errors);
        delete page.data();
    }
    // These are the submit paths of the three forms; no row above, with at least one bad field
    // each, may reach them.
    for (const char *path : {"/user/register/pro", "/user/update-pwd", "/user/update-email"}) {
        EXPECT_TRUE(sent(path).isEmpty()) << path;
    }
}

TEST_F(LoginPageTest, FormRequestsReportTheAnswerAndStayOnTheirPage) {
    struct Case {
        const char *why;
        std::function<AccountForm *()> fillIn; // a filled form
        QByteArray path;
        Json body;
        bool success;
        QString toast;
    };
    const auto reg = [this] {
        auto *r = new Register;
        fill(r->nameField(), "ann");
        fill(r->emailField(), "ann@example.com");
        fill(r->codeField(), "123456");
        fill(r->passwordField(), "pw");
        fill(r->confirmationField(), "pw");
        return static_cast<AccountForm *>(r);
    };
    const auto pwd = [this] {
        auto *u = new UpdatePwd;
        fill(u->emailField(), "ann@example.com");
        fill(u->codeField(), "654321");
        fill(u->passwordField(), "new");
        fill(u->confirmationField(), "new");
        return static_cast<AccountForm *>(u);
    };
    const auto email = [this] {
        auto *u = new UpdateEmail;
        fill(u->emailField(), "ann@example.com");
        fill(u->codeField(), "111111");
        fill(u->newEmailField(), "ann@new.example");
        fill(u->newCodeField(), "222222");
        return static_cast<AccountForm *>(u);
    };
    // The confirmation is checked in the form and never sent. The key names differ between
    // endpoints: the password is pwd here but password in the reset, and the mailed code is
    // emailCode here but code in the other two.
    const Json regBody{{"name", "ann"}, {"pwd", "pw"}, {"email", "ann@example.com"}, {"emailCode", "123456"}};
    const Json pwdBody{{"password", "new"}, {"email", "ann@example.com"}, {"code", "654321"}};
    const Json emailBody{
        {"email", "ann@example.com"}, {"code", "111111"}, {"newEmail", "ann@new.example"}, {"newCode", "222222"}};
    // The rows come in pairs with the same form and the same body; just the answer differs. On
    // success the toast text is the form's own, on refusal it is the message from the service.
    // Display times differ too: 4000 for registration and e-mail, 3000 for the reset and for
    // refusals.
    const Case cases[] = {
        {"register", reg, "/user/register/pro", regBody, true,
         toastLine("注册成功", "恭喜注册成功！可进行登录", ToastKind::success, 4000)},
        {"register refused", reg, "/user/register/pro", regBody, false,
         toastLine("注册失败", "服务说不", ToastKind::error, 3000)},
        {"reset", pwd, "/user/update-pwd", pwdBody, true,
         toastLine("修改成功", "密码修改成功，可进行登录", ToastKind::success, 3000)},
        {"reset refused", pwd, "/user/update-pwd", pwdBody, false,
         toastLine("修改失败", "服务说不", ToastKind::error, 3000)},
        {"e-mail", email, "/user/update-email", emailBody, true,
         toastLine("修改成功", "邮箱修改成功，可进行登录", ToastKind::success, 4000)},
        {"e-mail refused", email, "/user/update-email", emailBody, false,
         toastLine("修改失败", "服务说不", ToastKind::error, 3000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Needed for the wait below, which ends at the first toast: one left from the previous row
        // would end it at once.
        toasts.clear();
        fake.clearRequests();
        fake.answer(c.path,
                    FakeAnswer::envelope(nullptr, c.success, c.success ? "" : "服务说不", c.success ? "200" : "400"));
        LoginPage *p = openPage();
        AccountForm *form = c.fillIn();
        p->push(form);
        form->findChild<QPushButton *>("mainButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.empty(); }, kWaitMs));
        EXPECT_EQ(toastLines(), QStringList{c.toast});
        // The record was cleared for this row, so exactly one entry also rules out a double
        // submit.
        ASSERT_EQ(sent(c.path).size(), 1);
        EXPECT_EQ(sent(c.path)[0].json(), c.body);
        // Every outcome leaves the user on the form, the input kept.
        EXPECT_EQ(p->pushed(), form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->findChild<FormField *>()->text().isEmpty());
        delete page.data();
    }
}

TEST_F(LoginPageTest, BackReturnsToTheLoginFormAndEachOpeningIsFresh) {
    LoginPage *p = openPage();
    struct Case {
        const char *why;
        // Returns void because ASSERT_TRUE, used in two of the lambdas, leaves its function with a
        // plain return.
        std::function<void()> open;
        const char *objectName;
    };
    const Case cases[] = {
        {"注册", [p] { p->loginForm()->registerButton()->click(); }, "Register"},
        {"重置密码",
         [p] {
             p->loginForm()->moreButton()->click();
             // The sheet is a Qt popup and not a child reached through the form, so it is fetched
             // as the active popup right after the click that opens it. Entry 0 leads to the
             // password form and entry 1 to the e-mail form.
             auto *sheet = qobject_cast<BottomSheet *>(QApplication::activePopupWidget());
             ASSERT_TRUE(sheet);
             sheet->entry(0)->click();
         },
         "UpdatePwd"},
        {"更换绑定邮箱",
         [p] {
             p->loginForm()->moreButton()->click();
             auto *sheet = qobject_cast<BottomSheet *>(QApplication::activePopupWidget());
             ASSERT_TRUE(sheet);
             EXPECT_EQ(sheet->entry(1)->text(), "更换绑定邮箱");
             // A handle, at most 640 wide, each entry with its symbol and a forward arrow.
             EXPECT_TRUE(sheet->dragHandle());
             // The page is its own window and 900 wide, so the smaller value, the sheet's limit,
             // applies here.
             EXPECT_EQ(sheet->width(), std::min(LoginForm::kMoreSheetMaxWidth, p->window()->width()));
             EXPECT_EQ(sheet->entry(0)->findChildren<QLabel *>().size(), 2);
             EXPECT_EQ(sheet->entry(1)->findChildren<QLabel *>().size(), 2);
             sheet->entry(1)->click();
         },
         "UpdateEmail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The second round is the real test of freshness: a form that was reused would still hold
        // the text typed in the first.
        for (int round = 0; round < 2; ++round) {
            c.open();
            // A guarded pointer, so the destruction of the form can be observed at the end of the
            // round.
            QPointer<AccountForm> form = p->pushed();
            ASSERT_TRUE(form);
            EXPECT_EQ(form->objectName(), c.objectName);
            EXPECT_TRUE(form->isVisible());
            EXPECT_FALSE(p->loginForm()->isVisible());
            // Fresh: empty fields and a first countdown of 120.
            for (auto *f : form->findChildren<FormField *>()) {
                EXPECT_TRUE(f->text().isEmpty());
                fill(f, "typed");
            }
            for (auto *b : form->findChildren<CodeButton *>()) {
                EXPECT_EQ(b->countdown(), CodeButton::kFirstCountdown);
            }
            // Going back takes effect at once for the user, with the login form visible again,
            // while the form itself is destroyed later from the event loop. Hence two direct
            // checks and then a wait.
            form->findChild<QPushButton *>("backButton")->click();
            EXPECT_FALSE(p->pushed());
            EXPECT_TRUE(p->loginForm()->isVisible());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, kWaitMs)); // its input went with it
        }
    }
}

TEST_F(LoginPageTest, AgreementLinkOpensTheConfiguredPage) {
    QStringList opened;
    // Takes the place of the real opener, so no browser starts and the addresses can be compared.
    HomeServices::current().urlOpener = [&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    };
    LoginForm *form = openPage()->loginForm();
    form->agreementLink()->click();
    // Changed between two clicks on the same form, which shows that the address is built at the
    // click and not when the form is made. The new value ends in a slash, and the result still has
    // a single one before the last part.
    runTask(
        find<ConfigServiceLogic>()->updateConfig(QStringLiteral("site_url"), QStringLiteral("https://terms.example/")));
    form->agreementLink()->click();
    EXPECT_EQ(opened, (QStringList{"https://tolvexpro.example/agreement", "https://terms.example/agreement"}));
    EXPECT_FALSE(form->agreementBox()->isChecked()); // the link does not tick the box
}

TEST_F(LoginPageTest, TheRouteBuildsAFreshLoginPageEachTime) {
    RoutePages pages;
    registerAccountPages(pages);
    // Both pages are kept alive together; if the first were freed before the second was built, the
    // two could share an address and the comparison would prove nothing.
    std::unique_ptr<QWidget> first(pages.build(RoutePages::kLogin));
    std::unique_ptr<QWidget> second(pages.build(RoutePages::kLogin));
    EXPECT_TRUE(qobject_cast<LoginPage *>(first.get()));
    EXPECT_TRUE(qobject_cast<LoginPage *>(second.get()));
    EXPECT_NE(first.get(), second.get());
}

// Against the fake service's account endpoints: register with a mailed code,
// then log in with the new account.
TEST_F(LoginPageTest, RegisterThenLogInAgainstTheAccountEndpoints) {
    FakeAccounts accounts(fake);
    LoginPage *p = openPage();
    p->loginForm()->registerButton()->click();
    auto *reg = qobject_cast<Register *>(p->pushed());
    ASSERT_TRUE(reg);
    // Keeps the countdown from moving during the test; it is set before the press that starts it.
    reg->codeButton()->setTickInterval(3600 * 1000);
    fill(reg->nameField(), "bob");
    fill(reg->emailField(), "bob@example.com");
    reg->codeButton()->click();
    // The code is made by the fake service, so the test must wait for the mail before it can copy
    // the code into the field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accounts.mailed.contains("bob@example.com"); }, kWaitMs));
    fill(reg->codeField(), accounts.mailed.value("bob@example.com"));
    fill(reg->passwordField(), "pw-bob");
    fill(reg->confirmationField(), "pw-bob");
    reg->registerButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.empty(); }, kWaitMs));
    EXPECT_EQ(toasts.back().title, "注册成功");
    // The toast shows what the form reported; this shows that the service really holds the
    // account.
    ASSERT_TRUE(accounts.byEmail("bob@example.com"));

    // Registering does not log in, so the test goes back and enters the new name and password by
    // hand.
    reg->findChild<QPushButton *>("backButton")->click();
    LoginForm *form = p->loginForm();
    fill(form->nameField(), "bob");
    fill(form->passwordField(), "pw-bob");
    form->agreementBox()->setChecked(true);
    form->loginButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return index->state.currentRoute.value() == "/hosts"; }, kWaitMs));
    // Login was by name, so finding the e-mail address here shows that the user held is the
    // account just registered.
    EXPECT_EQ(find<UserServiceLogic>()->state->user()->email, "bob@example.com");
}

} // namespace
} // namespace tolvex::test
