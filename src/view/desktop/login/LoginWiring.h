#pragma once

namespace tolvex {

// Gives the route "/login" its page (a fresh one each time it is shown).
void registerAccountPages();

} // namespace tolvex
