#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

namespace tolvex {

// Disk trouble a test stages for the boxes of one store, a trace of what
// reached the disk and the clock that names the copy of a damaged tail. The disk workers read it on their threads; the
// counts may change while boxes are open, the trace is fixed when it is made.
struct BoxDiskFaults {
    using Trace = std::function<void(const QString &event)>;

    // trace: told "synced <path>" for each file or folder made durable and
    // "cut <path>" for each cut data file, on the disk worker's thread.
    explicit BoxDiskFaults(Trace trace = {}) : trace(std::move(trace)) {}

    // The next n appends fail as a full disk would (a few bytes written, then ENOSPC).
    std::atomic<int> failAppends{0};
    // Each compaction first waits this long, so writes can queue behind it.
    std::atomic<int> holdCompactionMs{0};
    const Trace trace;
    // Set before a box opens; empty: the current time.
    std::function<QDateTime()> clock;

    // Takes one of the appends left to fail; false when none is left.
    bool takeFailedAppend() {
        for (int n = failAppends; n > 0;) {
            if (failAppends.compare_exchange_weak(n, n - 1)) {
                return true;
            }
        }
        return false;
    }
};

} // namespace tolvex
