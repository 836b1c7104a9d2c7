#include "core/common/util/ErrorLog.h"
#include "core/common/util/GuardedApplication.h"
#include "view/desktop/home/MainWindow.h"

int main(int argc, char **argv) {
    tolvex::installToolkitErrorHook();
    tolvex::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TolvexPro"));

    tolvex::MainWindow window;
    window.centre();
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
