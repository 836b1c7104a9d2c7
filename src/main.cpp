#include "core/common/util/ErrorLog.h"
#include "core/common/util/GuardedApplication.h"
#include "core/common/util/Task.h"
#include "core/http/HttpService.h"
#include "core/logic/command_hint/ShortcutCommands.h"
#include "core/logic/command_hint/ShortcutSearchService.h"
#include "view/common/widget/ToastHost.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"

int main(int argc, char **argv) {
    tolvex::installToolkitErrorHook();
    tolvex::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TolvexPro"));

    tolvex::StartupHooks hooks;
    hooks.createServiceClient = [&app] {
        tolvex::ToastHost::install();
        // Lives until the process ends; its constructor registers the stores.
        tolvex::HttpService::setShared(new tolvex::HttpService(&app));
    };
    hooks.buildHintIndex = [] {
        tolvex::ShortcutSearchService::instance().init(tolvex::ShortcutCommands::defaultShortcutCommands());
    };
    hooks.sendStartupRequest = [] {
        tolvex::startDetached(tolvex::httpService().get(
            QStringLiteral("/download/18"), {},
            {[](const tolvex::Json &) {}, [](const tolvex::HttpFailure &) {}, [] {}}));
    };
    tolvex::startDetached(tolvex::runStartup(std::move(hooks)));
    return QApplication::exec();
}
