// The home window's access to the real stores (what the application wires in
// at start-up), under the side menu that uses it.
#include "support/StoreFixture.h"

#include "core/logic/pages/home/HomeLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/menu/MenuEntry.h"
#include "view/desktop/menu/MenuPage.h"
#include "view/desktop/menu/NoticeCard.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tolvex::test {
namespace storehome {

bool soon(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

class StoreHomeServicesTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Registry::put<TermLogic>();
        Registry::put<HomeLogic>();
        services = Registry::put<HomeServices>(std::unique_ptr<HomeServices>(std::make_unique<StoreHomeServices>()));
    }
    void TearDown() override {
        menu.reset();
        StoreFixture::TearDown();
    }
    MenuPage *showMenu() {
        menu = std::make_unique<MenuPage>();
        menu->resize(220, 800);
        menu->show();
        QCoreApplication::processEvents();
        return menu.get();
    }
    TermState &terms() { return find<TermLogic>()->state; }

    HomeServices *services = nullptr;
    std::unique_ptr<MenuPage> menu;
};

// The close mark of the notice card stores the id in the status record: the
// card goes, and it stays gone after a restart of the stores.
TEST_F(StoreHomeServicesTest, ADismissedNoticeIsStoredInTheStatusRecord) {
    MenuPage *page = showMenu();
    find<MenuLogic>()->state.notice.set(
        QVariantMap{{"id", 7}, {"title", "通知"}, {"content", "内容"}, {"url", QString()}});
    ASSERT_TRUE(soon([&] { return page->noticeCard()->isVisible(); }));
    QSignalSpy changed(services, &HomeServices::statusChanged);
    page->noticeCard()->closeButton()->click();
    // Hidden once the stored record is published.
    ASSERT_TRUE(soon([&] { return changed.count() >= 1; }));
    EXPECT_EQ(services->noticeRead(), QStringLiteral("7"));
    EXPECT_FALSE(page->noticeCard()->isVisible());
    EXPECT_EQ(find<ActiveStatusServiceLogic>()->state->activeStatus.value()->noticeRead, "7");

    menu.reset();
    restart();
    Registry::put<TermLogic>();
    Registry::put<HomeLogic>();
    services = Registry::put<HomeServices>(std::unique_ptr<HomeServices>(std::make_unique<StoreHomeServices>()));
    EXPECT_EQ(services->noticeRead(), QStringLiteral("7"));
    MenuPage *again = showMenu();
    find<MenuLogic>()->state.notice.set(
        QVariantMap{{"id", 7}, {"title", "通知"}, {"content", "内容"}, {"url", QString()}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(again->noticeCard()->isVisible());
}

// The "终端" entry shows while either pane holds a session: the split pane alone is enough.
TEST_F(StoreHomeServicesTest, TheTerminalEntryShowsForASessionInEitherPane) {
    MenuPage *page = showMenu();
    MenuEntry *term = page->entry(QStringLiteral("term"));
    ASSERT_TRUE(term);
    EXPECT_FALSE(term->isVisible());
    QSignalSpy changed(services, &HomeServices::sessionsChanged);

    terms().splitTerms.set(QStringLiteral("split-only"), nullptr);
    EXPECT_TRUE(services->hasSessions());
    EXPECT_TRUE(term->isVisible());
    terms().splitTerms.remove(QStringLiteral("split-only"));
    EXPECT_FALSE(term->isVisible());

    terms().terms.set(QStringLiteral("main"), nullptr);
    EXPECT_TRUE(term->isVisible());
    terms().terms.remove(QStringLiteral("main"));
    EXPECT_FALSE(services->hasSessions());
    EXPECT_FALSE(term->isVisible());
    EXPECT_EQ(changed.count(), 4);
}

} // namespace storehome
} // namespace tolvex::test
