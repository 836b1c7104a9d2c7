#include "core/common/util/StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tolvex {

namespace {

long long cpuNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

void startupMark(const char *name) {
    static const bool enabled = std::getenv("TOLVEX_STARTUP_TRACE") != nullptr;
    if (!enabled) {
        return;
    }
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    // On a loaded machine the wall clock mostly measures the wait for a core;
    // the CPU times say what the start-up itself costs.
    std::fprintf(stderr, "startup-mark %s %lld %lld %lld\n", name, static_cast<long long>(ns.count()),
                 cpuNs(CLOCK_THREAD_CPUTIME_ID), cpuNs(CLOCK_PROCESS_CPUTIME_ID));
    std::fflush(stderr);
}

} // namespace tolvex
