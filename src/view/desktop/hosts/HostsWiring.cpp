#include "view/desktop/hosts/HostsWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/term/TermWiring.h"
#include "session/termpage/TermLogic.h"

namespace tolvex {

HostsLogic::Dependencies hostsDependencies() {
    HostsLogic::Dependencies d;
    d.createTerm = [](std::shared_ptr<HostModel> host) { termLogic()->createTerm(std::move(host), PaneIndex::Main); };
    return d;
}

HostsLogic *hostsLogic() {
    if (auto *found = Registry::tryFind<HostsLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<HostsLogic>(hostsDependencies());
}

void registerHostsPages(RoutePages &pages) {
    pages.plug(RoutePages::kHosts, [](QWidget *parent) { return new HostsPage(parent); });
}

} // namespace tolvex
