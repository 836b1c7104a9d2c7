/*
 * Runs the command market controller against a fake service and checks both the requests it sends
 * and the state it keeps. A test sets an answer, calls the controller, then waits for the recorded
 * requests and the loading flag. That wait matters, because a load asked for while another is
 * running is dropped. Downloads and withdrawals go further: they also touch the local command
 * store, show a toast and, when they succeed, reload the page.
 */
#include "MarketFixture.h"

#include "core/common/util/Task.h"
#include "core/logic/stores/command/CommandState.h"

#include <QRegularExpression>

namespace tolvex::test {
namespace {

using CommandMarketLogicTest = MarketFixture;
using Outcome = CommandMarketLogic::Outcome;

// Ids in list order, so one comparison checks both the content and the order of the records.
std::vector<QString> recordIds(const CommandMarketLogic *logic) {
    std::vector<QString> ids;
    for (const CommandMarketModel &r : logic->state.records) {
        ids.push_back(r.id);
    }
    return ids;
}

// Returns null while the command isn't stored yet, which lets callers poll with it.
std::shared_ptr<CommandModel> storedCommand(const QString &id) {
    for (const auto &c : Registry::find<CommandServiceLogic>()->allCommands()) {
        if (c->id == id) {
            return c;
        }
    }
    return nullptr;
}

TEST_F(CommandMarketLogicTest, StartLoadsTheFirstPageAndTheCategoryRow) {
    CommandMarketLogic *logic = openMarket();
    ASSERT_EQ(pageRequests().size(), 1u);
    EXPECT_EQ(pageRequests()[0].method, "GET");
    // The empty keyword is sent as well, so the query has the same five members with or without a
    // filter.
    EXPECT_EQ(pageRequests()[0].query, "current=1&size=20&share=1&keyword=&classId=0");
    EXPECT_EQ(recordIds(logic), (std::vector<QString>{"r1", "r2"}));
    EXPECT_EQ(logic->state.total(), 2);
    // Categories come from a request of their own and may arrive after the first page, hence the
    // separate wait.
    ASSERT_TRUE(waitFor([&] { return !logic->state.classes.empty(); }));
    EXPECT_EQ(logic->state.classes.items(),
              (std::vector<CommandMarketClassModel>{{0, "全部"}, {1, "我上传的"}, {5, "网络"}, {6, "文件"}}));
    // A second registration finds the controller: nothing is loaded again.
    Registry::put<CommandMarketLogic>();
    runTask(logic->loadCommandMarketClass());
    EXPECT_EQ(pageRequests().size(), 1u);
}

// An empty list, a refusal and a server error must end alike: the row disappears and the class
// filter stays 0.
TEST_F(CommandMarketLogicTest, NoCategoriesMeansNoRowAtAll) {
    const FakeAnswer failures[] = {FakeAnswer::envelope(Json::array()), FakeAnswer::envelope(nullptr, false, "no"),
                                   FakeAnswer::httpStatus(500)};
    CommandMarketLogic *logic = openMarket();
    for (const FakeAnswer &a : failures) {
        // Puts one entry in first, so that an empty row afterwards proves the load cleared it.
        logic->state.classes.assign({{0, "全部"}});
        fake.answer("/command-class/list", a);
        runTask(logic->loadCommandMarketClass());
        EXPECT_TRUE(logic->state.classes.empty());
        EXPECT_EQ(logic->state.classId(), 0);
    }
}

TEST_F(CommandMarketLogicTest, KeywordAndPathIdsArePercentEncoded) {
    CommandMarketLogic *logic = openMarket();
    logic->selectByClassId(6);
    // Waiting for the request count alone isn't enough. The search below would be dropped if this
    // load were still running.
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 2 && !logic->state.loading(); }));
    const QString keyword = QStringLiteral("a+b&c=中 文");
    logic->searchCommandMarket(keyword);
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 3 && !logic->state.loading(); }));
    const QByteArray sent = pageRequests()[2].query;
    // "+" becomes %2B, "&" %26 and "=" %3D; left as they are, they would be read as a blank or as
    // the borders of a query member. The class chosen before stays in force.
    EXPECT_EQ(sent, "current=1&size=20&share=1&keyword=a%2Bb%26c%3D%E4%B8%AD%20%E6%96%87&classId=6");
    // What `curl -G --data-urlencode keyword=...` put on the wire for the same text
    // (lower-case hex, "+" for the blank) reads back as the same value.
    const QByteArray curlSent = "keyword=a%2bb%26c%3d%e4%b8%ad+%e6%96%87";
    const auto ours = decodedQuery(sent);
    // The size is checked first because the keyword is then read by position, as the fourth of
    // five members.
    ASSERT_EQ(ours.size(), 5u);
    EXPECT_EQ(ours[3], decodedQuery(curlSent)[0]);
    EXPECT_EQ(ours[3].second, keyword);

    fake.answer("/command/delete/own%2F1%20%2Bx%3F%23", FakeAnswer::envelope(nullptr));
    CommandMarketModel own = CommandMarketModel::fromJson(marketRecord("r1"));
    // Each special character here would change the path if sent raw: "/" would start a new
    // segment, "?" the query and "#" a fragment.
    own.syncCommandId = QStringLiteral("own/1 +x?#");
    EXPECT_EQ(runTask(logic->removeCommand(own)), Outcome::done);
    EXPECT_EQ(requestsTo("/command/delete/own%2F1%20%2Bx%3F%23").size(), 1u);
    // The fourth page request is the reload that follows a successful withdrawal.
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 4 && !logic->state.loading(); }));
}

TEST_F(CommandMarketLogicTest, ALoadUnderWayDropsFurtherLoadsButKeepsTheirFilters) {
    answerPage({marketRecord("r1"), marketRecord("r2")}, 45);
    CommandMarketLogic *logic = openMarket();
    // 45 records at 20 a page make three pages, which sets the upper limit for the jumps below.
    ASSERT_EQ(logic->state.totalPages(), 3);
    // The answer is held back, so the controller stays in its loading state until the test
    // releases it.
    fake.answer("/command/page", FakeAnswer::stalled());
    logic->searchCommandMarket("x");
    ASSERT_TRUE(fake.waitForRequests(2, 30000));
    EXPECT_TRUE(logic->state.loading());

    // Changes the filter while the load for "x" is still open. The value is kept, but no request
    // goes out for it.
    logic->selectByClassId(5);
    logic->jumpToPage(3);
    EXPECT_TRUE(logic->state.records.empty()); // a page button empties the list at once
    logic->jumpToPage(4);                      // beyond the last page: ignored
    logic->jumpToPage(0);
    EXPECT_EQ(logic->state.current(), 3);
    // A round trip to the service after the dropped loads: none of them asked for a page.
    runTask(logic->loadCommandMarketClass());
    EXPECT_EQ(pageRequests().size(), 2u);
    // The open request carries the filters of the moment it started: page 1 and class 0.
    EXPECT_EQ(pageRequests()[1].query, "current=1&size=20&share=1&keyword=x&classId=0");

    fake.releaseStalled(FakeAnswer::envelope(Json{{"records", Json::array({marketRecord("r9")})}, {"total", 45}}));
    ASSERT_TRUE(waitFor([&] { return !logic->state.loading(); }));
    // The late answer still fills the list, although class and page have changed since it was
    // requested.
    EXPECT_EQ(recordIds(logic), (std::vector<QString>{"r9"}));
    EXPECT_EQ(logic->state.keyword(), "x");
    EXPECT_EQ(logic->state.classId(), 5);

    answerPage({marketRecord("r7")}, 45);
    // The next load picks up page 3 and class 5, which were set while loading. Its record replaces
    // r9 and isn't appended to it.
    runTask(logic->loadMoreCommandMarket());
    EXPECT_EQ(pageRequests().back().query, "current=3&size=20&share=1&keyword=x&classId=5");
    EXPECT_EQ(recordIds(logic), (std::vector<QString>{"r7"}));
}

TEST_F(CommandMarketLogicTest, OnlyAReadableSuccessfulPageReplacesTheList) {
    Json broken = marketRecord("r4");
    // Each broken record lacks one thing the reader requires, so a single bad record is enough to
    // reject a whole page, even next to a good one.
    broken.erase("use");
    Json nullId = marketRecord("r5");
    nullId["id"] = nullptr;
    const Json fine = marketRecord("r3");
    struct Case {
        const char *name;
        FakeAnswer answer;
        std::vector<QString> records;
        // Rejected answers mostly carry a total of 9, so a 2 afterwards shows that nothing of them
        // was taken over. The empty page is different: it clears the list but its total of 0 is
        // ignored.
        qint64 total;
    } cases[] = {
        {"a page", FakeAnswer::envelope(Json{{"records", Json::array({fine})}, {"total", 30}}), {"r3"}, 30},
        {"an empty page keeps total", FakeAnswer::envelope(Json{{"records", Json::array()}, {"total", 0}}), {}, 2},
        {"a record without use",
         FakeAnswer::envelope(Json{{"records", Json::array({fine, broken})}, {"total", 9}}),
         {"r1", "r2"},
         2},
        {"a record with a null id",
         FakeAnswer::envelope(Json{{"records", Json::array({nullId})}, {"total", 9}}),
         {"r1", "r2"},
         2},
        {"a text total", FakeAnswer::envelope(Json{{"records", Json::array({fine})}, {"total", "9"}}), {"r1", "r2"}, 2},
        {"no records member", FakeAnswer::envelope(Json{{"total", 9}}), {"r1", "r2"}, 2},
        {"a refusal",
         FakeAnswer::envelope(Json{{"records", Json::array({fine})}, {"total", 9}}, false),
         {"r1", "r2"},
         2},
        {"a text success", FakeAnswer::json(R"({"success":"true","data":{"records":[],"total":0}})"), {"r1", "r2"}, 2},
        {"a server error", FakeAnswer::httpStatus(503), {"r1", "r2"}, 2},
        {"not JSON", FakeAnswer::malformedJson(), {"r1", "r2"}, 2},
    };
    CommandMarketLogic *logic = openMarket();
    // A copy, because the controller's own list is replaced by the cases that succeed.
    const std::vector<CommandMarketModel> before(logic->state.records.begin(), logic->state.records.end());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores r1, r2 and a total of 2 before each case; otherwise a case would inherit the
        // result of the one before it.
        logic->state.records.assign(before);
        logic->state.total.set(2);
        fake.answer("/command/page", c.answer);
        runTask(logic->loadMoreCommandMarket());
        EXPECT_EQ(recordIds(logic), c.records);
        EXPECT_EQ(logic->state.total(), c.total);
        EXPECT_FALSE(logic->state.loading()); // cleared whatever happened
    }
}

TEST_F(CommandMarketLogicTest, DownloadStoresLocallyFirstThenTellsTheService) {
    logIn();
    CommandMarketLogic *logic = openMarket();
    Json json = marketRecord("r1", "找文件", "find {[$目录]} -name {[$名称]}");
    const CommandMarketModel record = CommandMarketModel::fromJson(json);

    // Holding the answer back makes the order visible: whatever is stored before the release can't
    // depend on the service.
    fake.answer("/command/use", FakeAnswer::stalled());
    std::optional<Outcome> outcome;
    // The lambda takes its values as parameters and captures nothing, because the closure is gone
    // after this statement while the coroutine is still suspended. Parameters live in the
    // coroutine's frame. The outcome is a reference, so that variable must outlive the coroutine.
    startDetached([](CommandMarketLogic *l, CommandMarketModel r, std::optional<Outcome> &out) -> QCoro::Task<> {
        out = co_await l->downloadCommand(r);
    }(logic, record, outcome));
    ASSERT_TRUE(fake.waitForRequests(int(fake.requests().size()) + 1, 30000));
    const RecordedRequest use = requestsTo("/command/use").back();
    EXPECT_EQ(use.method, "POST");
    // The local id is made by the controller, so the test learns it from the request and uses it
    // to find the stored command.
    const QString localId = QString::fromStdString(use.json().at("syncCommandId").get<std::string>());
    EXPECT_EQ(use.json().dump(), Json({{"commandId", "r1"}, {"syncCommandId", localId.toStdString()}}).dump());
    // The local command does not wait for the service's answer.
    ASSERT_TRUE(waitFor([&] { return storedCommand(localId) != nullptr; }));
    const auto stored = storedCommand(localId);
    EXPECT_EQ(stored->name, "找文件");
    EXPECT_EQ(stored->code, "find {[$目录]} -name {[$名称]}");
    EXPECT_EQ(stored->groupId, "0");
    EXPECT_EQ(stored->version, 1);
    EXPECT_EQ(stored->syncStatus, 0);
    EXPECT_EQ(stored->share, 0);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(stored->createTime).hasMatch());
    ASSERT_TRUE(stored->codeParams);
    // Offsets follow from the code: "find " takes 0 to 4, the first placeholder has 7 characters
    // and ends before 12, " -name " takes 7 more, and the second runs from 19 to 26.
    EXPECT_EQ(stored->codeParams->dump(),
              R"([{"index":{"start":5,"end":12},"content":"{[$目录]}","paramName":"目录"},)"
              R"({"index":{"start":19,"end":26},"content":"{[$名称]}","paramName":"名称"}])");

    // Taken before the release, so the one request added later must be the reload caused by the
    // finished download.
    const auto pagesBefore = pageRequests().size();
    fake.releaseStalled(FakeAnswer::envelope(nullptr));
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, Outcome::done);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().title, "下载成功");
    EXPECT_EQ(toasts.back().text, "下载成功，可在快捷命令中查看");
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == pagesBefore + 1 && !logic->state.loading(); }));

    // Downloading again while it still shows "下载" stores a second copy.
    fake.answer("/command/use", FakeAnswer::envelope(nullptr));
    // The record passed in is the old copy, in which use is still false, so the download isn't
    // skipped.
    EXPECT_EQ(runTask(logic->downloadCommand(record)), Outcome::done);
    const QString secondId =
        QString::fromStdString(requestsTo("/command/use").back().json().at("syncCommandId").get<std::string>());
    EXPECT_NE(secondId, localId);
    ASSERT_TRUE(waitFor([&] { return storedCommand(secondId) != nullptr; }));

    // Then the sharer withdraws a record of their own, named by its sync id.
    Json ownJson = marketRecord("r2");
    ownJson["myself"] = true;
    const CommandMarketModel own = CommandMarketModel::fromJson(ownJson);
    fake.answer("/command/delete/sync-r2", FakeAnswer::envelope(nullptr));
    // Lets the reload after the second download finish. Otherwise the reload after the withdrawal
    // could be dropped and the count below would not be reached.
    ASSERT_TRUE(waitFor([&] { return !logic->state.loading(); }));
    const auto pagesBeforeRemoval = pageRequests().size();
    EXPECT_EQ(runTask(logic->removeCommand(own)), Outcome::done);
    const auto removals = requestsTo("/command/delete/sync-r2");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].method, "POST");
    // The record is named by the path alone, and the next check makes sure its market id isn't
    // used there.
    EXPECT_TRUE(removals[0].body.isEmpty());
    EXPECT_TRUE(requestsTo("/command/delete/r2").empty());
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == pagesBeforeRemoval + 1; }));
}

TEST_F(CommandMarketLogicTest, AFailedDownloadOrWithdrawalIsReportedAsFailed) {
    logIn();
    CommandMarketLogic *logic = openMarket();
    const CommandMarketModel record = CommandMarketModel::fromJson(marketRecord("r1"));
    // The outcome depends on the form of the answer. An envelope without a true success is a
    // refusal, also when success is the text "true"; an HTTP error or a body that isn't an
    // envelope counts as no answer. The toast shows the service's message if there is one, else a
    // fixed text for the action.
    struct Case {
        const char *name;
        bool download;
        FakeAnswer answer;
        Outcome outcome;
        QString title;
        QString text;
    } cases[] = {
        {"download refused", true, FakeAnswer::envelope(nullptr, false, "已下载过"), Outcome::refused, "下载失败",
         "已下载过"},
        {"download without an answer", true, FakeAnswer::httpStatus(502), Outcome::noAnswer, "下载失败",
         "命令市场没有应答，命令已保存在快捷命令中"},
        {"withdrawal refused", false, FakeAnswer::envelope(nullptr, false, "无权删除"), Outcome::refused, "删除失败",
         "无权删除"},
        {"withdrawal refused without a message", false, FakeAnswer::envelope(nullptr, false), Outcome::refused,
         "删除失败", "命令市场没有删除该命令，请稍后重试"},
        {"withdrawal with a text success", false, FakeAnswer::json(R"({"success":"true","data":null})"),
         Outcome::refused, "删除失败", "命令市场没有删除该命令，请稍后重试"},
        {"withdrawal without an answer", false, FakeAnswer::httpStatus(502), Outcome::noAnswer, "删除失败",
         "命令市场没有删除该命令，请稍后重试"},
        // An answer that is not an envelope counts as none.
        {"download answered with a list", true, FakeAnswer::json("[1]"), Outcome::noAnswer, "下载失败",
         "命令市场没有应答，命令已保存在快捷命令中"},
        {"withdrawal answered with a text", false, FakeAnswer::json(R"("ok")"), Outcome::noAnswer, "删除失败",
         "命令市场没有删除该命令，请稍后重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the size check below also catches a second toast for the same
        // failure.
        toasts.clear();
        fake.answer(c.download ? "/command/use" : "/command/delete/sync-r1", c.answer);
        // Both counts are taken before the call, since a failed download still adds one local
        // command while a failure of either kind starts no page load.
        const auto commandsBefore = find<CommandServiceLogic>()->allCommands().size();
        const auto pagesBefore = pageRequests().size();
        const Outcome got = runTask(c.download ? logic->downloadCommand(record) : logic->removeCommand(record));
        EXPECT_EQ(got, c.outcome);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].title, c.title);
        EXPECT_EQ(toasts[0].text, c.text);
        EXPECT_EQ(toasts[0].kind, ToastKind::error);
        if (c.download) { // the local copy stays whatever the service says
            EXPECT_TRUE(
                waitFor([&] { return find<CommandServiceLogic>()->allCommands().size() == commandsBefore + 1; }));
        }
        runTask(logic->loadCommandMarketClass()); // a round trip: no page reload was started
        EXPECT_EQ(pageRequests().size(), pagesBefore);
    }

    // An already downloaded record does nothing.
    CommandMarketModel used = record;
    used.use = true;
    const auto requestsBefore = fake.requests().size();
    // Comparing the number of all requests shows that a skipped download doesn't contact the
    // service at all.
    EXPECT_EQ(runTask(logic->downloadCommand(used)), Outcome::skipped);
    EXPECT_EQ(fake.requests().size(), requestsBefore);
}

} // namespace
} // namespace tolvex::test
