#pragma once

namespace tolvex {

// A session's connection as TermModel::connectionState holds it: connected
// (also the value before the first attempt), connecting, disconnected or failed.
enum ConnectionState : int { Connected = 0, Connecting = 1, Disconnected = 2 };

} // namespace tolvex
