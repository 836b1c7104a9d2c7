#pragma once

namespace tolvex {

class CommandMarketLogic;
class RoutePages;

// The run-long market controller, registered outside any page scope on first
// use (by the market page or the command panel); its onInit loads page 1 and
// the categories then.
CommandMarketLogic *commandMarketLogic();

// Plugs the market page into the route table; call once at start-up.
void registerCommandMarketPage(RoutePages &pages);

} // namespace tolvex
