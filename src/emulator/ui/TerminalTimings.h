#pragma once

#include <QtGlobal>

#include <functional>

namespace tolvex::emu {

// The times a terminal view's timed behaviour follows: the blink period, how
// soon a second tap still makes a double tap, how long a press is held to
// select a word, how often a drag at the edge scrolls a step, and how often
// streaming output repaints. All read the one clock `now` (milliseconds,
// monotonic), so a test can replace the clock and step it instead of sleeping.
struct TerminalTimings {
    static constexpr int kPlatformLongPress = -1;

    int blinkIntervalMs = 500;
    int doubleTapTimeoutMs = 300;
    int longPressMs = kPlatformLongPress; // the platform's press-and-hold interval
    int autoScrollStepMs = 100;
    // Output arriving faster than this is painted at most once per interval;
    // the first change after a pause is painted at once.
    int frameIntervalMs = 16;
    std::function<qint64()> now; // empty: a steady clock

    qint64 nowMs() const;
    int longPressInterval() const;
};

} // namespace tolvex::emu
