// The terminal page on live sessions against a loopback OpenSSH server: keys
// pressed on the session view as a user would, answers from the real shell.
#include "TermFixture.h"

#include "core/logic/pages/command_hint/ShortcutCommands.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "emulator/core/CellEncoding.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/TerminalView.h"
#include "session/SshTestSupport.h"
#include "session/term/TermModel.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/TermPane.h"
#include "view/desktop/term/TermWidget.h"
#include "view/desktop/term/widget/command_hint/CommandHintPopup.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

namespace tolvex::test {
namespace {

// Generous: a loaded 2-core machine under ASan takes seconds per login.
constexpr int kLongWaitMs = 60000;

using PathCheck = std::function<QCoro::Task<bool>(std::shared_ptr<TermModel>, QString)>;

// Runs the view's own directory test and notes its answer.
QCoro::Task<bool> noteAnswer(PathCheck real, std::shared_ptr<TermModel> s, QString path,
                             std::vector<std::pair<QString, bool>> *answers) {
    auto running = real(std::move(s), path);
    const bool exists = co_await std::move(running);
    answers->emplace_back(path, exists);
    co_return exists;
}

class TermPageLiveTest : public TermFixture {
protected:
    void SetUp() override {
        TermFixture::SetUp();
        logic()->sessionEnvironment.pauses = {0, 0, 0};
        logic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        logic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
        runTask(find<ConfigServiceLogic>()->updateConfig("term_command_tips", true));
        // The root view builds the hint index at start-up.
        static const bool indexed = [] {
            ShortcutSearchService::instance().init(ShortcutCommands::defaultShortcutCommands());
            return true;
        }();
        (void)indexed;
    }
    void TearDown() override {
        for (const auto &key : std::vector<QString>(st().terms.keys())) {
            logic()->closeTerm(key);
        }
        for (const auto &key : std::vector<QString>(st().splitTerms.keys())) {
            logic()->closeTerm(key);
        }
        TermFixture::TearDown();
    }

    std::shared_ptr<HostModel> addLive(const QString &id, const QString &name) {
        auto h = makeHost(id, name, QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        runTask(find<HostServiceLogic>()->addHost(h));
        return find<HostServiceLogic>()->getHostById(id);
    }
    TermPage *showPage() {
        auto *page = new TermPage;
        page->resize(1600, 900); // panes wide enough that no command line wraps
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        return page;
    }
    static TermWidget *view(TermPage *page, int pane) {
        return qobject_cast<TermWidget *>((pane == 1 ? page->splitPane() : page->mainPane())->sessionView());
    }
    struct OneSession {
        TermPage *page = nullptr;
        std::shared_ptr<TermModel> model;
        TermWidget *view = nullptr;
    };
    // One live session in the main pane of a shown page.
    ::testing::AssertionResult openOneLive(OneSession &out) {
        auto host = addLive("a", "alpha");
        out.page = showPage();
        out.model = logic()->createTerm(host, PaneIndex::Main);
        if (!live(*out.model)) {
            return ::testing::AssertionFailure() << screen(*out.model).toStdString();
        }
        out.view = view(out.page, 0);
        if (!out.view) {
            return ::testing::AssertionFailure() << "no session view in the main pane";
        }
        return ::testing::AssertionSuccess();
    }
    std::shared_ptr<TermModel> model(const QString &key) { return st().find(key); }

    static bool eventually(const std::function<bool()> &done) { return QTest::qWaitFor(done, kLongWaitMs); }
    static QString screen(const TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }
    static QString lastLine(const TermModel &m) {
        const QString all = screen(m).trimmed();
        return all.mid(all.lastIndexOf('\n') + 1);
    }
    // The shell is up: connected, with its prompt on the screen.
    static bool live(const TermModel &m) {
        return eventually(
            [&] { return m.connectionState() == TermModel::Connected && m.session && lastLine(m).endsWith('$'); });
    }

    // Types a command on the view, waits for the shell to echo it, presses Enter.
    static bool enter(TermWidget *w, const TermModel &m, const QString &command) {
        QTest::keyClicks(w->terminalView(), command);
        if (!eventually([&] { return lastLine(m).endsWith(command); })) {
            return false;
        }
        QTest::keyClick(w->terminalView(), Qt::Key_Return);
        return true;
    }
    // A command typed on the view runs in that session and only there.
    static bool answers(TermWidget *w, const TermModel &m, const QString &marker) {
        return enter(w, m, QStringLiteral("echo %1-$((6*7))").arg(marker)) &&
               eventually([&] { return screen(m).contains(marker + "-42\n"); });
    }
    static void press(TermWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(w->terminalView(), Qt::Key(key), mods);
    }
    static bool released(const TermModel &m) { return !m.session && !m.sshClient && !m.sftp; }

    SshdFixture sshd;
};

TEST_F(TermPageLiveTest, CtrlTabAndCtrlShiftTabOnTheViewSwitchTheMainPaneAndTypingFollows) {
    REQUIRE_SSHD(sshd);
    auto a = addLive("a", "alpha");
    auto b = addLive("b", "beta");
    auto *page = showPage();
    const QString ka = logic()->createTerm(a, PaneIndex::Main)->termKey;
    const QString kb = logic()->createTerm(b, PaneIndex::Main)->termKey;
    logic()->splitTerm(ka);
    const QString ks = st().currentSplitKey();
    ASSERT_NE(ks, ka);
    for (const QString &k : {ka, kb, ks}) {
        ASSERT_TRUE(live(*model(k))) << screen(*model(k)).toStdString();
    }
    TermWidget *main = view(page, 0);
    TermWidget *split = view(page, 1);
    ASSERT_TRUE(main && split);
    EXPECT_EQ(st().currentKey(), kb);
    EXPECT_EQ(&main->terminalView()->terminal(), model(kb)->terminal.get());
    EXPECT_EQ(&split->terminalView()->terminal(), model(ks)->terminal.get());

    struct Step {
        const char *name;
        TermWidget *on;
        int key;
        Qt::KeyboardModifiers mods;
        QString mainKey; // the main pane's session afterwards
    };
    const Qt::KeyboardModifiers back = Qt::ControlModifier | Qt::ShiftModifier;
    const std::vector<Step> steps{
        {"Ctrl+Tab wraps to the first tab", main, Qt::Key_Tab, Qt::ControlModifier, ka},
        {"Ctrl+Tab again", main, Qt::Key_Tab, Qt::ControlModifier, kb},
        {"Ctrl+Shift+Tab back", main, Qt::Key_Backtab, back, ka},
        {"Ctrl+Shift+Tab wraps to the last tab", main, Qt::Key_Backtab, back, kb},
        {"Ctrl+Tab on the split view switches the main pane", split, Qt::Key_Tab, Qt::ControlModifier, ka},
    };
    int n = 0;
    for (const auto &step : steps) {
        press(step.on, step.key, step.mods);
        ASSERT_TRUE(eventually([&] { return st().currentKey() == step.mainKey; })) << step.name;
        EXPECT_EQ(st().currentSplitKey(), ks) << step.name;
        ASSERT_TRUE(eventually([&] {
            return &main->terminalView()->terminal() == model(step.mainKey)->terminal.get();
        })) << step.name;
        // What is typed next reaches the session now shown, not the one before.
        const QString marker = QStringLiteral("step%1").arg(++n);
        ASSERT_TRUE(answers(main, *model(step.mainKey), marker)) << step.name << "\n"
                                                                 << screen(*model(step.mainKey)).toStdString();
        for (const QString &other : {ka, kb, ks}) {
            if (other != step.mainKey) {
                EXPECT_FALSE(screen(*model(other)).contains(marker)) << step.name;
            }
        }
    }
    ASSERT_TRUE(answers(split, *model(ks), "split"));
}

TEST_F(TermPageLiveTest, CtrlShiftWClosesSessionsInEitherOrderAndTheRestKeepWorking) {
    REQUIRE_SSHD(sshd);
    auto a = addLive("a", "alpha");
    auto b = addLive("b", "beta");
    auto *page = showPage();
    for (const bool splitFirst : {false, true}) {
        SCOPED_TRACE(splitFirst ? "split pane first" : "main pane first");
        const QString ka = logic()->createTerm(a, PaneIndex::Main)->termKey;
        const QString kb = logic()->createTerm(b, PaneIndex::Main)->termKey;
        logic()->splitTerm(ka);
        const QString ks = st().currentSplitKey();
        std::map<QString, std::shared_ptr<TermModel>> models{{ka, model(ka)}, {kb, model(kb)}, {ks, model(ks)}};
        for (const auto &[k, m] : models) {
            ASSERT_TRUE(live(*m)) << screen(*m).toStdString();
        }
        // Close with Ctrl+Shift+W on the view showing the session and confirm; the rest answer.
        auto closeOn = [&](int pane, const QString &key) {
            TermWidget *w = view(page, pane);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->session(), models[key]);
            press(w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(eventually([&] { return w->closeConfirmation() != nullptr; }));
            QTest::mouseClick(w->closeConfirmation()->okButton(), Qt::LeftButton);
            ASSERT_TRUE(eventually([&] { return !st().find(key); }));
            EXPECT_TRUE(released(*models[key]));
            models.erase(key);
            for (const auto &[k, m] : models) {
                EXPECT_EQ(m->connectionState(), TermModel::Connected);
                EXPECT_TRUE(m->session);
                const int p = st().splitTerms.contains(k) ? 1 : 0;
                if (k != (p == 1 ? st().currentSplitKey() : st().currentKey())) {
                    continue;
                }
                ASSERT_TRUE(eventually([&, k = k] { return view(page, p) && view(page, p)->session() == models[k]; }));
                ASSERT_TRUE(answers(view(page, p), *m, "ok")) << screen(*m).toStdString();
            }
        };
        const std::vector<std::pair<int, QString>> order =
            splitFirst ? std::vector<std::pair<int, QString>>{{1, ks}, {0, kb}, {0, ka}}
                       : std::vector<std::pair<int, QString>>{{0, kb}, {0, ka}, {1, ks}};
        for (const auto &[pane, key] : order) {
            closeOn(pane, key);
            if (HasFatalFailure()) {
                return;
            }
            if (st().splitTerms.empty()) {
                EXPECT_TRUE(eventually([&] { return !page->divider()->isVisible() && !view(page, 1); }));
            }
            if (st().terms.empty()) {
                EXPECT_TRUE(eventually([&] { return !view(page, 0) && page->mainPane()->card(); }))
                    << "the empty main pane offers quick connect";
            }
        }
        EXPECT_TRUE(st().terms.empty());
        EXPECT_TRUE(st().splitTerms.empty());
    }
}

TEST_F(TermPageLiveTest, HintTypedIntoTheShellCompletesAndRuns) {
    REQUIRE_SSHD(sshd);
    OneSession one;
    ASSERT_TRUE(openOneLive(one));
    auto m = one.model;
    TermWidget *w = one.view;

    QTest::keyClicks(w->terminalView(), "whoa");
    auto position = [&]() -> int {
        for (std::size_t i = 0; i < w->hints.size(); ++i) {
            if (w->hints.at(i)->command == "whoami") {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_TRUE(eventually([&] { return w->commandInput.value() == "whoa" && position() > 0; }))
        << w->commandInput.value().toStdString();
    const auto hint = w->hints.at(static_cast<std::size_t>(position()));
    EXPECT_TRUE(hint->type == CommandType::builtIn || hint->type == CommandType::history);
    EXPECT_TRUE(w->hintPopup()->isVisible());
    EXPECT_EQ(w->hints.at(0)->type, CommandType::ai);
    ASSERT_TRUE(eventually([&] { return lastLine(*m).endsWith("whoa"); }));

    // Down to the hint (nothing is highlighted at first), Enter completes the
    // line in the shell, Enter runs it.
    EXPECT_EQ(w->selectedIndex.value(), -1);
    for (int i = 0; i <= position(); ++i) {
        press(w, Qt::Key_Down);
    }
    ASSERT_TRUE(eventually([&] { return w->selectedIndex.value() == position(); }))
        << w->selectedIndex.value() << " of " << position() << " in " << w->hints.size() << " input "
        << w->commandInput.value().toStdString();
    press(w, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return lastLine(*m).endsWith("$ whoami"); })) << lastLine(*m).toStdString();
    EXPECT_TRUE(w->hints.empty());
    EXPECT_TRUE(w->commandInput.value().isEmpty());
    press(w, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return screen(*m).contains("whoami\n" + SshdFixture::user() + "\n"); }))
        << screen(*m).toStdString();
}

TEST_F(TermPageLiveTest, CdTracksFoldersThatExistOnTheServerOnly) {
    REQUIRE_SSHD(sshd);
    // Digits only after the prefix: the prompt shows the folder, and a "cd" in
    // it would be taken for the command.
    const QString base = QStringLiteral("/tmp/tolvex-dirs-%1").arg(QCoreApplication::applicationPid());
    QDir(base).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(base + "/sub"));
    OneSession one;
    ASSERT_TRUE(openOneLive(one));
    auto m = one.model;
    TermWidget *w = one.view;
    ASSERT_TRUE(eventually([&] { return m->currentDir() == "/home/" + SshdFixture::user(); }))
        << m->currentDir().toStdString();
    std::vector<std::pair<QString, bool>> checks;
    w->checkPath = [real = w->checkPath, &checks](std::shared_ptr<TermModel> s, QString path) {
        return noteAnswer(real, std::move(s), std::move(path), &checks);
    };

    struct Case {
        QString command;
        QString tested; // the path asked of the server
        bool exists;
        QString dirAfter;
    };
    const std::vector<Case> cases{
        {"cd " + base, base, true, base},
        {"cd sub", base + "/sub", true, base + "/sub"},
        {"cd ..", base, true, base},
        {"cd missing", base + "/missing", false, base},
        {"cd /no/such/folder", "/no/such/folder", false, base},
        {"cd /tmp", "/tmp", true, "/tmp"},
    };
    for (const auto &c : cases) {
        checks.clear();
        ASSERT_TRUE(enter(w, *m, c.command)) << c.command.toStdString();
        ASSERT_TRUE(eventually([&] { return checks.size() == 1; })) << c.command.toStdString();
        EXPECT_EQ(checks[0].first.toStdString(), c.tested.toStdString()) << c.command.toStdString();
        EXPECT_EQ(checks[0].second, c.exists) << c.command.toStdString();
        EXPECT_EQ(m->currentDir().toStdString(), c.dirAfter.toStdString()) << c.command.toStdString();
        // The shell agrees: its prompt is back in the folder it is in.
        ASSERT_TRUE(eventually([&] { return lastLine(*m).endsWith('$'); })) << lastLine(*m).toStdString();
    }
    QDir(base).removeRecursively();
}

TEST_F(TermPageLiveTest, DefaultRuleColoursAnAddressTheShellPrints) {
    REQUIRE_SSHD(sshd);
    // The stored default rule, not one made here.
    const auto &rules = find<HighlightState>()->highlights;
    ASSERT_TRUE(eventually([&] { return !rules.empty(); }));
    for (const auto &rule : rules.items()) {
        EXPECT_EQ(rule->regex, HighlightServiceLogic::defaultRule()->regex);
        EXPECT_EQ(rule->color, "#55A9D3");
    }
    OneSession one;
    ASSERT_TRUE(openOneLive(one));
    auto m = one.model;
    TermWidget *w = one.view;

    ASSERT_TRUE(enter(w, *m, "echo 192.168.1.20"));
    const emu::Buffer &buffer = m->terminal->buffer();
    auto outputLine = [&]() -> const emu::BufferLine * {
        for (int i = buffer.lines().length() - 1; i >= 0; --i) {
            const emu::BufferLine *line = buffer.lines().get(i);
            if (QString::fromStdU32String(line->getText()) == "192.168.1.20") {
                return line;
            }
        }
        return nullptr;
    };
    const std::uint32_t rgb = emu::CellColor::rgb(0x55, 0xA9, 0xD3);
    ASSERT_TRUE(eventually([&] { return outputLine() && outputLine()->getForeground(11) == rgb; }))
        << screen(*m).toStdString();
    const emu::BufferLine &line = *outputLine();
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(line.getForeground(x), rgb) << x;
        EXPECT_EQ(emu::CellColor::kind(line.getBackground(x)), emu::CellColor::kindDefault) << "background " << x;
    }
    EXPECT_NE(line.getForeground(12), rgb);
    // On the command line only the address is coloured, not "echo".
    const emu::BufferLine *command = nullptr;
    int at = -1;
    for (int i = 0; i < buffer.lines().length(); ++i) {
        const QString text = QString::fromStdU32String(buffer.lines().get(i)->getText());
        if (text.endsWith("$ echo 192.168.1.20")) {
            command = buffer.lines().get(i);
            at = static_cast<int>(text.indexOf("echo"));
        }
    }
    ASSERT_NE(command, nullptr);
    EXPECT_NE(command->getForeground(at), rgb);
    EXPECT_EQ(command->getForeground(at + 5), rgb);
}

} // namespace
} // namespace tolvex::test
