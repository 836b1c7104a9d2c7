// Where typed keys go in the whole window: the home page with its real pages
// and dialogs over a fresh data folder, sessions on a loopback OpenSSH
// server, every click and key sent through the window as the platform would.
#include "support/StoreFixture.h"
#include "support/Windows.h"

#include "core/common/theme/ThemeColorController.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "emulator/core/Terminal.h"
#include "session/SshTestSupport.h"
#include "session/termpage/TermLogic.h"
#include "session/term/TermModel.h"
#include "support/SshdFixture.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/HomePage.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/hosts/HostsWiring.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/desktop/index/IndexPage.h"
#include "view/desktop/index/NestedNavigator.h"
#include "view/desktop/term/FastConnectionRow.h"
#include "view/desktop/term/HostKeyDialog.h"
#include "view/desktop/term/SessionDialogs.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/TermPane.h"
#include "view/desktop/term/TermTab.h"
#include "view/desktop/term/TermWidget.h"
#include "view/desktop/term/TermWiring.h"
#include "view/desktop/term/command/CommandRow.h"
#include "view/desktop/term/command/UseCommand.h"
#include "view/desktop/term/status/StatusBarItem.h"
#include "view/desktop/term/status/SupervisoryControl.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace tolvex::test {
namespace focusflow {

// Generous: a loaded 2-core machine under ASan takes seconds per login.
constexpr int kFocusWaitMs = 90000;

class FocusFlowTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        RoutePages pages;
        registerHostsPages(pages);
        registerTermPages(pages);
        Registry::put<MenuLogic>();
        Registry::put<IndexLogic>();
        Registry::put<ThemeColorController>();
        // A data folder that has not presented this version's features yet.
        TermLogic::Dependencies d;
        d.sessionPrompts = termDependencies().sessionPrompts; // the dialogs the user answers
        d.showNewFeatures =
            termDependencies({[this] { return featuresShown; },
                              [this] { featuresShown = QString::fromLatin1(NewFeaturesCarousel::kVersion); }})
                .showNewFeatures;
        Registry::put<TermLogic>(std::move(d));
        termLogic()->sessionEnvironment.pauses = {0, 0, 0};
        termLogic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        Registry::put<HomeServices>(std::unique_ptr<HomeServices>(std::make_unique<StoreHomeServices>()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return termLogic()->state.shortcuts.size() == std::size_t(11); }, 30000));
        window = new MainWindow;
        homePage = new HomePage(std::move(pages));
        window->setContent(homePage);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        // The window first: the panes are not rebuilt for every tab closed below.
        deleteTopLevelWindows();
        if (auto *logic = Registry::tryFind<TermLogic>()) {
            for (const auto &key : std::vector<QString>(logic->state.terms.keys())) {
                logic->closeTerm(key);
            }
            for (const auto &key : std::vector<QString>(logic->state.splitTerms.keys())) {
                logic->closeTerm(key);
            }
        }
        QTest::qWait(50);
        deleteTopLevelWindows();
        StoreFixture::TearDown();
    }

    TermState &st() { return termLogic()->state; }
    QWidget *currentPage() const { return homePage->indexPage()->navigator()->currentPage(); }
    TermPage *termPage() const { return qobject_cast<TermPage *>(currentPage()); }

    // A press and release at the widget's point, delivered to the window.
    void click(QWidget *w, QPoint at = {}) {
        ASSERT_TRUE(w && w->isVisible());
        const QPoint local = at.isNull() ? w->rect().center() : at;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, local));
    }
    // Keys delivered to the window, which hands them to its focus widget.
    void type(const QString &text) {
        for (const QChar c : text) {
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        }
    }
    void press(Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

    static QString screen(const TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }
    // The shell's prompt is on the last line: it reads what is typed now.
    static bool atPrompt(const TermModel &m) {
        return QTest::qWaitFor(
            [&] {
                const QString all = screen(m).trimmed();
                return m.connectionState() == TermModel::Connected && m.session &&
                       all.mid(all.lastIndexOf('\n') + 1).endsWith('$');
            },
            kFocusWaitMs);
    }
    // Types a command through the window and waits for the shell to run it
    // in the expected session; the other sessions never see it.
    void typedCommandRunsIn(const std::shared_ptr<TermModel> &target, const QString &marker,
                            const std::vector<std::shared_ptr<TermModel>> &others = {}) {
        ASSERT_TRUE(atPrompt(*target)) << screen(*target).toStdString();
        for (const auto &o : others) {
            ASSERT_TRUE(atPrompt(*o)) << screen(*o).toStdString();
        }
        type(QStringLiteral("echo %1-$((6*7))").arg(marker));
        press(Qt::Key_Return);
        const QString answer = marker + QStringLiteral("-42");
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen(*target).contains(answer); }, kFocusWaitMs))
            << "focus on " << describeFocus().toStdString() << "\n"
            << screen(*target).toStdString();
        for (const auto &o : others) {
            EXPECT_FALSE(screen(*o).contains(marker)) << screen(*o).toStdString();
        }
    }
    static QString describeFocus() {
        QWidget *f = QApplication::focusWidget();
        QString out;
        for (QWidget *w = f; w; w = w->parentWidget()) {
            out += QString::fromLatin1(w->metaObject()->className()) + "(" + w->objectName() + ") < ";
        }
        return f ? out : QStringLiteral("nothing");
    }
    template <class T>
    T *visibleChild() const {
        for (T *w : window->findChildren<T *>()) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    std::shared_ptr<HostModel> addLive(const QString &id) {
        auto h = makeHost(id, id, QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        runTask(find<HostServiceLogic>()->addHost(h));
        return find<HostServiceLogic>()->getHostById(id);
    }
    // Clicks the carousel through, whichever pages it has.
    void readNewFeatures() {
        NewFeaturesCarousel *carousel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (carousel = visibleChild<NewFeaturesCarousel>()) != nullptr; },
                                    kFocusWaitMs));
        carousel->setForwardDelays(0, 0);
        QPointer<NewFeaturesCarousel> open(carousel);
        while (open && open->isVisible()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !open || open->forwardButton()->isEnabled(); }, 30000));
            if (open) {
                click(open->forwardButton());
                QCoreApplication::processEvents();
            }
        }
    }
    std::shared_ptr<TermModel> mainSession() { return *st().terms.get(st().currentKey()); }
    std::shared_ptr<TermModel> splitSession() { return *st().splitTerms.get(st().currentSplitKey()); }

    SshdFixture sshd;
    std::optional<QString> featuresShown;
    MainWindow *window = nullptr;
    HomePage *homePage = nullptr;
};

TEST_F(FocusFlowTest, AHostSavedAndConnectedOnAFreshFolderTakesTheKeysAfterTheHostKeyAndTheNewFeatures) {
    REQUIRE_SSHD(sshd);
    auto *hosts = qobject_cast<HostsPage *>(currentPage());
    ASSERT_NE(hosts, nullptr);
    click(hosts->addButton());
    AddPage *form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = visibleChild<AddPage>()) != nullptr; }, 30000));
    const std::vector<std::pair<const char *, QString>> fields{
        {"name", "fresh"},
        {"ipAddress", "127.0.0.1"},
        {"port", QString::number(sshd.port())},
        {"username", SshdFixture::user()},
        {"password", SshdFixture::password()},
    };
    for (const auto &[name, text] : fields) {
        auto *edit = form->findChild<QLineEdit *>(name);
        ASSERT_NE(edit, nullptr) << name;
        click(edit);
        edit->selectAll();
        type(text);
        ASSERT_EQ(edit->text(), text) << name;
    }
    click(form->saveConnectButton());

    HostKeyDialog *question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = visibleChild<HostKeyDialog>()) != nullptr; }, kFocusWaitMs));
    click(question->acceptOnceButton());
    readNewFeatures();

    ASSERT_NE(termPage(), nullptr);
    ASSERT_EQ(st().terms.size(), 1u);
    typedCommandRunsIn(mainSession(), QStringLiteral("fresh"));
}

// Two sessions side by side (the split pane holding the keys), all shown on the terminal page.
class SplitFocusFlowTest : public FocusFlowTest {
protected:
    void SetUp() override {
        FocusFlowTest::SetUp();
        featuresShown = QString::fromLatin1(NewFeaturesCarousel::kVersion);
        // The host key is asked about in the first test; here it is taken.
        termLogic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
    }
    // alpha in the main pane, a second alpha in the split pane, which has the keys.
    bool openSplit() {
        alpha = addLive("alpha");
        beta = addLive("beta");
        Registry::put<HostsLogic>()->newConnectTerm(alpha->id);
        if (!QTest::qWaitFor([&] { return termPage() && st().terms.size() == 1u; }, kFocusWaitMs)) {
            return false;
        }
        termLogic()->splitTerm(st().currentKey());
        main = mainSession();
        split = splitSession();
        return atPrompt(*main) && atPrompt(*split) &&
               QTest::qWaitFor([&] { return QApplication::focusWidget() == terminalOf(termPage()->splitPane()); },
                               kFocusWaitMs);
    }
    static QWidget *terminalOf(TermPane *pane) {
        auto *w = qobject_cast<TermWidget *>(pane->sessionView());
        return w ? w->terminalView() : nullptr;
    }
    BlurPanelDialog *openDialog() { return visibleChild<BlurPanelDialog>(); }

    std::shared_ptr<HostModel> alpha, beta;
    std::shared_ptr<TermModel> main, split;
};

// A host opened from the quick-connect list of either strip takes the keys,
// once the list is closed with Esc or by a press outside it; the first click
// after that lands where it is aimed.
TEST_F(SplitFocusFlowTest, AHostOpenedFromTheQuickConnectListTakesTheKeys) {
    REQUIRE_SSHD(sshd);
    ASSERT_TRUE(openSplit());
    struct Case {
        const char *name;
        bool fromSplitStrip;
        bool closeWithEscape;
    };
    const Case cases[] = {{"split strip, Esc", true, true}, {"main strip, press outside", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TermPage *page = termPage();
        click((c.fromSplitStrip ? page->splitPane() : page->mainPane())->tabStrip()->addButton());
        BlurPanelDialog *list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (list = openDialog()) != nullptr; }, 30000));
        FastConnectionRow *card = nullptr;
        for (auto *k : list->findChildren<FastConnectionRow *>()) {
            if (k->host()->id == beta->id) {
                card = k;
            }
        }
        ASSERT_NE(card, nullptr);
        const std::size_t before = st().terms.size();
        click(card);
        ASSERT_TRUE(QTest::qWaitFor([&] { return st().terms.size() == before + 1; }, 30000));
        const auto opened = mainSession();
        ASSERT_EQ(opened->host->id, beta->id);
        QPointer<BlurPanelDialog> open(list);
        ASSERT_TRUE(open && open->isVisible()) << "the list stays open after a host is chosen";
        if (c.closeWithEscape) {
            press(Qt::Key_Escape);
        } else {
            click(open, QPoint(5, open->height() / 2));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 30000)) << "the list stays";
        typedCommandRunsIn(opened, QStringLiteral("quick%1").arg(before), {main, split});
        if (!c.closeWithEscape) {
            // The first click after the dialog closed: into the split pane's terminal.
            click(terminalOf(termPage()->splitPane()), QPoint(60, 60));
            typedCommandRunsIn(split, QStringLiteral("clicked"), {opened, main});
        }
    }
}

// A snippet sent to the current window from the panel: the keys go on to the
// terminal that received it, though the split pane had them before.
TEST_F(SplitFocusFlowTest, AfterASnippetIsSentTheKeysGoWhereItWent) {
    REQUIRE_SSHD(sshd);
    auto command = makeCommand("c1");
    command->name = QStringLiteral("answer");
    command->code = QStringLiteral("echo snip-$((6*7))");
    runTask(find<CommandServiceLogic>()->addCommand(command));
    ASSERT_TRUE(openSplit());
    auto *bar = qobject_cast<SupervisoryControl *>(termPage()->statusBar());
    ASSERT_NE(bar, nullptr);
    if (st().rightPanelWidth() > 0) {
        click(bar->button(SupervisoryControl::Commands)); // closes the monitor
        ASSERT_TRUE(QTest::qWaitFor([&] { return st().rightPanelWidth() == 0; }, 30000));
    }
    click(bar->button(SupervisoryControl::Commands));
    CommandRow *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget *panel = termPage()->rightPanelContent();
            for (auto *r : panel ? panel->findChildren<CommandRow *>() : QList<CommandRow *>()) {
                for (auto *label : r->findChildren<QLabel *>()) {
                    if (r->isVisible() && label->text() == command->name) {
                        row = r;
                    }
                }
            }
            return row != nullptr && !st().panelTransitioning();
        },
        30000));
    click(row);
    QPushButton *send = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            send = window->findChild<QPushButton *>(QStringLiteral("sendCurrentButton"));
            return send && send->isVisible();
        },
        30000));
    click(send);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen(*main).contains(QStringLiteral("snip-42")); }, kFocusWaitMs));
    typedCommandRunsIn(main, QStringLiteral("after"), {split});
}

} // namespace focusflow
} // namespace tolvex::test
