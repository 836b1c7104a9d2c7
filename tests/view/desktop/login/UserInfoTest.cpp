/*
 * Stores accounts through UserServiceLogic, builds a UserInfo card over them, and checks its
 * labels, its request to "/user" and its logout button. An account has to be stored before the
 * card is built, because the labels are compared with what was held at that moment. The logout
 * test goes on into the shared route and menu state, then restarts to see that the stored account
 * is gone too.
 */
#include "view/common/widget/BlurPanelDialog.h"
#include "AccountFixture.h"

#include "view/desktop/user/UserInfo.h"

#include <QDialog>
#include <QLabel>

namespace tolvex::test {
namespace {

class UserInfoTest : public AccountFixture {
protected:
    void logIn(std::shared_ptr<UserModel> user) { runTask(find<UserServiceLogic>()->addUser(std::move(user))); }
};

TEST_F(UserInfoTest, ShowsTheAccountHeldWhenBuilt) {
    // Handed to the card as its clock, so the day count does not depend on when the test runs.
    // From midnight on 1 May to noon on 2 May is 36 hours, shown as 1 day. From 13:00 it is 23
    // hours and shows 0, although the calendar date has changed.
    const QDateTime now(QDate(2024, 5, 2), QTime(12, 0), Qt::LocalTime);
    struct Case {
        const char *why;
        std::optional<QString> id, name, email, createAt;
        QStringList shown; // name, e-mail, id, registered, days
    };
    // An id of eight characters or more shows its first and last four, so "abcdefgh" gives
    // "abcd****efgh"; the seven of "abcdefg" give "--". A time that cannot be read is shown as it
    // stands and counts 0 days.
    const Case cases[] = {
        {"full",
         "5f2b9c0e7d4a4e61b3c8a1f09e6d2c47",
         "ann",
         "ann@example.com",
         "2024-05-01T00:00:00",
         {"ann", "ann@example.com", "5f2b****2c47", "2024-05-01T00:00:00", "1 天"}},
        {"23 hours",
         "0123456789ab",
         "ann",
         "ann@example.com",
         "2024-05-01T13:00:00",
         {"ann", "ann@example.com", "0123****89ab", "2024-05-01T13:00:00", "0 天"}},
        {"short id, nothing set",
         "abcdefg",
         std::nullopt,
         "",
         std::nullopt,
         {"未设置用户名", "未设置邮箱", "--", "--", "0 天"}},
        {"unreadable time",
         "abcdefgh",
         "",
         std::nullopt,
         "soon",
         {"未设置用户名", "未设置邮箱", "abcd****efgh", "soon", "0 天"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        auto user = std::make_shared<UserModel>();
        user->id = c.id;
        user->name = c.name;
        user->email = c.email;
        user->createAt = c.createAt;
        user->token = "tok";
        logIn(user);
        UserInfo card([now] { return now; });
        EXPECT_EQ((QStringList{card.nameLabel()->text(), card.emailLabel()->text(), card.idValue()->text(),
                               card.createdValue()->text(), card.daysValue()->text()}),
                  c.shown);
        EXPECT_EQ(card.size(), QSize(320, 650));
    }
}

TEST_F(UserInfoTest, RefreshesTheAccountWithoutWaiting) {
    auto user = makeUser("u-1234567890", "tok-1");
    logIn(user);
    // Drops the requests recorded so far, so that index 0 below is the first one sent after this
    // point.
    fake.clearRequests();
    fake.answer("/user", FakeAnswer::envelope(Json{{"id", "u-1234567890"}, {"name", "ann-new"}, {"status", 1}}));
    UserInfo card;
    EXPECT_EQ(card.nameLabel()->text(), "alice"); // what was held when built
    ASSERT_TRUE(waitForRequest("/user"));
    EXPECT_EQ(sent("/user")[0].header("ttoken"), "tok-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<UserServiceLogic>()->state->user()->name == "ann-new"; }, kWaitMs));
}

TEST_F(UserInfoTest, LogoutDeletesTheAccountAndShowsTheLoginPage) {
    logIn(makeUser("u-1234567890"));
    // Starts on another menu and route, so the checks for "login" and "/login" pass only if
    // logging out changes both.
    menu->selectMenu("hosts");
    index->navigate("/hosts");
    QPointer<QDialog> dialog = UserInfo::open();
    ASSERT_TRUE(dialog);
    auto *card = dialog->findChild<UserInfo *>();
    ASSERT_TRUE(card);
    // The card is narrower than its panel and sits in its middle.
    auto *panel = qobject_cast<BlurPanelDialog *>(dialog.data());
    ASSERT_TRUE(panel);
    const auto middles = [&] {
        // Both centres have to be in panel coordinates. QRect::center rounds to whole pixels,
        // hence the tolerance of one.
        return std::pair(card->mapTo(panel, card->rect().center()).x(), panel->panelRect().center().x());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(middles().first - middles().second) <= 1; }, kWaitMs))
        << middles().first << " vs " << middles().second;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent("/user").isEmpty(); }, kWaitMs));
    card->logoutButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return index->state.currentRoute.value() == "/login"; }, kWaitMs));
    EXPECT_EQ(menu->state.selectedMenu.value(), "login");
    EXPECT_EQ(find<UserServiceLogic>()->state->user(), nullptr);
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    // Deleted from the store: a restart finds nobody logged in.
    restart();
    EXPECT_EQ(find<UserServiceLogic>()->state->user(), nullptr);
}

} // namespace
} // namespace tolvex::test
