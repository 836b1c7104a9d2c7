#include "core/logic/pages/index/IndexLogic.h"

namespace tolvex {

void IndexLogic::navigate(const QString &route) {
    state.currentRoute.set(route);
    // Navigating to the route already shown still replaces the page.
    if (state.navigatorKey.exists()) {
        state.navigatorKey.replace(route);
    }
}

} // namespace tolvex
