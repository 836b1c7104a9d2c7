#include "view/desktop/hosts/HostsWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/hosts/HostsLogic.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/index/RoutePages.h"

namespace tolvex {

HostsLogic *hostsLogic() {
    if (auto *found = Registry::tryFind<HostsLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<HostsLogic>();
}

void registerHostsPages() {
    RoutePages::setBuilder(RoutePages::kHosts, [](QWidget *parent) { return new HostsPage(parent); });
}

} // namespace tolvex
