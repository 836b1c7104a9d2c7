#pragma once

namespace tolvex {

// Starts the cloud upload of the shared client without waiting when its
// settings store has "sync_time" 2 ("发生修改时"); the stores call it after
// their adds and updates.
void autoSyncCloud();

} // namespace tolvex
