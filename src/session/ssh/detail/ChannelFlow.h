#pragma once

#include <QtGlobal>

#include <atomic>

namespace tolvex::detail {

// Bytes handed to the UI and not yet consumed; the worker stops reading a
// channel above a limit so a slow consumer throttles the remote side.
struct ChannelFlow {
    static constexpr qint64 kHighWater = 2 * 1024 * 1024;
    static constexpr qint64 kLowWater = 512 * 1024;
    std::atomic<qint64> inflight{0};
    std::atomic<bool> paused{false};
    // Input handed to the worker and not yet taken by the channel; replies
    // are dropped above the limit (a peer that stops reading holds it up).
    static constexpr qint64 kOutLimit = 256 * 1024;
    std::atomic<qint64> outQueued{0};
};

} // namespace tolvex::detail
