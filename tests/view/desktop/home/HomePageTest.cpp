/*
 * Drives the real main window and home page over a fake services object and checks routing, the
 * menu, notices, theming, the assistant panel, the close question and controller lifetimes.
 * startApp resets process-wide state, registers the fake and the logic objects, and only then
 * builds the window, whose widgets work from what is registered. Tests act through clicks,
 * navigation or the fake's signals, then read the logic state, the widgets and the fake's ordered
 * call list. State set on a logic object shows at once, while animations, deletions and coroutine
 * results need the event loop and are therefore polled.
 */
#include "support/QtTestCase.h"
#include "FakeHomeServices.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/ErrorLog.h"
#include "core/i18n/Messages.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/pages/home/HomeLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "support/DimmedDialog.h"
#include "support/TempHome.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/desktop/home/AiPage.h"
#include "view/desktop/home/AssistantPanel.h"
#include "view/desktop/home/CaptionButtons.h"
#include "view/desktop/home/CloseFlow.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/home/HomePage.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/ResizeGrip.h"
#include "view/desktop/home/ScopeStack.h"
#include "view/desktop/index/IndexPage.h"
#include "view/desktop/index/NestedNavigator.h"
#include "view/desktop/menu/MenuEntry.h"
#include "view/desktop/menu/MenuPage.h"
#include "view/desktop/menu/NoticeCard.h"
#include "view/desktop/menu/UserCard.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace tolvex;
using tolvex::test::FakeHomeServices;

namespace {

// A controller a workspace page registers for itself.
class PageController : public Controller {
    Q_OBJECT
};
// A second controller type, used where a registration belongs to the assistant view or to an open
// dialog instead of a workspace page. Keeping it apart from PageController lets one test hold both
// kinds without one lookup finding the other.
class DialogController : public Controller {
    Q_OBJECT
};

} // namespace

class HomePageTest : public QObject {
    Q_OBJECT

private:
    // Borrowed: ownership goes to the Registry in startApp, so the pointer is usable from there
    // until the registry is cleared.
    FakeHomeServices *fake = nullptr;
    // Owns the widget tree. It is reset before the registry is cleared, so that widgets are
    // destroyed while the services and logic they work with still exist.
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window and set to null whenever the window is reset.
    HomePage *home = nullptr;
    // The assistant panel's view for the windows built here; empty: the assistant page.
    std::function<QWidget *()> assistantContent;

    // Looked up on each call instead of kept, because startApp clears the registry and registers
    // new logic objects for each test and each data row.
    IndexLogic *index() { return Registry::find<IndexLogic>(); }
    MenuLogic *menu() { return Registry::find<MenuLogic>(); }
    // Dereferences the lookup without a check, so call it only after startApp has built the
    // window.
    AiState &ai() { return Registry::find<AiLogic>()->state; }
    MenuPage *menuPage() { return home->indexPage()->menu(); }
    // Read again after each navigation: even navigating to the shown route replaces the widget, so
    // a kept pointer goes stale.
    QWidget *page() { return home->indexPage()->navigator()->currentPage(); }

    // The start-up's registrations, then the window with the home page.
    void startApp(std::function<void(FakeHomeServices &)> configure = {}) {
        // Registry, scope stack, theme, background path and locale are all process-wide and
        // outlive a test. For example, the theme test ends on hackerGreen and the background test
        // on a path to a missing image, so each is put back to a known value before the window is
        // built.
        Registry::instance().clear();
        ScopeStack::reset();
        TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
        mainThemeModel().set(1);
        backGroundImg().set(QString());
        Messages::setLocale(Messages::kChinese);
        auto services = std::make_unique<FakeHomeServices>();
        // Runs before the window exists, because the page loads its settings and the notice as it
        // comes up; values set after startApp could arrive too late to be seen.
        if (configure) {
            configure(*services);
        }
        // Taken before the move below, which leaves the unique_ptr empty.
        fake = services.get();
        // Registered under the base type, the one that code working with HomeServices looks up.
        Registry::put<HomeServices>(std::unique_ptr<HomeServices>(std::move(services)));
        Registry::put<MenuLogic>();
        Registry::put<IndexLogic>();
        Registry::put<ThemeColorController>();
        showWindow();
    }

    // A failed QVERIFY in here returns from this helper only; the calling test records the failure
    // but carries on with its next line.
    void showWindow() {
        window = std::make_unique<MainWindow>();
        // The assistant content is passed on here, so a test has to set it before startApp or
        // restartWindow.
        home = new HomePage(RoutePages(), nullptr, assistantContent);
        window->setContent(home);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Closes the window and builds it again over the same stores.
    void restartWindow() {
        // The old window is gone before the new one is built, so only one home page at a time
        // works with the logic. The registry is left alone: the fake, its call list and the menu
        // state carry over.
        window.reset();
        home = nullptr;
        showWindow();
    }

    // Clicks the centre unless a point is given. QPoint(0, 0) counts as null, so the top-left
    // pixel cannot be asked for; it also ends up at the centre.
    void tap(QWidget *w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }

    // The id is a QVariant so that a test can deliver it as a number or as text, as in 5 and "5".
    static QVariantMap notice(const QVariant &id, const QString &url = QString()) {
        return {{"id", id}, {"title", "通知"}, {"content", "内容"}, {"url", url}};
    }

private slots:
    // Qt Test calls this after each test function and each data row, also after a failure, so a
    // test that stops early leaves no window or English locale to the next one.
    void cleanup() {
        window.reset();
        home = nullptr;
        Registry::instance().clear();
        ScopeStack::reset();
        Messages::setLocale(Messages::kChinese);
    }

    // Pins the defaults the other tests build on: the hosts page and a menu 220 wide. The last
    // check matters for the close tests, which need close() to raise the question and leave the
    // window open.
    void startsOnTheHostsPage() {
        startApp();
        QCOMPARE(page()->objectName(), QStringLiteral("HostsPage"));
        QCOMPARE(index()->state.currentRoute.value(), QStringLiteral("/hosts"));
        QCOMPARE(menu()->state.selectedMenu.value(), QStringLiteral("hosts"));
        QCOMPARE(index()->state.menuWidth.value(), 220.0);
        QVERIFY(window->holdsBackClose());
    }

    // The last three rows fix the fallback: an unknown route, an empty one and one differing only
    // in case all show the hosts page. Route matching is therefore case-sensitive.
    void routesWalk_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("hosts") << "/hosts"
                               << "HostsPage";
        QTest::newRow("term") << "/term"
                              << "TermPage";
        QTest::newRow("note") << "/note"
                              << "NotesPage";
        QTest::newRow("setting") << "/setting"
                                 << "ConfigsPage";
        QTest::newRow("market") << "/command_market"
                                << "CommandMarketPage";
        QTest::newRow("login") << "/login"
                               << "LoginPage";
        QTest::newRow("unknown") << "/nowhere"
                                 << "HostsPage";
        QTest::newRow("empty") << ""
                               << "HostsPage";
        QTest::newRow("case differs") << "/Note"
                                      << "HostsPage";
    }
    void routesWalk() {
        QFETCH(QString, route);
        QFETCH(QString, page);
        startApp();
        // Starts away from the hosts page, so the rows that end on HostsPage prove a real change
        // and not just the initial page.
        index()->navigate("/note");
        QPointer<QWidget> before = this->page();
        index()->navigate(route);
        QCOMPARE(this->page()->objectName(), page);
        // The state keeps the route as it was asked for: "/nowhere" stays "/nowhere" although the
        // hosts page is shown.
        QCOMPARE(index()->state.currentRoute.value(), route);
        QVERIFY(this->page()->isVisible());
        QTRY_VERIFY(before.isNull()); // replaced, not stacked
        if (page == "TermPage") {
            QCOMPARE(this->page()->property("storageKey").toString(), QStringLiteral("term_page"));
        }
    }

    // Each navigator builds from the table it was given: a page plugged into
    // one table shows up in no other, and a route left empty or a builder
    // that declines shows the route's plain page.
    void eachNavigatorShowsThePagesOfItsOwnTable() {
        startApp();
        RoutePages given;
        given.plug(RoutePages::kNote, [](QWidget *parent) {
            auto *w = new QWidget(parent);
            w->setObjectName(QStringLiteral("givenNotes"));
            return w;
        });
        given.plug(RoutePages::kLogin, [](QWidget *) -> QWidget * { return nullptr; });
        // A builder for an unknown route is not used. Its widget has no object name, so if it were
        // shown the comparison with "HostsPage" below would fail.
        given.plug(QStringLiteral("/nowhere"), [](QWidget *parent) { return new QWidget(parent); });
        NestedNavigator own(given);
        // Braces are needed here: with parentheses the line would declare a function taking a
        // function that returns RoutePages.
        NestedNavigator plain{RoutePages()};
        const QList<std::pair<QString, QString>> cases{
            {"/note", "givenNotes"}, {"/login", "LoginPage"}, {"/term", "TermPage"}, {"/nowhere", "HostsPage"}};
        for (const auto &[route, page] : cases) {
            own.replace(route);
            QCOMPARE(own.currentPage()->objectName(), page);
        }
        plain.replace("/note");
        QCOMPARE(plain.currentPage()->objectName(), QStringLiteral("NotesPage"));
        // The window's own navigator was given none of these.
        index()->navigate("/note");
        QCOMPARE(page()->objectName(), QStringLiteral("NotesPage"));
    }

    void navigatingToTheShownRouteStillReplacesThePage() {
        startApp();
        QPointer<QWidget> first = page();
        index()->navigate("/hosts");
        // The QPointer turns null if the old page is already deleted, so a new page allocated at
        // the same address cannot be mistaken for the old one.
        QVERIFY(page() != first.data());
        QCOMPARE(page()->objectName(), QStringLiteral("HostsPage"));
    }

    void menuEntriesSelectAndNavigate() {
        startApp();
        // The list holds every entry, including "term", which is hidden while there are no
        // sessions; the order is therefore the same with and without a terminal.
        const QStringList order{"hosts", "term", "ai", "note", "command_market", "setting"};
        QStringList keys;
        for (auto *e : menuPage()->entries()) {
            keys << e->key();
        }
        QCOMPARE(keys, order);
        QCOMPARE(menuPage()->entry("note")->label(), QStringLiteral("笔记"));

        tap(menuPage()->entry("note"));
        QCOMPARE(menu()->state.selectedMenu.value(), QStringLiteral("note"));
        QCOMPARE(index()->state.currentRoute.value(), QStringLiteral("/note"));
        QCOMPARE(page()->objectName(), QStringLiteral("NotesPage"));
        QVERIFY(menuPage()->entry("note")->isSelected());
        QVERIFY(!menuPage()->entry("hosts")->isSelected());

        tap(menuPage()->entry("setting"));
        QCOMPARE(page()->objectName(), QStringLiteral("ConfigsPage"));
        tap(menuPage()->entry("command_market"));
        QCOMPARE(page()->objectName(), QStringLiteral("CommandMarketPage"));

        // The assistant entry toggles the panel and leaves route and selection alone.
        tap(menuPage()->entry("ai"));
        QVERIFY(ai().panelVisible.value());
        QCOMPARE(menu()->state.selectedMenu.value(), QStringLiteral("command_market"));
        QCOMPARE(index()->state.currentRoute.value(), QStringLiteral("/command_market"));
        tap(menuPage()->entry("ai"));
        QVERIFY(!ai().panelVisible.value());
    }

    void hoverMarksTheEntry() {
        startApp();
        // The enter and leave events are sent directly, so the result does not depend on where the
        // real cursor is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(menuPage()->entry("setting"), &enter);
        QCOMPARE(menu()->state.hoveredMenu.value(), std::optional<QString>("setting"));
        QVERIFY(menuPage()->entry("setting")->isHighlighted());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(menuPage()->entry("setting"), &leave);
        QCOMPARE(menu()->state.hoveredMenu.value(), std::nullopt);
    }

    void termEntryFollowsTheSessionsAndCollapsesTheMenu() {
        startApp();
        MenuEntry *term = menuPage()->entry("term");
        QVERIFY(!term->isVisible());
        fake->sessions = true;
        // Setting the flag changes nothing by itself; the signal makes the menu ask hasSessions()
        // again, and the entry is visible as soon as the emit returns.
        emit fake->sessionsChanged();
        QVERIFY(term->isVisible());

        tap(term);
        QCOMPARE(menu()->state.selectedMenu.value(), QStringLiteral("term"));
        QCOMPARE(page()->objectName(), QStringLiteral("TermPage"));
        // Tapping the entry closes the menu although no setting is stored. Navigating to "/term"
        // directly is different: there a missing setting leaves the width at 220.
        QCOMPARE(index()->state.menuWidth.value(), 0.0);
        // The state is 0 at once but the drawn area follows by animation, so the layout is polled.
        // The menu is hidden at the end and the page then starts at x 0.
        QTRY_COMPARE(home->indexPage()->menuAreaWidth(), 0.0);
        QTRY_VERIFY(!menuPage()->isVisible());
        QCOMPARE(home->indexPage()->navigator()->x(), 0);
    }

    void menuWidthAnimatesBetweenItsThreeWidths() {
        startApp();
        IndexPage *ip = home->indexPage();
        // Starting from the initial 220, these steps take each of the six changes between 0, 220
        // and 250 once: 220 to 0, 0 to 220, 220 to 250, 250 to 0, 0 to 250 and 250 to 220.
        const struct { double width; } steps[] = {{0}, {220}, {250}, {0}, {250}, {220}};
        for (const auto &s : steps) {
            index()->state.menuWidth.set(s.width);
            QTRY_COMPARE(ip->menuAreaWidth(), s.width);
            // The page takes exactly what the menu leaves: at 250 it starts at x 250 and is 250
            // narrower than the index page, with no gap or overlap.
            QCOMPARE(ip->navigator()->x(), qRound(s.width));
            QCOMPARE(ip->navigator()->width(), ip->width() - qRound(s.width));
            if (s.width > 0) {
                QCOMPARE(ip->menu()->width(), qRound(s.width));
                QVERIFY(ip->menu()->isVisible());
            }
        }
        // It moves over time, not at once.
        index()->state.menuWidth.set(0);
        // No event loop has run since the set, so the animation has not moved and the area still
        // has its old width.
        QCOMPARE(ip->menuAreaWidth(), 220.0);
        QTRY_COMPARE_WITH_TIMEOUT(ip->menuAreaWidth(), 0.0, 10000);
    }

    void termRouteClosesTheMenuByTheSetting_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("width");
        QTest::newRow("on") << QVariant(true) << 0.0;
        QTest::newRow("off") << QVariant(false) << 220.0;
        // An invalid QVariant means that no record is stored, which counts as off.
        QTest::newRow("missing") << QVariant() << 220.0;
    }
    void termRouteClosesTheMenuByTheSetting() {
        QFETCH(QVariant, stored);
        QFETCH(double, width);
        startApp([&](FakeHomeServices &f) {
            if (stored.isValid()) {
                f.settings["term_auto_close_menu"] = stored;
            }
        });
        // The setting is loaded by a coroutine; navigating before it has been asked for would test
        // the default and not the stored value.
        QTRY_VERIFY(fake->calls.contains("loadSetting:term_auto_close_menu"));
        QCOMPARE(home->indexPage()->closeMenuOnTerminal(), width == 0);
        // A route other than the terminal leaves the width alone even with the setting on, so the
        // change below comes from "/term" only.
        index()->navigate("/note");
        QCOMPARE(index()->state.menuWidth.value(), 220.0);
        index()->navigate("/term");
        QCOMPARE(index()->state.menuWidth.value(), width);
    }

    // Texts up to ten characters stay as they are; longer ones keep the first ten and gain an
    // ellipsis, so "abcdefghijk" becomes "abcdefghij…". The unit is the character, not the UTF-16
    // unit: ten emoji take 20 units in a QString and are still not cut.
    void limitText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "admin"
                               << "admin";
        QTest::newRow("ten") << "abcdefghij"
                             << "abcdefghij";
        QTest::newRow("eleven") << "abcdefghijk"
                                << "abcdefghij…";
        QTest::newRow("chinese") << "一二三四五六七八九十十一"
                                 << "一二三四五六七八九十…";
        QTest::newRow("emoji counts once") << "😀😀😀😀😀😀😀😀😀😀"
                                           << "😀😀😀😀😀😀😀😀😀😀";
    }
    void limitText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(MenuPage::limitText(text), shown);
    }

    void userCardForGuestAndUser() {
        startApp();
        UserCard *card = menuPage()->userCard();
        QCOMPARE(card->nameText(), QStringLiteral("访客用户"));
        QCOMPARE(card->subText(), QStringLiteral("目前为注销状态"));
        // The same card does two things: without a user it leads to the login page, and with one
        // it opens the user info and leaves the page alone. That is why the page is still
        // LoginPage at the end.
        tap(card);
        QCOMPARE(menu()->state.selectedMenu.value(), QStringLiteral("login"));
        QCOMPARE(page()->objectName(), QStringLiteral("LoginPage"));
        QVERIFY(!fake->calls.contains("openUserInfo"));

        fake->user = QStringLiteral("administrator01");
        emit fake->userChanged();
        // The replace turns "administr…" into "administra…", the first ten characters of
        // "administrator01" and the ellipsis.
        QCOMPARE(card->nameText(), QStringLiteral("administr…").replace("r…", "ra…"));
        QCOMPARE(card->subText(), QString());
        tap(card);
        QVERIFY(fake->calls.contains("openUserInfo"));
        QCOMPARE(page()->objectName(), QStringLiteral("LoginPage"));
    }

    // The card needs a notice whose id differs from the dismissed one. Ids are compared as text,
    // so the number 5 matches "5". While the status record is not loaded nothing counts as
    // dismissed and the notice is shown; a failed request shows nothing.
    void noticeCardShowsOnlyAnUndismissedNotice_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QVariant>("read"); // invalid: status record not loaded
        QTest::addColumn<bool>("shown");
        QTest::newRow("new notice") << QVariant(notice(5)) << QVariant("4") << true;
        QTest::newRow("already dismissed") << QVariant(notice(5)) << QVariant("5") << false;
        QTest::newRow("text id matches number") << QVariant(notice("5")) << QVariant("5") << false;
        QTest::newRow("status not loaded") << QVariant(notice(5)) << QVariant() << true;
        QTest::newRow("request failed") << QVariant() << QVariant("1") << false;
    }
    void noticeCardShowsOnlyAnUndismissedNotice() {
        QFETCH(QVariant, answer);
        QFETCH(QVariant, read);
        QFETCH(bool, shown);
        startApp([&](FakeHomeServices &f) {
            if (answer.isValid()) {
                f.noticeAnswer = answer.toMap();
            }
            // With this flag false the fake's noticeRead() gives nothing, whatever readNotice
            // holds, which is how an invalid column value stands for a record that is not loaded.
            f.statusLoaded = read.isValid();
            f.readNotice = read.toString();
        });
        QTRY_VERIFY(fake->calls.contains("latestNotice"));
        // The call is logged before its answer is handled. One turn of the event loop lets the
        // answer arrive, or the rows expecting a hidden card would pass too early.
        QTest::qWait(0);
        QCOMPARE(menuPage()->noticeCard()->isVisible(), shown);
        QCOMPARE(fake->calls.count("latestNotice"), 1);
    }

    void dismissedNoticeStaysHiddenAfterARestart() {
        startApp([](FakeHomeServices &f) {
            f.noticeAnswer = notice(12, "https://example.com/a");
            f.readNotice = "11";
        });
        NoticeCard *card = menuPage()->noticeCard();
        QTRY_VERIFY(card->isVisible());
        tap(card->closeButton());
        QVERIFY(fake->calls.contains("dismissNotice:12"));
        QVERIFY(!card->isVisible());

        // The status store keeps the id: a new window fetches the notice again and hides it.
        menu()->state.notice.update([](std::optional<QVariantMap> &n) { n.reset(); });
        restartWindow();
        QTRY_COMPARE(fake->calls.count("latestNotice"), 2);
        QTest::qWait(0);
        // The state was emptied before the restart, so a value here proves that the second fetch
        // delivered the notice and that the card is hidden because of the dismissed id, not for
        // lack of a notice.
        QVERIFY(menu()->state.notice.value().has_value());
        QVERIFY(!menuPage()->noticeCard()->isVisible());
    }

    // The button appears for any non-empty url, even one that will be refused; the check happens
    // on the click. Only http and https with a host get through, and the scheme's case does not
    // matter.
    void noticeLinkOpensOnlyWebUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/news?id=1" << true << true;
        QTest::newRow("http") << "http://example.com" << true << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << true << false;
        QTest::newRow("custom scheme") << "ms-settings:privacy" << true << false;
        QTest::newRow("no host") << "https://" << true << false;
        QTest::newRow("none") << "" << false << false;
    }
    void noticeLinkOpensOnlyWebUrls() {
        QFETCH(QString, url);
        QFETCH(bool, button);
        QFETCH(bool, opened);
        startApp([&](FakeHomeServices &f) { f.noticeAnswer = notice(3, url); });
        NoticeCard *card = menuPage()->noticeCard();
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->viewButton()->isVisible(), button);
        // click() also works on a hidden button, so the row without a url checks that nothing is
        // opened even then.
        card->viewButton()->click();
        QCOMPARE(fake->opened.size(), opened ? 1 : 0);
        if (opened) {
            QCOMPARE(fake->opened.first().host(), QStringLiteral("example.com"));
        }
    }

    // The services' own check, whatever the caller filtered before.
    void openUrlHandsOnlyWebUrlsToTheBrowser_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browserAccepts");
        QTest::addColumn<bool>("reachesBrowser");
        QTest::addColumn<bool>("throws");
        QTest::newRow("https") << "https://example.com/news?id=1" << true << true << false;
        QTest::newRow("http") << "http://example.com:8080/a" << true << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << true << false << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false << true;
        QTest::newRow("custom scheme") << "ms-settings:privacy" << true << false << true;
        QTest::newRow("smb") << "smb://host/share" << true << false << true;
        QTest::newRow("relative") << "/tmp/x" << true << false << true;
        // The url passes the check and reaches the opener, but the opener returns false, and that
        // is reported with the same exception as a refused url.
        QTest::newRow("browser refuses") << "https://example.com" << false << true << true;
    }
    void openUrlHandsOnlyWebUrlsToTheBrowser() {
        QFETCH(QString, url);
        QFETCH(bool, browserAccepts);
        QFETCH(bool, reachesBrowser);
        QFETCH(bool, throws);
        // The real class, not the fake, with only the last step to the browser replaced; it needs
        // neither a window nor the registry.
        HomeServices services;
        QList<QUrl> browser;
        services.urlOpener = [&](const QUrl &u) {
            browser << u;
            return browserAccepts;
        };
        QString error;
        try {
            services.openUrl(QUrl(url));
        } catch (const UrlOpenError &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(browser.size(), reachesBrowser ? 1 : 0);
        if (reachesBrowser) {
            QCOMPARE(browser.first(), QUrl(url));
        }
        // The text is filled only in the catch, so an empty string means that nothing was thrown.
        // Another exception type is not caught and fails the test.
        QCOMPARE(error.isEmpty(), !throws);
        if (throws) {
            QVERIFY2(error.startsWith(QStringLiteral("无法打开 URL: ")), qPrintable(error));
        }
    }

    void themeSwitchRepaintsTheWindow() {
        startApp();
        // Grabs the window anew on each call, so a colour reflects the theme at that moment. The
        // two points lie in the page and inside the 220-wide menu, to show that both areas follow
        // the theme.
        auto pixelAt = [&](QPoint p) { return window->grab().toImage().pixelColor(p).rgb(); };
        const QPoint content(800, 400);
        const QPoint menuPoint(110, 450);
        QCOMPARE(pixelAt(content), 0xFF282A36U); // initial dark background
        QCOMPARE(pixelAt(menuPoint), 0xFF282A36U);

        TermTheme::currentThemeName().set("Nord Light");
        // The light or dark model follows from the theme name: setting the name alone turns it to
        // 0 for this light theme and back to 1 for the dark one below.
        QCOMPARE(mainThemeModel().value(), 0);
        QCOMPARE(pixelAt(content), 0xFFECEFF4U);
        QCOMPARE(pixelAt(menuPoint), 0xFFECEFF4U);

        TermTheme::currentThemeName().set("hackerGreen");
        QCOMPARE(mainThemeModel().value(), 1);
        QCOMPARE(pixelAt(content), 0xFF222230U);
    }

    void backgroundOpacityLetsTheImageThrough() {
        test::TempHome tempHome;
        startApp();
        QTemporaryDir dir;
        const QString path = dir.filePath("bg.png");
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(QColor(255, 0, 0));
        QVERIFY(img.save(path));
        backGroundImg().set(path);
        Registry::find<ThemeColorController>()->updateBackgroundOpacityPercent(100);
        QVERIFY(!home->backgroundImage().isNull());
        // At 100 percent no theme colour is mixed in, so the pixel is exactly the red of the
        // image.
        QCOMPARE(window->grab().toImage().pixelColor(800, 400).rgb(), 0xFFFF0000U);

        // An unreadable image shows none and is logged; the window carries on.
        backGroundImg().set(dir.filePath("missing.png"));
        QVERIFY(home->backgroundImage().isNull());
        QFile log(errorLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("missing.png"));
    }

    void assistantPanelDocksAndHides() {
        startApp();
        AssistantPanel *panel = home->assistantPanel();
        const int w = home->width();
        QVERIFY(!panel->isVisible());

        ai().panelVisible.set(true);
        QVERIFY(panel->isVisible());
        QTRY_VERIFY(!panel->isAnimating());
        // Docked left, the panel sits 15 pixels from the edge, is 380 wide and covers 94 percent
        // of the height from 3 percent down. With a height of 800 that is y 24 and height 752.
        QCOMPARE(panel->geometry(), QRect(15, qRound(home->height() * 0.03), 380, qRound(home->height() * 0.94)));
        QCOMPARE(panel->opacity(), 1.0);

        tap(panel->rightButton()); // docked left: dock right
        QVERIFY(ai().dockedRight.value());
        QTRY_VERIFY(!panel->isAnimating());
        QCOMPARE(panel->x(), w - 15 - 380);

        tap(panel->leftButton()); // docked right: dock left
        QVERIFY(!ai().dockedRight.value());
        // The left button mirrors the right one: pressed while docked right it only moves the
        // panel, so it must remain visible.
        QVERIFY(ai().panelVisible.value());
        QTRY_VERIFY(!panel->isAnimating());
        tap(panel->rightButton());
        QTRY_VERIFY(!panel->isAnimating());
        tap(panel->rightButton()); // docked right: hide
        QVERIFY(!ai().panelVisible.value());
        QTRY_VERIFY(!panel->isVisible());
        // 410 is the 380 width plus twice the 15 margin, so the left edge ends at w + 15, fully
        // outside. With a width of 1200 it goes from 805 to 1215.
        QCOMPARE(panel->x(), w - 15 - 380 + 410); // slid out to its side

        ai().panelVisible.set(true);
        QTRY_VERIFY(!panel->isAnimating());
        tap(panel->closeButton());
        QVERIFY(!ai().panelVisible.value());
        QTRY_VERIFY(!panel->isVisible());
    }

    void aQuestionFromTheTerminalShowsTheHiddenPanel() {
        startApp();
        AssistantPanel *panel = home->assistantPanel();
        auto *page = panel->findChild<AiPage *>();
        QVERIFY(page);
        QVERIFY(!panel->isVisible());
        Registry::find<AiLogic>()->sendMessage(
            QStringLiteral("ls: cannot access")); // as the terminal sends a selection
        QTRY_VERIFY(panel->isVisible());
        QTRY_VERIFY(!panel->isAnimating());
        // The question is in row 1 and its answer in row 2. rows() is compared as std::size_t
        // because QCOMPARE wants the same type on both sides.
        QCOMPARE(page->rows(), std::size_t(3));
        QVERIFY(page->bubble(1)->text().contains(QStringLiteral("ls: cannot access")));
        QVERIFY(page->bubble(2)->isVisible()); // the answer's bubble, growing as it streams
        QCOMPARE(page->row(2)->property("role").toString(), QStringLiteral("ai"));
    }

    void dragStripCoversTheTopButNotTheCaptionButtons() {
        startApp();
        QVERIFY(home->inDragStrip({600, 10}));
        // The strip is 54 pixels high, so 53 is the last row inside. The caption buttons cut their
        // 138 by 30 area out of it, or pressing them would drag the window.
        QVERIFY(home->inDragStrip({600, 53}));
        QVERIFY(!home->inDragStrip({600, 54}));
        QVERIFY(!home->inDragStrip({home->width() - 20, 10})); // caption buttons
        QCOMPARE(home->captionButtons()->geometry(), QRect(home->width() - 138, 0, 138, 30));
    }

    void maximiseHidesTheResizeBorder() {
        startApp();
        auto grips = home->findChildren<ResizeGrip *>();
        QCOMPARE(grips.size(), 8);
        for (auto *g : grips) {
            QVERIFY(g->isVisible());
        }
        home->captionButtons()->maximizeButton()->click();
        // The window system may apply the change later, so both the window state and the grips
        // that follow it are polled.
        QTRY_VERIFY(window->isMaximized());
        QTRY_VERIFY(!grips.first()->isVisible());
        home->captionButtons()->maximizeButton()->click();
        QTRY_VERIFY(!window->isMaximized());
        QTRY_VERIFY(grips.first()->isVisible());
        // Edges and corners all lie inside the 8-pixel border or its corners.
        for (auto *g : grips) {
            const QRect r = g->geometry();
            // QRect::right() is the last pixel inside, hence >=: in a window 1200 wide, a grip
            // flush with the right edge ends at 1199, past the limit of 1192.
            QVERIFY(r.left() < 8 || r.top() < 8 || r.right() >= home->width() - 8 || r.bottom() >= home->height() - 8);
        }
    }

    // Only the value 1 uploads before the exit, whether stored as a number or as text; any other
    // value, or no record, goes straight to the exit.
    void closeFlow_data() {
        QTest::addColumn<QVariant>("syncTime");
        QTest::addColumn<bool>("uploads");
        QTest::newRow("before closing") << QVariant(1) << true;
        QTest::newRow("before closing as text") << QVariant("1") << true;
        QTest::newRow("on modification") << QVariant(2) << false;
        QTest::newRow("never") << QVariant(3) << false;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("missing") << QVariant() << false;
    }
    void closeFlow() {
        QFETCH(QVariant, syncTime);
        QFETCH(bool, uploads);
        startApp([&](FakeHomeServices &f) {
            if (syncTime.isValid()) {
                f.settings["sync_time"] = syncTime;
            }
            // The delay makes autoSync suspend. An exit that did not wait for it would be logged
            // before "autoSync:done" and break the expected order.
            f.syncDelayMs = 30;
        });
        window->close();
        QVERIFY(window->isVisible());
        ConfirmOverlay *dialog = home->closeFlow()->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("确定要退出TolvexPro吗？"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("取消"));
        QCOMPARE(dialog->okButton()->text(), QStringLiteral("确定"));
        tap(dialog->okButton());
        QTRY_VERIFY(fake->exitCode.has_value());
        QCOMPARE(*fake->exitCode, 0);
        // The setting is read only after the answer, so it comes first here and is absent when the
        // question is cancelled.
        QStringList expected{"loadSetting:sync_time"};
        if (uploads) {
            expected << "autoSync"
                     << "autoSync:done"; // the exit waits for the upload
        }
        expected << "exit:0";
        // Drops what start-up logged, such as the notice request, and keeps the order of the rest.
        QStringList flow = fake->calls.filter(QRegularExpression("sync_time|autoSync|exit"));
        QCOMPARE(flow, expected);
    }

    void closeFlowEndsEvenWhenTheUploadFails() {
        startApp([](FakeHomeServices &f) {
            f.settings["sync_time"] = 1;
            // The fake throws after logging "autoSync" and before "autoSync:done". The exit must
            // still follow, with code 0, or a failed upload would keep the user from quitting.
            f.syncThrows = true;
        });
        window->close();
        tap(home->closeFlow()->dialog()->okButton());
        QTRY_VERIFY(fake->exitCode.has_value());
        QCOMPARE(*fake->exitCode, 0);
        QVERIFY(fake->calls.contains("autoSync"));
    }

    void cancellingTheCloseKeepsTheWindow() {
        startApp([](FakeHomeServices &f) { f.settings["sync_time"] = 1; });
        window->close();
        // The dialog is deleted after the answer; the QPointer shows that and keeps the later
        // checks off a dangling pointer.
        QPointer<ConfirmOverlay> dialog = home->closeFlow()->dialog();
        tap(dialog->cancelButton());
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(window->isVisible());

        // A tap outside the panel answers like cancel.
        window->close();
        dialog = home->closeFlow()->dialog();
        QVERIFY(dialog);
        // A point near the bottom-left corner of the overlay, which covers more than the panel
        // drawn in it.
        tap(dialog, QPoint(20, dialog->height() - 20));
        QTRY_VERIFY(dialog.isNull());
        // Gives a coroutine that wrongly went on time to show itself before the checks that
        // nothing happened.
        QTest::qWait(20);
        QVERIFY(window->isVisible());
        QVERIFY(!fake->exitCode.has_value());
        QVERIFY(!fake->calls.contains("autoSync"));
        QVERIFY(!fake->calls.contains("loadSetting:sync_time"));
    }

    // The question is drawn inside the window over the dimmed page, as the
    // other dialogs are, so it shows the same without a compositing manager.
    void closeDialogDimsThePageInsideTheWindow() {
        startApp();
        QWidget *host = home;
        // Taken before the question opens, as the undimmed reference for the pixel comparison
        // below.
        const QImage before = host->grab().toImage();
        window->close();
        QPointer<ConfirmOverlay> dialog = home->closeFlow()->dialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->window(), window.get());
        QCOMPARE(dialog->geometry(), dialog->parentWidget()->rect());
        // panelRect() is in the dialog's coordinates while both images are in the home page's, so
        // the corner is mapped across first.
        const QRect panel(dialog->mapTo(host, dialog->panelRect().topLeft()), dialog->panelRect().size());
        test::expectDimmedAroundPanel(host, before, panel, qAlpha(BlurPanelDialog::kDim) / 255.0);
        tap(dialog->cancelButton());
        QTRY_VERIFY(dialog.isNull());
    }

    void closeDialogFollowsTheLocale() {
        startApp();
        // Changed after the window is built but before the question is, so the texts must be
        // looked up when the dialog opens. The caption button leads to the same flow as
        // window->close().
        Messages::setLocale(Messages::kEnglish);
        home->captionButtons()->closeButton()->click();
        ConfirmOverlay *dialog = home->closeFlow()->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Are you sure you want to quit TolvexPro?"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->okButton()->text(), QStringLiteral("Yes"));
    }

    void replacedPageMarksItsControllers() {
        startApp();
        // Registered at start-up: tied to nothing, kept.
        Registry::put<HomeLogic>();
        auto *home1 = Registry::find<HomeLogic>();
        PageController *first = Registry::put<PageController>();
        // While its page is shown, a second put returns the registered instance; once the page is
        // replaced, the next put makes a new one. HomeLogic shows the exception, staying the same
        // object across navigation.
        QCOMPARE(Registry::put<PageController>(), first); // same page: find-or-register

        index()->navigate("/note");
        PageController *second = Registry::put<PageController>();
        QVERIFY(second != first); // the replaced page's instance gave way
        QCOMPARE(Registry::put<PageController>(), second);
        QCOMPARE(Registry::find<HomeLogic>(), home1);
    }

    void assistantViewIsNotTiedToAPage() {
        assistantContent = [] {
            Registry::put<DialogController>(); // stands in for the assistant's own controllers
            return new QWidget;
        };
        startApp();
        // The test object is shared by all test functions, so a leftover function would give later
        // windows this empty view instead of the assistant page. The window has already used it.
        assistantContent = nullptr;
        auto *c = Registry::find<DialogController>();
        index()->navigate("/note");
        // The same instance comes back after the page was replaced, so it was registered outside
        // the page's scope although it was made while the home page was being built.
        QCOMPARE(Registry::put<DialogController>(), c);
    }

    void closedDialogDeletesItsControllers() {
        startApp();
        window->close();
        QPointer<ConfirmOverlay> dialog = home->closeFlow()->dialog();
        // Registered while the question is open, so it belongs to the dialog's scope and not to
        // the page underneath.
        QPointer<DialogController> c = Registry::put<DialogController>();
        QVERIFY(Registry::isRegistered<DialogController>());
        tap(dialog->cancelButton());
        // Checked without waiting: the registration has to be gone when the click returns, even if
        // the widget itself is deleted later.
        QVERIFY(!Registry::isRegistered<DialogController>());
        // Back on the page's scope: a later registration lives with the page.
        PageController *p = Registry::put<PageController>();
        index()->navigate("/setting");
        QVERIFY(Registry::put<PageController>() != p);
    }
};

// The moc include that follows is needed because this source file itself declares classes with
// Q_OBJECT; without it their meta-object code would be missing at link time.
TOLVEX_QTEST_CLASS(HomePageTest)
#include "HomePageTest.moc"
