#include "core/logic/pages/command_market/MarketFixture.h"

#include "support/Windows.h"
#include "view/desktop/command_market/CommandMarketCard.h"
#include "view/desktop/command_market/CommandMarketPage.h"
#include "view/desktop/command_market/CommandMarketWiring.h"
#include "view/desktop/command_market/MarketDialog.h"

#include <Qsci/qsciscintilla.h>

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace tolvex::test {
namespace {

class CommandMarketPageTest : public MarketFixture {
protected:
    void TearDown() override {
        _page.reset();
        deleteTopLevelWindows();
        MarketFixture::TearDown();
    }

    // The page over a loaded first page of the given records.
    CommandMarketPage *openPage(std::vector<Json> records = {}, qint64 total = 2) {
        if (!records.empty()) {
            answerPage(std::move(records), total);
        }
        logic = openMarket();
        EXPECT_TRUE(waitFor([&] { return !logic->state.classes.empty(); }));
        _page = std::make_unique<CommandMarketPage>();
        _page->resize(1000, 700);
        _page->show();
        return _page.get();
    }

    CommandMarketCard *card(const QString &id) const {
        for (CommandMarketCard *c : _page->cards()) {
            if (c->record().id == id) {
                return c;
            }
        }
        return nullptr;
    }

    QStringList cardIds() const {
        QStringList ids;
        for (CommandMarketCard *c : _page->cards()) {
            ids << c->record().id;
        }
        return ids;
    }

    static QPushButton *highlightedIn(const QList<QPushButton *> &buttons) {
        QPushButton *found = nullptr;
        for (QPushButton *b : buttons) {
            if (CommandMarketPage::isHighlighted(b)) {
                EXPECT_EQ(found, nullptr) << "two buttons highlighted";
                found = b;
            }
        }
        return found;
    }

    CommandMarketLogic *logic = nullptr;
    std::unique_ptr<CommandMarketPage> _page;
};

TEST_F(CommandMarketPageTest, PageButtonsFollowCurrentAndTotal) {
    CommandMarketPage *page = openPage();
    struct Case {
        int current;
        qint64 total;
        QStringList row;
    } cases[] = {
        {1, 0, {}},
        {1, 21, {"1", "2"}},
        {1, 200, {"1", "2", "3", "4", "...", "10"}},
        {5, 200, {"1", "2", "3", "4", "5", "6", "7", "8", "...", "10"}},
        {6, 200, {"1", "...", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {10, 200, {"1", "...", "7", "8", "9", "10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        logic->state.total.set(c.total);
        logic->state.current.set(c.current);
        EXPECT_EQ(page->pageRow(), c.row);
        if (c.total > 0) {
            QPushButton *current = page->pageButton(c.current);
            ASSERT_NE(current, nullptr);
            EXPECT_TRUE(CommandMarketPage::isHighlighted(current));
            EXPECT_FALSE(CommandMarketPage::isHighlighted(page->pageButton(c.current == 1 ? 2 : 1)));
        }
    }
}

TEST_F(CommandMarketPageTest, APageButtonEmptiesTheListAndLoadsItsPage) {
    CommandMarketPage *page = openPage({marketRecord("r1"), marketRecord("r2")}, 200);
    EXPECT_EQ(cardIds(), (QStringList{"r1", "r2"}));
    ASSERT_EQ(page->pageRow(), (QStringList{"1", "2", "3", "4", "...", "10"}));
    fake.answer("/command/page", FakeAnswer::stalled());
    QTest::mouseClick(page->pageButton(4), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 2; }));
    EXPECT_EQ(pageRequests()[1].query, "current=4&size=20&share=1&keyword=&classId=0");
    EXPECT_TRUE(cardIds().isEmpty());
    EXPECT_TRUE(page->showsCentredProgress());
    EXPECT_EQ(page->pageRow(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "...", "10"}));

    fake.releaseStalled(FakeAnswer::envelope(Json{{"records", Json::array({marketRecord("r6")})}, {"total", 200}}));
    ASSERT_TRUE(waitFor([&] { return !logic->state.loading(); }));
    EXPECT_EQ(cardIds(), (QStringList{"r6"}));
    EXPECT_FALSE(page->showsCentredProgress());
    EXPECT_FALSE(page->showsTrailingProgress());

    // The current page's button loads it again.
    answerPage({marketRecord("r7")}, 200);
    QTest::mouseClick(page->pageButton(4), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 3 && !logic->state.loading(); }));
    EXPECT_EQ(cardIds(), (QStringList{"r7"}));
}

// Leaving the market and coming back shows the list where it was left.
TEST_F(CommandMarketPageTest, AnotherVisitKeepsTheListsScrollPosition) {
    std::vector<Json> records;
    for (int i = 0; i < 20; ++i) {
        records.push_back(marketRecord(QStringLiteral("r%1").arg(i)));
    }
    CommandMarketPage *page = openPage(records, 20);
    ASSERT_TRUE(waitFor([&] { return cardIds().size() == 20; }));
    QScrollBar *bar = page->recordList()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 300; }));
    bar->setValue(300);
    EXPECT_EQ(logic->scrollController(), 300);

    _page.reset(); // another route
    const int requests = int(pageRequests().size());
    _page = std::make_unique<CommandMarketPage>();
    _page->resize(1000, 700);
    _page->show();
    QScrollBar *again = _page->recordList()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return again->value() == 300; })) << again->value() << "/" << again->maximum();
    EXPECT_EQ(cardIds().size(), 20);
    EXPECT_EQ(int(pageRequests().size()), requests) << "nothing is reloaded by showing the page";
}

TEST_F(CommandMarketPageTest, SearchAndCategoriesKeepTheOldCardsUntilTheirPageArrives) {
    CommandMarketPage *page = openPage({marketRecord("r1"), marketRecord("r2")}, 2);
    QStringList names;
    for (QPushButton *b : page->categoryButtons()) {
        names << b->text();
    }
    EXPECT_EQ(names, (QStringList{"全部", "我上传的", "网络", "文件"}));
    EXPECT_EQ(highlightedIn(page->categoryButtons()), page->categoryButtons()[0]);

    fake.answer("/command/page", FakeAnswer::stalled());
    QTest::mouseClick(page->categoryButtons()[2], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 2; }));
    EXPECT_EQ(pageRequests()[1].query, "current=1&size=20&share=1&keyword=&classId=5");
    EXPECT_EQ(highlightedIn(page->categoryButtons())->text(), "网络");
    EXPECT_EQ(cardIds(), (QStringList{"r1", "r2"}));
    EXPECT_TRUE(page->showsTrailingProgress());
    EXPECT_FALSE(page->showsCentredProgress());
    fake.releaseStalled(FakeAnswer::envelope(Json{{"records", Json::array({marketRecord("n1")})}, {"total", 1}}));
    ASSERT_TRUE(waitFor([&] { return !logic->state.loading(); }));
    EXPECT_EQ(cardIds(), (QStringList{"n1"}));

    answerPage({marketRecord("k1")}, 1);
    // Each keystroke searches; one typed after the last load finished asks for the whole text.
    QTest::keyClick(page->searchBox(), 'd');
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 3 && !logic->state.loading(); }));
    QTest::keyClick(page->searchBox(), 'f');
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 4 && !logic->state.loading(); }));
    EXPECT_EQ(pageRequests()[2].query, "current=1&size=20&share=1&keyword=d&classId=5");
    EXPECT_EQ(pageRequests()[3].query, "current=1&size=20&share=1&keyword=df&classId=5");

    // A later visit shows the state as it was left, with an empty search box.
    const auto requestsBefore = fake.requests().size();
    _page.reset();
    CommandMarketPage *again = new CommandMarketPage;
    _page.reset(again);
    again->show();
    EXPECT_TRUE(again->searchBox()->text().isEmpty());
    EXPECT_EQ(logic->state.keyword(), "df");
    EXPECT_EQ(cardIds(), (QStringList{"k1"}));
    EXPECT_EQ(highlightedIn(again->categoryButtons())->text(), "网络");
    EXPECT_EQ(fake.requests().size(), requestsBefore);
}

TEST_F(CommandMarketPageTest, CardsShowTheirRecordAndTheirButtons) {
    Json own = marketRecord("own", "我的命令");
    own["myself"] = true;
    Json used = marketRecord("used", "已用");
    used["use"] = true;
    used["useNum"] = 41;
    CommandMarketPage *page = openPage({own, used, marketRecord("other")});
    ASSERT_EQ(cardIds(), (QStringList{"own", "used", "other"}));
    EXPECT_NE(card("own")->removeButton(), nullptr);
    EXPECT_EQ(card("used")->removeButton(), nullptr);
    EXPECT_EQ(card("other")->removeButton(), nullptr);
    EXPECT_EQ(card("own")->titleLabel()->text(), "我的命令");
    EXPECT_EQ(card("used")->downloadButton()->text(), "已下载");
    EXPECT_EQ(card("other")->downloadButton()->text(), "下载");
    const QString stats = card("used")->statsLabel()->text();
    for (const QString &part : {QStringLiteral("下载次数: 41"), QStringLiteral("作者: ann"),
                                QStringLiteral("更新时间: 2024-05-02 11:30:00")}) {
        EXPECT_TRUE(stats.contains(part)) << stats.toStdString();
    }

    // "已下载" does nothing; "下载" while logged out only says so.
    const auto requestsBefore = fake.requests().size();
    const auto commandsBefore = find<CommandServiceLogic>()->allCommands().size();
    QTest::mouseClick(card("used")->downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(page->findChildren<MarketDialog *>().isEmpty());
    EXPECT_TRUE(toasts.empty());
    QTest::mouseClick(card("other")->downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(page->findChildren<MarketDialog *>().isEmpty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "下载失败");
    EXPECT_EQ(toasts[0].text, "你还未登录，请登录之后下载命令");
    runTask(logic->loadCommandMarketClass());
    EXPECT_EQ(fake.requests().size(), requestsBefore + 1); // only that round trip
    EXPECT_EQ(find<CommandServiceLogic>()->allCommands().size(), commandsBefore);

    // The card under the pointer is the hovered record, drawn darker.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card("other"), &enter);
    ASSERT_TRUE(logic->state.hoveredRecord().has_value());
    EXPECT_EQ(logic->state.hoveredRecord()->id, "other");
    EXPECT_TRUE(card("other")->hovered());
    EXPECT_FALSE(card("own")->hovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card("other"), &leave);
    EXPECT_FALSE(logic->state.hoveredRecord().has_value());
    EXPECT_FALSE(card("other")->hovered());
}

TEST_F(CommandMarketPageTest, DownloadAsksWithTheAgreementAtHandThenStores) {
    logIn();
    CommandMarketPage *page = openPage({marketRecord("r1", "端口", "ss -lntp | grep {[$端口]}")});
    QTest::mouseClick(card("r1")->downloadButton(), Qt::LeftButton);
    MarketDialog *ask = page->dialog("下载命令");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->palette().color(QPalette::Window), MarketDialog::dialogColor());
    auto *link = ask->findChild<QLabel *>("agreementLink");
    ASSERT_NE(link, nullptr);
    emit link->linkActivated("agreement");
    MarketDialog *agreement = page->dialog("命令下载协议");
    ASSERT_NE(agreement, nullptr);
    EXPECT_EQ(agreement->parentWidget(), ask); // over the download dialog
    EXPECT_TRUE(agreement->findChild<QLabel *>("agreementText")->text().startsWith("1、本命令市场"));
    QTest::mouseClick(agreement->button("已了解"), Qt::LeftButton);
    EXPECT_EQ(page->dialog("命令下载协议"), nullptr);
    ASSERT_EQ(page->dialog("下载命令"), ask);
    EXPECT_TRUE(requestsTo("/command/use").empty());

    QTest::mouseClick(ask->button("确定"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/command/use").empty(); }));
    const QString localId =
        QString::fromStdString(requestsTo("/command/use")[0].json().at("syncCommandId").get<std::string>());
    ASSERT_TRUE(waitFor([&] {
        for (const auto &c : find<CommandServiceLogic>()->allCommands()) {
            if (c->id == localId) {
                return c->code == "ss -lntp | grep {[$端口]}" && c->codeParams && c->codeParams->size() == 1;
            }
        }
        return false;
    }));
    ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.back().title, "下载成功");

    // "取消" closes without a request.
    const auto uses = requestsTo("/command/use").size();
    QTest::mouseClick(card("r1")->downloadButton(), Qt::LeftButton);
    ASSERT_NE(page->dialog("下载命令"), nullptr);
    QTest::mouseClick(page->dialog("下载命令")->button("取消"), Qt::LeftButton);
    EXPECT_EQ(page->dialog("下载命令"), nullptr);
    runTask(logic->loadCommandMarketClass());
    EXPECT_EQ(requestsTo("/command/use").size(), uses);
}

TEST_F(CommandMarketPageTest, WithdrawalConfirmsThenNamesTheRecordBySyncId) {
    Json own = marketRecord("r2");
    own["myself"] = true;
    own["syncCommandId"] = "local-77";
    CommandMarketPage *page = openPage({marketRecord("r1"), own});
    fake.answer("/command/delete/local-77", FakeAnswer::envelope(nullptr));

    QTest::mouseClick(card("r2")->removeButton(), Qt::LeftButton);
    MarketDialog *confirm = page->dialog("确认");
    ASSERT_NE(confirm, nullptr);
    QStringList texts;
    for (auto *l : confirm->findChildren<QLabel *>()) {
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains("确定要从命令市场中删除分享的命令吗？"));
    QTest::mouseClick(confirm->button("取消"), Qt::LeftButton);
    runTask(logic->loadCommandMarketClass());
    EXPECT_TRUE(requestsTo("/command/delete/local-77").empty());

    const auto pages = pageRequests().size();
    QTest::mouseClick(card("r2")->removeButton(), Qt::LeftButton);
    QTest::mouseClick(page->dialog("确认")->button("确定"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/command/delete/local-77").size() == 1; }));
    EXPECT_TRUE(requestsTo("/command/delete/r2").empty());
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == pages + 1 && !logic->state.loading(); }));
}

TEST_F(CommandMarketPageTest, PressingACardPreviewsItsCommand) {
    CommandMarketPage *page = openPage({marketRecord("r1", "多行", "for h in a b; do\n  ssh $h uptime\ndone")});
    QTest::mouseClick(card("r1"), Qt::LeftButton, {}, QPoint(card("r1")->width() / 2, 8));
    MarketDialog *preview = page->dialog("命令预览");
    ASSERT_NE(preview, nullptr);
    auto *code = preview->findChild<QsciScintilla *>("previewCode");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), "for h in a b; do\n  ssh $h uptime\ndone");
    EXPECT_TRUE(code->isReadOnly());
    EXPECT_EQ(code->width(), 600);
    EXPECT_LE(code->height(), 400);
    QTest::mouseClick(preview->button("关闭"), Qt::LeftButton);
    EXPECT_EQ(page->dialog("命令预览"), nullptr);
}

} // namespace
} // namespace tolvex::test
