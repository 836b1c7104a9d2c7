#include "GuardedApplication.h"

#include "core/common/util/Task.h"

namespace tolvex {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        detail::reportCurrentException();
        return false;
    }
}

} // namespace tolvex
