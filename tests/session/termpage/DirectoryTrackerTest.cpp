#include "support/StoreFixture.h"

#include "emulator/core/Terminal.h"
#include "session/termpage/DirectoryTracker.h"
#include "session/term/TermModel.h"

#include <set>

namespace tolvex::test {
namespace {

class DirectoryTrackerTest : public StoreFixture {};

TEST_F(DirectoryTrackerTest, CdPathsResolveAgainstTheCurrentDirectory) {
    struct Case {
        const char *dir, *path, *expected;
    };
    const Case cases[] = {
        {"/home/u", "/var/log", "/var/log"}, {"/var", "..", "/"},      {"/", "..", "/"},
        {"/home/u", "~", "/root"},           {"/x", "~/x", "/root/x"}, {"/", "~/", "/root/"},
        {"/var", "log", "/var/log"},         {"/", "etc", "/etc"},     {"/a/b", "./c//d/", "/a/b/c/d"},
        {"/a/b/c", "../../x", "/a/x"},       {"/a", "../../..", "/"},  {"/srv", "", "/srv"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DirectoryTracker::resolve(c.dir, c.path), c.expected) << c.dir << " + " << c.path;
    }
    EXPECT_EQ(DirectoryTracker::cdTarget("[root@web ~]# cd /var/log"), std::optional<QString>("/var/log"));
    EXPECT_EQ(DirectoryTracker::cdTarget("$ cd"), std::optional<QString>(""));
    EXPECT_EQ(DirectoryTracker::cdTarget("$ ls -la"), std::nullopt);
}

TEST_F(DirectoryTrackerTest, TheEnteredLineIsTheLastOneWithText) {
    struct Case {
        const char32_t *output;
        const char *expected;
    };
    const Case cases[] = {
        {U"motd\r\n[root@web ~]# cd /srv", "[root@web ~]# cd /srv"},
        {U"[root@web ~]# cd /srv\r\n\r\n   \r\n", "[root@web ~]# cd /srv"}, // blank lines below it
        {U"", ""},
    };
    for (const Case &c : cases) {
        emu::Terminal terminal(100);
        for (int i = 0; i < 150; ++i) {
            terminal.write(U"scroll-back\r\n"); // more than the ring holds
        }
        terminal.write(U"\x1b[2J\x1b[H");
        terminal.write(c.output);
        EXPECT_EQ(DirectoryTracker::lastLine(terminal.buffer()), c.expected);
    }
}

TEST_F(DirectoryTrackerTest, ACdMovesTheDirectoryOnlyWhenTheRemoteSideHasIt) {
    auto session = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(100), makeHost("h1"), "k", nullptr);
    const std::set<QString> remote{"/var/log", "/var"};
    QStringList asked;
    bool failing = false;
    DirectoryTracker::PathCheck check = [&](std::shared_ptr<TermModel>, QString path) -> QCoro::Task<bool> {
        asked << path;
        if (failing) {
            throw std::runtime_error("no client");
        }
        co_return remote.count(path) != 0;
    };
    struct Step {
        const char *line;
        bool failing;
        const char *dir;
    };
    const Step steps[] = {
        {"$ cd /var/log", false, "/var/log"},
        {"$ cd ..", false, "/var"},
        {"$ cd nope", false, "/var"}, // no such directory
        {"$ ls /", false, "/var"},    // no cd: nothing is asked
        {"$ cd log", true, "/var"},   // the test cannot run
    };
    for (const Step &s : steps) {
        failing = s.failing;
        runTask(DirectoryTracker::follow(session, s.line, check));
        EXPECT_EQ(session->currentDir.value(), s.dir) << s.line;
    }
    EXPECT_EQ(asked, (QStringList{"/var/log", "/var", "/var/nope", "/var/log"}));
    const QStringList before = asked;
    runTask(DirectoryTracker::follow(nullptr, "cd /", check));
    EXPECT_EQ(asked, before) << "without a session nothing is asked";
}

} // namespace
} // namespace tolvex::test
