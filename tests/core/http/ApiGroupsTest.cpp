#include "HttpTestSupport.h"

#include "core/http/CommandMarketApi.h"
#include "core/http/ConfigApi.h"
#include "core/http/NoticeApi.h"
#include "core/http/SyncApi.h"
#include "core/http/TermApi.h"
#include "core/http/UserApi.h"
#include "core/logic/pages/command_market/CommandMarketLogic.h"

#include <functional>
#include <optional>

namespace tolvex::test {
namespace {

using ApiGroupsTest = ServiceFixture;

enum class Body { none, json, form };

// Any call's verdict, whatever payload it reads beside it.
template <typename T>
QCoro::Task<ServiceReply> verdictOf(QCoro::Task<T> call) {
    co_return co_await std::move(call);
}

// j with one member replaced.
Json with(Json j, const char *key, Json value) {
    j[key] = std::move(value);
    return j;
}

struct ApiCase {
    const char *name;
    std::function<QCoro::Task<ServiceReply>()> call;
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
        {"getUserInfo", [] { return verdictOf(UserApi::getUserInfo()); }, "GET", "/user"},
        {"login",
         [] {
             return verdictOf(UserApi::login({{"name", "ann"}, {"pwd", "p&w=1"}}));
         },
         "POST",
         "/user/login",
         Body::form,
         nullptr,
         {{"name", "ann"}, {"pwd", "p&w=1"}}},
        {"register", [&] { return verdictOf(UserApi::registerUser(registration)); }, "POST", "/user/register/pro",
         Body::json, registration},
        {"sendEmailCode",
         [] {
             return verdictOf(UserApi::sendEmailCode({{"email", "a+b@c.d"}}));
         },
         "GET", "/user/email-code?email=a%2Bb%40c.d"},
        {"updateEmail", [&] { return verdictOf(UserApi::updateEmail(emailChange)); }, "POST", "/user/update-email",
         Body::json, emailChange},
        {"updatePwd", [&] { return verdictOf(UserApi::updatePwd(pwdChange)); }, "POST", "/user/update-pwd", Body::json,
         pwdChange},
        {"getClouds", [] { return verdictOf(UserApi::getClouds()); }, "GET", "/synV2"},
        {"getFriendsLogo", [] { return verdictOf(UserApi::getFriendsLogo()); }, "GET", "/friends"},
        {"getGroupQrcode", [] { return verdictOf(UserApi::getGroupQrcode()); }, "GET", "/groups_qrcode"},
        {"removeOneSyncById", [] { return verdictOf(SyncApi::removeOneSyncById("a/b c?#")); }, "POST",
         "/synV2/remove/a%2Fb%20c%3F%23"},
        {"command",
         [] {
             return verdictOf(TermApi::command({{"cmd", "列出文件"}}));
         },
         "POST",
         "/ai/command",
         Body::form,
         nullptr,
         {{"cmd", "列出文件"}}},
        {"getNew", [] { return verdictOf(NoticeApi::getNew()); }, "GET", "/notice/new"},
        {"getNewVersion", [] { return verdictOf(ConfigApi::getNewVersion(0)); }, "GET", "/versions/0"},
        {"pageCommandMarket",
         [] {
             return verdictOf(CommandMarketApi::pageCommandMarket({2, 20, "ls -l&x=1", 7}));
         },
         "GET", "/command/page?current=2&size=20&share=1&keyword=ls%20-l%26x%3D1&classId=7"},
        {"useCommandMarket", [&] { return verdictOf(CommandMarketApi::useCommandMarket(use)); }, "POST", "/command/use",
         Body::json, use},
        {"shareCommandMarket", [&] { return verdictOf(CommandMarketApi::shareCommandMarket(share)); }, "POST",
         "/command", Body::json, shared},
        {"unUseCommandMarket", [] { return verdictOf(CommandMarketApi::unUseCommandMarket("../x")); }, "POST",
         "/command/unUse/..%2Fx"},
        {"removeCommandMarket", [] { return verdictOf(CommandMarketApi::removeCommandMarket("42")); }, "POST",
         "/command/delete/42"},
    };

    user.logIn("tok");
    fake.setDefaultAnswer(FakeAnswer::envelope(Json{{"echo", true}}));
    for (const ApiCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        const ServiceReply reply = run(c.call());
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
        EXPECT_EQ(reply.kind, ServiceReply::Kind::accepted); // the answer's envelope is read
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
    ASSERT_TRUE(user.data);
    EXPECT_EQ((*user.data)->status, 1);
    EXPECT_EQ(run(CommandMarketApi::listCommandMarketClass()), (QList<CommandMarketClassModel>{{1, "网络"}}));
    const auto version = run(ConfigApi::getNewVersion(0));
    ASSERT_TRUE(version.data);
    EXPECT_EQ(version.data->versNum, 210);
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

// Every call reads the envelope alike: only a JSON object is one, only a
// literal true "success" accepts, and only a text "message" is kept.
TEST_F(ApiGroupsTest, EveryCallReadsTheEnvelopeAlike) {
    using Kind = ServiceReply::Kind;
    const struct {
        const char *name;
        FakeAnswer answer;
        Kind kind;
        QString message;
    } cases[] = {
        {"accepted", FakeAnswer::envelope(nullptr, true, "好"), Kind::accepted, "好"},
        {"refused", FakeAnswer::envelope(nullptr, false, "不存在"), Kind::refused, "不存在"},
        {"text success", FakeAnswer::json(R"({"success":"true","message":"x"})"), Kind::refused, "x"},
        {"number success", FakeAnswer::json(R"({"success":1})"), Kind::refused, ""},
        {"no success", FakeAnswer::json(R"({"message":"m"})"), Kind::refused, "m"},
        {"number message", FakeAnswer::json(R"({"success":true,"message":5})"), Kind::accepted, ""},
        {"a list", FakeAnswer::json("[true]"), Kind::notEnvelope, ""},
        {"a text", FakeAnswer::json(R"("done")"), Kind::notEnvelope, ""},
        {"HTTP status", FakeAnswer::httpStatus(503), Kind::noAnswer, ""},
        {"not JSON", FakeAnswer::malformedJson(), Kind::noAnswer, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.setDefaultAnswer(c.answer);
        for (const ServiceReply &reply : {run(SyncApi::removeOneSyncById("1")), run(verdictOf(UserApi::getUserInfo())),
                                          run(verdictOf(CommandMarketApi::pageCommandMarket({})))}) {
            EXPECT_EQ(reply.kind, c.kind);
            EXPECT_EQ(reply.message, c.message);
        }
    }
    EXPECT_TRUE(toasts.empty());
}

// The account is read from an accepted answer only; one that does not read
// says why and gives none.
TEST_F(ApiGroupsTest, TheAccountIsReadFromAnAcceptedAnswer) {
    const Json account{{"id", "u1"}, {"name", "ann"}, {"token", "t"}, {"status", 1}};
    fake.answer("/user/login", FakeAnswer::envelope(account));
    auto user = run(UserApi::login({}));
    ASSERT_TRUE(user.data && *user.data);
    EXPECT_EQ((*user.data)->token, "t");
    EXPECT_TRUE(user.dataError.isEmpty());

    fake.answer("/user/login", FakeAnswer::envelope(account, false, "密码错误"));
    user = run(UserApi::login({}));
    EXPECT_FALSE(user.data);
    EXPECT_TRUE(user.dataError.isEmpty());

    for (const Json &unreadable : {Json(nullptr), Json{{"id", "u1"}}, Json{{"status", "1"}}, Json::array()}) {
        SCOPED_TRACE(unreadable.dump());
        fake.answer("/user", FakeAnswer::envelope(unreadable));
        const auto info = run(UserApi::getUserInfo());
        EXPECT_TRUE(info.accepted());
        EXPECT_FALSE(info.data);
        EXPECT_FALSE(info.dataError.isEmpty());
    }
}

// The lists are read from any envelope whose data is a list, whatever
// "success" says; a list with one unreadable entry is dropped whole.
TEST_F(ApiGroupsTest, ServiceListsReadWholeOrNotAtAll) {
    const Json code{{"id", 1}, {"name", "群"}, {"url", "https://x/q.png"}, {"type", 0}, {"state", 1}};
    const Json bad = with(code, "type", "0");
    const struct {
        const char *name;
        FakeAnswer answer;
        std::optional<std::size_t> size;
        bool error;
    } cases[] = {
        {"accepted", FakeAnswer::envelope(Json::array({code, code})), 2, false},
        {"refused", FakeAnswer::envelope(Json::array({code}), false), 1, false},
        {"empty", FakeAnswer::envelope(Json::array()), 0, false},
        {"one bad entry", FakeAnswer::envelope(Json::array({code, bad})), std::nullopt, true},
        {"data an object", FakeAnswer::envelope(code), std::nullopt, false},
        {"no data", FakeAnswer::envelope(), std::nullopt, false},
        {"a list answer", FakeAnswer::json("[{}]"), std::nullopt, false},
        {"no answer", FakeAnswer::httpStatus(500), std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("/groups_qrcode", c.answer);
        const auto codes = run(UserApi::getGroupQrcode());
        ASSERT_EQ(codes.data.has_value(), c.size.has_value());
        if (c.size) {
            EXPECT_EQ(codes.data->size(), *c.size);
        }
        EXPECT_EQ(!codes.dataError.isEmpty(), c.error);
    }
}

TEST_F(ApiGroupsTest, TheNewVersionNeedsAnIntegerBuildNumber) {
    const struct {
        const char *name;
        FakeAnswer answer;
        std::optional<NewVersion> version;
    } cases[] = {
        {"full", FakeAnswer::envelope(Json{{"versNum", 211}, {"downUrl", "https://d/x.exe"}, {"note", "修复"}}),
         NewVersion{211, "https://d/x.exe", "修复"}},
        {"texts absent", FakeAnswer::envelope(Json{{"versNum", 211}}), NewVersion{211, "", ""}},
        {"texts of another type", FakeAnswer::envelope(Json{{"versNum", 211}, {"downUrl", 5}, {"note", false}}),
         NewVersion{211, "", ""}},
        {"real build", FakeAnswer::envelope(Json{{"versNum", 211.5}}), std::nullopt},
        {"text build", FakeAnswer::envelope(Json{{"versNum", "211"}}), std::nullopt},
        {"no build", FakeAnswer::envelope(Json{{"downUrl", "https://d/x.exe"}}), std::nullopt},
        {"data a list", FakeAnswer::envelope(Json::array({211})), std::nullopt},
        {"refused", FakeAnswer::envelope(Json{{"versNum", 211}}, false), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("/versions/0", c.answer);
        EXPECT_EQ(run(ConfigApi::getNewVersion(0)).data, c.version);
    }
}

TEST_F(ApiGroupsTest, TheNoticeIsTheDataOfAnAcceptedAnswer) {
    const Json notice{{"id", 5}, {"title", "通知"}, {"content", "内容"}, {"url", "https://n/1"}};
    const struct {
        const char *name;
        FakeAnswer answer;
        bool given;
    } cases[] = {
        {"accepted", FakeAnswer::envelope(notice), true},
        {"unsuccessful answer", FakeAnswer::envelope(notice, false), false},
        {"number success", FakeAnswer::json(R"({"success":1,"data":{"id":5}})"), false},
        {"text success", FakeAnswer::json(R"({"success":"yes","data":{"id":5}})"), false},
        {"empty data", FakeAnswer::envelope(Json::object()), false},
        {"data a list", FakeAnswer::envelope(Json::array({notice})), false},
        {"no data", FakeAnswer::envelope(), false},
        {"no answer", FakeAnswer::httpStatus(500), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("/notice/new", c.answer);
        const auto got = run(NoticeApi::getNew());
        ASSERT_EQ(got.data.has_value(), c.given);
        if (c.given) {
            EXPECT_EQ(*got.data,
                      (QVariantMap{{"id", 5}, {"title", "通知"}, {"content", "内容"}, {"url", "https://n/1"}}));
        }
    }
}

// A page reads whole: its records, and its total once it holds any.
TEST_F(ApiGroupsTest, AMarketPageReadsWholeOrNotAtAll) {
    const Json record = marketRecord("r1");
    const Json badRecord = with(record, "use", "no");
    const struct {
        const char *name;
        FakeAnswer answer;
        std::optional<std::size_t> records;
        std::optional<qint64> total;
    } cases[] = {
        {"a page", FakeAnswer::envelope(Json{{"records", Json::array({record, record})}, {"total", 41}}), 2, 41},
        {"empty without total", FakeAnswer::envelope(Json{{"records", Json::array()}}), 0, std::nullopt},
        {"records without total", FakeAnswer::envelope(Json{{"records", Json::array({record})}}), std::nullopt, {}},
        {"real total",
         FakeAnswer::envelope(Json{{"records", Json::array({record})}, {"total", 4.5}}),
         std::nullopt,
         {}},
        {"a bad record",
         FakeAnswer::envelope(Json{{"records", Json::array({record, badRecord})}, {"total", 2}}),
         std::nullopt,
         {}},
        {"records a text", FakeAnswer::envelope(Json{{"records", "r1"}, {"total", 1}}), std::nullopt, {}},
        {"no records", FakeAnswer::envelope(Json{{"total", 1}}), std::nullopt, {}},
        {"data a list", FakeAnswer::envelope(Json::array({record})), std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("/command/page", c.answer);
        const auto page = run(CommandMarketApi::pageCommandMarket({}));
        EXPECT_TRUE(page.accepted());
        ASSERT_EQ(page.data.has_value(), c.records.has_value());
        EXPECT_EQ(page.dataError.isEmpty(), c.records.has_value());
        if (c.records) {
            EXPECT_EQ(page.data->records.size(), *c.records);
            EXPECT_EQ(page.data->total, c.total);
        }
    }
    fake.answer("/command/page", FakeAnswer::envelope(Json{{"records", Json::array({record})}, {"total", 1}}, false));
    const auto refused = run(CommandMarketApi::pageCommandMarket({}));
    EXPECT_FALSE(refused.data);
    EXPECT_TRUE(refused.dataError.isEmpty());
}

// The proposal is found in the whole answer taken as text, envelope or not.
TEST_F(ApiGroupsTest, TheAssistantsProposalIsFoundInAnyAnswer) {
    const AssistantAnswer::Command ls{"ls -la", "列出文件"};
    const struct {
        const char *name;
        FakeAnswer answer;
        std::optional<AssistantAnswer::Command> proposal;
    } cases[] = {
        {"in data", FakeAnswer::envelope(R"(好的<结果>{"command":"ls -la","description":"列出文件"}</结果>)"), ls},
        {"a bare text", FakeAnswer::json(R"("<结果>{\"command\":\"ls -la\",\"description\":\"列出文件\"}</结果>")"),
         ls},
        {"refused", FakeAnswer::envelope(R"(<结果>{"command":"ls -la","description":"列出文件"}</结果>)", false), ls},
        {"no tag", FakeAnswer::envelope("ls -la"), std::nullopt},
        {"no answer", FakeAnswer::httpStatus(502), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("/ai/command", c.answer);
        EXPECT_EQ(run(TermApi::command({{"cmd", "列出文件"}})).data, c.proposal);
    }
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
