#include "view/desktop/term/TermWiring.h"

#include "core/common/registry/Registry.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/term/SessionDialogs.h"
#include "view/desktop/term/ShortcutOverlay.h"
#include "view/desktop/term/TermFeatures.h"
#include "view/desktop/term/TermPage.h"

namespace tolvex {

TermLogic::Dependencies termDependencies(NewFeaturesCarousel::VersionStore versions) {
    TermLogic::Dependencies d;
    d.showShortcutOverlay = [](TermLogic &logic) { ShortcutOverlay::show(logic); };
    d.showNewFeatures = [versions] { NewFeaturesCarousel::show(termNewFeatures(), versions); };
    d.sessionPrompts = sessionDialogs();
    return d;
}

TermLogic *termLogic() {
    if (auto *found = Registry::tryFind<TermLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<TermLogic>(termDependencies());
}

void registerTermPages(RoutePages &pages) {
    pages.plug(RoutePages::kTerm, [](QWidget *parent) { return new TermPage(parent); });
}

} // namespace tolvex
