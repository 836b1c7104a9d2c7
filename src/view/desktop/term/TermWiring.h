#pragma once

#include "core/common/registry/Registry.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/NewFeaturesCarousel.h"

namespace tolvex {

class RoutePages;

// An application-wide controller: the registered one, or a new one tied to no
// page (these are registered at start-up; tests may build pages without them).
template <class T>
T *appWide() {
    if (auto *found = Registry::tryFind<T>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<T>();
}

// What the terminal page's controller uses in the application: the page's
// shortcut overlay, its new features (presented unless `versions` says this
// version's were) and the connection dialogs its sessions ask through.
TermLogic::Dependencies termDependencies(NewFeaturesCarousel::VersionStore versions = {});

// The run-long terminal page controller, registered outside any page scope:
// sessions, panel geometry, font and shortcuts live for the whole run.
TermLogic *termLogic();

// Plugs the terminal page into the route table; call once at start-up.
void registerTermPages(RoutePages &pages);

} // namespace tolvex
