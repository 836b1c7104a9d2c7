/*
 * Checks how hints are ranked and how the list, its highlight and the typed text change. Ranking
 * is tested as a function of the text, the history, the index rows and a clock value, so a table
 * of cases can state exact orders. The other test drives one object through a chain of calls,
 * where each step starts from the state the step before left, so its steps can't be reordered.
 */
#include "core/logic/pages/command_hint/CommandHints.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// Use count and time stay empty unless given, because ranking must tell a hint without a count
// from one with a low count.
ShortcutCommandPtr indexed(const char *command, std::optional<int> uses = std::nullopt,
                           std::optional<std::int64_t> usedAt = std::nullopt) {
    std::optional<DateTime> at;
    if (usedAt) {
        at = DateTime{*usedAt, true};
    }
    return std::make_shared<ShortcutCommand>(QString("d"), QString(command), CommandType::builtIn, at, uses);
}

QStringList commandsOf(const std::vector<ShortcutCommandPtr> &hints) {
    QStringList out;
    for (const auto &h : hints) {
        out << h->command;
    }
    return out;
}

// The order a user sees: the assistant row, history, then the index by use.
TEST(CommandHintsTest, RankPutsTheAssistantThenHistoryThenTheMostUsedIndexedHints) {
    // A fixed clock value lets the history rows' time stamp be compared exactly below.
    const DateTime now{1'700'000'000'000'000, true};
    struct Case {
        const char *name;
        const char *text;
        std::vector<QString> history;
        QList<ShortcutCommandPtr> indexed;
        QStringList expected;
    };
    // With "ls" typed, counts of 1, 3 and none give lscpu, ls, lsof: a missing count sorts last.
    // With two uses each, times 10, 30 and none give lsof, ls, lsmod.
    const Case cases[] = {
        {"history in its order, each line once",
         "ls",
         {"lsblk -f", "ls -la", "lsblk -f", "cat x"},
         {},
         {"AI", "lsblk -f", "ls -la"}},
        {"more uses first",
         "ls",
         {},
         {indexed("ls", 1), indexed("lscpu", 3), indexed("lsof")},
         {"AI", "lscpu", "ls", "lsof"}},
        {"equal uses: the latest first",
         "ls",
         {},
         {indexed("ls", 2, 10), indexed("lsof", 2, 30), indexed("lsmod", 2)},
         {"AI", "lsof", "ls", "lsmod"}},
        {"never used keep the index order",
         "ls",
         {},
         {indexed("lsof"), indexed("ls"), indexed("lsmod")},
         {"AI", "lsof", "ls", "lsmod"}},
        {"a history line hides the same indexed hint",
         "ls",
         {"ls -l"},
         {indexed("ls -l", 9), indexed("ls")},
         {"AI", "ls -l", "ls"}},
        {"prefixes match with case", "LS", {"ls -l", "LS x"}, {indexed("ls")}, {"AI", "LS x"}},
        {"the index may answer loosely; only prefixes stay",
         "top",
         {},
         {indexed("htop"), indexed("top")},
         {"AI", "top"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ranked = CommandHints::rank(c.text, c.history, c.indexed, now);
        EXPECT_EQ(commandsOf(ranked), c.expected);
        // Stops here on an empty result, since the next checks read element 0.
        ASSERT_FALSE(ranked.empty());
        EXPECT_EQ(ranked[0]->type, CommandType::ai);
        EXPECT_EQ(ranked[0]->description, QStringLiteral("使用AI查询"));
        for (const auto &h : ranked) {
            if (h->type == CommandType::history) {
                EXPECT_EQ(h->description, QStringLiteral("历史命令"));
                EXPECT_EQ(h->lastUsedTime->microsSinceEpoch, now.microsSinceEpoch) << "stamped by the given clock";
            }
        }
    }
}

TEST(CommandHintsTest, HighlightStaysOnTheListAndTypedTextShrinksByWholeCharacters) {
    CommandHints h;
    h.hints.assign({indexed("a"), indexed("b"), indexed("c")});
    struct Step {
        bool down;
        bool moved;
        int index;
    };
    // Going up from -1 selects nothing, three steps down reach row 2 of three, and a fourth stays
    // there. Going up stops at 0 and doesn't return to -1.
    const Step steps[] = {{false, false, -1}, {true, true, 0},  {true, true, 1},  {true, true, 2},
                          {true, false, 2},   {false, true, 1}, {false, true, 0}, {false, false, 0}};
    for (const Step &s : steps) {
        EXPECT_EQ(s.down ? h.selectNext() : h.selectPrevious(), s.moved);
        EXPECT_EQ(h.selectedIndex.value(), s.index);
    }

    // The text is three UTF-16 units long. The first erase removes two, the second the "a", and
    // the third finds nothing and returns false.
    h.commandInput.set(QStringLiteral("a😀"));
    EXPECT_TRUE(h.eraseLast());
    EXPECT_EQ(h.commandInput.value(), "a") << "a surrogate pair goes whole";
    EXPECT_TRUE(h.eraseLast());
    EXPECT_FALSE(h.eraseLast());

    // The index is 0 here, so the proposal takes the place of "a" and the other rows keep their
    // positions.
    h.putProposal("disk use", "df -h");
    EXPECT_EQ(commandsOf(h.hints.items()), (QStringList{"df -h", "b", "c"}));
    EXPECT_EQ(h.hints.at(0)->type, CommandType::aiRes);
    h.reset();
    EXPECT_TRUE(h.hints.empty());
    EXPECT_EQ(h.selectedIndex.value(), -1);
    h.putProposal("x", "y");
    EXPECT_TRUE(h.hints.empty()) << "no row to replace";
}

} // namespace
} // namespace tolvex
