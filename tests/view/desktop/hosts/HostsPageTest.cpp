#include "HostsFixture.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/util/DateTime.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"

#include "core/logic/pages/configs/ConfigsLogic.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/hosts/HostsTable.h"
#include "view/desktop/hosts/HostsTableModel.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace tolvex::test {
namespace {

class HostsPageTest : public HostsFixture {
protected:
    HostsPage *showPage() {
        auto *page = new HostsPage;
        page->resize(1200, 700);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    static QStringList names(HostsPage *page) {
        QStringList out;
        auto *m = page->table()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            out << m->hostAt(r)->name;
        }
        return out;
    }
    static QString cell(HostsPage *page, int row, int col) {
        auto *m = page->table()->model();
        return m->data(m->index(row, col), Qt::DisplayRole).toString();
    }
};

TEST_F(HostsPageTest, EmptyStoreShowsEmptyViewAndZeroCount) {
    auto *page = showPage();
    EXPECT_TRUE(page->showsEmpty());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("当前共 0 台主机"));
    addHost(makeHost("h1"));
    EXPECT_FALSE(page->showsEmpty());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("当前共 1 台主机"));
}

TEST_F(HostsPageTest, SearchAndGroupFilterListMatchingHostsByOrder) {
    runTask(find<GroupServiceLogic>()->addGroup(makeGroup("g1", "prod")));
    addHost(makeHost("a", "web", "10.0.0.5", "g1", 2));
    addHost(makeHost("b", "db", "192.168.1.2", "default", std::nullopt));
    auto withRemark = makeHost("c", "cache", "172.16.0.1", "g1", -1);
    withRemark->remark = QStringLiteral("near 10.0 rack");
    addHost(withRemark);
    addHost(makeHost("d", "mail", "8.8.8.8", "default", 1));
    auto *page = showPage();

    EXPECT_EQ(names(page), (QStringList{"cache", "db", "mail", "web"})); // none counts as 0
    struct Case {
        QString keyword, group;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"10.0", "all", {"cache", "web"}},
        {"   ", "all", {"cache", "db", "mail", "web"}},
        {"Web", "all", {}},
        {"", "g1", {"cache", "web"}},
        {"we", "g1", {"web"}},
    };
    for (const auto &c : cases) {
        page->searchField()->setText(c.keyword);
        hostsLogic()->state.groupFilter.set(c.group);
        EXPECT_EQ(names(page), c.expected) << c.keyword.toStdString() << " / " << c.group.toStdString();
    }
    EXPECT_EQ(hostsLogic()->state.keyword(), QStringLiteral("we"));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("当前共 4 台主机"));
    // The group dropdown offers every group after "全部分组".
    ASSERT_EQ(page->groupFilter()->count(), 2);
    EXPECT_EQ(page->groupFilter()->itemText(0), QStringLiteral("全部分组"));
    EXPECT_EQ(page->groupFilter()->itemData(1).toString(), QStringLiteral("g1"));
}

TEST_F(HostsPageTest, CellsShowSerialMaskedAddressRemarkAndDefaultGroup) {
    auto serial = makeHost("s", "tty", "1.2.3.4", "gone");
    serial->hostType = HostModel::Serial;
    addHost(serial);
    auto plain = makeHost("t", "web", "10.1.1.1");
    plain->remark = QString();
    // Local time: the cell shows the stored wall-clock time, minutes cut.
    plain->lastConnection = DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 59), Qt::LocalTime));
    addHost(plain);
    auto *page = showPage();
    EXPECT_EQ(cell(page, 1, HostsTableModel::colLastConnection), QStringLiteral("2026-03-04 05:06"));
    // A press on the address header (its eye) hides the addresses and a second shows them.
    auto *header = page->table()->view()->horizontalHeader();
    const auto pressAddressHeader = [header] {
        const int x = header->sectionViewportPosition(HostsTableModel::colAddress) +
                      header->sectionSize(HostsTableModel::colAddress) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    ASSERT_FALSE(hostsLogic()->state.hideAddress());
    EXPECT_EQ(cell(page, 1, HostsTableModel::colAddress), QStringLiteral("10.1.1.1"));
    pressAddressHeader();
    EXPECT_TRUE(hostsLogic()->state.hideAddress());
    EXPECT_EQ(cell(page, 1, HostsTableModel::colAddress), QStringLiteral("***"));
    pressAddressHeader();
    EXPECT_FALSE(hostsLogic()->state.hideAddress());
    EXPECT_EQ(cell(page, 1, HostsTableModel::colAddress), QStringLiteral("10.1.1.1"));
    hostsLogic()->state.hideAddress.set(true);
    EXPECT_EQ(cell(page, 0, HostsTableModel::colAddress), QStringLiteral("🖨️ Serial串口"));
    EXPECT_EQ(cell(page, 1, HostsTableModel::colAddress), QStringLiteral("***"));
    EXPECT_EQ(cell(page, 0, HostsTableModel::colRemark), QStringLiteral("-"));
    EXPECT_EQ(cell(page, 1, HostsTableModel::colRemark), QString());
    EXPECT_EQ(cell(page, 0, HostsTableModel::colGroup), QStringLiteral("默认"));
    EXPECT_EQ(cell(page, 0, HostsTableModel::colLastConnection), QStringLiteral("-"));
}

TEST_F(HostsPageTest, PingTextAndColours) {
    const QColor normal(Qt::black);
    struct Case {
        int v;
        QString text;
        QRgb colour;
    };
    const std::vector<Case> cases{{-1, "-", normal.rgba()},  {0, "-", normal.rgba()},     {60, "60 ms", 0xFF4CAF50},
                                  {61, "61 ms", 0xFFFF9800}, {100, "100 ms", 0xFFFF9800}, {101, "101 ms", 0xFFF44336}};
    for (const auto &c : cases) {
        EXPECT_EQ(HostsTableModel::pingText(c.v), c.text) << c.v;
        EXPECT_EQ(HostsTableModel::pingColor(c.v, normal).rgba(), c.colour) << c.v;
    }
}

TEST_F(HostsPageTest, RowsOnScreenPingOncePerAddressAndRefreshPingsAgain) {
    pingTable["10.0.0.1"] = 12;
    addHost(makeHost("a", "one", "10.0.0.1"));
    addHost(makeHost("b", "two", "10.0.0.1"));
    addHost(makeHost("c", "three", "10.0.0.9"));
    auto *page = showPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostsLogic()->state.pingResults.size() == std::size_t(2); }, 30000));
    EXPECT_EQ(*hostsLogic()->state.pingResults.get("10.0.0.1"), 12);
    EXPECT_EQ(*hostsLogic()->state.pingResults.get("10.0.0.9"), -1);
    EXPECT_EQ(pinged.count("10.0.0.1"), 1);
    EXPECT_EQ(cell(page, 0, HostsTableModel::colPing), QStringLiteral("12 ms"));
    EXPECT_EQ(cell(page, 2, HostsTableModel::colPing), QStringLiteral("-"));

    emit page->table()->view()->horizontalHeader()->sectionClicked(HostsTableModel::colPing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostsLogic()->state.pingResults.size() == std::size_t(2); }, 30000));
    EXPECT_EQ(pinged.count("10.0.0.1"), 2);
}

TEST_F(HostsPageTest, BatchConnectFollowsTickingOrderAndHidesButton) {
    addHost(makeHost("a", "a", "10.0.0.1", "default", 1));
    addHost(makeHost("b", "b", "10.0.0.2", "default", 2));
    addHost(makeHost("c", "c", "10.0.0.3", "default", 3));
    auto *page = showPage();
    auto *table = page->table();
    EXPECT_FALSE(table->batchButton()->isVisible());
    for (int row : {2, 0, 1}) {
        table->clickCell(row, HostsTableModel::colName, 5); // the checkbox
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(table->batchButton()->isVisible());
    table->batchButton()->click();
    EXPECT_EQ(opened, (QStringList{"c", "a", "b"}));
    EXPECT_EQ(hostsLogic()->state.selectedHostIds.size(), std::size_t(0));
    EXPECT_FALSE(table->batchButton()->isVisible());
    EXPECT_EQ(find<MenuLogic>()->state.selectedMenu(), QStringLiteral("term"));
    EXPECT_EQ(find<IndexLogic>()->state.currentRoute(), QStringLiteral("/term"));
}

TEST_F(HostsPageTest, RowClickConnectsAndUnknownHostDoesNothing) {
    addHost(makeHost("a", "a"));
    auto *page = showPage();
    page->table()->clickCell(0, HostsTableModel::colRemark, 10);
    EXPECT_EQ(opened, QStringList{"a"});
    hostsLogic()->newConnectTerm("missing");
    EXPECT_EQ(opened, QStringList{"a"});
}

TEST_F(HostsPageTest, DeleteAsksThenRemovesAndKeepsTicksAndPings) {
    pingTable["10.0.0.1"] = 5;
    addHost(makeHost("a", "a", "10.0.0.1"));
    auto *page = showPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(hostsLogic()->state.pingResults.contains("10.0.0.1")); }, 30000));
    hostsLogic()->state.tick("a", true);

    auto *dialog = page->table()->confirmDelete("a");
    dialog->findChild<QPushButton *>("cancel")->click();
    EXPECT_TRUE(stored("a"));

    dialog = page->table()->confirmDelete("a");
    dialog->findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!stored("a")); }, 30000));
    EXPECT_TRUE(page->showsEmpty());
    EXPECT_TRUE(hostsLogic()->state.selectedHostIds.contains("a"));
    EXPECT_TRUE(hostsLogic()->state.pingResults.contains("10.0.0.1"));
    restart();
    EXPECT_FALSE(stored("a"));
}

TEST_F(HostsPageTest, TableColoursFollowAThemeSwitchOfTheShownPage) {
    Registry::put<ThemeColorController>();
    TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
    addHost(makeHost("a", "alpha"));
    auto *page = showPage();
    auto *header = page->table()->view()->horizontalHeader();
    auto bandOnScreen = [&] {
        return header->grab().toImage().pixelColor(header->width() - 3, header->height() / 2).rgb();
    };
    struct Case {
        const char *theme;
        bool dark;
    };
    const Case cases[] = {{"One Dark", true}, {"Nord Light", false}, {"Dracula", true}, {"Material Light", false}};
    for (const Case &c : cases) {
        TermTheme::currentThemeName().set(QString::fromLatin1(c.theme));
        QCoreApplication::processEvents();
        EXPECT_EQ(mainThemeModel().value() == 1, c.dark) << c.theme;
        EXPECT_EQ(bandOnScreen(), HostsTable::headerBand().rgb()) << c.theme;
        EXPECT_EQ(qGray(bandOnScreen()) > 128, !c.dark) << c.theme;
    }
    TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
}

// A ticked row shows a filled box in the theme's primary colour, an unticked
// one an outline with the row's background inside (not a solid dark square).
TEST_F(HostsPageTest, CheckBoxesShowTheirStateInTheThemeColours) {
    Registry::put<ThemeColorController>();
    TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
    addHost(makeHost("a", "alpha"));
    addHost(makeHost("b", "beta"));
    auto *page = showPage();
    hostsLogic()->state.tick("a", true);
    QCoreApplication::processEvents();
    QTableView *view = page->table()->view();
    const QImage shot = view->viewport()->grab().toImage();
    // The centre of the indicator, found through the style as the view draws it.
    auto boxCentre = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(view->model()->index(row, HostsTableModel::colName));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        return box.center();
    };
    const int ticked = view->model()->index(0, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 0 : 1;
    const QColor primary = CustomAppTheme::currentColors().primary;
    const QColor inTicked = shot.pixelColor(boxCentre(ticked) + QPoint(-4, -4));
    EXPECT_LT(std::abs(inTicked.red() - primary.red()) + std::abs(inTicked.green() - primary.green()) +
                  std::abs(inTicked.blue() - primary.blue()),
              40)
        << inTicked.name().toStdString() << " vs " << primary.name().toStdString();
    const QColor inOpen = shot.pixelColor(boxCentre(1 - ticked));
    const QColor beside =
        shot.pixelColor(view->visualRect(view->model()->index(1 - ticked, HostsTableModel::colRemark)).center());
    EXPECT_LT(std::abs(qGray(inOpen.rgb()) - qGray(beside.rgb())), 24)
        << inOpen.name().toStdString() << " vs row " << beside.name().toStdString();
}

struct SignedIn : SessionUser {
    bool isLoggedIn() const override { return true; }
    QString token() const override { return QStringLiteral("tok"); }
    void logOut() override {}
};

QPushButton *buttonLabelled(QWidget *page, const QString &label) {
    for (auto *b : page->findChildren<QPushButton *>()) {
        if (b->text() == label) {
            return b;
        }
    }
    return nullptr;
}

bool shownSoon(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

// "⟳ 同步" starts the cloud upload at once; without a login it only says why.
TEST_F(HostsPageTest, TheSyncButtonUploadsTheBackup) {
    auto *page = showPage();
    QPushButton *sync = buttonLabelled(page, QStringLiteral("⟳ 同步"));
    ASSERT_TRUE(sync);
    SignedIn user;
    signedIn = &user;
    sync->click();
    ASSERT_TRUE(shownSoon([&] { return uploads == 1; }));
    signedIn = nullptr;
    toasts.clear();
    sync->click();
    ASSERT_TRUE(shownSoon([&] { return !toasts.empty(); }));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("无法同步/未登录，请先选择登录")});
    EXPECT_EQ(uploads, 1);
}

// The hosts page's controller asks for a newer build once per run, silently:
// here the build has no signature, so nothing is downloaded and nothing said.
TEST_F(HostsPageTest, TheFirstPageRunsTheSilentUpdateCheckOncePerRun) {
    fake.answer("/versions/0", FakeAnswer::envelope(Json{{"versNum", 19},
                                                         {"downUrl", (fake.baseUrl() + "/setup.sh").toStdString()},
                                                         {"note", "n"}}));
    fake.answer("/setup.sh.sig", FakeAnswer::httpStatus(404));
    // The run's controller starts once these answers are in.
    Registry::remove<HostsLogic>();
    fake.clearRequests();
    registerControllers();
    auto count = [this](const QByteArray &path) {
        int n = 0;
        for (const auto &r : fake.requests()) {
            n += r.path == path;
        }
        return n;
    };
    delete showPage();
    ASSERT_TRUE(shownSoon([&] { return count("/setup.sh.sig") == 1; }));
    EXPECT_EQ(count("/versions/0"), 1);
    showPage(); // a page built again finds the controller of this run
    QCoreApplication::processEvents();
    ASSERT_TRUE(shownSoon([&] { return !find<ConfigsLogic>()->isDownloading(); }));
    EXPECT_EQ(count("/versions/0"), 1);
    EXPECT_EQ(count("/setup.sh"), 0);
    EXPECT_TRUE(toasts.empty()) << toastTexts().join(", ").toStdString();
}

// With "open_sync" on, the page says so; however often the flag flips, at most twice.
TEST_F(HostsPageTest, TheAutoSyncToastShowsAtMostTwice) {
    runTask(find<ConfigServiceLogic>()->updateConfig("open_sync", true));
    toasts.clear();
    showPage();
    ASSERT_TRUE(shownSoon([&] { return !toasts.empty(); }));
    const QString shown = QStringLiteral("自动同步已开启/主机、笔记、命令等相关信息将会根据设置中的配置自动加密同步");
    EXPECT_EQ(toastTexts(), QStringList{shown});
    EXPECT_EQ(toasts.front().kind, ToastKind::success);
    auto &on = hostsLogic()->state.autoSyncOn;
    for (int i = 0; i < 3; ++i) {
        on.set(false);
        on.set(true);
    }
    EXPECT_EQ(toastTexts(), (QStringList{shown, shown}));
}

} // namespace
} // namespace tolvex::test
