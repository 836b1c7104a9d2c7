#pragma once

namespace tolvex {

// Plugs the settings page into the route table and shows the update check's
// offers in the overlay; call once at start-up.
void registerSettingsPages();

} // namespace tolvex
