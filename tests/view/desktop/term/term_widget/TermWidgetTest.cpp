/*
 * Tests the session view from the outside: keys and mouse events go in, and the tests look at what
 * reaches the terminal, the hint list, the clipboard, the settings and the painted pixels. The
 * sessions have no connection, so a test plays the remote side by writing to the terminal, and
 * where the view has to notice the output it also adds to dataWrittenController. Remote tests,
 * clocks and clipboards are replaced through hooks on the view where a test needs control over
 * them. Since reactions are asynchronous, a change is followed by settle() or by a wait for the
 * expected state.
 */
#include "TermViewFixture.h"
#include "emulator/core/CellEncoding.h"

#include "core/common/theme/AppGlobals.h"
#include "core/common/util/OneShot.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "core/model/shortcut/ShortcutModel.h"
#include "emulator/core/input/TerminalKey.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/ui/TerminalInputWiring.h"
#include "support/FakeClipboard.h"
#include "support/ManualAnimationClock.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/term/widget/DisconnectedCard.h"
#include "view/desktop/term/widget/command_hint/CommandHintPopup.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <QUuid>

#include <set>

namespace tolvex::test {
namespace {

class TermWidgetTest : public TermViewFixture {
protected:
    // The built-in hint the index holds for exactly this command.
    static ShortcutCommandPtr builtIn(const QString &command) {
        // The search also returns commands that merely resemble the text, so only an exact match
        // is taken; null means the index has none.
        for (const auto &h : ShortcutSearchService::instance().search(command)) {
            if (h->command == command) {
                return h;
            }
        }
        return nullptr;
    }
    // Built-in usage lasts for the run; tests put it back.
    void forgetUsage(const QStringList &commands) {
        for (const QString &c : commands) {
            if (auto h = builtIn(c)) {
                // The hint is shared with the index, so resetting it here changes the order that
                // later searches give.
                h->usageCount.reset();
                h->lastUsedTime.reset();
            }
        }
    }
    // The session's input modes are read at the moment of the call, so call this after the writes
    // that may change them. The key must have an encoding, as the optional is dereferenced
    // unchecked.
    QString encoded(emu::TerminalKey key, const std::shared_ptr<TermModel> &s) {
        return QString::fromStdU32String(*emu::encodeKey(key, false, false, false, s->terminal->inputModes()));
    }
    bool waitFor(const std::function<bool()> &done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
};

TEST_F(TermWidgetTest, TypedTextOffersAssistantRowThenHistoryThenBuiltInsMostUsedFirst) {
    setSetting("term_command_tips", true);
    auto s = addSession();
    // "lsblk -f" appears twice and "cat x" does not start with "ls", so three history rows are
    // expected from five lines.
    s->history.assign({"lsblk -f", "ls -la /srv", "lsblk -f", "ls -l", "cat x"});
    auto lscpu = builtIn("lscpu");
    ASSERT_TRUE(lscpu);
    // Two uses put lscpu ahead of the other built-ins, which would otherwise have no reason to
    // come after it. The count lives in the shared index and is reset at the end of the test.
    lscpu->updateUsage();
    lscpu->updateUsage();
    auto *w = showView();

    type(w, "ls");
    EXPECT_EQ(sent, "ls");
    const QStringList got = hintCommands(w);
    ASSERT_GE(got.size(), 6);
    EXPECT_EQ(got[0], "AI");
    EXPECT_EQ(w->hints.at(0)->description, QStringLiteral("使用AI查询"));
    EXPECT_EQ(w->hints.at(0)->type, CommandType::ai);
    // Row 0 is the assistant, rows 1 to 3 are history in its own order without the repeat, and
    // built-ins begin at row 4.
    EXPECT_EQ(got.mid(1, 3), (QStringList{"lsblk -f", "ls -la /srv", "ls -l"}));
    EXPECT_EQ(w->hints.at(1)->description, QStringLiteral("历史命令"));
    EXPECT_EQ(got[4], "lscpu") << "the most used built-in leads the built-ins";
    EXPECT_EQ(got.count("ls -l"), 1) << "a history line equal to a built-in is listed once";
    for (int i = 4; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].startsWith("ls")) << got[i].toStdString();
        EXPECT_EQ(w->hints.at(i)->type, CommandType::builtIn);
    }
    // -1 stands for no highlighted row; typing alone never selects one.
    EXPECT_EQ(w->selectedIndex.value(), -1);
    EXPECT_TRUE(w->hintPopup()->isVisible());
    EXPECT_EQ(w->hintPopup()->width(), 280);
    // With six rows or more the popup is at its greatest height, which the positioning test below
    // pins at 216.
    EXPECT_EQ(w->hintPopup()->height(), 216);
    EXPECT_TRUE(w->hintPopup()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the terminal";

    // Escape drops the typed "ls"; without it the next letters would be added to it and the text
    // would be "lsLS".
    press(w, Qt::Key_Escape);
    type(w, "LS");
    EXPECT_EQ(hintCommands(w), QStringList{"AI"}) << "the index ignores case, the final filter does not";

    // Backspace shrinks the typed text and filters again.
    press(w, Qt::Key_Backspace);
    // One letter is taken from "LS", not from the whole line on the screen.
    EXPECT_EQ(w->commandInput.value(), "L");
    forgetUsage({"lscpu"});
}

TEST_F(TermWidgetTest, TypedTextCollectsNoHintsWhereHintsDoNotBelong) {
    struct Case {
        const char *name;
        // Runs after the session exists and before the view is made, so the view starts in the
        // arranged state.
        std::function<void(TermWidgetTest &, std::shared_ptr<TermModel>)> arrange;
        int hostType = HostModel::Ssh;
    };
    // Apart from the first case, each one switches the setting on, so the missing hints can only
    // come from the condition it names.
    const std::vector<Case> cases{
        {"setting off", [](TermWidgetTest &t, auto) { t.setSetting("term_command_tips", false); }},
        {"alternate buffer",
         [](TermWidgetTest &t, auto s) {
             t.setSetting("term_command_tips", true);
             // This sequence switches to the alternate screen, which full-screen programs use.
             s->terminal->write(U"\x1b[?1049h");
         }},
        {"connecting",
         [](TermWidgetTest &t, auto s) {
             t.setSetting("term_command_tips", true);
             s->connectionState.set(TermModel::Connecting);
         }},
        {"serial host", [](TermWidgetTest &t, auto) { t.setSetting("term_command_tips", true); }, HostModel::Serial},
    };
    for (const auto &c : cases) {
        // Takes the previous round's session off the page; the fixture's own list still keeps it
        // alive.
        logic->state.terms.clear();
        auto s = addSession(PaneIndex::Main, c.hostType);
        c.arrange(*this, s);
        auto *w = showView();
        sent.clear();
        type(w, "ls");
        // Only the hints are held back: the typed text must still reach the terminal.
        EXPECT_EQ(sent, "ls") << c.name;
        EXPECT_TRUE(w->hints.empty()) << c.name;
        EXPECT_FALSE(w->hintPopup()->isVisible()) << c.name;
        delete w;
    }
}

TEST_F(TermWidgetTest, ArrowsMoveTheHighlightWithinTheListAndEscapeClearsIt) {
    setSetting("term_command_tips", true);
    auto s = addSession();
    auto *w = showView();
    type(w, "lsm");
    const int n = static_cast<int>(w->hints.size());
    ASSERT_GE(n, 2); // "AI", "lsmod"
    sent.clear();

    press(w, Qt::Key_Up);
    EXPECT_EQ(w->selectedIndex.value(), -1) << "Up with nothing highlighted changes nothing";
    // Two presses more than there are rows. With n = 2 the highlight goes 0, 1 and then stays at
    // 1, which shows that it neither wraps nor runs past the end.
    for (int i = 0; i < n + 2; ++i) {
        press(w, Qt::Key_Down);
    }
    EXPECT_EQ(w->selectedIndex.value(), n - 1) << "Down stops on the last row";
    EXPECT_EQ(w->hintPopup()->selectedIndex(), n - 1);
    press(w, Qt::Key_Up);
    EXPECT_EQ(w->selectedIndex.value(), n - 2);
    EXPECT_EQ(sent, QString()) << "arrows over hints are not sent";

    press(w, Qt::Key_Escape);
    EXPECT_TRUE(w->hints.empty());
    EXPECT_EQ(w->commandInput.value(), QString());
    EXPECT_EQ(w->selectedIndex.value(), -1);
    EXPECT_FALSE(w->hintPopup()->isVisible());
    EXPECT_EQ(sent, QString()) << "Escape over hints is not sent";

    // The first Escape was used up by closing the hints. With no hints and no typed text left, the
    // same key now belongs to the terminal.
    press(w, Qt::Key_Escape);
    EXPECT_EQ(sent, encoded(emu::TerminalKey::escape, s)) << "Escape without typed text reaches the terminal";
}

// The hints go with the line they were typed on: Ctrl+C, and output that
// moves the cursor to another line, close them, and the arrows are the
// shell's (its history) again; output on the same line (the echo) keeps them.
TEST_F(TermWidgetTest, HintsCloseWithTheirLineAndGiveTheArrowsBack) {
    setSetting("term_command_tips", true);
    auto s = addSession();
    auto *w = showView();
    struct Case {
        const char *name;
        std::function<void()> close;
        QString reaches; // what the terminal gets from it
    };
    const std::vector<Case> cases{
        {"Ctrl+C", [&] { press(w, Qt::Key_C, Qt::ControlModifier); }, QStringLiteral("\x03")},
        {"output on another line",
         [&] {
             // Writing to the terminal moves the cursor but does not tell the view, so the entry
             // added to dataWrittenController plays the part of arriving output.
             s->terminal->write(U"\r\nls: command not found\r\n$ ");
             logic->dataWrittenController->add({});
             settle();
         },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(w, "lsm");
        ASSERT_GE(w->hints.size(), 2u);
        sent.clear();
        press(w, Qt::Key_Down);
        EXPECT_EQ(w->selectedIndex.value(), 0) << "while the popup is up the arrows move the highlight";
        EXPECT_EQ(sent, QString());
        // Typing only fills `sent`, and no remote side echoes it. The test writes the echo itself,
        // so the cursor moves along the same line while the hints are up.
        s->terminal->write(U"lsm");
        logic->dataWrittenController->add({});
        settle();
        ASSERT_TRUE(w->hintPopup()->isVisible()) << "the echo is on the typed line";
        c.close();
        EXPECT_TRUE(w->hints.empty());
        EXPECT_EQ(w->commandInput.value(), QString());
        EXPECT_FALSE(w->hintPopup()->isVisible());
        EXPECT_EQ(sent, c.reaches);
        // Cleared so that the Up key alone is compared. It would send nothing if the hints still
        // held the arrows.
        sent.clear();
        press(w, Qt::Key_Up);
        EXPECT_EQ(sent, encoded(emu::TerminalKey::arrowUp, s)) << "the shell's history key again";
    }
}

// The keypad's Enter is a key like any other: it reaches the terminal, and
// starts no reconnect, takes no hint and follows no cd.
TEST_F(TermWidgetTest, KeypadEnterOnlyReachesTheTerminal) {
    setSetting("term_command_tips", true);
    auto s = addSession();
    auto *w = showView();
    QStringList asked;
    w->checkPath = [&](std::shared_ptr<TermModel>, QString path) -> QCoro::Task<bool> {
        asked << path;
        co_return true;
    };
    const QString enter = encoded(emu::TerminalKey::numpadEnter, s);

    // A highlighted hint stays where it is, with what was typed.
    type(w, "lsm");
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Down);
    // The first Down goes from -1 to the assistant row, the second to row 1, a hint that the main
    // Enter would paste.
    ASSERT_EQ(w->selectedIndex.value(), 1);
    sent.clear();
    press(w, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sent, enter) << "no completion pasted";
    EXPECT_EQ(w->commandInput.value(), QStringLiteral("lsm"));
    press(w, Qt::Key_Escape);

    // A cd on the line is not followed.
    s->terminal->write(U"\r\n[root@web ~]# cd /var/log");
    press(w, Qt::Key_Enter, Qt::KeypadModifier);
    settle(20);
    EXPECT_TRUE(asked.isEmpty());
    // The session still has its starting directory.
    EXPECT_EQ(s->currentDir.value(), "/");

    // A disconnected session: the keypad's Enter starts nothing, the main one one attempt.
    s->connectionState.set(TermModel::Disconnected);
    QStringList written;
    // The context object of the connection. It is declared after `written` and so is destroyed
    // first, which cuts the connection before the list it fills is gone.
    QObject listening;
    QObject::connect(s.get(), &TermModel::lineWritten, &listening, [&](const QString &t) { written << t; });
    sent.clear();
    press(w, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sent, enter);
    press(w, Qt::Key_Return);
    // Waiting for a second line makes sure the attempt has moved on from its first message before
    // the messages are counted.
    ASSERT_TRUE(waitFor([&] { return written.size() >= 2; }, 30000)) << written.join('|').toStdString();
    settle(20);
    // Both Enter keys were pressed, so a count of two would mean that the keypad's one had started
    // an attempt as well.
    EXPECT_EQ(written.count(QStringLiteral("Connecting...\r\n")), 1) << written.join('|').toStdString();
}

// Filters overlap (each waits for the setting): the one started last sets the
// hints, also when an older one finishes after it.
TEST_F(TermWidgetTest, OfOverlappingFiltersTheNewestSetsTheHints) {
    auto s = addSession();
    CommandHintLogic hints;
    std::vector<OneShot<ConfigValue>> pending;
    // Replaces the setting lookup with one that stops each filter until the test completes its
    // OneShot. The copy in `pending` and the one awaited here share their state, so completing the
    // copy resumes the filter.
    hints.readSetting = [&pending](QString) -> QCoro::Task<ConfigValue> {
        OneShot<ConfigValue> answer;
        pending.push_back(answer);
        const ConfigValue value = co_await answer;
        co_return value;
    };
    auto commands = [&] {
        QStringList out;
        for (const auto &h : hints.state.hints.items()) {
            out << h->command;
        }
        return out;
    };
    startDetached(hints.filter(s, QStringLiteral("lsm")));
    startDetached(hints.filter(s, QStringLiteral("ls")));
    // Both filters must already be waiting before either gets its answer, or they would not
    // overlap.
    ASSERT_EQ(pending.size(), 2u);
    // The answers are given in reverse order: the newer filter, for "ls", finishes first.
    pending[1].complete(ConfigValue(true));
    settle();
    const QStringList newest = commands();
    // "ls" does not start with "lsm", so finding it proves that the list came from the newer
    // filter.
    ASSERT_TRUE(newest.contains(QStringLiteral("ls"))) << newest.join(',').toStdString();
    pending[0].complete(ConfigValue(true));
    settle();
    EXPECT_EQ(commands(), newest) << "the older filter, finishing last, leaves the list alone";
}

TEST_F(TermWidgetTest, ChoosingAHintPastesTheRestOfItsCommand) {
    setSetting("term_command_tips", true);
    auto s = addSession();
    s->history.assign({"lsblk --json /dev/sda"});
    auto *w = showView();
    // A command that was never used has no count at all, which is read here as zero.
    const int before = builtIn("lsblk")->usageCount.value_or(0);

    // Types the text, moves the highlight to the command's row and accepts it. Row 0 is the
    // assistant, so a real match is at 1 or later, and from -1 it takes at + 1 presses of Down to
    // get there.
    auto choose = [&](const QString &typed, const QString &command) {
        type(w, typed);
        const QStringList got = hintCommands(w);
        const int at = static_cast<int>(got.indexOf(command));
        EXPECT_GE(at, 1) << command.toStdString();
        for (int i = 0; i <= at; ++i) {
            press(w, Qt::Key_Down);
        }
        // Drops the typed letters from the record, so that only what the accepted hint pastes is
        // compared.
        sent.clear();
        press(w, Qt::Key_Return);
    };

    choose("lsb", "lsblk");
    // "lsblk" without the typed "lsb" leaves "lk".
    EXPECT_EQ(sent, "lk") << "the typed part is not pasted again, and Enter itself is not sent";
    EXPECT_TRUE(w->hints.empty());
    EXPECT_EQ(w->commandInput.value(), QString());
    EXPECT_EQ(builtIn("lsblk")->usageCount.value_or(0), before + 1);

    choose("lsbl", "lsblk --json /dev/sda");
    EXPECT_EQ(sent, "k --json /dev/sda");

    // Turns on bracketed paste, in which a paste is wrapped in markers so that the program can
    // tell it from typing.
    s->terminal->write(U"\x1b[?2004h");
    choose("lsb", "lsblk");
    EXPECT_EQ(sent, "\x1b[200~lk\x1b[201~") << "the paste is bracketed when the remote side asked for it";

    // Enter without a highlighted hint resets and goes to the terminal.
    type(w, "ls");
    sent.clear();
    press(w, Qt::Key_Return);
    EXPECT_EQ(sent, encoded(emu::TerminalKey::enter, s));
    EXPECT_TRUE(w->hints.empty());
    forgetUsage({"lsblk"});
}

TEST_F(TermWidgetTest, AssistantRowAsksTheServiceAndItsAnswerReplacesTypedText) {
    // The answer is free text with a JSON object between the tags. The words before the tag must
    // not end up in the hint.
    fake.answer(
        "/ai/command",
        FakeAnswer::envelope(Json("好的<结果>\n{\"command\": \"df -h\", \"description\": \"查看磁盘用量\"}\n</结果>")));
    setSetting("term_command_tips", true);
    auto s = addSession();
    // The system description is sent along with the question, after the marker seen in the
    // expected form field.
    s->uname.set("Linux box 6.1.0");
    auto *w = showView();
    type(w, "disk");
    press(w, Qt::Key_Down);
    // Forgets the requests made while the view started, so that exactly one is left to count.
    fake.clearRequests();
    press(w, Qt::Key_Return);
    // This would also pass if loading had never begun; the request count on the next line rules
    // that out.
    ASSERT_TRUE(waitFor([&] { return !w->aiLoading.value(); }));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].path, "/ai/command");
    EXPECT_EQ(fake.requests()[0].formFields(),
              (QList<QPair<QString, QString>>{{"cmd", "disk[TolvexPro]Linux box 6.1.0"}}));
    ASSERT_FALSE(w->hints.empty());
    EXPECT_EQ(w->hints.at(0)->type, CommandType::aiRes);
    EXPECT_EQ(w->hints.at(0)->command, "df -h");
    EXPECT_EQ(w->hints.at(0)->description, QStringLiteral("查看磁盘用量"));
    EXPECT_EQ(w->selectedIndex.value(), 0) << "the highlight moves onto the answer";
    EXPECT_EQ(w->commandInput.value(), "disk");

    sent.clear();
    press(w, Qt::Key_Return);
    // Unlike a completion, the answer need not begin with what was typed, so the line is erased
    // first and the whole command follows. For "disk" the test expects five backspaces, one more
    // than its four letters.
    EXPECT_EQ(sent, encoded(emu::TerminalKey::backspace, s).repeated(5) + "df -h");
    EXPECT_TRUE(w->hints.empty());
}

TEST_F(TermWidgetTest, AssistantFailuresLeaveTheHintsAsTheyWere) {
    // Each answer fails at another stage: no tagged part, tagged JSON of the wrong kind, a missing
    // member, a body that is not JSON, an HTTP error, and a well-formed envelope that reports
    // failure.
    const std::vector<std::pair<const char *, FakeAnswer>> answers{
        {"no tag", FakeAnswer::envelope(Json("不知道"))},
        {"tagged text not an object", FakeAnswer::envelope(Json("<结果>[1, 2]</结果>"))},
        {"object without description", FakeAnswer::envelope(Json("<结果>{\"command\": \"ls\"}</结果>"))},
        {"malformed answer", FakeAnswer::malformedJson()},
        {"server error", FakeAnswer::httpStatus(500)},
        {"unsuccessful", FakeAnswer::envelope(nullptr, false, "busy")},
    };
    setSetting("term_command_tips", true);
    addSession();
    auto *w = showView();
    for (const auto &[name, answer] : answers) {
        fake.answer("/ai/command", answer);
        type(w, "disk");
        // Read after typing and before asking, so it includes the assistant row that must still be
        // there afterwards.
        const QStringList before = hintCommands(w);
        press(w, Qt::Key_Down);
        press(w, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !w->aiLoading.value(); })) << name;
        settle();
        EXPECT_EQ(hintCommands(w), before) << name;
        EXPECT_EQ(w->hints.at(0)->type, CommandType::ai) << name;
        // Clears the typed text, so the next round starts from "disk" alone and not from
        // "diskdisk".
        press(w, Qt::Key_Escape);
    }
}

TEST_F(TermWidgetTest, EnterAfterCdMovesTheCurrentDirectoryOnlyWhenItExists) {
    auto s = addSession();
    auto *w = showView();
    const std::set<QString> remote{"/var/log", "/var"};
    QStringList asked;
    bool failing = false;
    w->checkPath = [&](std::shared_ptr<TermModel>, QString path) -> QCoro::Task<bool> {
        // The path is recorded before a failure is thrown, so the final list also holds the
        // request that could not run.
        asked << path;
        if (failing) {
            throw std::runtime_error("no client");
        }
        co_return remote.count(path) != 0;
    };
    // Writes the prompt and command to the screen as a shell would and presses only Enter. The
    // command is therefore taken from the cursor's line, not from typed keys, and the leading line
    // break gives each command a line of its own.
    auto enterLine = [&](const std::u32string &line) {
        s->terminal->write(U"\r\n[root@web ~]# " + line);
        press(w, Qt::Key_Return);
    };
    enterLine(U"cd /var/log");
    EXPECT_EQ(s->currentDir.value(), "/var/log");
    // From /var/log, ".." is resolved to /var before the remote side is asked.
    enterLine(U"cd ..");
    EXPECT_EQ(s->currentDir.value(), "/var");
    enterLine(U"cd nope");
    EXPECT_EQ(s->currentDir.value(), "/var") << "a directory that does not exist changes nothing";
    // /var/log does exist on the pretend remote side, so only the thrown error can keep the
    // directory at /var.
    failing = true;
    enterLine(U"cd log");
    EXPECT_EQ(s->currentDir.value(), "/var") << "a test that cannot run changes nothing";
    // Relative names are joined to the current directory first: "nope" under /var becomes
    // /var/nope.
    EXPECT_EQ(asked, (QStringList{"/var/log", "/var", "/var/nope", "/var/log"}));
}

TEST_F(TermWidgetTest, CdWithoutAConnectionKeepsTheDirectory) {
    // Through the session's own remote test, which has no client to run on.
    auto s = addSession();
    auto *w = showView();
    s->terminal->write(U"[root@web ~]# cd /var/log");
    press(w, Qt::Key_Return);
    settle(20);
    EXPECT_EQ(s->currentDir.value(), "/");
}

TEST_F(TermWidgetTest, DisconnectedSessionShowsTheCardAndEnterStillReachesTheTerminal) {
    auto s = addSession();
    auto *w = showView();
    EXPECT_FALSE(w->disconnectedCard()->isVisible());
    s->connectionState.set(TermModel::Disconnected);
    settle();
    ASSERT_TRUE(w->disconnectedCard()->isVisible());
    EXPECT_EQ(w->disconnectedCard()->text(), QStringLiteral("连接已断开,按回车键或点击最下方重连按钮重连"));
    EXPECT_TRUE(w->disconnectedCard()->isPulsing());
    EXPECT_EQ(w->disconnectedCard()->height(), 180);
    // The card follows the state both ways, so a session that comes back hides it without any
    // input from the user.
    s->connectionState.set(TermModel::Connected);
    settle();
    EXPECT_FALSE(w->disconnectedCard()->isVisible());
    s->connectionState.set(TermModel::Disconnected);
    QStringList written;
    QObject listening; // goes before `written` does
    QObject::connect(s.get(), &TermModel::lineWritten, &listening, [&](const QString &t) { written << t; });
    press(w, Qt::Key_Return);
    // Enter starts a new attempt (and is not swallowed: the view does not handle it).
    EXPECT_TRUE(waitFor([&] { return !written.isEmpty(); })) << "no reconnect";
}

TEST_F(TermWidgetTest, RightClickPastesOrOffersTheMenuBySetting) {
    auto s = addSession();
    auto *w = showView();
    auto *clipboard = QGuiApplication::clipboard();

    // With the value 1 a right click pastes; with 2, further down, it opens the menu.
    setSetting("right_click_func", std::int64_t(1));
    clipboard->setText("echo a\r\necho b");
    sent.clear();
    w->terminalView()->handleSecondaryTapDown(QPointF(40, 40));
    settle();
    // Line ends are normalised: the carriage return of each "\r\n" is dropped before the paste.
    EXPECT_EQ(sent, "echo a\necho b");
    EXPECT_FALSE(w->clickMenu());

    setSetting("right_click_func", std::int64_t(2));
    // Opens the menu at the same spot each time and returns its actions in display order, so below
    // index 0 is copy, 2 is select all and 3 asks the assistant.
    auto openMenu = [&]() -> QList<QAction *> {
        w->terminalView()->handleSecondaryTapDown(QPointF(40, 40));
        settle();
        EXPECT_TRUE(w->clickMenu());
        return w->clickMenu() ? w->clickMenu()->actions() : QList<QAction *>{};
    };
    QList<QAction *> actions = openMenu();
    QStringList labels;
    for (auto *a : actions) {
        labels << a->text();
    }
    EXPECT_EQ(labels, (QStringList{"复制", "粘贴", "全选", "问问小T助手"}));
    clipboard->clear();
    actions.value(0)->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("你好")) << "nothing selected: the text is 你好";
    // Closed so that the next openMenu call starts from a new menu.
    w->clickMenu()->close();

    actions = openMenu();
    actions.value(3)->trigger();
    const auto &messages = find<AiLogic>()->state.messages;
    ASSERT_GE(messages.size(), 3u); // the greeting, the question, its answer
    // The answer follows the question, so the question is the last message but one.
    EXPECT_EQ(messages.at(messages.size() - 2).text, QStringLiteral("你好"));
    EXPECT_TRUE(find<AiLogic>()->state.panelVisible.value());
    w->clickMenu()->close();

    s->terminal->write(U"alpha beta");
    actions = openMenu();
    actions.value(2)->trigger();
    ASSERT_TRUE(s->terminalController->selection());
    w->clickMenu()->close();
    actions = openMenu();
    actions.value(0)->trigger();
    // The selection covers the screen, not only the written words, so surrounding blanks are
    // trimmed before comparing.
    EXPECT_EQ(clipboard->text().trimmed(), "alpha beta") << "with a selection the menu copies it";
    w->clickMenu()->close();
}

TEST_F(TermWidgetTest, SelectionEndCopiesOnlyWhenTheSettingIsOn) {
    addSession();
    auto *w = showView();
    auto *clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    setSetting("select_copy", true);
    // Calls the view's callback directly, so the setting's effect is tested without any mouse
    // handling.
    w->terminalView()->onSelectionEnd("");
    settle();
    EXPECT_EQ(clipboard->text(), "before") << "a click without a selection copies nothing";
    w->terminalView()->onSelectionEnd("drag text");
    settle();
    EXPECT_EQ(clipboard->text(), "drag text");
    setSetting("select_copy", false);
    w->terminalView()->onSelectionEnd("other");
    settle();
    // The text copied in the step before is still there, so "other" was not copied.
    EXPECT_EQ(clipboard->text(), "drag text");
}

TEST_F(TermWidgetTest, MiddleClickPastesThePrimarySelectionAndOpensNoMenu) {
    auto s = addSession();
    auto *w = showView();
    FakeClipboard clipboard;
    // The two sources hold different texts, so the pasted one shows which of them was read.
    clipboard.selection = "echo primary";
    clipboard.clipboard = "echo clipboard";
    w->terminalView()->setClipboard(&clipboard);
    setSetting("right_click_func", std::int64_t(2)); // a secondary press opens the menu
    QWidget *viewport = w->terminalView()->viewport();
    const QPoint at(40, 20);
    for (const bool bracketed : {false, true}) {
        SCOPED_TRACE(bracketed ? "bracketed paste on" : "bracketed paste off");
        // Both modes are written explicitly, so no round depends on what the terminal had before.
        s->terminal->write(bracketed ? U"\x1b[?2004h" : U"\x1b[?2004l");
        sent.clear();
        QTest::mouseClick(viewport, Qt::MiddleButton, {}, at);
        settle();
        EXPECT_EQ(sent, bracketed ? QStringLiteral("\x1b[200~echo primary\x1b[201~") : QStringLiteral("echo primary"));
        EXPECT_FALSE(w->clickMenu()) << "the middle button opens no menu";
    }
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    EXPECT_TRUE(waitFor([&] { return w->clickMenu() != nullptr; }, 30000)) << "the right button still does";
    // The fake lives on this function's stack while the view lasts until TearDown, so the view
    // must let go of it here.
    w->terminalView()->setClipboard(nullptr);
}

TEST_F(TermWidgetTest, DoubleClickSelectsTheWordAndCopiesItWhenCopyOnSelectIsOn) {
    auto s = addSession();
    auto *w = showView();
    emu::TerminalView *view = w->terminalView();
    emu::TerminalTimings timings = view->timings();
    // Both clicks fall in the double-click window; each round starts well after the last.
    qint64 now = 1000;
    // The view reads its time from this variable, so the clicks of a round are simultaneous for it
    // however slowly the test runs.
    timings.now = [&now] { return now; };
    view->setTimings(timings);
    s->terminal->write(U"alpha beta gamma");
    const QSizeF cell = view->renderTerminal().cellSize();
    // In "alpha beta gamma" the word beta fills columns 6 to 9, counted from 0. 7.5 cells to the
    // right is the middle of its "e", and half a cell down is the middle of the first row.
    const QPointF onBeta(7.5 * cell.width(), 0.5 * cell.height());
    // Sends the events by hand in the order Qt delivers a double click: press, release, double
    // click, release. After a release no button is held, hence the separate argument.
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, onBeta, view->viewport()->mapToGlobal(onBeta), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    };
    auto *clipboard = QGuiApplication::clipboard();
    for (const bool copyOnSelect : {true, false}) {
        SCOPED_TRACE(copyOnSelect ? "copy on select" : "no copy on select");
        now += 10000; // not a third click of the round before
        setSetting("select_copy", copyOnSelect);
        // Without this the second round would find "beta" already selected and prove nothing.
        s->terminalController->clearSelection();
        clipboard->setText("before");
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        EXPECT_EQ(view->renderTerminal().selectedText(), std::optional<QString>("beta"));
        if (copyOnSelect) {
            EXPECT_TRUE(waitFor([&] { return clipboard->text() == "beta"; }, 30000)) << clipboard->text().toStdString();
        } else {
            settle();
            EXPECT_EQ(clipboard->text(), "before");
        }
    }
    EXPECT_EQ(sent, QString()) << "selecting sends nothing";
}

TEST_F(TermWidgetTest, FontShortcutsStoreTheSizeAndApplyItWithinBounds) {
    addSession();
    auto *w = showView();
    EXPECT_EQ(w->terminalView()->textStyle().fontSize, 16);
    EXPECT_EQ(w->terminalView()->textStyle().height, 1.2);
    // One step up from the default of 16. The new size has to show in the store, in the page's
    // state and in the view.
    runTask(w->runShortcutAction("font_add_term"));
    EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(17)));
    EXPECT_EQ(logic->state.fontSize.value(), 17);
    EXPECT_EQ(w->terminalView()->textStyle().fontSize, 17);
    runTask(w->runShortcutAction("font_miniSh_term"));
    EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(16)));

    // At the smallest size a further step down must leave both the stored value and the view as
    // they are; the largest size is tested the same way after it.
    setSetting("term_font_size", std::int64_t(TermLogic::kMinFontSize));
    runTask(w->runShortcutAction("font_miniSh_term"));
    EXPECT_EQ(w->terminalView()->textStyle().fontSize, TermLogic::kMinFontSize);
    EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(TermLogic::kMinFontSize)));
    setSetting("term_font_size", std::int64_t(TermLogic::kMaxFontSize));
    runTask(w->runShortcutAction("font_add_term"));
    EXPECT_EQ(w->terminalView()->textStyle().fontSize, TermLogic::kMaxFontSize);

    // A stored size of zero never reaches the terminal view.
    setSetting("term_font_size", std::int64_t(0));
    // A new view takes the size from the store when it starts, which is the path a bad stored
    // value would come in by.
    auto *other = new TermWidget(PaneIndex::Main);
    other->show();
    settle();
    EXPECT_GE(other->terminalView()->textStyle().fontSize, TermLogic::kMinFontSize);
    delete other;
}

TEST_F(TermWidgetTest, ClipboardSelectionAndAssistantShortcutsActOnTheSession) {
    auto s = addSession();
    auto *w = showView();
    auto *clipboard = QGuiApplication::clipboard();
    // More lines than the view has rows, so the first ones move into the scroll-back; the check on
    // scrollBack() below confirms it.
    for (int i = 0; i < 40; ++i) {
        s->terminal->write(QStringLiteral("line %1\r\n").arg(i).toStdU32String());
    }

    clipboard->setText("kept");
    runTask(w->runShortcutAction("copy"));
    const QStringList whole = clipboard->text().split('\n');
    EXPECT_EQ(whole.first(), "line 0") << "nothing selected: the whole buffer, scroll-back included";
    EXPECT_TRUE(whole.contains("line 39"));
    EXPECT_GT(s->terminal->buffer().scrollBack(), 0);

    // Selecting all makes a real selection, so the copy that follows takes this and not the whole
    // buffer as before.
    runTask(w->runShortcutAction("all_select"));
    runTask(w->runShortcutAction("copy"));
    const QStringList screen = clipboard->text().split('\n');
    EXPECT_FALSE(screen.contains("line 0")) << "select all takes the screen only";
    EXPECT_TRUE(screen.contains("line 39"));

    clipboard->setText("a\r\nb");
    sent.clear();
    runTask(w->runShortcutAction("paste"));
    EXPECT_EQ(sent, "a\nb");

    s->terminalController->clearSelection();
    auto &visible = find<AiLogic>()->state.panelVisible;
    visible.set(false);
    // The action is a toggle: the first run shows the panel and the second hides it.
    runTask(w->runShortcutAction("ai"));
    EXPECT_TRUE(visible.value());
    runTask(w->runShortcutAction("ai"));
    EXPECT_FALSE(visible.value());

    runTask(w->runShortcutAction("no_such_action")); // matches, does nothing
}

TEST_F(TermWidgetTest, BoundKeysRunTheirActionAndAreNotSent) {
    // The first two flags are Control and Shift, as the matches below show. The key is stored as
    // "C" but also matches a lower-case "c".
    ShortcutModel copy{"copy", "复制终端内容", true, true, false, "C"};
    ShortcutModel font{"font_add_term", "增大字体", true, false, false, "="};
    ASSERT_TRUE(isShortcutPressed("c", {true, true, false}, {copy})) << "Ctrl+Shift+C matches the copy binding";
    EXPECT_FALSE(isShortcutPressed("c", {true, false, false}, {copy})) << "Ctrl+C alone does not";
    logic->state.shortcuts.assign({copy, font});
    auto s = addSession();
    auto *w = showView();
    s->terminal->write(U"hello");
    QGuiApplication::clipboard()->setText("kept");
    sent.clear();
    press(w, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // A bound key is used up by its action, so not even a control character gets through.
    EXPECT_EQ(sent, QString());
    press(w, Qt::Key_Equal, Qt::ControlModifier);
    // Waiting for the font change also covers the copy, since the copy was started first and
    // actions run in order.
    ASSERT_TRUE(waitFor([&] { return w->terminalView()->textStyle().fontSize == 17; }));
    EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(17)));
    // The actions run in order: the copy ran before the font change showed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello") << "Ctrl+Shift+C with nothing selected copies the buffer";
    QGuiApplication::clipboard()->setText("kept");
    // Adds a word that the earlier copy could not hold, so finding it proves that a new copy took
    // place.
    s->terminal->write(U"\r\nworld");
    w->terminalView()->selectAll();
    press(w, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text().contains("world"); }, 30000));
    EXPECT_EQ(sent, QString());
    sent.clear();
    press(w, Qt::Key_C, Qt::ControlModifier);
    // Control with a letter sends the letter's place in the alphabet, so C is 3.
    EXPECT_EQ(sent, QString(QChar(3))) << "Ctrl+C alone is not bound and reaches the terminal";
}

TEST_F(TermWidgetTest, ShellKeysReachTheShellUnderTheDefaultShortcuts) {
    logic->state.shortcuts.assign(ShortcutModel::defaults());
    addSession();
    auto *w = showView();
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString bytes;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // A control character keeps the low five bits of the key's code: W is 0x57, which gives 0x17.
    // In xterm's sequences the number after the semicolon is 1 plus Shift 1, Alt 2 and Control 4,
    // so Shift is 2, Alt is 3 and Control with Shift is 6.
    const std::vector<Case> cases{
        {"Ctrl+W deletes a word", Qt::Key_W, ctrl, QString(QChar(0x17))},
        {"Ctrl+R searches history", Qt::Key_R, ctrl, QString(QChar(0x12))},
        {"Ctrl+N is the next history line", Qt::Key_N, ctrl, QString(QChar(0x0E))},
        {"Ctrl+- is readline's undo", Qt::Key_Minus, ctrl, QString(QChar(0x1F))},
        {"Alt+Q", Qt::Key_Q, Qt::AltModifier, QStringLiteral("\x1bq")},
        // xterm's modified keys and Control digits are the shell's too.
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, QStringLiteral("\x1b[1;2A")},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, QStringLiteral("\x1b[1;3D")},
        {"Ctrl+Shift+Right", Qt::Key_Right, ctrl | Qt::ShiftModifier, QStringLiteral("\x1b[1;6C")},
        {"Shift+F1", Qt::Key_F1, Qt::ShiftModifier, QStringLiteral("\x1b[1;2P")},
        {"Ctrl+2", Qt::Key_2, ctrl, QString(QChar(0))},
        {"Ctrl+6", Qt::Key_6, ctrl, QString(QChar(0x1E))},
        {"Ctrl+8", Qt::Key_8, ctrl, QString(QChar(0x7F))},
    };
    for (const auto &c : cases) {
        sent.clear();
        press(w, c.key, c.mods);
        // The whole strings are compared, so Ctrl+2, which sends one null character, is told apart
        // from a key that sends nothing.
        EXPECT_EQ(sent, c.bytes) << c.name;
    }
    // Plain Ctrl+W went to the shell and neither asked to close the session nor closed it.
    EXPECT_EQ(w->closeConfirmation(), nullptr);
    EXPECT_EQ(logic->state.terms.size(), 1u);
}

TEST_F(TermWidgetTest, DefaultShortcutsRunTheirActions) {
    logic->state.shortcuts.assign(ShortcutModel::defaults());
    auto first = addSession(PaneIndex::Main, 0, "h1");
    // Added last, so this is the current session when the test begins.
    auto second = addSession(PaneIndex::Main, 0, "h2");
    auto *w = showView();
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    sent.clear();

    // Tabs: Ctrl+Tab forward, Ctrl+Shift+Tab (delivered as Backtab) back.
    press(w, Qt::Key_Tab, Qt::ControlModifier);
    // The second session is the last tab, so going forward wraps round to the first; going back
    // from the first wraps the other way.
    EXPECT_TRUE(waitFor([&] { return logic->state.currentKey() == first->termKey; }));
    press(w, Qt::Key_Backtab, ctrlShift);
    EXPECT_TRUE(waitFor([&] { return logic->state.currentKey() == second->termKey; }));

    auto &visible = find<AiLogic>()->state.panelVisible;
    visible.set(false);
    press(w, Qt::Key_R, ctrlShift);
    EXPECT_TRUE(waitFor([&] { return visible.value(); })) << "Ctrl+Shift+R opens the assistant";

    press(w, Qt::Key_N, ctrlShift);
    EXPECT_TRUE(waitFor([&] { return logic->state.terms.size() == 3u; })) << "Ctrl+Shift+N copies the session";

    // The font keys as a US keyboard reports them (the shifted character) and as the key.
    struct Font {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        std::int64_t size;
    };
    // The sizes build on each other from the default of 16: three steps up to 19, then two down to
    // 17. Changing the order or leaving one out shifts the numbers after it.
    for (const Font &f : {Font{"Ctrl+Shift+= as +", Qt::Key_Plus, ctrlShift, 17},
                          Font{"Ctrl+Shift+= as =", Qt::Key_Equal, ctrlShift, 18},
                          Font{"Ctrl+= kept", Qt::Key_Equal, Qt::ControlModifier, 19},
                          Font{"Ctrl+Shift+- as _", Qt::Key_Underscore, ctrlShift, 18},
                          Font{"Ctrl+Shift+- as -", Qt::Key_Minus, ctrlShift, 17}}) {
        press(w, f.key, f.mods);
        // The store is written asynchronously, so each step is awaited before the next key is
        // pressed.
        EXPECT_TRUE(waitFor([&] { return setting("term_font_size") == ConfigValue(f.size); })) << f.name;
    }
    EXPECT_EQ(sent, QString()) << "bound keys are not sent";
}

TEST_F(TermWidgetTest, CloseShortcutAsksBeforeEndingAConnectedSession) {
    logic->state.shortcuts.assign(ShortcutModel::defaults());
    auto s = addSession();
    auto *w = showView();
    // Cancelling comes first, because accepting ends the session that both rounds use.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        press(w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitFor([&] { return w->closeConfirmation() != nullptr; }));
        EXPECT_TRUE(logic->state.find(s->termKey)) << "nothing closes before the answer";
        QTest::mouseClick(accept ? w->closeConfirmation()->okButton() : w->closeConfirmation()->cancelButton(),
                          Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w->closeConfirmation() == nullptr; }));
        settle();
        // The session is gone exactly when the question was accepted.
        EXPECT_EQ(bool(logic->state.find(s->termKey)), !accept);
    }

    // A session that is no longer connected closes at once.
    auto gone = addSession(PaneIndex::Main, 0, "h2");
    // Set before the key is pressed, since the state at that moment decides whether there is a
    // question.
    gone->connectionState.set(TermModel::Disconnected);
    settle();
    press(w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return !logic->state.find(gone->termKey); }));
    EXPECT_EQ(w->closeConfirmation(), nullptr);
}

TEST_F(TermWidgetTest, SerialSessionPassesEveryKeyThrough) {
    setSetting("term_command_tips", true);
    logic->state.shortcuts.assign({{"copy", "复制终端内容", true, true, false, "C"}});
    auto s = addSession(PaneIndex::Main, HostModel::Serial);
    auto *w = showView();
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    // Keys that the view may keep for itself in other sessions: a bound shortcut and the keys that
    // work the hints. The handler is called directly so that its return value can be checked;
    // `ignored` leaves the key to the terminal.
    for (const Key k : {Key{Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier}, Key{Qt::Key_Escape, {}},
                        Key{Qt::Key_Down, {}}, Key{Qt::Key_Return, {}}, Key{Qt::Key_Backspace, {}}}) {
        QKeyEvent event(QEvent::KeyPress, k.key, k.mods);
        EXPECT_EQ(w->handleKeyEvent(&event), emu::TerminalKeyResult::ignored) << k.key;
    }
    // Even when disconnected, Enter must reach the terminal in a serial session.
    s->connectionState.set(TermModel::Disconnected);
    type(w, "ls");
    press(w, Qt::Key_Return);
    EXPECT_EQ(sent, "ls" + encoded(emu::TerminalKey::enter, s));
    EXPECT_TRUE(w->hints.empty());
}

TEST_F(TermWidgetTest, HighlightRulesRunOncePerFrameHoweverManyChunksArrive) {
    auto &rules = find<HighlightState>()->highlights;
    auto rule = [](const QString &regex, const QString &color) {
        auto r = std::make_shared<HighlightModel>();
        r->id = QUuid::createUuid().toString();
        r->regex = regex;
        r->color = color;
        return r;
    };
    const QString ip = R"((\d+\.){3}\d+(:\d+)?)";
    // Five rules, of which three are usable: "zz12" is no colour and "(" is no valid expression.
    // The other two test the colour forms: in "8011AA22" the alpha is replaced by full opacity,
    // and the short "0c0" expands to 00CC00.
    rules.assign(
        {rule(ip, "#55A9D3"), rule("error", "zz12"), rule("(", "#fff"), rule("warn", "8011AA22"), rule("ok", "0c0")});
    addSession(PaneIndex::Main);
    addSession(PaneIndex::Split);
    auto *main = showView(PaneIndex::Main);
    auto *split = showView(PaneIndex::Split);
    std::vector<std::pair<QString, std::uint32_t>> mainCalls;
    int splitCalls = 0;
    // Replaces the recolouring step, so the test sees which compiled rules a pass would apply
    // without looking at cells.
    main->highlight = [&](TermModel &, const KeywordRules &compiled) {
        for (const auto &r : compiled.rules()) {
            EXPECT_EQ(r.background, 0u);
            mainCalls.emplace_back(r.pattern, r.foreground);
        }
    };
    split->highlight = [&](TermModel &, const KeywordRules &compiled) {
        splitCalls += static_cast<int>(compiled.rules().size());
    };
    settle();
    // Showing the views may already have caused a pass, so the counts start again from here.
    mainCalls.clear();
    splitCalls = 0;

    // Five chunks arrive before the event loop runs again. A pass per chunk would make 15 entries
    // where one pass makes 3.
    for (int i = 0; i < 5; ++i) {
        logic->dataWrittenController->add({});
    }
    ASSERT_TRUE(waitFor([&] { return !mainCalls.empty() && splitCalls > 0; }));
    // Leaves time for a surplus pass to show itself before the calls are compared.
    settle(20);
    const std::vector<std::pair<QString, std::uint32_t>> expected{
        {ip, 0xFF55A9D3}, {"warn", 0xFF11AA22}, {"ok", 0xFF00CC00}};
    EXPECT_EQ(mainCalls, expected) << "each usable rule once, in list order";
    EXPECT_EQ(splitCalls, 3) << "the other pane's session is recoloured too";

    // A hidden view recolours when it is shown again.
    main->hide();
    mainCalls.clear();
    logic->dataWrittenController->add({});
    settle(20);
    EXPECT_TRUE(mainCalls.empty());
    main->show();
    ASSERT_TRUE(waitFor([&] { return mainCalls.size() == 3; }));
}

TEST_F(TermWidgetTest, HighlightRuleRecoloursAnAddressInTheBuffer) {
    {
        emu::Terminal probe;
        // The terminal lives on the stack, so the shared pointer gets a deleter that does nothing.
        // It is declared before the model and therefore outlives it.
        TermModel model(std::shared_ptr<emu::Terminal>(&probe, [](emu::Terminal *) {}), makeHost("p"), "k",
                        std::make_shared<emu::TerminalController>());
        probe.write(U"1.2.3.4");
        const std::uint32_t before = probe.buffer().lines().get(0)->getForeground(0);
        model.changeTextColorExp(R"(\d)", 0xFF112233, 0);
        EXPECT_NE(probe.buffer().lines().get(0)->getForeground(0), before) << "a matching cell is recoloured";
        EXPECT_EQ(probe.buffer().lines().get(0)->getForeground(1), before) << "the dot does not match";
    }
    find<HighlightState>()->highlights.assign({[] {
        auto r = std::make_shared<HighlightModel>();
        r->regex = R"((\d+\.){3}\d+(:\d+)?)";
        r->color = "#55A9D3";
        return r;
    }()});
    auto s = addSession();
    auto *w = showView();
    s->terminal->write(U"ping 192.168.1.20 ok");
    logic->dataWrittenController->add({});
    const emu::BufferLine &line = *s->terminal->buffer().lines().get(0);
    // Written as an RGB colour word, not as the rule's raw ARGB value.
    const std::uint32_t rgb = emu::CellColor::rgb(0x55, 0xA9, 0xD3);
    ASSERT_TRUE(waitFor([&] { return line.getForeground(5) == rgb; }));
    EXPECT_EQ(line.getForeground(16), rgb);
    EXPECT_NE(line.getForeground(0), rgb);
    EXPECT_NE(line.getForeground(18), rgb);
    (void)w;
}

// A chunk of output gets the highlight rules and repaints its own rows, not
// the whole terminal.
TEST_F(TermWidgetTest, OutputIsRecolouredAndRepaintsItsRowsNotTheWholeTerminal) {
    find<HighlightState>()->highlights.assign({[] {
        auto r = std::make_shared<HighlightModel>();
        r->regex = R"((\d+\.){3}\d+(:\d+)?)";
        r->color = "#55A9D3";
        return r;
    }()});
    auto s = addSession();
    auto *w = showView();
    QWidget *viewport = w->terminalView()->viewport();
    // Records the areas painted on the viewport from here on.
    tolvex::test::PaintRecorder paints(viewport);
    // Moves the cursor some rows down, so the line under test is one row among others that are
    // already painted.
    for (int i = 0; i < 10; ++i) {
        s->terminal->write(U"earlier output\r\n");
    }
    logic->dataWrittenController->add({});
    ASSERT_TRUE(waitFor([&] { return paints.count() > 0; }));
    settle(20);
    // Drops the repaints caused by the earlier output, so only those of the next chunk are
    // counted.
    paints.clear();
    s->terminal->write(U"ping 192.168.1.20");
    logic->dataWrittenController->add({});
    // The text has no line break, so the cursor is still on the row that was written, and its
    // absolute index leads to that row's cells.
    const emu::BufferLine &line = *s->terminal->buffer().lines().get(s->terminal->buffer().absoluteCursorY());
    const std::uint32_t rgb = emu::CellColor::rgb(0x55, 0xA9, 0xD3);
    ASSERT_TRUE(waitFor([&] { return line.getForeground(5) == rgb && paints.count() > 0; }));
    settle(20);
    qint64 painted = 0;
    for (const QRect &r : paints.rects()) {
        // Areas painted twice count twice, so the sum is never less than what was really covered.
        painted += qint64(r.width()) * r.height();
    }
    const qint64 whole = qint64(viewport->width()) * viewport->height();
    // Less than a quarter of the viewport may be repainted; multiplying avoids rounding in a
    // division.
    EXPECT_LT(painted * 4, whole) << painted << " of " << whole << " pixels repainted";
}

// While the window has a background image the terminal paints no background
// of its own, so the image shows through; without one it is opaque again.
TEST_F(TermWidgetTest, TerminalBackgroundIsTransparentWhileAWindowImageIsSet) {
    // The image is application-wide state, so the test sets its own starting value and clears it
    // again at the end.
    backGroundImg().set(QString());
    addSession();
    auto *w = showView();
    emu::TerminalView *view = w->terminalView();
    ASSERT_NE(view, nullptr);
    // A pixel of the padding, where nothing but the background is painted.
    auto backgroundAlpha = [view] { return qAlpha(view->grab().toImage().pixel(3, 3)); };
    EXPECT_EQ(view->backgroundOpacity(), 1.0);
    EXPECT_EQ(backgroundAlpha(), 255);
    // No such picture is created here: a path that is not empty is enough for the view to stop
    // painting its background.
    backGroundImg().set(QStringLiteral("/pictures/sea.png"));
    settle();
    EXPECT_EQ(view->backgroundOpacity(), 0.0);
    EXPECT_EQ(backgroundAlpha(), 0);
    backGroundImg().set(QString());
    settle();
    EXPECT_EQ(view->backgroundOpacity(), 1.0);
    EXPECT_EQ(backgroundAlpha(), 255);
}

TEST_F(TermWidgetTest, PanelTransitionShowsThePlaceholderAndKeepsTheTerminalSize) {
    auto s = addSession();
    auto *w = showView();
    // The width before the transition, which the resize in the middle of it must not change.
    const int columns = s->terminal->width();
    logic->state.panelTransitioning.set(true);
    settle();
    EXPECT_TRUE(w->transitionPlaceholder()->isVisible());
    EXPECT_FALSE(w->terminalView()->isVisible());
    // The view narrows from 900 to 500 pixels, which would normally leave room for fewer columns.
    w->resize(500, 600);
    settle();
    EXPECT_EQ(s->terminal->width(), columns);
    logic->state.panelTransitioning.set(false);
    settle();
    EXPECT_FALSE(w->transitionPlaceholder()->isVisible());
    EXPECT_TRUE(w->terminalView()->isVisible());
    // The size held back during the transition is applied once it ends.
    ASSERT_TRUE(waitFor([&] { return s->terminal->width() < columns; }));
    EXPECT_EQ(w->terminalAreaSize.value(), std::optional<QSize>(QSize(500, 600)));
}

TEST_F(TermWidgetTest, ViewFollowsThePaneCurrentSession) {
    auto first = addSession();
    auto *w = showView();
    // Addresses are compared, as the view must show that very terminal and not one with equal
    // contents.
    EXPECT_EQ(&w->terminalView()->terminal(), first->terminal.get());
    auto second = addSession();
    settle();
    EXPECT_EQ(&w->terminalView()->terminal(), second->terminal.get());
    EXPECT_EQ(w->terminalView()->padding(), QMargins(20, 10, 8, 10));
    // The emulator view has no shortcuts of its own, which leaves them to the session view's key
    // handling.
    EXPECT_TRUE(w->terminalView()->keyShortcuts().empty());
    logic->state.currentKey.set(first->termKey);
    settle();
    EXPECT_EQ(&w->terminalView()->terminal(), first->terminal.get());
}

TEST_F(TermWidgetTest, PopupSitsBesideTheCursorAndInsideTheArea) {
    struct Case {
        QRectF cursor;
        QSize area;
        int hints;
        QPoint expected;
    };
    // The points fit these sums, for a width of 280 and a height h of 54 per row. x is the
    // cursor's plus 30, at most the area's width less 292, and at least 12: 900 - 292 = 608. y is
    // the cursor's plus 35 if the popup fits below, otherwise the cursor's less h plus 2: 500 -
    // 162 + 2 = 340. With no room above either it is the area's height less h and 12: 200 - 216 -
    // 12 = -28.
    const Case cases[] = {
        {{100, 100, 9, 18}, {900, 600}, 3, {130, 135}},
        {{800, 100, 9, 18}, {900, 600}, 3, {608, 135}}, // too far right
        {{0, 100, 9, 18}, {200, 600}, 1, {12, 135}},    // never left of 12
        {{100, 500, 9, 18}, {900, 600}, 3, {130, 340}}, // above the cursor
        {{100, 50, 9, 18}, {900, 200}, 4, {130, -28}},  // no room above either
        {{100, 100, 9, 18}, {900, 600}, 0, {130, 135}},
        {{100, 480, 9, 18}, {900, 600}, 10, {130, 266}}, // at most 216 high
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CommandHintPopup::positionFor(c.cursor, c.area, c.hints), c.expected)
            << c.cursor.x() << "," << c.cursor.y() << " n=" << c.hints;
    }
    // An empty list still gets the height of one row, two rows take 108, and from four rows on the
    // height stays at 216.
    EXPECT_EQ(CommandHintPopup::heightFor(0), 54);
    EXPECT_EQ(CommandHintPopup::heightFor(2), 108);
    EXPECT_EQ(CommandHintPopup::heightFor(9), 216);
}

} // namespace
} // namespace tolvex::test
