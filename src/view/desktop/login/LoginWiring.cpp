/*
 * Plugs in a builder only; the page itself is created when the route is built.
 */
#include "view/desktop/login/LoginWiring.h"

#include "view/desktop/index/RoutePages.h"
#include "view/desktop/login/LoginPage.h"

namespace tolvex {

void registerAccountPages(RoutePages &pages) {
    pages.plug(RoutePages::kLogin, [](QWidget *parent) { return new LoginPage(parent); });
}

} // namespace tolvex
