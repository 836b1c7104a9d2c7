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
#include <QPointer>

namespace tolvex {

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
    window->show();
    window->raise();
    window->activateWindow();
    co_return app;
}

} // namespace tolvex
