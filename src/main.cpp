#include "GuardedApplication.h"

#include "core/common/util/ErrorLog.h"
#include "core/common/util/StartupTrace.h"
#include "core/common/util/SystemRandom.h"
#include "core/common/util/Task.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/Startup.h"

#include <QDBusConnection>
#include <QThreadPool>

int main(int argc, char **argv) {
    tolvex::startupMark("main");
    tolvex::installToolkitErrorHook();
    tolvex::useSystemRandom();
    tolvex::GuardedApplication app(argc, argv);
    tolvex::startupMark("application");
    // The first session-bus connection (the accessibility bridge asks for one)
    // blocks its caller until the bus answers, or until autolaunch gives up
    // where none runs: made on a pool thread, it overlaps the start.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
    QApplication::setApplicationName(QStringLiteral("TolvexPro"));
    tolvex::startDetached(tolvex::runStartup(tolvex::applicationStartupHooks(&app)));
    return QApplication::exec();
}
