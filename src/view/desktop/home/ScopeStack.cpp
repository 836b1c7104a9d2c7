#include "view/desktop/home/ScopeStack.h"

#include <algorithm>

namespace tolvex {

namespace {
Registry::ScopeId g_page = Registry::kNoScope;
std::vector<Registry::ScopeId> g_dialogs;
} // namespace

void ScopeStack::apply() { Registry::instance().setCurrentScope(g_dialogs.empty() ? g_page : g_dialogs.back()); }

Registry::ScopeId ScopeStack::replacePage() {
    auto &reg = Registry::instance();
    reg.markScope(g_page);
    g_page = reg.openScope();
    apply();
    return g_page;
}

Registry::ScopeId ScopeStack::pushDialog() {
    const auto scope = Registry::instance().openScope();
    g_dialogs.push_back(scope);
    apply();
    return scope;
}

void ScopeStack::disposeDialog(Registry::ScopeId scope) {
    auto it = std::find(g_dialogs.begin(), g_dialogs.end(), scope);
    if (it == g_dialogs.end()) {
        return;
    }
    g_dialogs.erase(it);
    apply();
    Registry::instance().disposeScope(scope);
}

Registry::ScopeId ScopeStack::pageScope() { return g_page; }

void ScopeStack::reset() {
    g_page = Registry::kNoScope;
    g_dialogs.clear();
    apply();
}

} // namespace tolvex
