#include "support/StoreFixture.h"

#include "core/common/util/ErrorLog.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/model/RecordFormatError.h"
#include "emulator/core/Terminal.h"
#include "session/termpage/TermLogic.h"
#include "support/ConsoleCapture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QUuid>

namespace tolvex::test {
namespace {

class TermLogicTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Serial hosts without a port: nothing here depends on a connection.
        for (const char *id : {"h1", "h2"}) {
            auto h = makeHost(id, QString("host-") + id, QString("10.0.0.") + id[1]);
            h->hostType = HostModel::Serial;
            runTask(find<HostServiceLogic>()->addHost(h));
        }
    }

    TermLogic *registerLogic() {
        TermLogic::Dependencies d;
        d.showShortcutOverlay = [this](TermLogic &l) {
            if (showOverlay) {
                showOverlay(l);
            }
        };
        auto *logic = Registry::put<TermLogic>(std::move(d));
        drain();
        return logic;
    }
    void setConfig(const char *name, ConfigValue value) {
        runTask(find<ConfigServiceLogic>()->updateConfig(QString::fromUtf8(name), std::move(value)));
    }
    std::shared_ptr<HostModel> host(const QString &id) { return find<HostServiceLogic>()->getHostById(id); }
    QString storedText(const char *name) {
        auto item = find<ConfigServiceLogic>()->storedConfig(QString::fromUtf8(name));
        const auto *s = item ? std::get_if<QString>(&item->value) : nullptr;
        return s ? *s : QString();
    }
    static QStringList keys(const TermMap &m) { return QStringList(m.keys().begin(), m.keys().end()); }

    // What the registered logic runs to show the shortcut overlay.
    std::function<void(TermLogic &)> showOverlay;
};

TEST_F(TermLogicTest, CreateTermInsertsSelectsAndStampsTheHost) {
    auto *logic = registerLogic();
    Notifications notified(logic->state.terms);
    auto a = logic->createTerm(host("h1"), PaneIndex::Main);
    // Inserted, then stored again once more.
    EXPECT_EQ(notified.count, 2);
    auto b = logic->createTerm(host("h1"), PaneIndex::Main);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->termKey, b->termKey);
    EXPECT_TRUE(a->termKey.endsWith("&&h1_root"));
    EXPECT_EQ(QUuid::fromString(a->termKey.section("&&", 0, 0)).version(), QUuid::Random);
    EXPECT_EQ(keys(logic->state.terms), (QStringList{a->termKey, b->termKey}));
    EXPECT_EQ(logic->state.currentKey(), b->termKey);
    EXPECT_EQ(a->terminal->maxLines(), 1000);

    auto s = logic->createTerm(host("h2"), PaneIndex::Split);
    EXPECT_EQ(keys(logic->state.splitTerms), QStringList{s->termKey});
    EXPECT_EQ(logic->state.currentSplitKey(), s->termKey);
    EXPECT_EQ(logic->state.currentKey(), b->termKey);

    // The stamp reaches the store with a raised version.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool(host("h1") && host("h1")->lastConnection.has_value() && host("h1")->version >= 2); }, 30000));
    EXPECT_TRUE(host("h2")->lastConnection.has_value());
}

TEST_F(TermLogicTest, CloseTermChoosesTheNextCurrentKey) {
    struct Case {
        const char *name;
        int current;         // index of the current main tab before closing
        int closed;          // index closed; -1 an unknown key
        int expectedCurrent; // index into the keys before closing
        int remaining;
    };
    const std::vector<Case> cases{
        {"current last goes to first", 2, 2, 0, 2},
        {"current first goes to new first", 0, 0, 1, 2},
        {"non-current keeps current", 2, 1, 2, 2},
        {"unknown key changes nothing", 1, -1, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *logic = registerLogic();
        QStringList k;
        for (int i = 0; i < 3; ++i) {
            k << logic->createTerm(host("h1"), PaneIndex::Main)->termKey;
        }
        logic->state.currentKey.set(k[c.current]);
        ConsoleCapture console;
        const QString closed = c.closed < 0 ? QStringLiteral("nope") : k[c.closed];
        logic->closeTerm(closed);
        EXPECT_EQ(logic->state.currentKey(), k[c.expectedCurrent]);
        EXPECT_EQ(logic->state.terms.size(), static_cast<std::size_t>(c.remaining));
        if (c.closed < 0) {
            EXPECT_TRUE(console.lines().contains("Term with key nope not found."));
        }
        Registry::remove<TermLogic>();
    }
}

TEST_F(TermLogicTest, CloseTermInEitherPaneAndEmptyPaneKeepsStaleKey) {
    auto *logic = registerLogic();
    const QString main = logic->createTerm(host("h1"), PaneIndex::Main)->termKey;
    const QString s1 = logic->createTerm(host("h2"), PaneIndex::Split)->termKey;
    const QString s2 = logic->createTerm(host("h2"), PaneIndex::Split)->termKey;
    logic->closeTerm(s2);
    EXPECT_EQ(logic->state.currentSplitKey(), s1);
    EXPECT_EQ(logic->state.currentKey(), main);
    logic->closeTerm(s1);
    EXPECT_TRUE(logic->state.splitTerms.empty());
    EXPECT_EQ(logic->state.currentSplitKey(), s1);
    logic->closeTerm(main);
    EXPECT_TRUE(logic->state.terms.empty());
    EXPECT_EQ(logic->state.currentKey(), main);
}

TEST_F(TermLogicTest, CloseOtherTermsLeavesOneMainTabAndTheSplitPane) {
    auto *logic = registerLogic();
    QStringList k;
    for (int i = 0; i < 4; ++i) {
        k << logic->createTerm(host("h1"), PaneIndex::Main)->termKey;
    }
    const QString split = logic->createTerm(host("h2"), PaneIndex::Split)->termKey;
    logic->closeOtherTerms(k[1]);
    EXPECT_EQ(keys(logic->state.terms), QStringList{k[1]});
    EXPECT_EQ(logic->state.currentKey(), k[1]);
    EXPECT_EQ(keys(logic->state.splitTerms), QStringList{split});
}

TEST_F(TermLogicTest, SwitchNextAndPreviousWrap) {
    auto *logic = registerLogic();
    {
        ConsoleCapture console;
        logic->switchToNextTerm();
        logic->switchToPreviousTerm();
        EXPECT_EQ(console.lines().count("No terms available to switch."), 2);
    }
    QStringList k;
    for (int i = 0; i < 3; ++i) {
        k << logic->createTerm(host("h1"), PaneIndex::Main)->termKey;
    }
    logic->createTerm(host("h2"), PaneIndex::Split); // the split pane has no switching
    struct Step {
        bool next;
        int expected;
    };
    logic->state.currentKey.set(k[2]);
    for (const Step &s : std::vector<Step>{{true, 0}, {true, 1}, {false, 0}, {false, 2}, {false, 1}}) {
        s.next ? logic->switchToNextTerm() : logic->switchToPreviousTerm();
        EXPECT_EQ(logic->state.currentKey(), k[s.expected]);
    }
    // A stale current key: next gives the first tab, previous the last.
    logic->state.currentKey.set("gone");
    logic->switchToNextTerm();
    EXPECT_EQ(logic->state.currentKey(), k[0]);
    logic->state.currentKey.set("gone");
    logic->switchToPreviousTerm();
    EXPECT_EQ(logic->state.currentKey(), k[2]);
}

TEST_F(TermLogicTest, OpenRightTogglesAndSwitchesAfterTheTimers) {
    auto *logic = registerLogic();
    auto &st = logic->state;
    logic->openRight(0); // closed: opens at once
    EXPECT_EQ(st.rightPanelWidth(), 350);
    EXPECT_EQ(st.rightPanelView(), 0);
    EXPECT_TRUE(st.panelTransitioning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!st.panelTransitioning()); }, 30000));

    logic->openRight(1); // another view open: close now, open it 400 ms later
    EXPECT_EQ(st.rightPanelWidth(), 0);
    EXPECT_EQ(st.rightPanelView(), 0);
    QTest::qWait(200);
    EXPECT_EQ(st.rightPanelView(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(st.rightPanelView() == 1); }, 30000));
    EXPECT_EQ(st.rightPanelWidth(), 350);

    logic->openRight(1); // the same view: closes
    EXPECT_EQ(st.rightPanelWidth(), 0);
    st.rightPanelFullWidth.set(520); // as after a drag
    logic->openRight(1);
    EXPECT_EQ(st.rightPanelWidth(), 520);
    st.rightPanelWidth.set(350); // opened by createTerm at 350: the same view opens to full width
    logic->openRight(1);
    EXPECT_EQ(st.rightPanelWidth(), 520);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!st.panelTransitioning()); }, 30000));
}

TEST_F(TermLogicTest, CreateTermAppliesPanelAndMenuSettingsOnlyWhileSplitIsEmpty) {
    struct Case {
        const char *name;
        bool autoOpen, autoClose, splitFirst;
        double panelBefore, expectedPanel, expectedMenu;
    };
    const std::vector<Case> cases{
        {"open, keep menu", true, false, false, 0, 350, 220},
        {"open to 350 whatever the dragged width", true, false, false, 500, 350, 220},
        {"closed, close menu", false, true, false, 350, 0, 0},
        {"split pane holds a session", false, true, true, 420, 420, 220},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setConfig("term_auto_open_panel", c.autoOpen);
        setConfig("term_auto_close_menu", c.autoClose);
        auto *logic = registerLogic();
        auto *index = &find<IndexLogic>()->state;
        if (c.splitFirst) {
            logic->state.splitTerms.set(
                "s", std::make_shared<TermModel>(std::make_shared<emu::Terminal>(), host("h2"), "s", nullptr));
        }
        index->menuWidth.set(IndexState::kMenuOpen);
        logic->state.rightPanelWidth.set(c.panelBefore);
        logic->createTerm(host("h1"), PaneIndex::Main);
        EXPECT_EQ(logic->state.rightPanelWidth(), c.expectedPanel);
        EXPECT_EQ(logic->state.rightPanelFullWidth(), 350);
        EXPECT_EQ(index->menuWidth(), c.expectedMenu);
        Registry::remove<TermLogic>();
    }
}

// Every session the page makes, opened, split or copied, takes the page's
// environment as it stands then; a later change reaches only later sessions.
TEST_F(TermLogicTest, SessionsTakeThePagesEnvironment) {
    auto *logic = registerLogic();
    logic->sessionEnvironment.pauses = {1, 2, 3, 4, 5};
    logic->sessionEnvironment.knownHostsPath = "/tmp/page-known-hosts";
    auto made = logic->createTerm(host("h1"), PaneIndex::Main);
    logic->splitTerm(made->termKey);
    logic->copyTerm(made->termKey);
    logic->sessionEnvironment.knownHostsPath = "/tmp/later-known-hosts";
    auto later = logic->createTerm(host("h2"), PaneIndex::Main);

    std::vector<std::shared_ptr<TermModel>> sessions = logic->state.terms.values();
    for (const auto &s : logic->state.splitTerms.values()) {
        sessions.push_back(s);
    }
    ASSERT_EQ(sessions.size(), 4u);
    for (const auto &s : sessions) {
        SCOPED_TRACE(s->termKey.toStdString());
        const TermEnvironment &env = s->environment;
        EXPECT_EQ(env.pauses.hopMs, 1);
        EXPECT_EQ(env.pauses.chainMs, 2);
        EXPECT_EQ(env.pauses.authMs, 3);
        EXPECT_EQ(env.pauses.tickMs, 4);
        EXPECT_EQ(env.pauses.historyRetryMs, 5);
        EXPECT_EQ(s->knownHostsPath(),
                  s == later ? QString("/tmp/later-known-hosts") : QString("/tmp/page-known-hosts"));
    }
}

// The prompts the page is given are what its sessions ask the user through.
TEST_F(TermLogicTest, SessionsAskThroughThePromptsThePageIsGiven) {
    QStringList asked;
    TermLogic::Dependencies d;
    d.sessionPrompts.askPrompt = [&asked](KbdIntPrompt p) -> QCoro::Task<std::optional<QString>> {
        asked << p.text;
        co_return QStringLiteral("hunter2");
    };
    auto *logic = Registry::put<TermLogic>(std::move(d));
    drain();
    auto made = logic->createTerm(host("h1"), PaneIndex::Main);
    const KbdIntRequest request{"", "", {KbdIntPrompt{"Password:", false}, KbdIntPrompt{"Code:", true}}};
    EXPECT_EQ(runTask(made->keyboardInteractiveHandler(request)), QStringList({"hunter2", "hunter2"}));
    EXPECT_EQ(asked, QStringList({"Password:", "Code:"}));
}

TEST_F(TermLogicTest, SplitCopyAndCopyIpWorkOnMainPaneKeys) {
    auto *logic = registerLogic();
    auto *index = &find<IndexLogic>()->state;
    const QString k = logic->createTerm(host("h1"), PaneIndex::Main)->termKey;
    index->menuWidth.set(IndexState::kMenuOpen);
    logic->splitTerm(k);
    EXPECT_EQ(index->menuWidth(), 0);
    ASSERT_EQ(logic->state.splitTerms.size(), 1u);
    const QString split = logic->state.currentSplitKey();
    EXPECT_EQ((*logic->state.splitTerms.get(split))->host->id, "h1");

    logic->copyTerm(k);
    EXPECT_EQ(logic->state.terms.size(), 2u);
    EXPECT_NE(logic->state.currentKey(), k);

    logic->copyIp(k);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.0.0.1");

    // Split-pane keys are not looked up by these three.
    ConsoleCapture console;
    logic->splitTerm(split);
    logic->copyTerm(split);
    logic->copyIp(split);
    EXPECT_EQ(console.lines().count("Term with key " + split + " not found."), 3);
    EXPECT_EQ(logic->state.terms.size(), 2u);
    EXPECT_EQ(logic->state.splitTerms.size(), 1u);
}

TEST_F(TermLogicTest, FontFamilyAndFontSizeSettings) {
    auto *logic = registerLogic();
    setConfig("font_family_term", QString("Fira Code"));
    runTask(logic->loadFontFamilyTerm());
    EXPECT_EQ(logic->state.fontFamily(), "Fira Code");
    setConfig("font_family_term", QString("默认"));
    runTask(logic->loadFontFamilyTerm());
    EXPECT_EQ(logic->state.fontFamily(), "");

    EXPECT_EQ(runTask(logic->changeFontSize(1)), 17.0);
    EXPECT_EQ(logic->state.fontSize(), 17);
    auto stored = find<ConfigServiceLogic>()->storedConfig("term_font_size");
    EXPECT_EQ(std::get<std::int64_t>(stored->value), 17);
    setConfig("term_font_size", std::int64_t(6));
    EXPECT_EQ(runTask(logic->changeFontSize(-1)), 6.0); // never below the lower bound
}

TEST_F(TermLogicTest, PageShortcutsActOnTheSessionTheyAreGiven) {
    auto *logic = registerLogic();
    ShortcutActions actions;
    logic->bindPageShortcuts(actions);
    int overlays = 0;
    showOverlay = [&](TermLogic &) { ++overlays; };
    auto first = logic->createTerm(host("h1"), PaneIndex::Main);
    auto second = logic->createTerm(host("h2"), PaneIndex::Main);
    auto run = [&](const char *name, const std::shared_ptr<TermModel> &s) { return runTask(actions.run(name, s)); };

    EXPECT_TRUE(run("next_term", second));
    EXPECT_EQ(logic->state.currentKey(), first->termKey);
    EXPECT_TRUE(run("previous_term", first));
    EXPECT_EQ(logic->state.currentKey(), second->termKey);
    EXPECT_TRUE(run("copy_term", first));
    const auto copy = logic->state.find(logic->state.currentKey());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->host, first->host) << "the copy is of the given session";
    EXPECT_TRUE(run("close_term", first));
    EXPECT_FALSE(logic->state.find(first->termKey));
    EXPECT_TRUE(logic->state.find(second->termKey));
    EXPECT_TRUE(run("open_help", second));
    EXPECT_EQ(overlays, 1);
    EXPECT_TRUE(run("font_add_term", second));
    EXPECT_EQ(logic->state.fontSize(), 17);
    EXPECT_EQ(std::get<std::int64_t>(find<ConfigServiceLogic>()->storedConfig("term_font_size")->value), 17);
    EXPECT_FALSE(run("copy", second)) << "the view binds what acts on the terminal view";
}

TEST_F(TermLogicTest, FontSizeStepsStayWithinTheBoundsAndAreStoredAsNumbers) {
    auto *logic = registerLogic();
    struct Case {
        std::int64_t stored;
        double delta;
        double size;
    };
    const Case cases[] = {{16, 1, 17}, {17, -1, 16}, {70, 5, 72}, {72, 1, 72}, {0, -1, 6}};
    for (const Case &c : cases) {
        setConfig("term_font_size", c.stored);
        EXPECT_EQ(runTask(logic->changeFontSize(c.delta)), c.size) << c.stored << " + " << c.delta;
        EXPECT_EQ(logic->state.fontSize(), c.size);
        EXPECT_EQ(find<ConfigServiceLogic>()->storedConfig("term_font_size")->value,
                  ConfigValue(static_cast<std::int64_t>(c.size)));
    }
}

TEST_F(TermLogicTest, ShortcutsDefaultIntoAnEmptySettingAndAreStored) {
    auto *logic = registerLogic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->state.shortcuts.size() == 11u; }, 30000));
    EXPECT_EQ(logic->state.shortcuts.items(), ShortcutModel::defaults());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedText("shortcuts") == ShortcutModel::listToJsonText(ShortcutModel::defaults()); }, 30000));
    const auto &first = logic->state.shortcuts.at(0);
    EXPECT_EQ(first.name, "open_help");
    EXPECT_EQ(logic->state.shortcuts.at(6).targetKey, "TAB");

    auto edited = logic->state.shortcuts.at(1);
    edited.isAltEnabled = true;
    Notifications notified(logic->state.shortcuts);
    logic->updateShortcutModel(1, edited);
    EXPECT_EQ(notified.count, 1);
    EXPECT_EQ(logic->state.shortcuts.at(1), edited);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(storedText("shortcuts").contains("\"isAltEnabled\":true")); }, 30000));
    logic->updateShortcutModel(11, edited); // out of range: ignored
    EXPECT_EQ(logic->state.shortcuts.size(), 11u);

    // The next run loads the stored list as it is.
    restart();
    auto *again = registerLogic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->state.shortcuts.size() == 11u; }, 30000));
    EXPECT_EQ(again->state.shortcuts.at(1), edited);
}

TEST_F(TermLogicTest, StoredEarlierDefaultsMoveOffTheShellKeysAndUserBindingsStay) {
    // What an earlier release stored on first start, with two bindings the user changed.
    const QString stored = QString::fromUtf8(R"([
        {"name":"open_help","description":"h","isCtrlEnabled":true,"isShiftEnabled":false,"isAltEnabled":false,"targetKey":"F1"},
        {"name":"ai","description":"a","isCtrlEnabled":true,"isShiftEnabled":false,"isAltEnabled":false,"targetKey":"R"},
        {"name":"copy_term","description":"c","isCtrlEnabled":true,"isShiftEnabled":false,"isAltEnabled":false,"targetKey":"N"},
        {"name":"next_term","description":"n","isCtrlEnabled":false,"isShiftEnabled":false,"isAltEnabled":true,"targetKey":"TAB"},
        {"name":"previous_term","description":"p","isCtrlEnabled":false,"isShiftEnabled":false,"isAltEnabled":true,"targetKey":"Q"},
        {"name":"close_term","description":"w","isCtrlEnabled":true,"isShiftEnabled":false,"isAltEnabled":true,"targetKey":"W"},
        {"name":"font_add_term","description":"+","isCtrlEnabled":true,"isShiftEnabled":false,"isAltEnabled":false,"targetKey":"="},
        {"name":"font_miniSh_term","description":"-","isCtrlEnabled":false,"isShiftEnabled":false,"isAltEnabled":false,"targetKey":"F9"}
    ])");
    setConfig("shortcuts", stored);
    auto *logic = registerLogic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->state.shortcuts.size() == 8u; }, 30000));
    struct Case {
        const char *name;
        ShortcutModel expected;
    };
    const std::vector<Case> cases{
        {"unchanged default", {"open_help", "h", true, false, false, "F1"}},
        {"Ctrl+R moves", {"ai", "打开Ai助手", true, true, false, "R"}},
        {"Ctrl+N moves", {"copy_term", "复制当前终端", true, true, false, "N"}},
        {"Alt+Tab moves", {"next_term", "切换到下一个标签", true, false, false, "TAB"}},
        {"Alt+Q moves", {"previous_term", "切换到上一个标签", true, true, false, "TAB"}},
        {"the user's Ctrl+Alt+W stays", {"close_term", "w", true, false, true, "W"}},
        {"Ctrl+= moves", {"font_add_term", "增大字体", true, true, false, "="}},
        {"the user's F9 stays", {"font_miniSh_term", "-", false, false, false, "F9"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(logic->state.shortcuts.at(i), cases[i].expected) << cases[i].name;
    }
}

TEST_F(TermLogicTest, MalformedShortcutsLeaveTheListEmptyAndTheValueAlone) {
    for (const QString &bad : {QString("not json"), QString("{\"name\":\"copy\"}"), QString("[{\"name\":1}]")}) {
        SCOPED_TRACE(bad.toStdString());
        QFile::remove(errorLogPath());
        setConfig("shortcuts", bad);
        auto *logic = registerLogic();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(QFile::exists(errorLogPath())); }, 30000));
        QFile log(errorLogPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("shortcuts")) << "error names the setting";
        EXPECT_TRUE(logic->state.shortcuts.empty());
        EXPECT_EQ(storedText("shortcuts"), bad);
        Registry::remove<TermLogic>();
    }
}

TEST(ShortcutModelTest, JsonFormReadsMissingFieldsAndRefusesWrongTypes) {
    const auto list = ShortcutModel::listFromJsonText(
        R"([{"name":"copy","description":"d","isCtrlEnabled":true},{"name":"x","description":"","targetKey":"F2"}])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (ShortcutModel{"copy", "d", true, false, false, ""}));
    EXPECT_EQ(list[1], (ShortcutModel{"x", "", false, false, false, "F2"}));
    EXPECT_EQ(ShortcutModel::listFromJsonText(ShortcutModel::listToJsonText(ShortcutModel::defaults())),
              ShortcutModel::defaults());
    for (const char *bad : {"", "[1]", "[{\"description\":\"d\"}]",
                            "[{\"name\":\"a\",\"description\":\"d\",\"isAltEnabled\":1}]", "{}"}) {
        EXPECT_THROW(ShortcutModel::listFromJsonText(bad), RecordFormatError) << bad;
    }
}

TEST(ShortcutModelTest, MatchingNeedsTheLabelAndExactlyTheHeldModifiers) {
    auto list = ShortcutModel::defaults();
    list.push_back({"dup", "", true, true, false, "c"}); // same key as copy, later
    list.push_back({"nokey", "", false, false, false, ""});
    struct Case {
        const char *label;
        HeldModifiers held;
        const char *expected; // "" none
    };
    const std::vector<Case> cases{
        {"C", {true, true, false}, "copy"},
        {"c", {true, true, false}, "copy"},
        {"C", {true, false, false}, ""},
        {"C", {true, true, true}, ""},
        {"F1", {true, false, false}, "open_help"},
        {"F1", {false, false, false}, ""},
        {"Tab", {true, false, false}, "next_term"},
        {"Tab", {true, true, false}, "previous_term"},
        {"Tab", {false, false, true}, ""},
        {"Q", {false, false, true}, ""},
        {"=", {true, true, false}, "font_add_term"},
        {"-", {true, true, false}, "font_miniSh_term"},
        {"-", {true, false, false}, ""},
        {"W", {true, false, false}, ""},
        {"W", {true, true, false}, "close_term"},
        {"R", {true, false, false}, ""},
        {"N", {true, false, false}, ""},
        {"", {false, false, false}, "nokey"},
        {"", {true, false, false}, ""},
    };
    for (const auto &c : cases) {
        const auto *m = isShortcutPressed(c.label, c.held, list);
        EXPECT_EQ(m ? m->name : QString(), QString(c.expected)) << c.label;
    }
}

} // namespace
} // namespace tolvex::test
