#pragma once

namespace tolvex {

// With TOLVEX_STARTUP_TRACE set, prints "startup-mark <name> <epoch-ns>" on
// standard error, so a caller that knows when it started the process can see
// where the start-up time goes. Costs one check otherwise.
void startupMark(const char *name);

} // namespace tolvex
