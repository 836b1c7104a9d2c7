// Cost of one key press through the default cascade and of one mouse report.

#include "emulator/core/input/BracketedPaste.h"
#include "emulator/core/input/KeyInput.h"
#include "emulator/core/input/MouseInput.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tolvex::emu;

// A letter with Control scans the whole key table before the Control rule answers.
void BM_KeyControlLetter(benchmark::State &state) {
    const InputModes modes;
    for (auto _ : state)
        benchmark::DoNotOptimize(defaultInputHandler().call({TerminalKey::keyC, false, true, false, modes}));
}
BENCHMARK(BM_KeyControlLetter);

void BM_KeyModifiedF12(benchmark::State &state) {
    const InputModes modes;
    for (auto _ : state)
        benchmark::DoNotOptimize(defaultInputHandler().call({TerminalKey::f12, true, true, false, modes}));
}
BENCHMARK(BM_KeyModifiedF12);

void BM_MouseSgrPress(benchmark::State &state) {
    InputModes modes;
    modes.mouseMode = MouseMode::upDownScrollMove;
    modes.mouseReportMode = MouseReportMode::sgr;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            defaultMouseHandler().call({TerminalMouseButton::left, TerminalMouseButtonState::down, {120, 40}, modes}));
}
BENCHMARK(BM_MouseSgrPress);

void BM_FramePaste64KiB(benchmark::State &state) {
    const std::u32string text(64 * 1024, U'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(frameBracketedPaste(text));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size())); // code points
}
BENCHMARK(BM_FramePaste64KiB);

} // namespace
