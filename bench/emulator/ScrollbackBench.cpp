// What a deep scroll-back costs: the heap a terminal holds after 10,000 short
// or longer lines at 200 columns, and write throughput with a full ring of 10,000 lines
// against one of 1,000 (a longer ring must not make output slower per byte).
#include "emulator/core/Terminal.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <random>
#include <string>

using namespace tolvex::emu;

namespace {

constexpr int kSbCols = 200;
constexpr int kSbRows = 50;

// What `seq` prints through a pty: numbers, one a line, the newline made \r\n.
std::string seqOutput(int lines) {
    std::string s;
    for (int i = 1; i <= lines; ++i)
        s += std::to_string(i) + "\r\n";
    return s;
}

// Lines of 40 to 200 printable characters, about 4 MB.
std::string mixedLines() {
    std::mt19937 rng(11);
    std::string s;
    while (s.size() < (4u << 20)) {
        const int n = 40 + static_cast<int>(rng() % 161);
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(' ' + rng() % 95);
        s += "\r\n";
    }
    return s;
}

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void writeChunked(Terminal &t, const std::string &data) {
    constexpr std::size_t kRead = 4096; // a typical read from the session
    for (std::size_t off = 0; off < data.size(); off += kRead)
        t.writeUtf8(std::string_view(data).substr(off, kRead));
}

// Heap held by a terminal with a 10,000-line ring after `data`, both buffers
// included.
void measureHeld(benchmark::State &state, const std::string &data) {
    double bytes = 0;
    double perLine = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto t = std::make_unique<Terminal>(10000);
        t->resize(kSbCols, kSbRows);
        writeChunked(*t, data);
        const std::size_t after = heapInUse();
        bytes = static_cast<double>(after - before);
        perLine = bytes / t->buffer().height();
        benchmark::DoNotOptimize(t->buffer().cursorX());
    }
    state.counters["heapMB"] = bytes / 1e6;
    state.counters["bytesPerLine"] = perLine;
}

// `seq 10000`.
void BM_Scrollback_SeqMemory(benchmark::State &state) { measureHeld(state, seqOutput(10000)); }

// About 10,000 lines of 40 to 200 printable characters.
void BM_Scrollback_MixedMemory(benchmark::State &state) { measureHeld(state, mixedLines().substr(0, 1200000)); }

// Output written into a ring that is already full, so every line feed drops
// the oldest line; range(0) is the ring's size, range(1) the stream.
void BM_Scrollback_FullRingWrite(benchmark::State &state) {
    const int maxLines = static_cast<int>(state.range(0));
    static const std::string mixed = mixedLines();
    static const std::string seq = seqOutput(400000);
    const std::string &data = state.range(1) == 0 ? mixed : seq;
    Terminal t(maxLines);
    t.resize(kSbCols, kSbRows);
    while (t.buffer().height() < maxLines)
        writeChunked(t, data);
    for (auto _ : state) {
        writeChunked(t, data);
        benchmark::DoNotOptimize(t.buffer().cursorX());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
    state.SetLabel(state.range(1) == 0 ? "mixed lines" : "seq");
}

} // namespace

BENCHMARK(BM_Scrollback_SeqMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scrollback_MixedMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scrollback_FullRingWrite)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"ring", "stream"})
    ->Unit(benchmark::kMillisecond);
