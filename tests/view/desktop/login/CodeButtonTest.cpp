/*
 * Drives the button that mails a verification code, inside the three forms that carry it. A press
 * sends a request; an accepted one starts a countdown that disables the button, a failed one
 * leaves it usable. Tests control time through the tick interval: an hour freezes the countdown
 * for checking, one millisecond plays it through. So the interval has to be set before the press,
 * and runCountdown() puts the long one back for the next round.
 */
#include "AccountFixture.h"

#include "view/desktop/login/Register.h"
#include "view/desktop/login/UpdateEmail.h"
#include "view/desktop/login/UpdatePwd.h"

namespace tolvex::test {
namespace {

constexpr int kHoldMs = 3600 * 1000; // a tick that never comes during a check

class CodeButtonTest : public AccountFixture {
protected:
    // What the button shows after each tick, until it is usable again.
    QStringList runCountdown(CodeButton *button) {
        QStringList shown;
        // Connected before the interval is shortened, so the first fast tick is already recorded.
        auto c = QObject::connect(button, &CodeButton::ticked, [&] {
            shown << QStringLiteral("%1%2").arg(button->text(), button->isEnabled() ? "" : " (disabled)");
        });
        button->setTickInterval(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, kWaitMs));
        // The lambda holds a reference to the local list, so it must not stay connected after the
        // return.
        QObject::disconnect(c);
        button->setTickInterval(kHoldMs);
        return shown;
    }
    // One entry more than the starting number: from 3 the list is 2, 1 and 0, all disabled, then
    // the usable text, four in all.
    static QStringList expectedTicks(int from) {
        QStringList out;
        for (int n = from - 1; n >= 0; --n) {
            out << QStringLiteral("%1 秒后重试 (disabled)").arg(n);
        }
        out << "获取验证码";
        return out;
    }
    // Presses the button and waits until the service's answer is applied.
    void requestCode(CodeButton *button, const QByteArray &path = "/user/email-code") {
        // Earlier requests to the same path stay in the record, so the wait has to be for one more
        // than were there before the press.
        const qsizetype before = sent(path).size();
        button->click();
        ASSERT_TRUE(waitForRequest(path, int(before) + 1));
        // An arrived request is not yet a handled answer. Either sign will do: a running timer
        // means the code was accepted, an enabled button means the request failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->timer()->isActive() || button->isEnabled(); }, kWaitMs));
    }
};

TEST_F(CodeButtonTest, FirstCountdownIs121TicksThen61) {
    LoginPage *p = openPage();
    p->push(new Register);
    auto *reg = static_cast<Register *>(p->pushed());
    CodeButton *button = reg->codeButton();
    EXPECT_EQ(button->tickInterval(), 1000); // one second by default
    EXPECT_EQ(button->text(), "获取验证码");
    fill(reg->emailField(), "ann@example.com");
    button->setTickInterval(kHoldMs);

    requestCode(button);
    EXPECT_EQ(sent("/user/email-code")[0].query, "email=ann%40example.com");
    // The starting number is on show before the first tick, so the ticks themselves begin at 119.
    EXPECT_EQ(button->text(), "120 秒后重试");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(runCountdown(button), expectedTicks(120)); // 121 ticks
    EXPECT_FALSE(button->timer()->isActive());

    requestCode(button);
    EXPECT_EQ(button->text(), "60 秒后重试");
    EXPECT_EQ(runCountdown(button), expectedTicks(60)); // 61 ticks
    // A third round shows that the wait stays at 60 and does not shrink further.
    requestCode(button);
    EXPECT_EQ(runCountdown(button), expectedTicks(60));
    EXPECT_TRUE(toasts.empty());
}

TEST_F(CodeButtonTest, RefusedOrUnansweredRequestsReEnableAtOnce) {
    struct Case {
        const char *why;
        FakeAnswer answer;
        QStringList toasts;
    };
    const Case cases[] = {
        {"refused",
         FakeAnswer::envelope(nullptr, false, "发送太频繁", "429"),
         {toastLine("获取失败", "发送太频繁", ToastKind::error, 3000)}},
        {"no answer", FakeAnswer::httpStatus(500), {}},
        {"unreadable", FakeAnswer::malformedJson(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Each failure is tried on a new button, whose next countdown is 120, and on one that has
        // finished a countdown, whose next is 60.
        for (bool afterACountdown : {false, true}) {
            toasts.clear();
            // An accepting answer first, because the optional countdown needs one; the failing
            // answer replaces it just before the press under test.
            fake.answer("/user/email-code", FakeAnswer::envelope(nullptr));
            LoginPage *p = openPage();
            p->push(new UpdatePwd);
            auto *form = static_cast<UpdatePwd *>(p->pushed());
            CodeButton *button = form->codeButton();
            button->setTickInterval(kHoldMs);
            fill(form->emailField(), "ann@example.com");
            if (afterACountdown) {
                requestCode(button);
                runCountdown(button);
            }
            // Read before the failing press, to show that a failure does not use up the long first
            // countdown.
            const int countdown = button->countdown();
            fake.answer("/user/email-code", c.answer);
            requestCode(button);
            EXPECT_TRUE(button->isEnabled());
            EXPECT_EQ(button->text(), "获取验证码");
            EXPECT_FALSE(button->timer()->isActive());
            EXPECT_EQ(button->countdown(), countdown); // kept: 120, or 60 after a countdown
            EXPECT_EQ(toastLines(), c.toasts);
            delete page.data();
        }
    }
}

TEST_F(CodeButtonTest, AnEmptyAddressSendsNothing) {
    LoginPage *p = openPage();
    p->push(new UpdateEmail);
    auto *form = static_cast<UpdateEmail *>(p->pushed());
    fill(form->emailField(), "bound@example.com"); // the second button reads the new address only
    // Clicked directly, because requestCode() would wait for a request that must not come.
    form->newCodeButton()->click();
    EXPECT_TRUE(form->newCodeButton()->isEnabled());
    EXPECT_EQ(form->newCodeButton()->text(), "获取验证码");
    // The same check holds for a form that was never pushed onto a page or shown.
    Register reg;
    reg.codeButton()->click();
    EXPECT_EQ(toastLines(), (QStringList{toastLine("获取失败", "请输入邮箱", ToastKind::error, 3000),
                                         toastLine("获取失败", "请输入邮箱", ToastKind::error, 3000)}));
    EXPECT_TRUE(sent("/user/email-code").isEmpty());
}

TEST_F(CodeButtonTest, EachButtonOfUpdateEmailMailsItsOwnAddress) {
    LoginPage *p = openPage();
    p->push(new UpdateEmail);
    auto *form = static_cast<UpdateEmail *>(p->pushed());
    form->codeButton()->setTickInterval(kHoldMs);
    form->newCodeButton()->setTickInterval(kHoldMs);
    fill(form->emailField(), "old@example.com");
    fill(form->newEmailField(), "new@example.com");
    // The new address goes first, so the order of the recorded requests shows which button sent
    // which address.
    requestCode(form->newCodeButton());
    EXPECT_TRUE(form->codeButton()->isEnabled()); // the other one is untouched
    requestCode(form->codeButton());
    const auto requests = sent("/user/email-code");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].query, "email=new%40example.com");
    EXPECT_EQ(requests[1].query, "email=old%40example.com");
}

TEST_F(CodeButtonTest, LeavingUpdateEmailStopsBothTimers) {
    LoginPage *p = openPage();
    p->push(new UpdateEmail);
    auto *form = static_cast<UpdateEmail *>(p->pushed());
    fill(form->emailField(), "old@example.com");
    fill(form->newEmailField(), "new@example.com");
    // Guarded pointers, so that the end of a timer can be seen as null without touching freed
    // memory.
    QList<QPointer<QTimer>> timers;
    for (CodeButton *button : {form->codeButton(), form->newCodeButton()}) {
        button->setTickInterval(kHoldMs);
        requestCode(button);
        ASSERT_TRUE(button->timer()->isActive());
        // Ticking fast from here: a timer left running would tick on after the page is gone.
        button->setTickInterval(1);
        timers << button->timer();
    }
    int ticksAfterLeaving = 0;
    for (const auto &t : timers) {
        // Counting starts only now, so ticks from the set-up above are left out.
        QObject::connect(t.data(), &QTimer::timeout, [&] { ++ticksAfterLeaving; });
    }
    form->findChild<QPushButton *>("backButton")->click();
    for (const auto &t : timers) {
        // The event loop has not run since the click, so the timers still exist, and they must
        // already be stopped and not merely wait for deletion.
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->isActive());
    }
    // Waiting runs the event loop until both timers are destroyed, which gives a timer that is
    // still running the chance to tick and be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timers[0] && !timers[1]; }, kWaitMs));
    EXPECT_EQ(ticksAfterLeaving, 0);
}

} // namespace
} // namespace tolvex::test
