/*
 * Checks prefix search over the built-in commands by comparing the index with a plain scan of the
 * table. The fixture fills the process-wide service once, and its tests then read that shared
 * index, so a change made through a search result is visible to later searches. The rebuild test
 * uses a service of its own and leaves the shared one alone.
 */
#include "core/logic/pages/command_hint/ShortcutCommands.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

class ShortcutSearchServiceTest : public ::testing::Test {
protected:
    // Runs once before the first test of this suite, so the index isn't rebuilt for each test.
    static void SetUpTestSuite() {
        ShortcutSearchService::instance().init(ShortcutCommands::defaultShortcutCommands());
    }

    static QStringList commands(const QList<ShortcutCommandPtr> &hints) {
        QStringList out;
        for (const auto &h : hints) {
            out << h->command;
        }
        return out;
    }

    const ShortcutSearchService &index = ShortcutSearchService::instance();
    const QList<ShortcutCommandPtr> &table = ShortcutCommands::defaultShortcutCommands();
};

// Every lower-case prefix answers exactly the rows whose command starts with
// it, as the very table objects, in table order.
TEST_F(ShortcutSearchServiceTest, EveryPrefixAnswersTheSharedRowsInTableOrder) {
    // Collects the distinct prefixes of every command in lower case: "cat" adds "c", "ca" and
    // "cat", and the set absorbs those that other commands share.
    QSet<QString> keys;
    for (const auto &row : table) {
        for (qsizetype k = 1; k <= row->command.size(); ++k) {
            keys.insert(row->command.left(k).toLower());
        }
    }
    // Equal sizes rule out extra keys in the index, which the loop below can't notice because it
    // asks just for expected prefixes.
    EXPECT_EQ(keys.size(), index.prefixIndex().size());
    for (const QString &key : keys) {
        QList<ShortcutCommandPtr> expected;
        for (const auto &row : table) {
            if (row->command.toLower().startsWith(key)) {
                expected.append(row);
            }
        }
        const auto found = index.search(key);
        ASSERT_EQ(found, expected) << key.toStdString(); // shared_ptr equality: same objects
    }
}

TEST_F(ShortcutSearchServiceTest, NamedPrefixes) {
    EXPECT_EQ(commands(index.search("cat")), (QStringList{"cat", "cat -A", "cat -s", "cat -n", "cat -b", "cat"}));
    EXPECT_EQ(commands(index.search("exit")), (QStringList{"exit", "exit"}));
    // The query is matched without regard to case, while the commands found keep their own
    // spelling, as "lastb -R" shows.
    EXPECT_EQ(index.search("LS"), index.search("ls"));
    EXPECT_FALSE(index.search("ls").isEmpty());
    EXPECT_EQ(commands(index.search("lastb -r")), (QStringList{"lastb -R"}));
    EXPECT_EQ(commands(index.search("c-a c")), (QStringList{"C-a c"}));
    EXPECT_EQ(commands(index.search("C-A C")), (QStringList{"C-a c"}));
    EXPECT_TRUE(index.search("").isEmpty());
    EXPECT_TRUE(index.search("qqqq").isEmpty());
    // The blank at the end counts: the query is one character longer than "apk install", so that
    // row no longer matches.
    EXPECT_TRUE(index.search("apk install ").isEmpty());
    for (const QString twice : {"mkdir", "gcc", "su", "echo", "fdisk -l", "mount", "scp"}) {
        const auto found = index.search(twice);
        // A prefix can also match longer commands, so just the exact matches are counted.
        EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](const auto &h) { return h->command == twice; }), 2)
            << twice.toStdString();
    }
}

TEST_F(ShortcutSearchServiceTest, UsageShowsOnLaterSearches) {
    const auto first = index.search("sshpas");
    ASSERT_EQ(first.size(), 1);
    // The result holds shared pointers, so this changes the row in the table itself and the next
    // search returns it with the new count.
    first[0]->updateUsage();
    first[0]->updateUsage();
    const auto again = index.search("SSHPASS");
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].get(), first[0].get());
    EXPECT_EQ(again[0]->usageCount, 2);
    ASSERT_TRUE(again[0]->lastUsedTime);
    EXPECT_LE(again[0]->lastUsedTime->microsSinceEpoch, DateTime::now().microsSinceEpoch);
    // The table is shared by the whole process: leave it unused for later tests.
    again[0]->usageCount.reset();
    again[0]->lastUsedTime.reset();
}

TEST(ShortcutSearchServiceRebuild, InitReplacesTheIndex) {
    ShortcutSearchService service;
    // "Ab" is found by "a", so keys are folded to lower case when the index is built as well. The
    // second init must drop this entry and not add to it.
    service.init({std::make_shared<ShortcutCommand>("a", "Ab", CommandType::history)});
    EXPECT_EQ(service.search("a").size(), 1);
    service.init({std::make_shared<ShortcutCommand>("x", "xy", CommandType::aiRes)});
    EXPECT_TRUE(service.search("a").isEmpty());
    EXPECT_EQ(service.search("XY").front()->type, CommandType::aiRes);
}

} // namespace
} // namespace tolvex
