#include "support/ManualAnimationClock.h"

#include "view/common/widget/BreathEffectWidget.h"
#include "view/common/widget/BreathingIcon.h"
#include "view/desktop/term/widget/DisconnectedCard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tolvex {
namespace {

using test::ManualAnimationClock;
using test::PaintRecorder;

constexpr int kFrames = 60; // one second of display frames

// A pulsing decoration in an active window, with a clock the test turns.
class AnimationIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        other.reset();
        window.reset();
        QApplication::processEvents();
    }

    // Makes `w` the active window; offscreen, a window shown again is not
    // activated on request alone.
    static void activate(QWidget *w) {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitFor([w] { return w->isActiveWindow(); }, 30000));
    }

    struct Animated {
        QWidget *widget;
        std::function<bool()> running;
    };
    Animated make(const std::string &kind) {
        QPixmap square(16, 16);
        square.fill(Qt::white);
        if (kind == "disconnected card") {
            auto *card = new DisconnectedCard(window.get());
            card->setGeometry(100, 100, 420, DisconnectedCard::kHeight);
            return {card, [card] { return card->isPulsing(); }};
        }
        if (kind == "breathing icon") {
            auto *icon = new BreathingIcon(QIcon(square), Qt::red, Qt::green, 500, true, window.get());
            icon->move(10, 10);
            return {icon, [icon] { return icon->isAnimating(); }};
        }
        auto *breath = BreathEffectExtension::breath(QIcon(square), 500, window.get());
        breath->move(40, 10);
        return {breath, [breath] { return breath->isAnimating(); }};
    }

public: // the cases below reach the windows
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QWidget> other;
    ManualAnimationClock clock;
};

// Over a blurred terminal the card's pulse repaints its icon alone, no more
// often than its own frame rate: not the card, not the terminal behind it.
// The pulse keeps its own timer, so this one runs on the real clock: it waits
// for movement and bounds the rate from above, which load can only lower.
TEST_F(AnimationIdleTest, TheCardPulseRepaintsOnlyItsIconAtItsFrameRate) {
    auto *terminal = new QWidget(window.get());
    terminal->setGeometry(window->rect());
    terminal->setAutoFillBackground(true);
    terminal->show();
    auto *card = new DisconnectedCard(window.get());
    card->setBackdrop(terminal);
    card->setGeometry(100, 100, 420, DisconnectedCard::kHeight);
    {
        PaintRecorder first(card);
        card->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.count() > 0; }, 30000)); // the first full paint
        clock.advanceFrames(2);
    }
    ASSERT_TRUE(card->isPulsing());
    auto *icon = card->findChild<QWidget *>("disconnectedPulse");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->geometry(), card->iconRect());
    PaintRecorder iconPaints(icon);
    PaintRecorder cardPaints(card);
    PaintRecorder behind(terminal);
    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int kMoves = 20;
    EXPECT_TRUE(QTest::qWaitFor([&] { return iconPaints.count() >= kMoves; }, 60000)); // it does move
    const qint64 ms = elapsed.elapsed();
    // 60 a second would be 2 per 33 ms frame; allow one frame of slack.
    EXPECT_LE(iconPaints.count(), ms / 30 + 1) << iconPaints.count() << " paints in " << ms << " ms";
    EXPECT_EQ(cardPaints.count(), 0);
    EXPECT_EQ(behind.count(), 0);
}

// Each decoration pauses while it cannot be seen, paints nothing meanwhile,
// and runs again when it can.
// A breathing icon held still because its window is not active still shows
// that it is on, in the colour it breathes to, not faded out.
TEST_F(AnimationIdleTest, ABreathingIconHeldStillStillShowsItIsOn) {
    other = std::make_unique<QWidget>();
    other->resize(200, 200);
    other->show();
    activate(other.get());
    QPixmap square(16, 16);
    square.fill(Qt::white);
    auto *icon = new BreathingIcon(QIcon(square), Qt::red, Qt::green, 500, true, window.get());
    icon->move(10, 10);
    icon->show();
    clock.advanceFrames(2);
    ASSERT_FALSE(icon->isAnimating());
    const QImage shot = icon->grab().toImage();
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(centre.green(), 200) << centre.name(QColor::HexArgb).toStdString();
    EXPECT_LT(centre.red(), 60) << centre.name(QColor::HexArgb).toStdString();
}

TEST_F(AnimationIdleTest, AnimationsStopWhileUnseenAndResume) {
    struct Away {
        const char *name;
        std::function<void(AnimationIdleTest &, QWidget *)> leave;
        std::function<void(AnimationIdleTest &, QWidget *)> back;
    };
    const std::vector<Away> aways{
        {"widget hidden", [](AnimationIdleTest &, QWidget *w) { w->hide(); },
         [](AnimationIdleTest &, QWidget *w) { w->show(); }},
        {"window hidden", [](AnimationIdleTest &t, QWidget *) { t.window->hide(); },
         [](AnimationIdleTest &t, QWidget *) {
             t.window->show();
             activate(t.window.get());
         }},
        {"window minimised", [](AnimationIdleTest &t, QWidget *) { t.window->showMinimized(); },
         [](AnimationIdleTest &t, QWidget *) {
             t.window->showNormal();
             activate(t.window.get());
         }},
        {"another window active",
         [](AnimationIdleTest &t, QWidget *) {
             t.other = std::make_unique<QWidget>();
             t.other->resize(200, 200);
             t.other->show();
             activate(t.other.get());
         },
         [](AnimationIdleTest &t, QWidget *) { activate(t.window.get()); }},
    };
    for (const std::string kind : {"disconnected card", "breathing icon", "breath effect"}) {
        for (const Away &away : aways) {
            SCOPED_TRACE(kind + ", " + away.name);
            Animated a = make(kind);
            a.widget->show();
            clock.advanceFrames(2);
            EXPECT_TRUE(a.running());
            away.leave(*this, a.widget);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !a.running(); }, 30000));
            // What leaving itself repaints (a frame already asked for, the
            // window's new state) is not the animation's doing.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            PaintRecorder paints(a.widget);
            clock.advanceFrames(kFrames);
            EXPECT_EQ(paints.count(), 0);
            away.back(*this, a.widget);
            EXPECT_TRUE(QTest::qWaitFor([&] { return a.running(); }, 30000));
            delete a.widget;
            other.reset();
        }
    }
}

} // namespace
} // namespace tolvex
