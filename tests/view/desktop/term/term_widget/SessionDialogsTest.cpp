/*
 * Drives the prompts a terminal session asks its user through, with real dialogs, and checks the
 * answer each coroutine yields. A test starts a prompt through Pending, which leaves the task
 * waiting for the user, then picks up the dialog with openDialog, works its fields and buttons,
 * and spins the event loop until the result arrives. The last test repeats this over a shown
 * window to check the dimming, the size and a press outside the panel. The fixture deletes the
 * windows left over, so a dialog of one test cannot be found by the next.
 */
#include "session/term/TermModel.h"
#include "view/desktop/term/SessionDialogs.h"
#include "view/desktop/term/TermWiring.h"

#include "support/DimmedDialog.h"

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

namespace tolvex::test {
namespace {

// Spins the event loop until a visible T exists and returns it, or returns null when the default
// time of QTest::qWaitFor runs out, so callers must check. If several are visible the last one
// listed wins, so an earlier dialog of the same type has to be hidden before the next is looked
// up.
template <class T>
T *openDialog() {
    T *found = nullptr;
    (void)QTest::qWaitFor([&] {
        // Over a window it is a child of it; without one, a window of its own.
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
                found = d;
            }
        }
        return found != nullptr;
    });
    return found;
}

// Runs a prompt to its end in the background and keeps its result.
template <class T>
struct Pending {
    // Empty until the task has finished. For the text prompt T is itself an optional: a cancelled
    // prompt is an engaged result that holds nullopt, while a waiting one has no result at all.
    std::optional<T> result;
    // The coroutine writes into this object once the answer comes, so the Pending must outlive the
    // task.
    QCoro::Task<> run(QCoro::Task<T> task) { result = co_await std::move(task); }
};

class SessionDialogsTest : public ::testing::Test {
protected:
    // What the application's terminal page gives its sessions to ask through.
    const SessionPrompts prompts = termDependencies().sessionPrompts;
    void TearDown() override {
        // A menu or dialog is a top-level child of another top level: it may go first.
        QList<QPointer<QWidget>> windows;
        for (auto *w : QApplication::topLevelWidgets()) {
            windows << w;
        }
        for (const auto &w : windows) {
            // The pointer is null when an earlier delete in this loop took the window with it, and
            // deleting null does nothing.
            delete w.data();
        }
        // An object given to deleteLater goes only when its DeferredDelete event is delivered, so
        // that is done here and not left to the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(SessionDialogsTest, PromptIsHiddenUntilTheEyeAndCancelGivesNoAnswer) {
    auto &ask = prompts.askPrompt;
    ASSERT_TRUE(ask);
    Pending<std::optional<QString>> answered;
    auto running = answered.run(ask(KbdIntPrompt{"Verification code:", true}));
    auto *dialog = openDialog<PromptDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Verification code:");
    EXPECT_TRUE(dialog->isModal());
    // This is about the text, not the widget: openDialog returns visible dialogs only. The prompt
    // was asked with its flag set to true, and the second one below uses false.
    EXPECT_TRUE(dialog->isHidden()) << "hidden whatever the echo flag says";
    EXPECT_EQ(dialog->field()->placeholderText(), "Verification code:");
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("确定"));
    QTest::keyClicks(dialog->field(), "123456");
    dialog->eyeButton()->click();
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Normal);
    dialog->eyeButton()->click();
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password);
    dialog->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.result.has_value(); }));
    EXPECT_EQ(*answered.result, std::optional<QString>("123456"));

    Pending<std::optional<QString>> cancelled;
    auto second = cancelled.run(ask(KbdIntPrompt{"Password:", false}));
    dialog = openDialog<PromptDialog>();
    ASSERT_TRUE(dialog);
    // Text is typed before cancelling to show that it is dropped and not returned.
    QTest::keyClicks(dialog->field(), "typed");
    dialog->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.result.has_value(); }));
    EXPECT_EQ(*cancelled.result, std::nullopt);
}

TEST_F(SessionDialogsTest, HostKeyDialogShowsTheKeyAndRefusesByDefault) {
    auto &verify = prompts.verifyHostKey;
    ASSERT_TRUE(verify);
    HostKeyQuestion changed;
    changed.host = "10.0.0.5";
    changed.port = 2222;
    changed.key = {"ssh-ed25519", "AAAA", "SHA256:newnewnew"};
    changed.status = HostKeyStatus::Changed;
    changed.storedFingerprint = "SHA256:oldoldold";
    // The two questions differ only in status and stored fingerprint, so a difference between
    // their dialogs comes from those.
    HostKeyQuestion fresh = changed;
    fresh.status = HostKeyStatus::Unknown;
    fresh.storedFingerprint.clear();

    struct Case {
        const char *name;
        HostKeyQuestion question;
        std::function<void(HostKeyDialog *)> act;
        HostKeyDecision expected;
    };
    const std::vector<Case> cases{
        {"enter refuses", changed, [](HostKeyDialog *d) { QTest::keyClick(d, Qt::Key_Return); },
         HostKeyDecision::Refuse},
        {"closing refuses", changed, [](HostKeyDialog *d) { d->reject(); }, HostKeyDecision::Refuse},
        {"accept once", fresh, [](HostKeyDialog *d) { d->acceptOnceButton()->click(); }, HostKeyDecision::AcceptOnce},
        {"accept and store", fresh, [](HostKeyDialog *d) { d->acceptAndStoreButton()->click(); },
         HostKeyDecision::AcceptAndStore},
        {"refuse", fresh, [](HostKeyDialog *d) { d->refuseButton()->click(); }, HostKeyDecision::Refuse},
    };
    for (const auto &c : cases) {
        Pending<HostKeyDecision> decided;
        auto running = decided.run(verify(c.question));
        auto *dialog = openDialog<HostKeyDialog>();
        ASSERT_TRUE(dialog) << c.name;
        const QString details = dialog->detailsText();
        EXPECT_TRUE(details.contains("10.0.0.5:2222")) << c.name;
        EXPECT_TRUE(details.contains("ssh-ed25519")) << c.name;
        EXPECT_TRUE(details.contains("SHA256:newnewnew")) << c.name;
        const bool isChanged = c.question.status == HostKeyStatus::Changed;
        // Both directions are checked: the old fingerprint and the warning must be there for a
        // changed key and absent for an unknown one.
        EXPECT_EQ(details.contains("SHA256:oldoldold"), isChanged) << c.name;
        EXPECT_EQ(dialog->findChild<QLabel *>("warning") != nullptr, isChanged) << c.name;
        EXPECT_TRUE(dialog->refuseButton()->isDefault()) << c.name;
        c.act(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return decided.result.has_value(); })) << c.name;
        EXPECT_EQ(*decided.result, c.expected) << c.name;
        // Clears away a dialog that is waiting for its deferred deletion before the next case
        // searches the widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Over the application's window a prompt dims the page around it, is painted
// down to its bottom edge, and a press outside it answers nothing.
TEST_F(SessionDialogsTest, PromptsOverTheWindowDimThePageAndStayOpenOnAPressOutside) {
    auto *window = new QWidget;
    const QColor page(30, 160, 60);
    paintPageIn(window, page);
    window->resize(1100, 700);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    HostKeyQuestion changed;
    changed.host = "10.0.0.5";
    changed.port = 22;
    changed.key = {"ssh-ed25519", "AAAA", "SHA256:newnewnewnewnewnewnewnewnewnewnewnewnewnew"};
    changed.status = HostKeyStatus::Changed;
    changed.storedFingerprint = "SHA256:oldoldoldoldoldoldoldoldoldoldoldoldoldold";
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> ask;
        std::function<BlurPanelDialog *()> find;
    };
    // Declared outside the cases because the lambdas write into them by reference and the results
    // are read after the loop.
    Pending<HostKeyDecision> decided;
    Pending<std::optional<QString>> answered;
    const std::vector<Case> cases{
        {"host key", [&] { return decided.run(prompts.verifyHostKey(changed)); },
         [] { return static_cast<BlurPanelDialog *>(openDialog<HostKeyDialog>()); }},
        {"keyboard-interactive",
         [&] {
             return answered.run(prompts.askPrompt(KbdIntPrompt{"Password:", false}));
         },
         [] { return static_cast<BlurPanelDialog *>(openDialog<PromptDialog>()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the prompt opens, as the undimmed picture that the dimmed one is compared
        // with.
        const QImage before = window->grab().toImage();
        auto running = c.ask();
        // A QPointer, because the dialog is destroyed after reject() and the wait at the end of
        // the round watches for the pointer to become null.
        QPointer<BlurPanelDialog> dialog = c.find();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->window(), window);
        // The dialog covers the whole window and draws its panel inside, so the press at (5, 5)
        // below lands on the dialog's own dimmed margin.
        EXPECT_EQ(dialog->geometry(), window->rect());
        QCoreApplication::processEvents();
        // The panel holds its whole content.
        for (QWidget *child : dialog->panel()->findChildren<QWidget *>()) {
            // A child's position is relative to its own parent, which may be nested, so it is
            // mapped to the panel before the rectangles are compared.
            if (child->isVisible()) {
                EXPECT_TRUE(
                    dialog->panel()->rect().contains(QRect(child->mapTo(dialog->panel(), QPoint(0, 0)), child->size())))
                    << child->metaObject()->className();
            }
        }
        // The dim colour's alpha, 0 to 255, is turned into a fraction from 0 to 1.
        expectDimmedAroundPanel(window, before, dialog->panelRect(), qAlpha(BlurPanelDialog::kDim) / 255.0);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog && dialog->isVisible());
        dialog->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
    }
    ASSERT_TRUE(decided.result.has_value());
    // Rejecting the dialogs must count as an answer: refusal for the host key, no text for the
    // prompt.
    EXPECT_EQ(*decided.result, HostKeyDecision::Refuse);
    ASSERT_TRUE(answered.result.has_value());
    EXPECT_EQ(*answered.result, std::nullopt);
}

} // namespace
} // namespace tolvex::test
