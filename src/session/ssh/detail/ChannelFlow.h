#pragma once

#include <QtGlobal>

#include <atomic>

#include <sched.h>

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

// After waking the thread at the other end with a key or its echo: lets it
// run now when the scheduler queued it behind us on this CPU (as it often
// does on virtual machines) instead of after the rest of our turn. With the
// thread already running elsewhere this returns at once.
inline void handOverCpu() { sched_yield(); }

} // namespace tolvex::detail
