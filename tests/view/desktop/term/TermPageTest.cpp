#include "TermFixture.h"

#include "support/DimmedDialog.h"
#include "support/ManualAnimationClock.h"
#include "view/common/widget/BlurPanelDialog.h"

#include "view/common/widget/ClickBurstGuard.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/FastConnection.h"
#include "view/desktop/term/FastConnectionRow.h"
#include "view/desktop/term/KeyLabel.h"
#include "view/desktop/term/FastConnectionPanel.h"
#include "view/desktop/term/ShortcutOverlay.h"
#include "view/desktop/term/ShortcutWidget.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/TermPane.h"
#include "view/desktop/term/TermTab.h"
#include "view/desktop/term/TermWidget.h"
#include "view/desktop/term/side/SideWindows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include "view/common/widget/NewFeaturesCarousel.h"

#include <QApplication>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

namespace tolvex::test {
namespace {

class TermPageTest : public TermFixture {
protected:
    // This version's features were seen: no carousel window takes the keys
    // and the pointer.
    struct FeaturesSeen {
        explicit FeaturesSeen(TermPageTest *f) : fixture(f) {
            fixture->featuresShown = QString::fromLatin1(NewFeaturesCarousel::kVersion);
        }
        ~FeaturesSeen() { fixture->featuresShown.reset(); }
        TermPageTest *fixture;
    };

    TermPage *showPage(QSize size = {1300, 800}) {
        auto *page = new TermPage;
        page->resize(size);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    static QStringList tabNames(TermTab *strip) {
        QStringList out;
        for (auto *t : strip->tabs()) {
            out << t->session()->host->name;
        }
        return out;
    }
    static QStringList menuTexts(QMenu *menu) {
        QStringList out;
        for (auto *a : menu->actions()) {
            out << a->text();
        }
        return out;
    }
    static void trigger(QMenu *menu, const QString &text) {
        for (auto *a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                menu->close();
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no menu item " << text.toStdString();
    }
};

TEST(KeyLabelTest, LabelsAndMatchingOfQtKeys) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char *label;
        const char *match; // "" none
    };
    const std::vector<Case> cases{
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "C", "copy"},
        {Qt::Key_C, Qt::ControlModifier, "C", ""},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, "C", ""},
        {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "V", "paste"},
        {Qt::Key_F1, Qt::ControlModifier, "F1", "open_help"},
        {Qt::Key_F1, Qt::NoModifier, "F1", ""},
        {Qt::Key_Tab, Qt::ControlModifier, "Tab", "next_term"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Tab", "previous_term"},
        {Qt::Key_Tab, Qt::AltModifier, "Tab", ""},
        {Qt::Key_Q, Qt::AltModifier, "Q", ""},
        {Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, "=", "font_add_term"},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", "font_add_term"},
        {Qt::Key_Equal, Qt::ControlModifier, "=", "font_add_term"},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier, "-", "font_miniSh_term"},
        {Qt::Key_Underscore, Qt::ControlModifier | Qt::ShiftModifier, "_", "font_miniSh_term"},
        {Qt::Key_Minus, Qt::ControlModifier, "-", ""},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, "W",
         "close_term"}, // Meta is not consulted
        {Qt::Key_W, Qt::ControlModifier, "W", ""},
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "R", "ai"},
        {Qt::Key_R, Qt::ControlModifier, "R", ""},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "N", "copy_term"},
        {Qt::Key_N, Qt::ControlModifier, "N", ""},
        {Qt::Key_Return, Qt::NoModifier, "Enter", ""},
        {Qt::Key_PageDown, Qt::NoModifier, "Page Down", ""},
        {Qt::Key_Up, Qt::NoModifier, "Arrow Up", ""},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Tab", ""},
    };
    const auto list = ShortcutModel::defaults();
    for (const auto &c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(keyLabel(c.key), QString::fromUtf8(c.label)) << c.label;
        const auto *m = matchShortcut(press, list);
        EXPECT_EQ(m ? m->name : QString(), QString(c.match)) << c.label << " " << int(c.mods);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(matchShortcut(release, list), nullptr);
    EXPECT_EQ(recordedKeyLabel(Qt::Key_Tab), "Tab");
    EXPECT_EQ(recordedKeyLabel(0x01001234), "1001234"); // no label: the id in hexadecimal
}

TEST_F(TermPageTest, QuickConnectGroupsSearchesAndConnects) {
    std::vector<std::shared_ptr<HostModel>> hosts;
    for (int i = 0; i < 13; ++i) {
        auto h =
            makeHost(QString("h%1").arg(i, 2, 10, QChar('0')), QString("srv%1").arg(i), QString("10.1.0.%1").arg(i));
        if (i < 12) {
            h->lastConnection = DateTime::fromMillis(1'700'000'000'000 + i * 60'000, false);
        }
        hosts.push_back(h);
    }
    hosts[3]->remark = QStringLiteral("Backup Box");
    auto g = FastConnection::group(hosts, "");
    ASSERT_EQ(g.recent.size(), 10u);
    EXPECT_EQ(g.recent.front()->id, "h11"); // newest first
    EXPECT_EQ(g.recent.back()->id, "h02");
    QStringList all;
    for (const auto &h : g.all) {
        all << h->id;
    }
    EXPECT_EQ(all, (QStringList{"h00", "h01", "h12"}));
    EXPECT_EQ(FastConnection::subtitle(*hosts[12]), "IP: 10.1.0.12｜无记录");
    EXPECT_TRUE(FastConnection::subtitle(*hosts[0]).startsWith("IP: 10.1.0.0｜20"));
    EXPECT_EQ(FastConnection::subtitle(*hosts[0]).size(), QString("IP: 10.1.0.0｜2023-11-14 22:13").size());

    struct Query {
        const char *text;
        std::size_t recent, all;
    };
    for (const Query &q : std::vector<Query>{{"10.1.0.1", 2, 2}, {"  bACKUP ", 1, 0}, {"SRV12", 0, 1}, {"zzz", 0, 0}}) {
        auto r = FastConnection::group(hosts, q.text);
        EXPECT_EQ(r.recent.size(), q.recent) << q.text;
        EXPECT_EQ(r.all.size(), q.all) << q.text;
    }
    HostModel unnamed;
    unnamed.ipAddress = "192.168.9.9";
    EXPECT_EQ(FastConnection::avatarText(unnamed), "?");
    EXPECT_EQ(FastConnection::title(unnamed), "192.168.9.9");
    unnamed.name = "web";
    EXPECT_EQ(FastConnection::avatarText(unnamed), "W");

    // The view: headings, search, and a tap that opens a session.
    addSerial("s1", "serial-a");
    addSerial("s2", "serial-b");
    auto *page = showPage();
    auto *list = page->mainPane()->card()->list();
    auto headings = [&] {
        QStringList out;
        for (auto *l : list->findChildren<QLabel *>("fastHeading")) {
            if (l->isVisibleTo(list)) {
                out << l->text();
            }
        }
        return out;
    };
    auto cards = [&] {
        QList<FastConnectionRow *> out;
        for (auto *c : list->findChildren<FastConnectionRow *>("hostCard")) {
            if (c->isVisibleTo(list)) {
                out << c;
            }
        }
        return out;
    };
    EXPECT_EQ(list->searchField()->placeholderText(), "搜索主机名称、IP 或备注");
    EXPECT_EQ(headings(), QStringList{"全部主机"});
    list->searchField()->setText("serial-b");
    ASSERT_EQ(cards().size(), 1);
    cards().front()->connectHost();
    auto *bar = page->window()->findChild<Snackbar *>("snackbar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), "连接");
    EXPECT_EQ(bar->text(), "正在连接 serial-b...");
    ASSERT_EQ(st().terms.size(), 1u);
    EXPECT_EQ((*st().terms.get(st().currentKey()))->host->id, "s2");
    EXPECT_EQ(index().currentRoute(), "/term");
    EXPECT_EQ(find<MenuLogic>()->state.selectedMenu(), "term");
    // The host now has a stamp: with the query cleared it is listed as recent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bool(FastConnection::group(find<HostServiceLogic>()->state->hosts.items(), "").recent.size() == 1);
        },
        30000));
}

// The "+" list stays open once a host is picked (a tap outside closes it);
// the connecting bar shows on the window, and the rest of the picking click
// reaches nothing.
TEST_F(TermPageTest, TheQuickConnectDialogStaysOpenWhenAHostIsPicked) {
    FeaturesSeen seen{this};
    addSerial("s1", "serial-a");
    auto *page = showPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    page->mainPane()->tabStrip()->addButton()->click();
    BlurPanelDialog *list = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (list = page->findChild<BlurPanelDialog *>()) && list->isVisible(); }, 30000));
    QPointer<QWidget> dialog(list);
    auto *card = list->findChild<FastConnectionRow *>("hostCard");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_EQ(st().terms.size(), 1u);
    EXPECT_TRUE(dialog && dialog->isVisible());
    auto *bar = page->findChild<Snackbar *>("snackbar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "正在连接 serial-a...");
    EXPECT_TRUE(ClickBurstGuard::active());
}

TEST_F(TermPageTest, PanesPanelAndStatusBarFollowTheSessions) {
    auto ssh = addSsh("a", "alpha");
    auto serial = addSerial("b", "beta");
    auto *page = showPage();
    EXPECT_NE(page->mainPane()->card(), nullptr);
    EXPECT_EQ(page->mainPane()->sessionView(), nullptr);
    EXPECT_FALSE(page->divider()->isVisible());
    EXPECT_EQ(page->statusBar(), nullptr);

    logic()->createTerm(serial, PaneIndex::Main);
    EXPECT_NE(qobject_cast<TermWidget *>(page->mainPane()->sessionView()), nullptr);
    EXPECT_EQ(page->mainPane()->card(), nullptr);
    EXPECT_EQ(page->statusBar(), nullptr); // serial: no status bar, no panel
    EXPECT_FALSE(page->rightPanel()->isVisible());

    logic()->createTerm(ssh, PaneIndex::Main);
    st().rightPanelWidth.set(350);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->statusBar() && page->panelHandle()->isVisible(); }, 5000));
    EXPECT_EQ(page->statusBar()->height(), TermPage::kStatusBarHeight);
    EXPECT_TRUE(page->panelHandle()->isVisible());
    // The width animates; a loaded machine may need longer than its 200 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->rightPanel()->width() == 350; }, 5000))
        << page->rightPanel()->width();
    EXPECT_EQ(page->rightPanel()->y(), 30);
    EXPECT_EQ(page->rightPanelContent()->objectName(), "CpuInfoWidget");

    st().rightPanelView.set(2);
    EXPECT_EQ(page->rightPanelContent()->objectName(), "CommandPage");
    st().rightPanelView.set(7);
    EXPECT_EQ(page->rightPanelContent()->accessibleName(), "请选择一个视图类型");

    // Handle drag: clamped to 300..600, the open width follows it.
    page->handlePressed();
    EXPECT_EQ(page->rightPanelContent()->objectName(), "panelDragPlaceholder");
    page->handleDragged(-1000);
    EXPECT_TRUE(st().panelTransitioning());
    EXPECT_EQ(st().rightPanelWidth(), 600);
    page->handleDragged(900);
    EXPECT_EQ(st().rightPanelWidth(), 300);
    EXPECT_EQ(page->rightPanel()->width(), 300);
    page->handleDragged(-120);
    page->handleReleased();
    EXPECT_FALSE(st().panelDragging());
    EXPECT_FALSE(st().panelTransitioning());
    EXPECT_EQ(st().rightPanelFullWidth(), 420);
    logic()->openRight(7);
    EXPECT_EQ(st().rightPanelWidth(), 0);
    logic()->openRight(7);
    EXPECT_EQ(st().rightPanelWidth(), 420);

    // Split pane and divider, shares clamped.
    logic()->splitTerm(st().currentKey());
    EXPECT_TRUE(page->divider()->isVisible());
    EXPECT_NE(page->splitPane()->sessionView(), nullptr);
    page->dragDivider(5000);
    EXPECT_DOUBLE_EQ(page->mainPaneShare, 0.7);
    EXPECT_DOUBLE_EQ(page->splitPaneShare, 1 - 0.7);
    page->dragDivider(-5000);
    EXPECT_DOUBLE_EQ(page->mainPaneShare, 0.3);
    EXPECT_LT(page->mainPane()->width(), page->splitPane()->width());
    // A new page starts from even shares.
    auto *again = showPage();
    EXPECT_DOUBLE_EQ(again->mainPaneShare, 0.5);
}

TEST_F(TermPageTest, KeysGoToThePaneLastOpenedOrClickedAndItIsMarked) {
    auto a = addSsh("a", "alpha");
    auto b = addSsh("b", "beta");
    auto c = addSsh("c", "gamma");
    FeaturesSeen seen{this};
    auto *page = showPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    auto viewOf = [&](TermPane *pane) -> QWidget * {
        auto *w = qobject_cast<TermWidget *>(pane->sessionView());
        return w ? w->terminalView() : nullptr;
    };
    auto sessionOf = [&](TermPane *pane) -> std::shared_ptr<TermModel> {
        auto *w = qobject_cast<TermWidget *>(pane->sessionView());
        return w ? w->session() : nullptr;
    };
    TermPane *main = page->mainPane();
    TermPane *split = page->splitPane();
    auto focusedOn = [&](TermPane *pane) {
        return QTest::qWaitFor([&] { return viewOf(pane) && QApplication::focusWidget() == viewOf(pane); }, 30000);
    };
    auto markedOnly = [&](TermPane *pane) {
        TermPane *other = pane == main ? split : main;
        return pane->focusMark()->isVisible() && !other->focusMark()->isVisible() &&
               pane->focusMark()->height() == TermPane::kFocusMarkHeight;
    };

    logic()->createTerm(a, PaneIndex::Main);
    ASSERT_TRUE(focusedOn(main));
    EXPECT_FALSE(main->focusMark()->isVisible()) << "one pane: nothing to tell apart";
    logic()->splitTerm(st().currentKey());
    ASSERT_TRUE(focusedOn(split)) << "the session opened in the split pane takes the keys";
    EXPECT_TRUE(markedOnly(split));

    // Opening a session (save and connect, quick connect, batch connect all
    // open in the main pane) while the split pane has the keys.
    for (const auto &host : {b, c}) {
        const auto opened = logic()->createTerm(host, PaneIndex::Main);
        ASSERT_TRUE(focusedOn(main)) << host->name.toStdString();
        EXPECT_EQ(sessionOf(main), opened);
        EXPECT_TRUE(markedOnly(main));
        QTest::mouseClick(viewOf(split)->focusProxy() ? viewOf(split)->focusProxy() : viewOf(split), Qt::LeftButton, {},
                          QPoint(40, 40));
        ASSERT_TRUE(focusedOn(split)) << "a click into the split terminal";
        EXPECT_TRUE(markedOnly(split));
    }

    // A tab picked in the main strip sends the keys to that pane's session.
    auto *tab = main->tabStrip()->tabs().front();
    QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(10, tab->height() / 2));
    ASSERT_TRUE(focusedOn(main));
    EXPECT_EQ(sessionOf(main), tab->session());
    EXPECT_TRUE(markedOnly(main));
}

// The quick-connect card, the shortcut overlay and the recordings viewer
// hide whatever is under them: a point of each reads the same over a red page
// as over a green one.
TEST_F(TermPageTest, CardOverlayAndViewerHideWhatIsUnderThem) {
    struct Surface {
        const char *name;
        std::function<QWidget *(QWidget *window)> open;
        std::function<QPoint(QWidget *surface)> at; // in the window
    };
    const std::vector<Surface> surfaces{
        {"quick-connect card",
         [](QWidget *w) {
             auto *card = new FastConnectionPanel(w);
             card->setGeometry(100, 100, FastConnectionPanel::kWidth, 500);
             card->show();
             return static_cast<QWidget *>(card);
         },
         [](QWidget *card) { return card->geometry().topLeft() + QPoint(card->width() / 2, card->height() - 4); }},
        {"shortcut overlay",
         [this](QWidget *w) {
             st().shortcutOverlayHeight.set(0.6 * w->height());
             auto *overlay = new ShortcutOverlay(logic(), w);
             overlay->rebuild();
             overlay->raise();
             return static_cast<QWidget *>(overlay);
         },
         [](QWidget *overlay) {
             return overlay->geometry().topLeft() + QPoint(overlay->width() / 2, overlay->height() - 6);
         }},
        {"recordings viewer",
         [](QWidget *w) {
             openTermLog(w);
             return static_cast<QWidget *>(w->findChild<BlurPanelDialog *>());
         },
         [](QWidget *dialog) {
             const QRect panel = static_cast<BlurPanelDialog *>(dialog)->panelRect();
             return panel.topLeft() + QPoint(6, panel.height() / 2);
         }},
    };
    for (const Surface &s : surfaces) {
        SCOPED_TRACE(s.name);
        std::vector<QColor> seen;
        for (const QColor under : {QColor(Qt::red), QColor(Qt::green)}) {
            auto *window = new QWidget;
            window->resize(1300, 800);
            QPalette palette = window->palette();
            palette.setColor(QPalette::Window, under);
            window->setPalette(palette);
            window->setAutoFillBackground(true);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            QWidget *surface = s.open(window);
            ASSERT_NE(surface, nullptr);
            QCoreApplication::processEvents();
            seen.push_back(window->grab().toImage().pixelColor(s.at(surface)));
            delete window;
        }
        EXPECT_EQ(seen[0], seen[1]) << seen[0].name(QColor::HexArgb).toStdString() << " over red, "
                                    << seen[1].name(QColor::HexArgb).toStdString() << " over green";
    }
}

TEST_F(TermPageTest, TabsShowSessionsColoursAndSelect) {
    auto a = addSerial("a", "alpha");
    auto b = addSerial("b", "beta");
    auto *page = showPage();
    const QString ka = logic()->createTerm(a, PaneIndex::Main)->termKey;
    logic()->createTerm(b, PaneIndex::Main);
    auto *strip = page->mainPane()->tabStrip();
    EXPECT_EQ(tabNames(strip), (QStringList{"alpha", "beta"}));
    auto *first = strip->tab(ka);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isCurrent());
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(st().currentKey(), ka);
    EXPECT_TRUE(first->isCurrent());
    QColor primary = QColor::fromRgba(0xFF2B64F6);
    primary.setAlphaF(0.85F);
    EXPECT_EQ(first->backgroundColor(), primary);
    first->session()->connectionState.set(TermModel::Connected); // its port does not exist: failed at once
    EXPECT_EQ(first->textColor(), QColor(Qt::white));
    first->session()->connectionState.set(TermModel::Disconnected);
    EXPECT_EQ(first->textColor(), QColor(Qt::red));
    EXPECT_EQ(strip->leftButton()->toolTip(), "向左滚动");
    EXPECT_EQ(strip->rightButton()->toolTip(), "向右滚动");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!strip->canScrollRight()); }, 30000)); // two tabs fit
    EXPECT_FALSE(strip->canScrollLeft());
}

TEST_F(TermPageTest, TabContextMenusRunTheirActions) {
    auto a = addSerial("a", "alpha");
    auto b = addSerial("b", "beta");
    b->ipAddress = "COM7";
    runTask(find<HostServiceLogic>()->updateHost(b));
    b = find<HostServiceLogic>()->getHostById("b");
    auto *page = showPage();
    const QString ka = logic()->createTerm(a, PaneIndex::Main)->termKey;
    const QString kb = logic()->createTerm(b, PaneIndex::Main)->termKey;
    auto *strip = page->mainPane()->tabStrip();

    QMenu *menu = strip->showContextMenu(kb, QPoint(100, 100));
    EXPECT_EQ(menuTexts(menu), (QStringList{"关闭", "关闭其他标签", "复制为新标签", "复制IP地址", "分屏到右侧"}));
    trigger(menu, "复制IP地址");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "COM7");

    const int stripKey = strip->stripKey();
    trigger(strip->showContextMenu(kb, QPoint(100, 100)), "复制为新标签");
    EXPECT_EQ(tabNames(strip), (QStringList{"alpha", "beta", "beta"}));
    EXPECT_EQ(strip->stripKey(), stripKey + 1);

    trigger(strip->showContextMenu(ka, QPoint(100, 100)), "分屏到右侧");
    ASSERT_EQ(st().splitTerms.size(), 1u);
    auto *splitStrip = page->splitPane()->tabStrip();
    EXPECT_EQ(tabNames(splitStrip), QStringList{"alpha"});
    QMenu *splitMenu = splitStrip->showContextMenu(st().currentSplitKey(), QPoint(100, 100));
    EXPECT_EQ(menuTexts(splitMenu), QStringList{"关闭"});
    splitMenu->close();

    trigger(strip->showContextMenu(ka, QPoint(100, 100)), "关闭其他标签");
    EXPECT_EQ(tabNames(strip), QStringList{"alpha"});
    EXPECT_EQ(st().currentKey(), ka);
    EXPECT_EQ(st().splitTerms.size(), 1u);
    EXPECT_EQ(strip->offset(), 0);

    // Closing the last main tab through the menu stays on the page.
    index().currentRoute.set("/term");
    trigger(strip->showContextMenu(ka, QPoint(100, 100)), "关闭");
    EXPECT_TRUE(st().terms.empty());
    EXPECT_EQ(index().currentRoute(), "/term");
    QCoreApplication::processEvents();
    EXPECT_NE(page->mainPane()->card(), nullptr);
}

TEST_F(TermPageTest, CloseButtonOfTheLastTabGoesToHosts) {
    auto a = addSerial("a", "alpha");
    auto *page = showPage();
    const QString k1 = logic()->createTerm(a, PaneIndex::Main)->termKey;
    const QString k2 = logic()->createTerm(a, PaneIndex::Split)->termKey;
    index().currentRoute.set("/term");
    index().menuWidth.set(0);
    page->mainPane()->tabStrip()->closeTab(k1);
    EXPECT_EQ(index().currentRoute(), "/term"); // the split pane still holds a session
    page->splitPane()->tabStrip()->closeTab(k2);
    EXPECT_EQ(index().currentRoute(), "/hosts");
    EXPECT_EQ(index().menuWidth(), 250);
    EXPECT_EQ(find<MenuLogic>()->state.selectedMenu(), "hosts");

    // The menu button opens the side menu at 220.
    auto *fresh = showPage();
    index().menuWidth.set(0);
    fresh->mainPane()->tabStrip()->menuButton()->click();
    EXPECT_EQ(index().menuWidth(), 220);
    EXPECT_EQ(fresh->splitPane()->tabStrip()->menuButton(), nullptr);
}

TEST_F(TermPageTest, ShortcutOverlayShowsEditsAndHides) {
    auto *window = new QWidget;
    window->resize(1300, 900);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *lg = logic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().shortcuts.size() == 11u; }, 30000));

    lg->showShortcutOverlayWidget();
    auto *overlay = ShortcutOverlay::entry(*lg);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), window);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->width(), 800);
    EXPECT_EQ(overlay->x(), 250);
    EXPECT_EQ(overlay->height(), qRound(st().shortcutOverlayHeight()));
    auto cells = overlay->editor()->cells();
    ASSERT_EQ(cells.size(), 11);
    EXPECT_EQ(cells[0]->keyField()->text(), "F1");
    EXPECT_EQ(cells[6]->keyField()->text(), "TAB");
    EXPECT_EQ(cells[1]->description()->text(), "复制终端内容");
    EXPECT_EQ(cells[0]->size(), QSize(376, 94)); // two columns 16 apart, four times as wide as high

    // A toggle flips its flag; the key field records the next key and keeps the focus.
    cells[1]->toggle(2)->click();
    EXPECT_TRUE(st().shortcuts.at(1).isAltEnabled);
    EXPECT_TRUE(cells[1]->toggle(2)->isChecked());
    auto *field = cells[4]->keyField();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(field->hasFocus()); }, 30000));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(st().shortcuts.at(4).targetKey, "Tab");
    EXPECT_EQ(field->text(), "TAB");
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(st().shortcuts.at(4).targetKey, "Escape");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bool(ShortcutModel::listFromJsonText(
                            std::get<QString>(find<ConfigServiceLogic>()->storedConfig("shortcuts")->value))[4]
                            .targetKey == "Escape");
        },
        30000));

    // Close: stays inserted with no height; the next showing takes 0.6 of the window height now.
    overlay->closeButton()->click();
    EXPECT_EQ(st().shortcutOverlayHeight(), 0);
    EXPECT_FALSE(overlay->isVisible());
    window->resize(1300, 700);
    QCoreApplication::processEvents();
    lg->showShortcutOverlayWidget();
    EXPECT_EQ(ShortcutOverlay::entry(*lg), overlay);
    EXPECT_DOUBLE_EQ(st().shortcutOverlayHeight(), 420);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), QRect(250, 140, 800, 420));
}

// Esc closes the card; any other key typed while it has the focus reaches
// the page under it, which keeps the keys.
TEST_F(TermPageTest, ShortcutOverlayClosesOnEscAndPassesOtherKeysOn) {
    auto *window = new QWidget;
    window->resize(1300, 900);
    auto *under = new QLineEdit(window); // stands for the terminal that had the keys
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    under->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return under->hasFocus(); }, 30000));
    logic()->showShortcutOverlayWidget();
    auto *overlay = ShortcutOverlay::entry(*logic());
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->hasFocus(); }, 30000));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
    EXPECT_EQ(under->text(), "ls");
    EXPECT_TRUE(under->hasFocus());
    EXPECT_TRUE(overlay->isVisible());

    // A tap gives the card the keys again; Esc hides it and hands them back.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(overlay->width() / 2, overlay->height() - 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->hasFocus(); }, 30000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(st().shortcutOverlayHeight(), 0);
    EXPECT_TRUE(under->hasFocus());
    EXPECT_EQ(under->text(), "ls");
}

// The pointer resting on a tab: the hover shows the close button once, and
// then nothing repaints, however long it stays or however it jiggles.
TEST_F(TermPageTest, PointerRestingOnATabSettlesWithoutRepaints) {
    ManualAnimationClock clock;
    FeaturesSeen seen{this};
    auto a = addSerial("a", "alpha");
    auto *page = showPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    const QString ka = logic()->createTerm(a, PaneIndex::Main)->termKey;
    logic()->createTerm(a, PaneIndex::Main);
    TermTabButton *tab = page->mainPane()->tabStrip()->tab(ka);
    ASSERT_NE(tab, nullptr);
    clock.advanceFrames(5);
    const QPoint middle = tab->rect().center() - QPoint(20, 0);
    // The pointer may already stand where an earlier test left it: come in from outside.
    QTest::mouseMove(page, QPoint(1, page->height() - 2));
    QTest::mouseMove(tab, middle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isHovered(); }, 30000));
    clock.advanceFrames(30); // the close button's fade is over
    EXPECT_TRUE(tab->closeButton()->isVisible());
    PaintRecorder paints(tab);
    for (int i = 0; i < 30; ++i) {
        QTest::mouseMove(tab, middle + QPoint(i % 3, 0)); // no change of state
        clock.advanceFrames(1);
    }
    EXPECT_EQ(paints.count(), 0);
    clock.advanceFrames(120);
    EXPECT_EQ(paints.count(), 0);
    EXPECT_TRUE(tab->isHovered());
}

// However the pointer leaves a tab, its close button goes.
TEST_F(TermPageTest, CloseButtonGoesWhenThePointerLeavesTheTab) {
    struct Case {
        const char *name;
        bool throughCloseButton;
        std::function<void(TermTabButton *)> leave;
    };
    const std::vector<Case> cases{
        {"to the strip", false,
         [](TermTabButton *t) { QTest::mouseMove(t->parentWidget(), t->geometry().bottomRight() + QPoint(40, -5)); }},
        {"from its close button to the strip", true,
         [](TermTabButton *t) { QTest::mouseMove(t->parentWidget(), t->geometry().bottomRight() + QPoint(40, -5)); }},
        {"to the next tab", false,
         [](TermTabButton *t) { QTest::mouseMove(t->parentWidget(), t->geometry().topRight() + QPoint(30, 10)); }},
        {"into its context menu, closed away from the tab", false,
         [](TermTabButton *t) {
             QTest::mouseClick(t, Qt::RightButton, {}, t->rect().center());
             auto *menu = t->window()->findChild<QMenu *>("tabMenu");
             ASSERT_TRUE(menu && QTest::qWaitForWindowExposed(menu));
             QTest::mouseMove(menu, menu->rect().center());
             QTest::keyClick(menu, Qt::Key_Escape);
         }},
        {"the row scrolled away under the resting pointer", false,
         [](TermTabButton *t) {
             auto *strip = qobject_cast<TermTab *>(t->window()->findChild<TermTab *>("mainTermTab"));
             strip->setOffset(strip->offset() + t->width() + 20);
         }},
        {"out of the window", false,
         [](TermTabButton *t) {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(t->window()->windowHandle(), &leave);
         }},
    };
    ManualAnimationClock clock;
    FeaturesSeen seen{this};
    auto a = addSerial("a", "alpha");
    auto *page = showPage({800, 600}); // more tabs than fit: the row scrolls
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    const QString ka = logic()->createTerm(a, PaneIndex::Main)->termKey;
    for (int i = 0; i < 8; ++i) {
        logic()->createTerm(a, PaneIndex::Main);
    }
    TermTab *strip = page->mainPane()->tabStrip();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        st().currentKey.set(ka);
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->maxOffset() > 0; }, 30000));
        strip->setOffset(0);
        TermTabButton *tab = strip->tab(ka);
        ASSERT_NE(tab, nullptr);
        QTest::mouseMove(page, QPoint(5, page->height() - 5));
        QTest::mouseMove(tab, tab->rect().center() - QPoint(20, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isHovered(); }, 30000));
        if (c.throughCloseButton) {
            QTest::mouseMove(tab->closeButton(), tab->closeButton()->rect().center());
        }
        clock.advanceFrames(30);
        ASSERT_TRUE(tab->closeButton()->isVisible());
        c.leave(tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->isHovered(); }, 30000));
        clock.advanceFrames(30);
        EXPECT_FALSE(tab->closeButton()->isVisible());
        EXPECT_FALSE(strip->hoveredTabs.value(ka));
    }
}

// The wheel over the strip moves the row at once by its delta (one notch
// down: 100 further right), clamped to the row, and the scroll flags follow.
TEST_F(TermPageTest, WheelOverTheStripScrollsTheRowAtOnce) {
    auto a = addSerial("a", "a host with a rather long name");
    auto *page = showPage({700, 600});
    TermTab *strip = page->mainPane()->tabStrip();
    for (int i = 0; i < 10; ++i) {
        logic()->createTerm(a, PaneIndex::Main);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->maxOffset() > 300; }, 30000));
    strip->setOffset(0);
    const auto wheel = [strip](QPoint angle, QPoint pixels = {}) {
        const QPointF at(strip->width() / 2.0, strip->height() / 2.0);
        QWheelEvent e(at, strip->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QCoreApplication::sendEvent(strip, &e);
    };
    struct Step {
        const char *name;
        QPoint angle, pixels;
        std::function<int(int max)> offset;
        bool left, right;
    };
    const Step steps[] = {
        {"a notch down", {0, -120}, {}, [](int) { return 100; }, true, true},
        {"a notch up", {0, 120}, {}, [](int) { return 0; }, false, true},
        {"up at the start", {0, 120}, {}, [](int) { return 0; }, false, true},
        {"a touchpad's pixels", {0, -30}, {0, -37}, [](int) { return 37; }, true, true},
        {"far down", {0, -120 * 100}, {}, [](int max) { return max; }, true, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        wheel(step.angle, step.pixels);
        EXPECT_EQ(strip->offset(), step.offset(strip->maxOffset())); // at once: no animation
        EXPECT_EQ(strip->canScrollLeft(), step.left);
        EXPECT_EQ(strip->canScrollRight(), step.right);
    }
}

// A tab that becomes current is scrolled into the strip's view, whether it
// was just opened at the end or chosen while out of sight.
TEST_F(TermPageTest, NewlyCurrentTabIsScrolledIntoView) {
    auto a = addSerial("a", "a host with a rather long name");
    auto *page = showPage({700, 600});
    TermTab *strip = page->mainPane()->tabStrip();
    QStringList keys;
    for (int i = 0; i < 10; ++i) {
        keys << logic()->createTerm(a, PaneIndex::Main)->termKey;
    }
    auto shown = [strip](const QString &key) {
        TermTabButton *t = strip->tab(key);
        if (!t || t->width() == 0) {
            return false;
        }
        const QWidget *view = t->parentWidget()->parentWidget(); // the scroll area's viewport
        const QRect inView(t->mapTo(view, QPoint(0, 0)), t->size());
        return view->rect().contains(inView);
    };
    st().currentKey.set(keys.back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(keys.back()); }, 30000));
    EXPECT_GT(strip->offset(), 0);
    st().currentKey.set(keys.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(keys.front()); }, 30000));
    EXPECT_EQ(strip->offset(), 0);
    const QString opened = logic()->createTerm(a, PaneIndex::Main)->termKey; // a new tab becomes current at the end
    ASSERT_EQ(st().currentKey(), opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(opened); }, 30000));
}

// The quick-connect dialog opens inside the page's window, dimming the page.
TEST_F(TermPageTest, QuickConnectDialogDimsThePageAroundIt) {
    auto *page = showPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    const QImage before = page->grab().toImage();
    page->mainPane()->tabStrip()->addButton()->click();
    BlurPanelDialog *dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = page->findChild<BlurPanelDialog *>()) && dialog->isVisible(); }, 30000));
    EXPECT_TRUE(dialog->findChild<FastConnection *>());
    expectDimmedAroundPanel(page, before, dialog->panelRect(), qAlpha(BlurPanelDialog::kDim) / 255.0);
    QPointer<BlurPanelDialog> alive(dialog);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 30000));
}

} // namespace
} // namespace tolvex::test
