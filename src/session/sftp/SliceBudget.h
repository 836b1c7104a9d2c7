#pragma once

#include <chrono>
#include <cstdint>

namespace tolvex {

// How much one step of a transfer may do on the connection's worker before it
// hands the worker back to the shell: the first limit reached ends the step.
// A keystroke posted during a step is sent after it and its echo, read by the
// next step, is handed on after that one: the shell's echo waits about two
// steps, so they stay short (a step's return costs one round trip to the UI
// thread, while the requests in flight keep the server busy).
struct SliceBudget {
    std::int64_t bytes = 4 * 1024 * 1024;
    std::chrono::milliseconds time{4};
};

} // namespace tolvex
