#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/BreathEffectWidget.h"
#include "view/common/widget/BreathingIcon.h"
#include "view/common/widget/InputError.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/common/widget/OverlayEntry.h"
#include "view/common/widget/OverlayService.h"
#include "view/common/widget/PromptPresence.h"
#include "view/common/widget/Snackbar.h"
#include "view/common/widget/ToastHost.h"
#include "view/common/widget/ToastWidget.h"
#include "view/desktop/term/TermFeatures.h"

#include "support/DimmedDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tolvex {
namespace {

class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1300, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Decorations animate only in the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        for (OverlayEntry *e : OverlayService::overlayEntries()) {
            OverlayService::removeOverlay(e);
        }
        window.reset();
        Registry::remove<ToastPresenter>();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(WidgetsTest, ToastAppearsOverTheWindowAndLeavesAfterItsTime) {
    ToastHost::install();
    showToastFlat("操作失败", "未登录，请先进行登录", ToastKind::error, 150);
    ToastHost *host = window->findChild<ToastHost *>();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->toasts().size(), 1);
    ToastWidget *toast = host->toasts().front();
    EXPECT_EQ(toast->findChild<QLabel *>("toastTitle")->text(), "操作失败");
    EXPECT_EQ(toast->findChild<QLabel *>("toastText")->text(), "未登录，请先进行登录");
    showToastFlat("b", "c", ToastKind::info, 2000);
    ASSERT_EQ(host->toasts().size(), 2);
    EXPECT_GT(host->toasts()[1]->y(), toast->y()); // stacked below
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->toasts().size() == 1; }, 30000));
    EXPECT_EQ(host->toasts().front()->message().title, "b");
}

TEST(DialogPanelColorTest, FollowsTheLook) {
    const QColor light(240, 240, 240);
    const QColor dark(30, 30, 40);
    const QColor lightPanel = dialogPanelColor(light, true, false);
    EXPECT_NEAR(lightPanel.lightnessF(), light.lightnessF() * 0.85, 0.01);
    EXPECT_NEAR(lightPanel.alphaF(), 0.65, 0.01);
    const QColor darkPanel = dialogPanelColor(dark, true, true);
    EXPECT_NEAR(darkPanel.lightnessF(), dark.lightnessF() * 1.5, 0.01);
    EXPECT_NEAR(darkPanel.alphaF(), 0.5, 0.01);
    QColor seeThrough = dark;
    seeThrough.setAlphaF(0.3f);
    const QColor opaque = dialogPanelColor(seeThrough, false, true);
    EXPECT_EQ(opaque.rgb(), dark.rgb());
    EXPECT_EQ(opaque.alpha(), 255);
}

TEST_F(WidgetsTest, NewDialogHoldsTheContentAndClosesOnAPressOutside) {
    auto *content = new QLabel("内容");
    QPointer<QDialog> dialog = showNewDialog(true, content, 400, 650, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    auto *panel = qobject_cast<BlurPanelDialog *>(dialog.data());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->panelRect().size(), QSize(400, 650));
    EXPECT_TRUE(dialog->isAncestorOf(content));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(dialog->isVisible()); }, 30000));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, panel->panelRect().center());
    EXPECT_TRUE(dialog); // inside: stays
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!dialog); }, 30000));
}

// Drawn inside the window, the dialog dims the page around its panel on any
// display; a translucent window of its own turns black without a compositor.
TEST_F(WidgetsTest, NewDialogDimsThePageAroundItAndFollowsTheWindow) {
    const QColor page(30, 160, 60);
    test::paintPageIn(window.get(), page);
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "translucent panel" : "opaque panel");
        const QImage before = window->grab().toImage();
        QPointer<QDialog> dialog = showNewDialog(translucent, new QLabel("内容"), 400, 300, 16);
        auto *panel = qobject_cast<BlurPanelDialog *>(dialog.data());
        ASSERT_TRUE(panel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_EQ(dialog->geometry(), window->rect());
        test::expectDimmedAroundPanel(window.get(), before, panel->panelRect(), qAlpha(BlurPanelDialog::kDim) / 255.0);
        window->resize(1000, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->geometry() == window->rect(); }, 30000));
        EXPECT_EQ(panel->panelRect().center(), window->rect().center());
        window->resize(1300, 800);
        dialog->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
    }
}

// Fine vertical stripes: sharp, neighbouring pixels differ by the whole
// range; blurred, they come out nearly even.
class StripedPage : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        for (int x = 0; x < width(); x += 2) {
            p.fillRect(x, 0, 1, height(), Qt::black);
            p.fillRect(x + 1, 0, 1, height(), Qt::white);
        }
    }
};

// Largest step between neighbouring pixels of a short run of one row.
int sharpestStep(const QImage &img, int x0, int y) {
    int worst = 0;
    for (int x = x0; x < x0 + 24; ++x) {
        worst = std::max(worst, std::abs(qGray(img.pixel(x, y)) - qGray(img.pixel(x + 1, y))));
    }
    return worst;
}

// The panel shows the page blurred behind it also where the page only
// reaches after the window grew with the dialog open.
TEST_F(WidgetsTest, NewDialogBlursThePageBehindItAfterTheWindowGrows) {
    window->resize(600, 400);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StripedPage(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(600, 400); }, 30000));
    QPointer<QDialog> dialog = showNewDialog(true, new QLabel("内容"), 400, 300, 16);
    auto *panel = qobject_cast<BlurPanelDialog *>(dialog.data());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
    window->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->geometry() == window->rect(); }, 30000));
    const QRect r = panel->panelRect();
    // Inside the panel: a part the page had before, and one it reaches only now.
    for (const QPoint at : {QPoint(r.left() + 40, r.top() + 60), QPoint(r.right() - 60, r.bottom() - 40)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sharpestStep(window->grab().toImage(), at.x(), at.y()) < 48; }, 30000))
            << "sharpest step " << sharpestStep(window->grab().toImage(), at.x(), at.y());
    }
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
}

class ScopedController : public Controller {};

TEST_F(WidgetsTest, NewDialogDropsWhatItsContentRegistered) {
    QPointer<QDialog> dialog = showNewDialog(
        false,
        [] {
            Registry::put<ScopedController>();
            return new QLabel("x");
        },
        300, 200);
    EXPECT_TRUE(Registry::isRegistered<ScopedController>());
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!dialog); }, 30000));
    EXPECT_FALSE(Registry::isRegistered<ScopedController>());
}

TEST_F(WidgetsTest, OverlaysAreListedAndDismissedOneByOne) {
    OverlayEntry *first = OverlayService::showOverlay(window.get(), new QLabel("更新"));
    OverlayEntry *second = OverlayService::showOverlay(window.get(), new QLabel("更新2"));
    EXPECT_EQ(OverlayService::overlayEntries(), (QList<OverlayEntry *>{first, second}));
    EXPECT_EQ(first->geometry(), window->rect());
    EXPECT_EQ(first->panelRect().size(), QSize(300, 450));
    EXPECT_EQ(first->panelRect().center(), window->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->opacity() == 1.0; }, 30000)); // faded in
    QPointer<OverlayEntry> gone(first);
    // A press inside the panel does nothing; one on the dark area dismisses.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->panelRect().center());
    EXPECT_EQ(OverlayService::overlayEntries().size(), 2);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(OverlayService::overlayEntries(), (QList<OverlayEntry *>{second}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!gone); }, 30000));
    OverlayService::removeOverlay(second);
    EXPECT_TRUE(OverlayService::overlayEntries().isEmpty());
}

TEST_F(WidgetsTest, BreathingRunsOnlyWhileShownOrSwitchedOn) {
    QPixmap square(16, 16);
    square.fill(Qt::white);
    auto *breath = BreathEffectExtension::breath(QIcon(square), 100, window.get());
    EXPECT_FALSE(breath->isAnimating());
    breath->show();
    EXPECT_TRUE(breath->isAnimating());
    qreal low = 1, high = 0;
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(10);
        low = std::min(low, breath->opacity());
        high = std::max(high, breath->opacity());
    }
    EXPECT_GE(low, 0.1 - 1e-9);
    EXPECT_LE(high, 1.0 + 1e-9);
    EXPECT_GT(high - low, 0.3);
    breath->hide();
    EXPECT_FALSE(breath->isAnimating());

    BreathingIcon icon(QIcon(square), Qt::red, Qt::green, 100, false, window.get());
    icon.show();
    EXPECT_FALSE(icon.isAnimating());
    EXPECT_EQ(icon.currentColor(), QColor(Qt::red));
    icon.setBreathing(true);
    EXPECT_TRUE(icon.isAnimating());
    icon.setBreathing(false);
    EXPECT_FALSE(icon.isAnimating());
    EXPECT_EQ(icon.currentColor(), QColor(Qt::red));
}

// The rows of the bar that hold ink other than the bar's own colour.
std::pair<int, int> inkRows(const QImage &bar) {
    const QRgb paper = bar.pixel(bar.width() / 2, 2);
    int top = -1, bottom = -1;
    for (int y = 4; y < bar.height() - 4; ++y) {
        for (int x = 12; x < bar.width() - 12; ++x) {
            if (bar.pixel(x, y) != paper) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

// A bar without a title is one line of text in its middle; with a title the
// text sits below it.
TEST_F(WidgetsTest, SnackbarWithoutATitleIsOneCentredLine) {
    struct Case {
        const char *title;
        bool centred;
    };
    for (const Case c : {Case{"", true}, Case{"提示", false}}) {
        SCOPED_TRACE(c.title);
        Snackbar *bar = Snackbar::show(QString::fromUtf8(c.title), QStringLiteral("✅ 已修改权限为 755"), 5000,
                                       window.get());
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->title(), QString::fromUtf8(c.title));
        const auto [top, bottom] = inkRows(bar->grab().toImage());
        ASSERT_GE(top, 0);
        const int middle = bar->height() / 2;
        if (c.centred) {
            EXPECT_LT(top, middle);
            EXPECT_GT(bottom, middle);
            EXPECT_LE(std::abs((top + bottom) / 2 - middle), 3) << top << ".." << bottom;
        } else {
            EXPECT_LT(top, middle - 4) << "the title above";
            EXPECT_GT(bottom, middle + 4) << "the text below";
        }
        delete bar;
    }
}

// The application's look draws an input's border by its state: a hairline
// while enabled, 2 wide when focused, red 2 wide while it holds an error.
TEST_F(WidgetsTest, InputBorderFollowsTheFieldsState) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppLook look = dark ? CustomAppTheme::darkTheme() : CustomAppTheme::lightTheme();
        auto *field = new QLineEdit(window.get());
        field->setStyleSheet(look.styleSheet);
        field->setGeometry(20, 20, 200, 40);
        field->show();
        // The left border's middle, and a point two pixels in.
        const auto at = [field](int x) { return QColor(field->grab().toImage().pixel(x, field->height() / 2)); };
        const QColor fill = at(6);
        EXPECT_NE(at(0).rgb(), fill.rgb()) << "the enabled hairline shows";
        EXPECT_EQ(at(1).rgb(), fill.rgb()) << "one pixel wide";
        setInputError(field, true);
        EXPECT_EQ(at(0).rgb(), QColor(Qt::red).rgb());
        EXPECT_EQ(at(1).rgb(), QColor(Qt::red).rgb());
        EXPECT_EQ(at(2).rgb(), fill.rgb());
        setInputError(field, false);
        EXPECT_NE(at(0).rgb(), QColor(Qt::red).rgb());
        EXPECT_EQ(at(1).rgb(), fill.rgb());
        delete field;
    }
}

// Scroll bars 6 thick with round ends: the thumb's corner pixel is only
// partly covered.
TEST_F(WidgetsTest, ScrollBarThumbHasRoundEnds) {
    const AppLook look = CustomAppTheme::lightTheme();
    QScrollBar bar(Qt::Vertical, window.get());
    bar.setStyleSheet(look.styleSheet);
    bar.setRange(0, 100);
    bar.setPageStep(30);
    bar.setValue(0);
    bar.setGeometry(10, 10, 6, 200);
    bar.show();
    const QImage shot = bar.grab().toImage();
    ASSERT_EQ(shot.width(), 6);
    const QColor middle = shot.pixelColor(3, 20); // inside the thumb
    const QColor corner = shot.pixelColor(0, 0);
    EXPECT_NE(corner.rgba(), middle.rgba()) << "square corners";
}

class CarouselTest : public WidgetsTest {
protected:
    void useStore(std::optional<QString> stored) {
        storedVersion = std::move(stored);
        versions = {[this] { return storedVersion; },
                    [this] {
                        storedVersion = NewFeaturesCarousel::kVersion;
                        ++puts;
                    }};
    }
    static QList<FeatureItem> features(int n) {
        QList<FeatureItem> list;
        for (int i = 0; i < n; ++i) {
            list.append({QStringLiteral("功能%1").arg(i), QStringLiteral("说明%1").arg(i), QString()});
        }
        return list;
    }

    // What a carousel shown by a test reads and writes.
    NewFeaturesCarousel::VersionStore versions;
    std::optional<QString> storedVersion;
    int puts = 0;
};

TEST_F(CarouselTest, SingleFeatureOffersDoneAndNoBack) {
    useStore(std::nullopt);
    QPointer<NewFeaturesCarousel> dialog = NewFeaturesCarousel::show(features(1), versions);
    ASSERT_TRUE(dialog);
    dialog->setForwardDelays(50, 30);
    EXPECT_FALSE(dialog->isBackEnabled());
    EXPECT_EQ(dialog->forwardText(), "已阅");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(dialog->isForwardShown()); }, 30000));
    dialog->dontShowAgain()->click();
    dialog->forward();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!dialog); }, 30000));
    EXPECT_EQ(puts, 1);
    EXPECT_FALSE(NewFeaturesCarousel::show(features(1), versions));
}

// Only "已阅" with "不再显示此版本功能" ticked stores the version; any other
// close, ticked or not, shows the dialog again next time. A new session view while it
// is open does not open a second one.
TEST_F(CarouselTest, ShowsAgainUntilClosedWithTheBoxTicked) {
    const std::vector<std::pair<const char *, std::function<void(QDialog *)>>> closings{
        {"finished",
         [](QDialog *d) {
             auto *c = static_cast<NewFeaturesCarousel *>(d);
             c->goTo(2);
             EXPECT_TRUE(QTest::qWaitFor([c] { return c->isForwardShown(); }, 30000));
             c->forward();
         }},
        {"escape", [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"closed", [](QDialog *d) { d->close(); }},
    };
    for (const bool ticked : {false, true}) {
        for (const auto &[name, close] : closings) {
            SCOPED_TRACE(testing::Message() << name << (ticked ? " ticked" : " not ticked"));
            useStore(QStringLiteral("2.0.9"));
            puts = 0;
            QPointer<NewFeaturesCarousel> dialog = NewFeaturesCarousel::show(features(3), versions);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
            EXPECT_EQ(dialog->dontShowAgain()->text(), "不再显示此版本功能");
            EXPECT_FALSE(dialog->dontShowAgain()->isChecked()) << "starts unticked";
            EXPECT_EQ(NewFeaturesCarousel::show(features(3), versions), dialog.data()); // the second view asks again
            if (ticked) {
                QTest::mouseClick(dialog->dontShowAgain(), Qt::LeftButton, {},
                                  QPoint(8, dialog->dontShowAgain()->height() / 2));
                ASSERT_TRUE(dialog->dontShowAgain()->isChecked());
            }
            close(dialog);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
            const bool stored = ticked && std::string(name) == "finished";
            EXPECT_EQ(puts, stored ? 1 : 0);
            EXPECT_EQ(storedVersion, QString::fromLatin1(stored ? "2.1.0" : "2.0.9"));
            QPointer<NewFeaturesCarousel> again = NewFeaturesCarousel::show(features(3), versions);
            EXPECT_EQ(bool(again), !stored);
            if (again) {
                again->reject();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !again; }, 30000));
            }
        }
    }
}

// The session view's pages, each with a picture that draws.
TEST_F(CarouselTest, TheSessionViewPresentsItsThreeFeatures) {
    const QList<FeatureItem> items = termNewFeatures();
    const std::vector<std::pair<QString, QString>> expected = {
        {"终端AI翻译", "AI加持，快人一倍。(需在设置中开启快捷提示)"},
        {"监控优化", "支持查看进程详细信息"},
        {"SFTP文件夹上传", "支持文件夹上传"},
    };
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    NewFeaturesCarousel dialog(items, {}, window.get());
    const auto labels = dialog.findChildren<QLabel *>();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[qsizetype(i)].title, expected[i].first);
        EXPECT_EQ(items[qsizetype(i)].description, expected[i].second);
        // Its page shows the title, the text and a picture.
        QWidget *page = nullptr;
        for (QLabel *l : labels) {
            if (l->text() == expected[i].first) {
                page = l->parentWidget();
            }
        }
        ASSERT_TRUE(page);
        const auto onPage = page->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(onPage.begin(), onPage.end(), [&](QLabel *l) { return l->text() == expected[i].second; }));
        EXPECT_TRUE(std::any_of(onPage.begin(), onPage.end(), [](QLabel *l) {
            const QPixmap pm = l->pixmap();
            return !pm.isNull() && pm.width() > 100 && pm.height() > 50;
        })) << items[qsizetype(i)].imagePath.toStdString();
    }
}

// A connection prompt comes first: the dialog waits while one is open and
// steps aside when one opens, then comes back.
TEST_F(CarouselTest, WaitsForConnectionPrompts) {
    useStore(std::nullopt);
    QPointer<NewFeaturesCarousel> dialog;
    {
        PromptPresence::Hold prompt;
        dialog = NewFeaturesCarousel::show(features(2), versions);
        ASSERT_TRUE(dialog);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->isWaitingForPrompt());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
    {
        PromptPresence::Hold prompt;
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(puts, 0); // not presented yet: stepping aside is no closing
        EXPECT_EQ(NewFeaturesCarousel::show(features(2), versions), dialog.data());
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
    dialog->dontShowAgain()->setChecked(true);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
    EXPECT_EQ(puts, 0); // closed otherwise than by "已阅"
}

// Drawn inside the window like the other dialogs: without a compositing
// window manager a translucent window of its own turns the screen black.
TEST_F(CarouselTest, OpensInsideTheWindowOverTheDimmedPage) {
    test::paintPageIn(window.get(), QColor(30, 160, 60));
    const QImage before = window->grab().toImage();
    useStore(std::nullopt);
    QPointer<NewFeaturesCarousel> dialog = NewFeaturesCarousel::show(features(2), versions);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 30000));
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), window.get());
    EXPECT_EQ(dialog->geometry(), window->rect());
    EXPECT_EQ(dialog->panelRect().size(), QSize(600, 500));
    // Once it has scaled and faded in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !dialog->graphicsEffect() && dialog->panel()->geometry() == dialog->panelRect(); }, 30000));
    test::expectDimmedAroundPanel(window.get(), before, dialog->panelRect(), qAlpha(BlurPanelDialog::kDim) / 255.0);
    // Keys reach it, not the page under it.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
    // A press outside leaves it open.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog && dialog->isVisible());
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
}

TEST_F(CarouselTest, PagesTurnAndFinishingKeepsItAway) {
    useStore(QStringLiteral("2.0.9")); // another version: shown
    auto *dialog = new NewFeaturesCarousel(features(3), versions, window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setForwardDelays(300, 100);
    dialog->open();
    QPointer<NewFeaturesCarousel> alive(dialog);
    EXPECT_FALSE(dialog->isForwardShown());
    EXPECT_EQ(dialog->forwardText(), "下一步");
    dialog->forward(); // hidden: does nothing
    EXPECT_EQ(dialog->currentPage(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(dialog->isForwardShown()); }, 30000));
    dialog->forward();
    EXPECT_EQ(dialog->currentPage(), 1);
    EXPECT_TRUE(dialog->isForwardShown());
    EXPECT_TRUE(dialog->isBackEnabled());
    dialog->back();
    EXPECT_EQ(dialog->currentPage(), 0);
    EXPECT_FALSE(dialog->isForwardShown()); // back on the first page: hidden for a moment
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(dialog->isForwardShown()); }, 30000));
    dialog->goTo(2);
    EXPECT_EQ(dialog->forwardText(), "已阅");
    dialog->dontShowAgain()->setChecked(true);
    dialog->forward();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!alive); }, 30000));
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(storedVersion, QStringLiteral("2.1.0"));
    EXPECT_FALSE(NewFeaturesCarousel::show(features(3), versions));
}

} // namespace
} // namespace tolvex
