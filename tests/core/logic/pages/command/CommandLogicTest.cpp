// The snippet panel's controller over the real stores and a local fake
// service: groups and their delete rule, saving commands, sharing and
// deleting with the answers the service gives.
#include "core/logic/pages/command/CommandLogic.h"

#include "support/StoreFixture.h"

#include "core/http/CommandMarketApi.h"
#include "support/SshdFixture.h"

#include <QUuid>

namespace tolvex::test {
namespace {

class CommandLogicTest : public StoreFixture {
protected:
    // The callback looks at the member when it is called, not when it is registered, so a test can
    // set or clear shared after the controller exists.
    void registerControllers() override {
        CommandLogic::Dependencies d;
        d.shared = [this] {
            if (shared) {
                shared();
            }
        };
        // The guard has to be alive while put runs, so that the controller is registered under
        // kNoScope.
        ScopeGuard runLong(Registry::kNoScope);
        Registry::put<CommandLogic>(std::move(d));
    }
    // What a successful share runs (the market's reload in the application).
    std::function<void()> shared;

    CommandLogic *logic() { return CommandLogic::instance(); }
    CommandServiceLogic *store() { return find<CommandServiceLogic>(); }
    // Sharing and deleting both refuse to work without a user, so tests that need the service call
    // this first.
    void logIn() { runTask(find<UserServiceLogic>()->addUser(makeUser("u1", "tok-1"))); }
    // The text carries one placeholder and share defaults to 0, meaning not shared. Pass 1 to get
    // a command that a delete must also withdraw.
    std::shared_ptr<CommandModel> storedCommand(const QString &id, const QString &group = "0", int share = 0) {
        auto c = makeCommand(id, group);
        c->share = share;
        c->name = QStringLiteral("list");
        c->code = QStringLiteral("ls {[$dir]}");
        runTask(store()->addCommand(c));
        return c;
    }
    // Searches all commands instead of the visible list, which shows only the entered group.
    bool stored(const QString &id) {
        for (const auto &c : store()->allCommands()) {
            if (c->id == id) {
                return true;
            }
        }
        return false;
    }
    // Matches by prefix, so "/command" takes in both shares and withdrawals, while
    // "/command/unUse/" takes in withdrawals alone.
    QList<RecordedRequest> requestsTo(const QByteArray &prefix) {
        QList<RecordedRequest> out;
        for (const auto &r : fake.requests()) {
            if (r.path.startsWith(prefix)) {
                out << r;
            }
        }
        return out;
    }
    // Looks through all toasts gathered so far, so a test that checks several cases must clear the
    // list between them.
    bool toasted(const QString &title) {
        return std::any_of(toasts.begin(), toasts.end(), [&](const ToastMessage &t) { return t.title == title; });
    }
};

TEST_F(CommandLogicTest, AGroupIsDeletedOnlyWhileItHoldsNoCommand) {
    // A null group asks for a new one.
    runTask(logic()->saveGroup(nullptr, QStringLiteral("   ")));
    ASSERT_EQ(store()->state->commandGroups.size(), 1u);
    const auto group = store()->state->commandGroups.at(0);
    EXPECT_EQ(group->name, QStringLiteral("   ")) << "the name is kept as typed";
    EXPECT_FALSE(QUuid::fromString(group->id).isNull());
    EXPECT_EQ(group->version, 1);

    storedCommand("c1", group->id);
    EXPECT_FALSE(logic()->deleteGroup(group->id));
    // Lets outstanding work finish, so that a deletion started by mistake would be visible in the
    // checks that follow.
    settle();
    EXPECT_EQ(store()->state->commandGroups.size(), 1u);
    EXPECT_TRUE(stored("c1"));

    runTask(store()->deleteCommand("c1"));
    EXPECT_TRUE(logic()->deleteGroup(group->id));
    // deleteGroup returns its verdict at once and is not a task to run, so the removal itself has
    // to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store()->state->commandGroups.empty(); }, 30000));
}

TEST_F(CommandLogicTest, RenamingAGroupRaisesItsVersionAndKeepsItsIdentity) {
    runTask(logic()->saveGroup(nullptr, QStringLiteral("web")));
    const auto before = store()->state->commandGroups.at(0);
    runTask(logic()->saveGroup(before, QStringLiteral("db")));
    const auto after = store()->state->commandGroups.at(0);
    EXPECT_EQ(after->name, QStringLiteral("db"));
    EXPECT_EQ(after->id, before->id);
    EXPECT_EQ(after->createTime, before->createTime);
    // This also requires the rename to store a new record. If it changed the one before points to,
    // both sides would read the same version and the check would fail.
    EXPECT_EQ(after->version, before->version + 1);
}

TEST_F(CommandLogicTest, SavingACommandFillsItsRecordAndShowsTheEnteredGroup) {
    runTask(logic()->enterGroup("g1", "web"));
    // With no command under edit, saveCommand creates one. With one set, as further down, it
    // updates that command.
    logic()->state.editCommand = nullptr;
    runTask(logic()->saveCommand("new", "mkdir {[$文件夹名称]}", "0"));
    EXPECT_TRUE(store()->state->commands.empty()) << "the panel stays inside g1, which the new command is not in";
    const auto all = store()->allCommands();
    ASSERT_EQ(all.size(), 1u);
    const auto made = all[0];
    EXPECT_EQ(made->groupId, QStringLiteral("0"));
    EXPECT_EQ(made->version, 1);
    EXPECT_EQ(made->share, 0);
    EXPECT_EQ(made->syncStatus, 0);
    // The placeholder starts after the six characters of "mkdir ". Its three opening characters,
    // five name characters and two closing ones make ten, so it ends at 16, one past the last.
    EXPECT_EQ(made->codeParams->dump(),
              R"([{"index":{"start":6,"end":16},"content":"{[$文件夹名称]}","paramName":"文件夹名称"}])");

    // An edit changes the name, text, parameters and group only.
    made->syncStatus = 1;
    // These differ from the values a new command gets, so an edit that rebuilt the record from
    // scratch would be noticed.
    made->share = 1;
    logic()->state.editCommand = made;
    runTask(logic()->saveCommand("moved", "ls", "g1"));
    ASSERT_EQ(store()->state->commands.size(), 1u) << "moved into the entered group";
    const auto edited = store()->state->commands.at(0);
    EXPECT_EQ(edited->id, made->id);
    EXPECT_EQ(edited->name, QStringLiteral("moved"));
    EXPECT_EQ(edited->createTime, made->createTime);
    EXPECT_EQ(edited->syncStatus, 1);
    EXPECT_EQ(edited->share, 1);
    EXPECT_EQ(edited->version, made->version + 1);
    // The new text has no placeholder, so the old parameter record must be gone.
    EXPECT_EQ(edited->codeParams->dump(), "[]");
}

TEST_F(CommandLogicTest, LoggedOutSharingAndDeletingAskNothingOfTheService) {
    const auto command = storedCommand("c1");
    // Requests made during setup are dropped, so the final check sees only what the share and the
    // delete caused.
    fake.clearRequests();
    EXPECT_FALSE(logic()->canShare());
    EXPECT_TRUE(toasted("分享失败"));
    // The command was never shared, yet without a login the delete is refused as a whole and the
    // local copy stays.
    runTask(logic()->deleteCommand(command));
    EXPECT_TRUE(toasted("删除失败"));
    EXPECT_TRUE(stored("c1"));
    EXPECT_TRUE(requestsTo("/command").isEmpty());
}

TEST_F(CommandLogicTest, ShareReportsWhatTheServiceAnswered) {
    logIn();
    EXPECT_TRUE(logic()->canShare());
    auto command = storedCommand("c-1");
    command->name = QStringLiteral("名字");
    command->code = QStringLiteral("echo {[$x]}");
    int reloads = 0;
    shared = [&] { ++reloads; };
    struct Case {
        const char *what;
        FakeAnswer answer;
        bool shared;
        QString toastTitle;
        QString toastText;
    };
    // Success needs an envelope that says so. A refusal shows the service's message, or a fixed
    // text if it has none. An empty toastText means that only the title is checked.
    const Case cases[] = {
        {"taken", FakeAnswer::envelope(), true, "分享成功", "恭喜你已经成功分享到命令市场"},
        {"refused", FakeAnswer::envelope(nullptr, false, "已经分享过了"), false, "分享失败", "已经分享过了"},
        {"server error", FakeAnswer::httpStatus(500), false, "分享失败", ""},
        {"not JSON", FakeAnswer::malformedJson(), false, "分享失败", ""},
        {"no answer", FakeAnswer::httpStatus(503), false, "分享失败", "无法连接命令市场，请稍后重试"},
        {"answered with a list", FakeAnswer::json("[1]"), false, "分享失败", "命令市场没有接受这条命令"},
        {"refused without a message", FakeAnswer::envelope(nullptr, false), false, "分享失败",
         "命令市场没有接受这条命令"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.answer("/command", c.answer);
        fake.clearRequests();
        // Toasts and reloads are reset for each row, so the last toast and the count belong to
        // this share alone.
        toasts.clear();
        reloads = 0;
        EXPECT_EQ(runTask(logic()->shareCommand(command, 7)), c.shared);
        ASSERT_EQ(requestsTo("/command").size(), 1);
        const RecordedRequest request = requestsTo("/command").front();
        EXPECT_EQ(request.method, "POST");
        // Compared as text, so the order of the keys counts too. The command's id travels as
        // syncCommandId.
        EXPECT_EQ(request.body.toStdString(),
                  R"({"title":"名字","content":"echo {[$x]}","share":1,"classId":7,"syncCommandId":"c-1"})");
        // The market is reloaded once after a success and not at all after a refusal or an error.
        EXPECT_EQ(reloads, c.shared ? 1 : 0);
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(toasts.back().title, c.toastTitle);
        if (!c.toastText.isEmpty()) {
            EXPECT_EQ(toasts.back().text, c.toastText);
        }
        EXPECT_EQ(toasts.back().kind, c.shared ? ToastKind::success : ToastKind::error);
    }
    // The callback refers to the local counter, so it is taken out once the counter is no longer
    // needed.
    shared = nullptr;
    // A taken share marks the stored command, so that deleting it withdraws it.
    EXPECT_EQ(store()->storedCommand("c-1")->share, 1);
    const auto refused = storedCommand("c-2");
    fake.answer("/command", FakeAnswer::envelope(nullptr, false, "不行"));
    EXPECT_FALSE(runTask(logic()->shareCommand(refused, 7)));
    EXPECT_EQ(store()->storedCommand("c-2")->share, 0);
}

// A shared command is withdrawn from the market and a refusal reported; one
// that was never shared asks nothing of the service and reports nothing.
TEST_F(CommandLogicTest, DeleteStandsLocallyAndWithdrawsOnlyWhatWasShared) {
    logIn();
    struct Case {
        const char *what;
        int share;
        FakeAnswer answer;
        bool reported;
    };
    // The last row gives the same refusing answer as the second but expects no report, which shows
    // that the service is not asked at all.
    const Case cases[] = {
        {"withdrawn", 1, FakeAnswer::envelope(), false},
        {"refused", 1, FakeAnswer::envelope(nullptr, false, "不存在"), true},
        {"server error", 1, FakeAnswer::httpStatus(502), true},
        {"never shared", 0, FakeAnswer::envelope(nullptr, false, "不存在"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Path ids are percent-encoded: "+", "/", "&" and spaces cannot change the path.
        const QString id = QStringLiteral("a+b&c=中 文/..");
        // Each row stores the same id again, which works because the row before has deleted it.
        const auto command = storedCommand(id, "0", c.share);
        fake.setDefaultAnswer(c.answer);
        fake.clearRequests();
        toasts.clear();
        runTask(logic()->deleteCommand(command));
        EXPECT_FALSE(stored(id));
        const auto notices = requestsTo("/command/unUse/");
        if (c.share) {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_EQ(notices.front().method, "POST");
            // The slash becomes %2F, so the dots after it stay part of the id and do not form a
            // path step of their own. Each Chinese character becomes its three UTF-8 bytes.
            EXPECT_EQ(notices.front().path, "/command/unUse/a%2Bb%26c%3D%E4%B8%AD%20%E6%96%87%2F..");
        } else {
            EXPECT_TRUE(notices.isEmpty());
        }
        EXPECT_EQ(toasted("删除失败"), c.reported);
        EXPECT_TRUE(toasts.empty() || c.reported) << "nothing else is shown";
    }
    // Shared here, then deleted: the mark the share left is what counts.
    const auto command = storedCommand("c-9");
    fake.setDefaultAnswer(FakeAnswer::envelope());
    ASSERT_TRUE(runTask(logic()->shareCommand(command, 7)));
    fake.clearRequests();
    runTask(logic()->deleteCommand(command)); // the row's copy, from before the share
    EXPECT_EQ(requestsTo("/command/unUse/").size(), 1);
}

TEST_F(CommandLogicTest, DeleteWithTheServiceUnreachableStillDeletesLocally) {
    logIn();
    // Marked as shared, so the delete does try to reach the service. The failure is reported but
    // does not bring the command back.
    const auto command = storedCommand("c1", "0", 1);
    const quint16 closed = SshdFixture::freePort();
    ASSERT_TRUE(service->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed)));
    runTask(logic()->deleteCommand(command));
    EXPECT_FALSE(stored("c1"));
    EXPECT_TRUE(toasted("删除失败"));
}

} // namespace
} // namespace tolvex::test
