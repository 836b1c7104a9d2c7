#pragma once

#include "core/logic/pages/command_market/CommandMarketLogic.h"
#include "support/StoreFixture.h"

#include <QTest>
#include <QUrlQuery>

namespace tolvex::test {

// The stores over a fake service that answers the market's categories and a
// page of records; the market controller is registered by the test.
class MarketFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        fake.answer("/command-class/list",
                    FakeAnswer::envelope(Json::array(
                        {Json{{"id", 5}, {"name", "网络"}, {"sort", 1}, {"createTime", "a"}, {"updateTime", "b"}},
                         Json{{"id", 6}, {"name", "文件"}, {"sort", 2}, {"createTime", "a"}, {"updateTime", "b"}}})));
        answerPage({marketRecord("r1"), marketRecord("r2")}, 2);
        fake.clearRequests();
    }

    void answerPage(std::vector<Json> records, qint64 total) {
        fake.answer("/command/page", FakeAnswer::envelope(Json{{"records", Json(records)}, {"total", total}}));
    }

    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

    // Registers the controller as the page or the panel does; its start loads.
    CommandMarketLogic *openMarket() {
        ScopeGuard runLong(Registry::kNoScope);
        auto *logic = Registry::put<CommandMarketLogic>();
        EXPECT_TRUE(waitFor([&] { return !logic->state.loading() && pageRequests().size() == 1; }));
        return logic;
    }

    std::vector<RecordedRequest> requestsTo(const QByteArray &path) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : fake.requests()) {
            if (r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::vector<RecordedRequest> pageRequests() const { return requestsTo("/command/page"); }

    // The query as a form-decoding service reads it: keys in order, "+" a blank.
    static std::vector<std::pair<QString, QString>> decodedQuery(const QByteArray &query) {
        QByteArray plus = query;
        plus.replace('+', "%20");
        std::vector<std::pair<QString, QString>> out;
        for (const auto &[k, v] : QUrlQuery(QString::fromLatin1(plus)).queryItems(QUrl::FullyDecoded)) {
            out.emplace_back(k, v);
        }
        return out;
    }

    void logIn() { runTask(find<UserServiceLogic>()->addUser(makeUser("u1", "tok-1"))); }
};

} // namespace tolvex::test
