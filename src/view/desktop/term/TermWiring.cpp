#include "view/desktop/term/TermWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/hosts/HostsLogic.h"
#include "session/term/TermLogic.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/term/ShortcutOverlay.h"
#include "view/desktop/term/TermPage.h"

namespace tolvex {

TermLogic *termLogic() {
    if (auto *found = Registry::tryFind<TermLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<TermLogic>();
}

void registerTermPages() {
    RoutePages::setBuilder(RoutePages::kTerm, [] { return new TermPage; });
    HostsLogic::createTermHook() = [](std::shared_ptr<HostModel> host) {
        termLogic()->createTerm(std::move(host), PaneIndex::Main);
    };
    TermLogic::showShortcutOverlayHook() = [](TermLogic &logic) { ShortcutOverlay::show(logic); };
}

} // namespace tolvex
