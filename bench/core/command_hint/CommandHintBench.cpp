#include "core/logic/pages/command_hint/ShortcutCommands.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"

#include <benchmark/benchmark.h>

namespace tolvex {
namespace {

// Building the index of the whole built-in table (done once at start-up).
void BM_IndexBuild(benchmark::State &state) {
    const auto &table = ShortcutCommands::defaultShortcutCommands();
    for (auto _ : state) {
        ShortcutSearchService service;
        service.init(table);
        benchmark::DoNotOptimize(service.prefixIndex().size());
    }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

// One look-up per typed key, as the terminal view does while the user types.
void BM_Search(benchmark::State &state) {
    ShortcutSearchService service;
    service.init(ShortcutCommands::defaultShortcutCommands());
    const QStringList typed = {"s", "ss", "ssh", "ssh-", "ssh-a", "ssh-ad", "ssh-add", "L", "LS", "ls -", "zip"};
    for (auto _ : state) {
        for (const QString &t : typed) {
            benchmark::DoNotOptimize(service.search(t).size());
        }
    }
    state.SetItemsProcessed(state.iterations() * typed.size());
}
BENCHMARK(BM_Search);

} // namespace
} // namespace tolvex
