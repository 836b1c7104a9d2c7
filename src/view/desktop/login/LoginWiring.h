#pragma once

namespace tolvex {

class RoutePages;

// Gives the route "/login" its page (a fresh one each time it is shown).
void registerAccountPages(RoutePages &pages);

} // namespace tolvex
