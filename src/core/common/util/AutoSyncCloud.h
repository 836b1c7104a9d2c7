#pragma once

#include <functional>
#include <optional>

namespace tolvex {

// Starts the cloud upload without waiting when the setting "sync_time" is 2
// ("发生修改时"); the stores call it after their adds and updates.
void autoSyncCloud();

// The value of the setting "sync_time", or nothing when the record is missing.
// The settings store installs the real reader; returns the previous one.
using SyncTimeReader = std::function<std::optional<int>()>;
SyncTimeReader setSyncTimeReader(SyncTimeReader reader);

} // namespace tolvex
