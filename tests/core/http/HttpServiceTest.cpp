#include "HttpTestSupport.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <stdexcept>

namespace tolvex::test {
namespace {

using HttpServiceTest = ServiceFixture;

// Records the order in which the callbacks ran.
struct CallbackLog {
    std::vector<std::string> calls;
    HttpFailure failure;

    RequestCallbacks callbacks() {
        return {[this](const Json &) { calls.push_back("success"); },
                [this](const HttpFailure &f) {
                    calls.push_back("error");
                    failure = f;
                },
                [this] { calls.push_back("done"); }};
    }
};

TEST_F(HttpServiceTest, TokenHeaderFollowsTheLoggedInUser) {
    run(service->get("/user"));
    EXPECT_FALSE(lastRequest().hasHeader("ttoken"));

    user.logIn("tok-1");
    run(service->get("/user"));
    EXPECT_EQ(lastRequest().header("ttoken"), "tok-1");

    user.logIn("tok-2"); // a new login takes effect with the next request
    run(service->postJson("/user/update-pwd", Json{{"password", "x"}}));
    EXPECT_EQ(lastRequest().header("ttoken"), "tok-2");

    user.logIn(""); // a user without a token
    run(service->postForm("/user/login", {{"name", "a"}}));
    EXPECT_FALSE(lastRequest().hasHeader("ttoken"));
}

TEST_F(HttpServiceTest, TheTokenFollowsRedirectsWithinTheServiceOnly) {
    FakeService elsewhere; // another origin: same address, another port
    ASSERT_TRUE(elsewhere.start());
    elsewhere.setDefaultAnswer(FakeAnswer::envelope(Json{{"name", "x"}}));
    user.logIn("tok-1");

    fake.answer("/old/user", FakeAnswer::redirect("/user"));
    fake.answer("/user", FakeAnswer::envelope(Json{{"name", "alice"}}));
    const auto within = run(service->get("/old/user"));
    ASSERT_TRUE(within);
    EXPECT_EQ((*within)["data"]["name"], "alice");
    EXPECT_EQ(lastRequest().path, "/user");
    EXPECT_EQ(lastRequest().header("ttoken"), "tok-1");

    fake.answer("/moved", FakeAnswer::redirect(elsewhere.baseUrl().toUtf8() + "/user"));
    const auto away = run(service->get("/moved"));
    EXPECT_FALSE(away);
    EXPECT_EQ(lastRequest().path, "/moved");
    for (const RecordedRequest &r : elsewhere.requests()) {
        EXPECT_FALSE(r.hasHeader("ttoken")) << r.target.toStdString();
    }
}

TEST_F(HttpServiceTest, SuccessRunsOnSuccessThenOnDoneAndReturnsTheAnswer) {
    fake.answer("/notice/new", FakeAnswer::envelope(Json{{"id", 7}, {"title", "t"}}));
    CallbackLog log;
    const auto answer = run(service->get("/notice/new", {}, log.callbacks()));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["data"]["id"], 7);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"success", "done"}));
}

TEST_F(HttpServiceTest, MissingLoginWhileLoggedInLogsOutAndPassesTheAnswerOn) {
    user.logIn("tok");
    fake.answer("/synV2", FakeAnswer::missingLogin());
    CallbackLog log;
    const auto answer = run(service->get("/synV2", {}, log.callbacks()));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["code"], "401");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"success", "done"}));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "操作失败");
    EXPECT_EQ(toasts[0].text, "未登录，请先进行登录");
    EXPECT_EQ(toasts[0].kind, ToastKind::error);
    EXPECT_EQ(toasts[0].displayMs, 2000);
    EXPECT_EQ(user.logOuts, 1);
    EXPECT_EQ(loginPagesShown, 1);
}

TEST_F(HttpServiceTest, MissingLoginOpensTheLoginPageThroughTheControllers) {
    service->setLoginNavigator({});
    auto *menu = Registry::find<MenuLogic>(); // registered by the client's constructor
    auto *index = Registry::find<IndexLogic>();
    fake.answer("/synV2", FakeAnswer::missingLogin());
    run(service->get("/synV2")); // logged out: nothing changes
    EXPECT_EQ(menu->state.selectedMenu(), "hosts");
    EXPECT_EQ(index->state.currentRoute(), "/hosts");
    user.logIn("tok");
    run(service->get("/synV2"));
    EXPECT_EQ(menu->state.selectedMenu(), "login");
    EXPECT_EQ(index->state.currentRoute(), "/login");
}

TEST_F(HttpServiceTest, MissingLoginWhileLoggedOutGivesNothing) {
    fake.answer("/synV2", FakeAnswer::missingLogin());
    CallbackLog log;
    const auto answer = run(service->get("/synV2", {}, log.callbacks()));
    EXPECT_FALSE(answer);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
    EXPECT_EQ(log.failure.kind, HttpFailure::Kind::notLoggedIn);
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_EQ(user.logOuts, 0);
    EXPECT_EQ(loginPagesShown, 0);
}

TEST_F(HttpServiceTest, FailingLoginHandlingGivesNothingInsteadOfThrowing) {
    user.logIn("tok");
    service->setLoginNavigator([] { throw std::runtime_error("no navigator yet"); });
    fake.answer("/synV2", FakeAnswer::missingLogin());
    CallbackLog log;
    EXPECT_FALSE(run(service->get("/synV2", {}, log.callbacks())));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
    EXPECT_EQ(log.failure.kind, HttpFailure::Kind::hook);
    EXPECT_EQ(user.logOuts, 1);
}

TEST_F(HttpServiceTest, NumericCodeAndOtherShapesPassUntouched) {
    user.logIn("tok");
    for (const FakeAnswer &a :
         {FakeAnswer::missingLoginNumber(), FakeAnswer{200, "application/json", "[1,2]", false, {}},
          FakeAnswer{200, "application/json", "\"401\"", false, {}}}) {
        fake.answer("/x", a);
        const auto answer = run(service->get("/x"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->dump(), Json::parse(a.body.toStdString()).dump());
    }
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(user.logOuts, 0);
}

TEST_F(HttpServiceTest, FailuresGiveNothingAndRunOnErrorThenOnDone) {
    struct Case {
        const char *name;
        FakeAnswer answer;
        HttpFailure::Kind kind;
        int status;
    };
    const Case cases[] = {
        {"malformed JSON", FakeAnswer::malformedJson(), HttpFailure::Kind::decode, 200},
        {"server error", FakeAnswer::httpStatus(500, "{\"success\":false}"), HttpFailure::Kind::status, 500},
        {"not found", FakeAnswer::httpStatus(404), HttpFailure::Kind::status, 404},
        {"redirect", FakeAnswer::httpStatus(304), HttpFailure::Kind::status, 304},
        // The body of a non-2xx answer is not examined: no logout.
        {"401 status", FakeAnswer::httpStatus(401, FakeAnswer::missingLogin().body), HttpFailure::Kind::status, 401},
    };
    user.logIn("tok");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("/fail", c.answer);
        CallbackLog log;
        EXPECT_FALSE(run(service->get("/fail", {}, log.callbacks())));
        EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
        EXPECT_EQ(log.failure.kind, c.kind);
        EXPECT_EQ(log.failure.status, c.status);
        EXPECT_FALSE(run(service->postJson("/fail", Json::object())));
        EXPECT_FALSE(run(service->postForm("/fail", {{"a", "b"}})));
    }
    EXPECT_EQ(user.logOuts, 0);
    EXPECT_TRUE(toasts.empty());
}

// A body past the limit fails like any failure, and the client stops reading
// it: the fake is cut off long before the end of what it would send.
TEST_F(HttpServiceTest, AnAnswerPastItsLimitGivesNothingAndIsNotReadToTheEnd) {
    const qint64 limit = HttpTransport::kAnswerLimit;
    struct Case {
        const char *name;
        qint64 bytes;
        bool answered;
    };
    const Case cases[] = {
        {"under the limit", limit - 1024, true},
        {"sixteen times the limit", 16 * limit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto progress = std::make_shared<StreamedBody>();
        fake.answer("/notice/new", FakeAnswer::hugeChunked(c.bytes, progress));
        CallbackLog log;
        const auto answer = run(service->get("/notice/new", {}, log.callbacks()));
        EXPECT_EQ(answer.has_value(), c.answered);
        if (c.answered) {
            EXPECT_EQ(log.calls, (std::vector<std::string>{"success", "done"}));
            EXPECT_TRUE(answer->at("data").is_string());
            continue;
        }
        EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
        EXPECT_EQ(log.failure.kind, HttpFailure::Kind::tooLarge);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->cutByPeer || progress->ended; }, 60000));
        EXPECT_TRUE(progress->cutByPeer);
        EXPECT_LT(progress->sent, c.bytes / 2);
    }
    // The same for a POST's answer and for an event stream that never ends.
    const auto posted = std::make_shared<StreamedBody>();
    fake.answer("/synV2", FakeAnswer::hugeChunked(16 * limit, posted));
    EXPECT_FALSE(run(service->postJson("/synV2", Json::object())));
    const auto streamed = std::make_shared<StreamedBody>();
    fake.answer("/ai", FakeAnswer::hugeEventStream(16 * limit, streamed));
    qint64 eventBytes = 0;
    EXPECT_FALSE(run(service->postEventStream("/ai", Json::object(),
                                              [&](const QString &event) { eventBytes += event.size(); })));
    EXPECT_GT(eventBytes, 0);
    for (const auto &p : {posted, streamed}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->cutByPeer || p->ended; }, 60000));
        EXPECT_TRUE(p->cutByPeer);
        EXPECT_LT(p->sent, 8 * limit);
    }
}

TEST_F(HttpServiceTest, RefusedConnectionGivesNothing) {
    quint16 closedPort = 0;
    {
        FakeService gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    ASSERT_TRUE(service->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    CallbackLog log;
    EXPECT_FALSE(run(service->get("/user", {}, log.callbacks())));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
    EXPECT_EQ(log.failure.kind, HttpFailure::Kind::network);
}

TEST_F(HttpServiceTest, FailingOnSuccessBecomesAFailure) {
    CallbackLog log;
    RequestCallbacks callbacks = log.callbacks();
    callbacks.onSuccess = [](const Json &) { throw std::runtime_error("caller bug"); };
    EXPECT_FALSE(run(service->get("/user", {}, callbacks)));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
    EXPECT_EQ(log.failure.kind, HttpFailure::Kind::callback);
    EXPECT_EQ(log.failure.message, "caller bug");
}

TEST_F(HttpServiceTest, FailingOnErrorStillRunsOnDoneAndReachesTheCaller) {
    fake.answer("/fail", FakeAnswer::httpStatus(500));
    int done = 0;
    RequestCallbacks callbacks{{}, [](const HttpFailure &) { throw std::runtime_error("boom"); }, [&] { ++done; }};
    EXPECT_THROW(run(service->get("/fail", {}, callbacks)), std::runtime_error);
    EXPECT_EQ(done, 1);
}

TEST_F(HttpServiceTest, PlainTextAnswerArrivesAsAJsonString) {
    fake.answer("/ai/command", FakeAnswer::text("ls -la"));
    const auto answer = run(service->postForm("/ai/command", {{"cmd", "list"}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json("ls -la"));
}

TEST_F(HttpServiceTest, PostWithoutDataHasNoBody) {
    run(service->postJson("/command/unUse/1"));
    EXPECT_EQ(lastRequest().method, "POST");
    EXPECT_TRUE(lastRequest().body.isEmpty());
    EXPECT_FALSE(lastRequest().hasHeader("content-type"));
}

// Only the connection phase is timed: a slow answer is awaited.
TEST_F(HttpServiceTest, SlowAnswerOutlivesTheConnectTimeOut) {
    service->setConnectTimeoutMs(200);
    fake.answer("/slow", FakeAnswer::stalled());
    bool finished = false;
    HttpService::Answer answer;
    // No captures: a coroutine lambda's captures die with the lambda object.
    auto wait = [](HttpService *s, HttpService::Answer &out, bool &done) -> QCoro::Task<> {
        out = co_await s->get("/slow");
        done = true;
    };
    auto task = wait(service, answer, finished);
    ASSERT_TRUE(fake.waitForRequests(1));
    QTest::qWait(700);
    EXPECT_FALSE(finished);
    fake.releaseStalled(FakeAnswer::envelope("late"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(finished); }, 30000));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["data"], "late");
}

TEST_F(HttpServiceTest, ClientDestroyedMidRequestGivesNothing) {
    fake.answer("/slow", FakeAnswer::stalled());
    bool finished = false;
    HttpService::Answer answer = Json("untouched");
    CallbackLog log;
    auto wait = [](HttpService *s, RequestCallbacks cb, HttpService::Answer &out, bool &done) -> QCoro::Task<> {
        out = co_await s->get("/slow", {}, std::move(cb));
        done = true;
    };
    auto task = wait(service, log.callbacks(), answer, finished);
    ASSERT_TRUE(fake.waitForRequests(1));
    Registry::remove<HttpService>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // gone now
    service = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(finished); }, 30000));
    EXPECT_FALSE(answer);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
}

TEST_F(HttpServiceTest, ConnectionNotAcceptedGivesUpAfterFiveSeconds) {
    NeverAcceptingListener listener;
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.connectStalls(300)) << "the kernel completed a connection to a full accept queue";
    ASSERT_TRUE(service->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(listener.port())));
    EXPECT_EQ(service->connectTimeoutMs(), 5000);
    CallbackLog log;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(run(service->get("/user", {}, log.callbacks())));
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 4950);
    EXPECT_LE(elapsed, 8000);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error", "done"}));
    EXPECT_EQ(log.failure.kind, HttpFailure::Kind::connectTimeout);
}

TEST(HttpServiceBaseUrl, OnlyHttpsOrLoopbackHttp) {
    struct Case {
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.tolvexpro.example", true},
        {"https://api.tolvexpro.example/v2", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.3.4.5", true},
        {"http://[::1]:9000", true},
        {"http://localhost:1", true},
        {"http://api.tolvexpro.example", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"https://user:pw@api.tolvexpro.example", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HttpService::isAcceptableBaseUrl(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)), c.accepted)
            << c.url;
    }
}

TEST(HttpServiceBaseUrl, EnvironmentOverridesTheDefault) {
    qunsetenv(HttpService::kBaseUrlVariable);
    EXPECT_EQ(HttpService::configuredBaseUrl(), QUrl("https://api.tolvexpro.example"));
    qputenv(HttpService::kBaseUrlVariable, "http://127.0.0.1:4567/api");
    EXPECT_EQ(HttpService::configuredBaseUrl(), QUrl("http://127.0.0.1:4567/api"));
    {
        HttpService service({}, CredentialStore(CredentialStore::Mode::FileOnly)); // nobody logged in
        EXPECT_EQ(service.baseUrl(), QUrl("http://127.0.0.1:4567/api"));
    }
    qputenv(HttpService::kBaseUrlVariable, "http://evil.example");
    EXPECT_EQ(HttpService::configuredBaseUrl(), QUrl("https://api.tolvexpro.example"));
    qunsetenv(HttpService::kBaseUrlVariable);
    // The client's constructor registered the stores: they go with it.
    Registry::instance().clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HttpServiceTest, BasePathIsKept) {
    ASSERT_TRUE(service->setBaseUrl(fake.baseUrl() + "/api/"));
    run(service->get("/user"));
    EXPECT_EQ(lastRequest().target, "/api/user");
}

} // namespace
} // namespace tolvex::test
