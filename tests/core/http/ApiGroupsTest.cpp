#include "HttpTestSupport.h"

#include "core/http/CommandMarketApi.h"
#include "core/http/ConfigApi.h"
#include "core/http/NoticeApi.h"
#include "core/http/SyncApi.h"
#include "core/http/TermApi.h"
#include "core/http/UserApi.h"
#include "core/logic/command_market/CommandMarketLogic.h"

#include <functional>
#include <optional>

namespace tolvex::test {
namespace {

using ApiGroupsTest = ServiceFixture;

enum class Body { none, json, form };

struct ApiCase {
    const char *name;
    std::function<QCoro::Task<HttpService::Answer>()> call;
    QByteArray method;
    QByteArray target; // path and query as they reach the service
    Body body = Body::none;
    Json json = nullptr;
    FormFields form = {};
};

TEST_F(ApiGroupsTest, EveryOperationSendsItsPathMethodAndBody) {
    const Json registration{{"name", "ann"}, {"pwd", "p w"}, {"email", "a@b.c"}, {"emailCode", "1234"}};
    const Json emailChange{{"email", "a@b.c"}, {"code", "1"}, {"newEmail", "n@b.c"}, {"newCode", "2"}};
    const Json pwdChange{{"password", "np"}, {"email", "a@b.c"}, {"code", "9"}};
    const Json use{{"commandId", 12}, {"syncCommandId", "local-1"}};
    const Json share{{"title", "t"}, {"content", "ls"}, {"share", 0}, {"classId", 3}, {"syncCommandId", "l"}};
    Json shared = share;
    shared["share"] = 1;

    const std::vector<ApiCase> cases = {
        {"getUserInfo", [] { return UserApi::getUserInfo(); }, "GET", "/user"},
        {"login",
         [] {
             return UserApi::login({{"name", "ann"}, {"pwd", "p&w=1"}});
         },
         "POST",
         "/user/login",
         Body::form,
         nullptr,
         {{"name", "ann"}, {"pwd", "p&w=1"}}},
        {"register", [&] { return UserApi::registerUser(registration); }, "POST", "/user/register/pro", Body::json,
         registration},
        {"sendEmailCode",
         [] {
             return UserApi::sendEmailCode({{"email", "a+b@c.d"}});
         },
         "GET", "/user/email-code?email=a%2Bb%40c.d"},
        {"updateEmail", [&] { return UserApi::updateEmail(emailChange); }, "POST", "/user/update-email", Body::json,
         emailChange},
        {"updatePwd", [&] { return UserApi::updatePwd(pwdChange); }, "POST", "/user/update-pwd", Body::json, pwdChange},
        {"getClouds", [] { return UserApi::getClouds(); }, "GET", "/synV2"},
        {"getFriendsLogo", [] { return UserApi::getFriendsLogo(); }, "GET", "/friends"},
        {"getGroupQrcode", [] { return UserApi::getGroupQrcode(); }, "GET", "/groups_qrcode"},
        {"removeOneSyncById", [] { return SyncApi::removeOneSyncById("a/b c?#"); }, "POST",
         "/synV2/remove/a%2Fb%20c%3F%23"},
        {"command",
         [] {
             return TermApi::command({{"cmd", "列出文件"}});
         },
         "POST",
         "/ai/command",
         Body::form,
         nullptr,
         {{"cmd", "列出文件"}}},
        {"getNew", [] { return NoticeApi::getNew(); }, "GET", "/notice/new"},
        {"getNewVersion", [] { return ConfigApi::getNewVersion(0); }, "GET", "/versions/0"},
        {"pageCommandMarket",
         [] {
             return CommandMarketApi::pageCommandMarket({2, 20, "ls -l&x=1", 7});
         },
         "GET", "/command/page?current=2&size=20&share=1&keyword=ls%20-l%26x%3D1&classId=7"},
        {"useCommandMarket", [&] { return CommandMarketApi::useCommandMarket(use); }, "POST", "/command/use",
         Body::json, use},
        {"shareCommandMarket", [&] { return CommandMarketApi::shareCommandMarket(share); }, "POST", "/command",
         Body::json, shared},
        {"unUseCommandMarket", [] { return CommandMarketApi::unUseCommandMarket("../x"); }, "POST",
         "/command/unUse/..%2Fx"},
        {"removeCommandMarket", [] { return CommandMarketApi::removeCommandMarket("42"); }, "POST",
         "/command/delete/42"},
    };

    user.logIn("tok");
    fake.setDefaultAnswer(FakeAnswer::envelope(Json{{"echo", true}}));
    for (const ApiCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        const auto answer = run(c.call());
        ASSERT_EQ(fake.requests().size(), 1u);
        const RecordedRequest &r = lastRequest();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.header("ttoken"), "tok");
        switch (c.body) {
        case Body::none: EXPECT_TRUE(r.body.isEmpty()); break;
        case Body::json:
            EXPECT_TRUE(r.header("content-type").startsWith("application/json"));
            EXPECT_EQ(r.json().dump(), c.json.dump()); // fields and their order
            break;
        case Body::form:
            EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data"));
            EXPECT_EQ(r.formFields(), c.form);
            break;
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["data"]["echo"], true); // the answer is passed through
    }
}

TEST_F(ApiGroupsTest, CommandClassesAreReadFromData) {
    fake.answer(
        "/command-class/list",
        FakeAnswer::envelope(Json::array(
            {Json{{"id", 1}, {"name", "网络"}, {"userId", 5}, {"sort", 1}, {"createTime", "a"}, {"updateTime", "b"}},
             Json{{"id", 2}, {"name", "文件"}, {"sort", 2}, {"createTime", "a"}, {"updateTime", "b"}}})));
    const auto classes = run(CommandMarketApi::listCommandMarketClass());
    ASSERT_TRUE(classes);
    ASSERT_EQ(classes->size(), 2);
    EXPECT_EQ((*classes)[0], (CommandMarketClassModel{1, "网络"}));
    EXPECT_EQ((*classes)[1], (CommandMarketClassModel{2, "文件"}));
    EXPECT_EQ(lastRequest().target, "/command-class/list");
    EXPECT_TRUE(toasts.empty());
}

TEST_F(ApiGroupsTest, ServiceDefaultsAnswerEveryEndpoint) {
    fake.useServiceDefaults();
    const auto user = run(UserApi::getUserInfo());
    ASSERT_TRUE(user);
    EXPECT_EQ((*user)["data"]["status"], 1);
    EXPECT_EQ(run(CommandMarketApi::listCommandMarketClass()), (QList<CommandMarketClassModel>{{1, "网络"}}));
    const auto version = run(ConfigApi::getNewVersion(0));
    ASSERT_TRUE(version);
    EXPECT_EQ((*version)["data"]["versNum"], 210);
    EXPECT_TRUE(toasts.empty());
}

// The API gives nothing and shows nothing; the logic that asks shows the toast.
TEST_F(ApiGroupsTest, CommandClassFailuresToastAndGiveAnEmptyList) {
    const Json badElement =
        Json::array({Json{{"id", "1"}, {"name", "x"}, {"sort", 1}, {"createTime", "a"}, {"updateTime", "b"}}});
    const FakeAnswer answers[] = {
        FakeAnswer::envelope(Json::array(), false, "no"),
        FakeAnswer::envelope(badElement),
        FakeAnswer::envelope(Json::object()),
        FakeAnswer::httpStatus(503),
        FakeAnswer::malformedJson(),
    };
    for (const FakeAnswer &a : answers) {
        toasts.clear();
        fake.answer("/command-class/list", a);
        EXPECT_FALSE(run(CommandMarketApi::listCommandMarketClass()));
        EXPECT_TRUE(toasts.empty());
        EXPECT_TRUE(run(CommandMarketLogic::fetchClasses()).isEmpty());
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].title, "失败");
        EXPECT_EQ(toasts[0].text, "命令分类加载失败，请稍后重试");
        EXPECT_EQ(toasts[0].kind, ToastKind::error);
    }
}

TEST_F(ApiGroupsTest, CommandClassesFromAnUnreachableService) {
    quint16 closedPort = 0;
    {
        FakeService gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    ASSERT_TRUE(service->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    EXPECT_FALSE(run(CommandMarketApi::listCommandMarketClass()));
    EXPECT_TRUE(run(CommandMarketLogic::fetchClasses()).isEmpty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "命令分类加载失败，请稍后重试");
}

TEST(CommandMarketClassModelTest, RejectsMistypedMembers) {
    const Json good{{"id", 1}, {"name", "n"}, {"userId", nullptr}, {"sort", 0}, {"createTime", ""}, {"updateTime", ""}};
    EXPECT_EQ(CommandMarketClassModel::fromJson(good), (CommandMarketClassModel{1, "n"}));
    for (const char *key : {"id", "name", "sort", "createTime", "updateTime"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(CommandMarketClassModel::fromJson(missing), std::invalid_argument) << key;
    }
    for (const auto &[key, value] : std::vector<std::pair<const char *, Json>>{
             {"id", 1.5}, {"name", 3}, {"userId", "5"}, {"sort", "1"}, {"createTime", 0}}) {
        Json wrong = good;
        wrong[key] = value;
        EXPECT_THROW(CommandMarketClassModel::fromJson(wrong), std::invalid_argument) << key;
    }
}

} // namespace
} // namespace tolvex::test
