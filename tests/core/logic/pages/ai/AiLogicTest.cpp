/*
 * Runs AiLogic over HTTP against a local fake assistant whose event stream the tests control.
 * sendMessage appends the question and an empty answer, posts the question, and lets completed
 * events extend that answer. When a transfer fails, the logic asks its retry timer for a wait;
 * HeldRetries records the delay and keeps the callback, so no test sits through the real pause. A
 * test either scripts the attempts before it sends the question, or waits for the stream to open
 * and then feeds it by index.
 */
#include "core/common/registry/Registry.h"
#include "core/http/HttpTestSupport.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "support/EventLoopWait.h"
#include "support/FakeAssistant.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tolvex {
namespace {

using test::FakeAssistant;
using test::waitUntil;
using End = FakeAssistant::Attempt::End;

constexpr int kWaitMs = 30000;

// Holds the retry waits until the test lets them run, and keeps how long each asked for.
struct HeldRetries {
    std::vector<int> delays;
    std::vector<std::function<void()>> pending;

    // The returned callable holds this object's address, so the logic must be given another timer
    // before this object is destroyed. TearDown does that.
    AiLogic::RetryTimer timer() {
        return [this](int ms, std::function<void()> then) {
            delays.push_back(ms);
            pending.push_back(std::move(then));
        };
    }
    void runAll() {
        // The list is emptied before the callbacks run, because a callback may schedule the next
        // retry and push into pending while the loop is going.
        for (auto &then : std::exchange(pending, {})) {
            then();
        }
    }
};

class AiLogicTest : public test::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        logic = Registry::put<AiLogic>();
        // Must come before the first sendMessage, or a failure would wait on the logic's own timer
        // and never show up in retries.
        logic->setRetryTimer(retries.timer());
    }

    void TearDown() override {
        // Every stream ends before the next test: no service to ask again, and retries at once.
        logic->setRetryTimer([](int, std::function<void()> then) { then(); });
        Registry::remove<HttpService>();
        // A deferred deletion normally waits for the event loop. Sending it here destroys the
        // removed service before the wait below begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // gone now
        // The fixture's pointer would otherwise refer to the service that was just destroyed.
        service = nullptr;
        EXPECT_TRUE(waitUntil([&] { return !logic->answering(); }, kWaitMs));
        ServiceFixture::TearDown();
    }

    // Message 0 is the greeting, so the n-th question sits at 2n-1 and its answer at 2n: the
    // second question is message 3 and its answer message 4.
    const QString &answer(std::size_t i) const { return logic->state.messages.at(i).text; }
    // Text arrives through the event loop, so this polls. The size is checked first because the
    // lookup needs an existing message.
    bool answerIs(std::size_t i, const QString &text) const {
        return waitUntil([&] { return logic->state.messages.size() > i && answer(i) == text; }, kWaitMs);
    }

    FakeAssistant assistant{fake};
    HeldRetries retries;
    AiLogic *logic = nullptr;
};

TEST_F(AiLogicTest, RegisteredOnceWithAClosedPanelAndTheGreeting) {
    EXPECT_EQ(Registry::put<AiLogic>(), logic);
    EXPECT_FALSE(logic->state.panelVisible());
    EXPECT_FALSE(logic->state.dockedRight());
    ASSERT_EQ(logic->state.messages.size(), 1u);
    EXPECT_EQ(logic->state.messages.at(0),
              (AiMessage{AiMessage::Role::assistant, QStringLiteral("欢迎使用 Tolvex 大模型！我可以帮您解答问题。")}));
}

TEST_F(AiLogicTest, TheAnswerGrowsWithEachEvent) {
    // The user is logged in on purpose, so that the missing login header checked below means
    // something.
    user.logIn("secret-token");
    QSignalSpy scrolls(&logic->state, &AiState::scrollToBottomRequested);
    logic->sendMessage(" 怎么查看端口 ");
    EXPECT_TRUE(logic->state.panelVisible());
    ASSERT_EQ(logic->state.messages.size(), 3u);
    EXPECT_EQ(logic->state.messages.at(1), (AiMessage{AiMessage::Role::user, " 怎么查看端口 "}));
    EXPECT_EQ(logic->state.messages.at(2), (AiMessage{AiMessage::Role::assistant, ""}));
    EXPECT_EQ(scrolls.count(), 0) << "adding a question does not scroll";

    // The stream has to be open before anything can be sent on it by index.
    ASSERT_TRUE(waitUntil([&] { return assistant.streams() == 1; }, kWaitMs));
    const test::RecordedRequest &r = assistant.requests.at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Accept"), "text/event-stream");
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_FALSE(r.hasHeader("ttoken")) << "the stream carries no login";
    EXPECT_EQ(r.json(), (Json{{"question", " 怎么查看端口 "}}));

    assistant.send(0, "data:用\n\n");
    ASSERT_TRUE(answerIs(2, "用"));
    EXPECT_EQ(scrolls.count(), 1);
    // The event comes in two writes and counts only once the empty line arrives. The space after
    // the colon stays in the text, giving "用 ss -lntp", and the two writes cause one scroll, not
    // two.
    assistant.send(0, "data: ss -lntp\n");
    assistant.send(0, "\n");
    ASSERT_TRUE(answerIs(2, "用 ss -lntp"));
    EXPECT_EQ(scrolls.count(), 2);
    // Two data lines: the line feed between them stays, the one that ends the event goes.
    assistant.send(0, "data:。\ndata:\n\n");
    ASSERT_TRUE(answerIs(2, "用 ss -lntp。\n"));
    // A fenced block sent one line per data line keeps its lines, the fence's info string on its own.
    assistant.send(0, "data:```sh\ndata:uname -a\ndata:```\ndata:\n\n");
    ASSERT_TRUE(answerIs(2, "用 ss -lntp。\n```sh\nuname -a\n```\n"));
    // One line feed ends the data line but not the event, so this text is still held back when the
    // stream finishes and is then dropped.
    assistant.send(0, "data:unfinished\n");
    assistant.finish(0);
    ASSERT_TRUE(waitUntil([&] { return !logic->answering(); }, kWaitMs));
    EXPECT_EQ(answer(2), "用 ss -lntp。\n```sh\nuname -a\n```\n") << "the event without its empty line adds nothing";
    EXPECT_TRUE(retries.delays.empty()) << "an answer that ended is not asked again";
}

TEST_F(AiLogicTest, ARetryAfterFiveSecondsReplacesThePartialAnswer) {
    // The first attempt breaks off after one whole event and the second completes. The final text
    // is "完整的回答", not "半个完整的回答", so the retry starts its answer afresh.
    assistant.script = {{200, {"data:半个\n\n"}, End::cut}, {200, {"data:完整\n\n", "data:的回答\n\n"}, End::finish}};
    logic->sendMessage("q");
    ASSERT_TRUE(waitUntil([&] { return !retries.pending.empty(); }, kWaitMs));
    EXPECT_EQ(retries.delays, std::vector<int>{5000});
    EXPECT_EQ(answer(2), "半个") << "a broken transfer leaves the answer as far as it got";
    // While the retry is held, nothing further has been asked.
    EXPECT_EQ(assistant.requests.size(), 1);

    retries.runAll();
    ASSERT_TRUE(answerIs(2, "完整的回答"));
    EXPECT_EQ(assistant.bodies.value(1), assistant.bodies.value(0)) << "the same request again";
    EXPECT_EQ(retries.delays.size(), 1u);
}

struct FailureCase {
    const char *name;
    FakeAssistant::Attempt attempt;
    bool refused = false; // nobody listens at the address
};

class AiLogicGivesUp : public AiLogicTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AiLogicGivesUp, AfterTheRetryBound) {
    const FailureCase &c = GetParam();
    if (c.refused) {
        // Listening on port 0 makes the system pick a free port. Closing the server again leaves
        // an address where a connection is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        ASSERT_TRUE(service->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    }
    // This scripts kMaxRetries + 2 attempts, one more than the logic may use, so an extra request
    // would still find an answer and show up in the count below.
    for (int i = 0; i <= AiLogic::kMaxRetries + 1; ++i) {
        assistant.script.append(c.attempt);
    }
    logic->sendMessage("q");
    for (int retry = 1; retry <= AiLogic::kMaxRetries; ++retry) {
        // The next retry is scheduled only after the previous attempt has failed, so each round
        // waits for it before running it.
        ASSERT_TRUE(waitUntil([&] { return !retries.pending.empty(); }, kWaitMs)) << "retry " << retry;
        retries.runAll();
    }
    // The last attempt fails too, and nothing more is scheduled.
    ASSERT_TRUE(waitUntil([&] { return !logic->answering(); }, kWaitMs));
    EXPECT_TRUE(retries.pending.empty());
    // The wait stays at 5000 ms for each retry and does not grow.
    EXPECT_EQ(retries.delays, std::vector<int>(AiLogic::kMaxRetries, 5000));
    // The first attempt plus the retries. In the refused case the base address points elsewhere,
    // so the fake sees none of them.
    EXPECT_EQ(assistant.requests.size(), c.refused ? 0 : AiLogic::kMaxRetries + 1);
    // Even the case that sends "data:x" leaves the answer empty, since its event was never closed
    // by an empty line.
    EXPECT_EQ(answer(2), "");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AiLogicGivesUp,
    ::testing::Values(FailureCase{"cutMidStream", {200, {"data:x"}, End::cut}},
                      FailureCase{"errorObject", {500, {"{\"code\":\"500\",\"message\":\"busy\"}\n"}, End::finish}},
                      FailureCase{"refused", {}, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(AiLogicTest, TwoQuestionsAtOnceEachKeepTheirAnswer) {
    logic->sendMessage("第一");
    logic->sendMessage("第二");
    ASSERT_TRUE(waitUntil([&] { return assistant.streams() == 2; }, kWaitMs));
    // The two requests may reach the service in either order, so each stream is looked up by its
    // question instead of assuming 0 and 1.
    const int first = assistant.questions.indexOf("第一");
    const int second = assistant.questions.indexOf("第二");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    assistant.send(first, "data:一\n\n");
    ASSERT_TRUE(answerIs(2, "一"));
    assistant.send(second, "data:二\n\n");
    ASSERT_TRUE(answerIs(4, "二"));
    assistant.send(first, "data:号\n\n");
    ASSERT_TRUE(answerIs(2, "一号"));
    EXPECT_EQ(answer(4), "二");
    EXPECT_EQ(logic->state.messages.at(1).text, "第一");
    EXPECT_EQ(logic->state.messages.at(3).text, "第二");
}

} // namespace
} // namespace tolvex
