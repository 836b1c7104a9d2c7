#pragma once

namespace tolvex {

// With TOLVEX_STARTUP_TRACE set, prints "startup-mark <name> <epoch-ns>
// <thread-cpu-ns> <process-cpu-ns>" on standard error, so a caller that knows
// when it started the process can see where the start-up time goes, and how
// much of it was work rather than waiting. Costs one check otherwise.
void startupMark(const char *name);

} // namespace tolvex
