/*
 * Finds or creates the one market controller in the registry and plugs a factory for the market
 * page into the route table.
 */
#include "view/desktop/command_market/CommandMarketWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/command_market/CommandMarketLogic.h"
#include "view/desktop/command_market/CommandMarketPage.h"
#include "view/desktop/index/RoutePages.h"

namespace tolvex {

CommandMarketLogic *commandMarketLogic() {
    if (auto *found = Registry::tryFind<CommandMarketLogic>()) {
        return found;
    }
    // With kNoScope the new entry belongs to no page scope, so closing the page that asked first
    // does not end it.
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<CommandMarketLogic>();
}

void registerCommandMarketPage(RoutePages &pages) {
    pages.plug(RoutePages::kCommandMarket, [](QWidget *parent) { return new CommandMarketPage(parent); });
}

} // namespace tolvex
