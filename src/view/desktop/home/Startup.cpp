#include "view/desktop/home/Startup.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/logic/index/IndexLogic.h"
#include "core/logic/menu/MenuLogic.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <QPointer>

namespace tolvex {

namespace {

// With TOLVEX_STARTUP_PROBE set, the process prints the wall-clock time at
// which the window was first exposed and quits (scripts/startup-time.sh).
class ShownProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *w = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && w && w->isExposed()) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            std::printf("window-shown-epoch-ns %lld\n", static_cast<long long>(ns));
            std::fflush(stdout);
            w->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

} // namespace

QCoro::Task<MyApp *> runStartup(StartupHooks hooks) {
    if (hooks.initBoxStore) {
        co_await hooks.initBoxStore();
    }
    // Steps 3 and 4 run without a wait between them, so every adapter exists
    // before a box opened in step 3 decodes its first record.
    if (hooks.createServiceClient) {
        hooks.createServiceClient();
    }
    Registry::put<MenuLogic>();
    Registry::put<IndexLogic>();
    if (hooks.registerBoxAdapters) {
        hooks.registerBoxAdapters();
    }

    if (hooks.registerConfigService) {
        hooks.registerConfigService();
    }
    if (hooks.homeServices) {
        if (auto services = hooks.homeServices()) {
            Registry::put<HomeServices>(std::move(services));
        }
    }
    HomeServices &services = HomeServices::current();
    Registry::put<ThemeColorController>();

    co_await TermTheme::initTheme(
        [&services](const QString &name) { return services.loadSetting(name); });

    if (hooks.registerActiveStatusService) {
        hooks.registerActiveStatusService();
    }

    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window->centre();
    auto *app = new MyApp(window, MyApp::Hooks{std::move(hooks.buildHintIndex), std::move(hooks.sendStartupRequest)});
    // Widgets must go before the application object does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [root = QPointer<MyApp>(app)] { delete root.data(); });
    if (qEnvironmentVariableIsSet("TOLVEX_STARTUP_PROBE")) {
        window->winId();  // creates the native window to watch
        window->windowHandle()->installEventFilter(new ShownProbe(window));
    }
    window->show();
    window->raise();
    window->activateWindow();
    co_return app;
}

} // namespace tolvex
