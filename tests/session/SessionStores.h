#pragma once

namespace tolvex::test {

// A data folder for the stores a session reads (in the current home): box
// adapters, sealer and store folder, then the settings, host, key and forward
// stores loaded. Kept apart from the SSH headers, whose one-shot awaitable
// shares its name with the box store's.
void openSessionStores();
void closeSessionStores();

} // namespace tolvex::test
