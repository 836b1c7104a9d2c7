#include "GuardedApplication.h"

#include "core/common/util/ErrorLog.h"
#include "core/common/util/StartupTrace.h"
#include "core/common/util/Task.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/Startup.h"

int main(int argc, char **argv) {
    tolvex::startupMark("main");
    tolvex::installToolkitErrorHook();
    tolvex::GuardedApplication app(argc, argv);
    tolvex::startupMark("application");
    QApplication::setApplicationName(QStringLiteral("TolvexPro"));
    tolvex::startDetached(tolvex::runStartup(tolvex::applicationStartupHooks(&app)));
    return QApplication::exec();
}
