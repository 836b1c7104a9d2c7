#include "core/common/util/StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tolvex {

void startupMark(const char *name) {
    static const bool enabled = std::getenv("TOLVEX_STARTUP_TRACE") != nullptr;
    if (!enabled) {
        return;
    }
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "startup-mark %s %lld\n", name, static_cast<long long>(ns.count()));
    std::fflush(stderr);
}

} // namespace tolvex
