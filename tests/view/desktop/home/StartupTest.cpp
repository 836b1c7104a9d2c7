#include "support/QtTestCase.h"
#include "FakeHomeServices.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/ErrorLog.h"
#include "core/i18n/Messages.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "support/AppLookGuard.h"
#include "support/StoreFixture.h"
#include "support/TempHome.h"
#include "view/desktop/home/FirstFrame.h"
#include "view/desktop/home/HomePage.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/QtTranslations.h"
#include "view/desktop/home/ScopeStack.h"
#include "view/desktop/home/Startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QCoroTimer>
#include <QtTest>

#include <memory>

using namespace tolvex;
using tolvex::test::FakeHomeServices;

// Calls onPaint once, at the first paint of the main window.
class FirstPaintSpy : public QObject {
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && qobject_cast<MainWindow *>(watched) && onPaint) {
            auto call = std::move(onPaint);
            onPaint = nullptr;
            call();
        }
        return false;
    }
};

class StartupTest : public QObject {
    Q_OBJECT

    // What a busy two-core machine needs for a window's first frame.
    static constexpr int kLoadedMs = 30000;

    QStringList steps;
    FakeHomeServices *fake = nullptr;
    // The error log of a failed step lands in the documents folder: never the real one.
    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::AppLookGuard> look;

    // The text Qt itself gives a standard Cancel button.
    static QString cancelText() {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    }

    // Every hook records itself; the fake's own calls are folded in.
    StartupHooks recordingHooks(std::function<void(FakeHomeServices &)> configure = {}) {
        StartupHooks h;
        h.initBoxStore = [this]() -> QCoro::Task<> {
            steps << "initBoxStore";
            QTimer t;
            t.setSingleShot(true);
            t.start(20);
            co_await t; // awaited: nothing else may start meanwhile
            steps << "initBoxStore:done";
        };
        h.createServiceClient = [this] { steps << "createServiceClient"; };
        h.registerBoxAdapters = [this] {
            steps << QStringLiteral("registerBoxAdapters(menu=%1,index=%2)")
                         .arg(Registry::isRegistered<MenuLogic>())
                         .arg(Registry::isRegistered<IndexLogic>());
        };
        h.registerConfigService = [this] { steps << "registerConfigService"; };
        h.homeServices = [this, configure] {
            auto f = std::make_unique<FakeHomeServices>();
            if (configure) {
                configure(*f);
            }
            fake = f.get();
            connect(f.get(), &QObject::destroyed, this, [this] { fake = nullptr; });
            steps << "homeServices";
            return std::unique_ptr<HomeServices>(std::move(f));
        };
        h.registerActiveStatusService = [this] {
            steps << QStringLiteral("registerActiveStatusService(theme=%1)").arg(TermTheme::currentThemeName().value());
        };
        h.buildHintIndex = [this] { steps << "buildHintIndex"; };
        h.sendStartupRequest = [this] { steps << "sendStartupRequest"; };
        return h;
    }

private slots:
    void init() {
        look = std::make_unique<test::AppLookGuard>();
        home = std::make_unique<test::TempHome>();
        steps.clear();
        Registry::instance().clear();
        ScopeStack::reset();
        TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
        mainThemeModel().set(1);
        backGroundImg().set(QString());
        backGroundOpa().set(0);
    }
    void cleanup() {
        test::dropStoresAndBoxes();
        home.reset();
        QtTranslations::install(Messages::kEnglish); // Qt's texts back in English for later tests
        look.reset();
    }

    void runsTheStepsInOrderAndShowsTheWindow() {
        MyApp *app = QCoro::waitFor(
            runStartup(recordingHooks([](FakeHomeServices &f) { f.settings["term_theme"] = "Nord Light"; })));
        std::unique_ptr<MyApp> owner(app);
        const QStringList expected{"initBoxStore",
                                   "initBoxStore:done",
                                   "registerBoxAdapters(menu=0,index=0)",
                                   "createServiceClient",
                                   "registerConfigService",
                                   "homeServices",
                                   "registerActiveStatusService(theme=Nord Light)",
                                   "buildHintIndex",
                                   "sendStartupRequest"};
        // The last two run once the first frame is on screen.
        QTRY_COMPARE_WITH_TIMEOUT(steps, expected, kLoadedMs);
        QCOMPARE(fake->calls.value(0), QStringLiteral("loadSetting:term_theme"));

        MainWindow *w = app->window();
        QVERIFY(w->isVisible());
        QCOMPARE(w->size(), QSize(1300, 800));
        QCOMPARE(w->minimumSize(), QSize(1200, 800));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(w->windowTitle(), QStringLiteral("Tolvex-Pro"));
        QVERIFY(qobject_cast<HomePage *>(w->content()));
        // The stored theme gave the light look.
        QCOMPARE(mainThemeModel().value(), 0);
        QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), 0xFFECEFF4U);
        QCOMPARE(Messages::currentLocale(), Messages::kChinese);
        QCOMPARE(Messages::fallbackLocale(), Messages::kEnglish);
        // Qt's own dialogs speak the same language as ours.
        QVERIFY(QtTranslations::installed());
        QCOMPARE(cancelText(), QStringLiteral("取消"));
    }

    // Each locale change replaces Qt's catalogue; one Qt lacks leaves English.
    void qtOwnTextsFollowTheLocale() {
        struct Step {
            const char *locale;
            bool found;
            const char *cancel;
        };
        const Step steps[] = {
            {"zh_CN", true, "取消"},
            {"en_US", true, "Cancel"},
            {"zh_CN", true, "取消"},
            {"xx_YY", false, "Cancel"},
        };
        for (const Step &step : steps) {
            QCOMPARE(QtTranslations::install(QString::fromLatin1(step.locale)), step.found);
            QCOMPARE(QtTranslations::installed() != nullptr, step.found);
            QCOMPARE(cancelText(), QString::fromUtf8(step.cancel));
        }
    }

    // The system's locale, whatever it is, is taken up when the system says
    // it changed; other events leave the texts alone.
    void aLocaleChangeOfTheSystemSwitchesTheTexts() {
        MyApp *app = QCoro::waitFor(runStartup(recordingHooks()));
        std::unique_ptr<MyApp> owner(app);
        Messages::setLocale(QStringLiteral("xx_YY"));
        QEvent other(QEvent::LanguageChange);
        QCoreApplication::sendEvent(qApp, &other);
        QCOMPARE(Messages::currentLocale(), QStringLiteral("xx_YY"));
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(Messages::currentLocale(), QLocale::system().name());
        Messages::setLocale(Messages::kChinese);
    }

    void laterThemeChangesRestyleTheApplication() {
        MyApp *app = QCoro::waitFor(runStartup(recordingHooks()));
        std::unique_ptr<MyApp> owner(app);
        QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), 0xFF282A36U);
        TermTheme::currentThemeName().set("solarizedLight");
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFBF6E3U);
        QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor(Qt::black));
        TermTheme::currentThemeName().set("Cyber Punk");
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0D0D0DU);
        QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void rootViewLoadsFontBackgroundAndOpacity_data() {
        QTest::addColumn<QVariant>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QVariant>("opa");
        QTest::addColumn<int>("alpha");
        QTest::newRow("defaults") << QVariant("默认") << "Alibaba" << QVariant(0) << 255;
        QTest::newRow("own font, 40 %") << QVariant("Noto Sans") << "Noto Sans" << QVariant(40) << 153;
        QTest::newRow("above 100") << QVariant("默认") << "Alibaba" << QVariant(140) << 0;
        QTest::newRow("below 0") << QVariant("默认") << "Alibaba" << QVariant(-20) << 255;
        QTest::newRow("missing") << QVariant() << "Alibaba" << QVariant() << 255;
    }
    void rootViewLoadsFontBackgroundAndOpacity() {
        QFETCH(QVariant, font);
        QFETCH(QString, family);
        QFETCH(QVariant, opa);
        QFETCH(int, alpha);
        MyApp *app = QCoro::waitFor(runStartup(recordingHooks([&](FakeHomeServices &f) {
            if (font.isValid()) {
                f.settings["font_family"] = font;
                f.settings["background_image"] = "/tmp/none.png";
            }
            if (opa.isValid()) {
                f.settings["background_opa"] = opa;
            }
        })));
        std::unique_ptr<MyApp> owner(app);
        QTRY_COMPARE(app->fontFamily.value(), family);
        QTRY_COMPARE(QApplication::font().families().value(0), family);
        auto *theme = Registry::find<ThemeColorController>();
        QTRY_COMPARE(theme->darkBackgroundColor.value().alpha(), alpha);
        QCOMPARE(theme->lightBackgroundColor.value().alpha(), alpha);
        if (opa.isValid()) {
            QCOMPARE(backGroundOpa().value(), opa.toInt());
        }
        QCOMPARE(backGroundImg().value(), font.isValid() ? QStringLiteral("/tmp/none.png") : QString());
        if (font.isValid()) {
            // The missing image is logged, in this run's own documents folder.
            QVERIFY(errorLogPath().startsWith(home->documents()));
            auto logged = [] {
                QFile log(errorLogPath());
                return log.open(QIODevice::ReadOnly) &&
                       log.readAll().contains("background image /tmp/none.png could not be loaded");
            };
            QTRY_VERIFY(logged());
        }
    }

    // The hint index and the start-up request are not needed for the first
    // frame: they run after it, in their order, once.
    void theHintIndexAndTheRequestRunOnceTheFirstFrameIsPainted() {
        FirstPaintSpy spy;
        QStringList atFirstPaint;
        spy.onPaint = [&] { atFirstPaint = steps; };
        qApp->installEventFilter(&spy);
        MyApp *app = QCoro::waitFor(runStartup(recordingHooks()));
        std::unique_ptr<MyApp> owner(app);
        QTRY_VERIFY_WITH_TIMEOUT(app->hasRunStartWork(), kLoadedMs);
        qApp->removeEventFilter(&spy);
        QVERIFY2(atFirstPaint.contains("homeServices"), qPrintable(atFirstPaint.join(",")));
        QVERIFY2(!atFirstPaint.contains("buildHintIndex") && !atFirstPaint.contains("sendStartupRequest"),
                 qPrintable(atFirstPaint.join(",")));
        QCOMPARE(steps.mid(steps.size() - 2), (QStringList{"buildHintIndex", "sendStartupRequest"}));
        QCOMPARE(steps.count("buildHintIndex"), 1);
    }

    // A window that never paints (started hidden) and no window at all still
    // get the deferred work.
    void deferredWorkRunsWithoutAPaintedWindow() {
        QWidget hidden;
        QObject context;
        int ran = 0;
        FirstFrame::then(&hidden, &context, [&] { ++ran; });
        FirstFrame::then(nullptr, &context, [&] { ++ran; });
        QTRY_COMPARE_WITH_TIMEOUT(ran, 2, kLoadedMs);
    }

    void aStartupStepThatFailsShowsNoWindow() {
        StartupHooks h = recordingHooks();
        h.initBoxStore = []() -> QCoro::Task<> {
            throw std::runtime_error("disk gone");
            co_return;
        };
        bool threw = false;
        // waitFor does not return from a task that throws: catch inside.
        auto guarded = [&]() -> QCoro::Task<> {
            try {
                co_await runStartup(std::move(h));
            } catch (const std::runtime_error &) {
                threw = true;
            }
        };
        QCoro::waitFor(guarded());
        QVERIFY(threw);
        QCOMPARE(steps, QStringList{});
        for (QWidget *w : QApplication::topLevelWidgets()) {
            QVERIFY(!qobject_cast<MainWindow *>(w) || !w->isVisible());
        }
    }
};

TOLVEX_QTEST_CLASS(StartupTest)
#include "StartupTest.moc"
