// Headless write throughput of our terminal against libvterm on the same bytes
// (200 x 50, 1000 lines of scroll-back), and the reflow of a full ring.
#include "emulator/core/Terminal.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tolvex::emu;

namespace {

constexpr int kCols = 200;
constexpr int kRows = 50;
constexpr int kScrollback = 1000;
constexpr std::size_t kChunk = 4096; // a typical read from the session
constexpr std::size_t kTarget = 4 << 20;

std::string asciiStream() {
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kTarget) {
        const int n = 40 + static_cast<int>(rng() % 160);
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(' ' + rng() % 95);
        s += "\r\n";
    }
    return s;
}

std::string sgrStream() {
    std::mt19937 rng(2);
    std::string s;
    while (s.size() < kTarget) {
        int cells = 0;
        while (cells < 150) {
            switch (rng() % 4) {
            case 0: s += "\x1b[38;5;" + std::to_string(rng() % 256) + "m"; break;
            case 1: s += "\x1b[" + std::to_string(31 + rng() % 7) + ";" + std::to_string(41 + rng() % 7) + "m"; break;
            case 2: s += "\x1b[1m"; break;
            default: s += "\x1b[0m"; break;
            }
            const int n = 2 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i)
                s += static_cast<char>('a' + rng() % 26);
            cells += n;
        }
        s += "\x1b[0m\r\n";
    }
    return s;
}

std::string cjkStream() {
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < kTarget) {
        const int n = 30 + static_cast<int>(rng() % 70);
        for (int i = 0; i < n; ++i) {
            const char32_t c = 0x4E00 + rng() % 0x5000;
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
        s += "\r\n";
    }
    return s;
}

// Matches in colour, each closed by an erase to the end of the line, as grep
// and compilers colour their output.
std::string eraseLineStream() {
    std::mt19937 rng(5);
    std::string s;
    while (s.size() < kTarget) {
        const int words = 4 + static_cast<int>(rng() % 12);
        for (int w = 0; w < words; ++w) {
            std::string word;
            const int n = 2 + static_cast<int>(rng() % 9);
            for (int i = 0; i < n; ++i)
                word += static_cast<char>('a' + rng() % 26);
            s += rng() % 3 == 0 ? "\x1b[01;31m\x1b[K" + word + "\x1b[m\x1b[K " : word + " ";
        }
        s += "\x1b[K\r\n";
    }
    return s;
}

// The lines the session bench's remote `cat` reads: ASCII, then four wide
// characters, CR LF.
std::string catLineStream() {
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789 "
                             "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6\r\n";
    std::string s;
    while (s.size() < kTarget)
        s += line;
    return s;
}

const std::string &stream(int kind) {
    static const std::string streams[] = {asciiStream(), sgrStream(), cjkStream(), eraseLineStream(), catLineStream()};
    return streams[kind];
}

void oursWrite(benchmark::State &state, int kind, std::size_t chunk = kChunk) {
    const std::string &data = stream(kind);
    Terminal t(kScrollback);
    t.resize(kCols, kRows);
    for (auto _ : state) {
        for (std::size_t off = 0; off < data.size(); off += chunk)
            t.writeUtf8(std::string_view(data).substr(off, chunk));
        benchmark::DoNotOptimize(t.buffer().cursorX());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

// libvterm keeps no scroll-back itself: like any application using it, lines
// pushed off the screen are copied into a ring of kScrollback lines.
struct VtermScrollback {
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(static_cast<std::size_t>(kScrollback) * kCols);
    std::size_t next = 0;
    static int push(int cols, const VTermScreenCell *line, void *user) {
        auto *self = static_cast<VtermScrollback *>(user);
        std::memcpy(&self->cells[self->next * kCols], line, sizeof(VTermScreenCell) * static_cast<std::size_t>(cols));
        self->next = (self->next + 1) % kScrollback;
        return 1;
    }
};

void vtermWrite(benchmark::State &state, int kind, bool keepScrollback) {
    const std::string &data = stream(kind);
    VTerm *vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen *scr = vterm_obtain_screen(vt);
    VtermScrollback sb;
    VTermScreenCallbacks cb{};
    cb.sb_pushline = &VtermScrollback::push;
    if (keepScrollback)
        vterm_screen_set_callbacks(scr, &cb, &sb);
    vterm_screen_reset(scr, 1);
    for (auto _ : state) {
        for (std::size_t off = 0; off < data.size(); off += kChunk)
            vterm_input_write(vt, data.data() + off, std::min(kChunk, data.size() - off));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
    vterm_free(vt);
}

void BM_Ours_Ascii(benchmark::State &s) { oursWrite(s, 0); }
void BM_Vterm_Ascii(benchmark::State &s) { vtermWrite(s, 0, true); }
void BM_VtermNoScrollback_Ascii(benchmark::State &s) { vtermWrite(s, 0, false); }
void BM_Ours_SgrHeavy(benchmark::State &s) { oursWrite(s, 1); }
void BM_Vterm_SgrHeavy(benchmark::State &s) { vtermWrite(s, 1, true); }
void BM_VtermNoScrollback_SgrHeavy(benchmark::State &s) { vtermWrite(s, 1, false); }
void BM_Ours_Cjk(benchmark::State &s) { oursWrite(s, 2); }
void BM_Vterm_Cjk(benchmark::State &s) { vtermWrite(s, 2, true); }
void BM_VtermNoScrollback_Cjk(benchmark::State &s) { vtermWrite(s, 2, false); }
void BM_Ours_EraseLine(benchmark::State &s) { oursWrite(s, 3); }
void BM_Vterm_EraseLine(benchmark::State &s) { vtermWrite(s, 3, true); }
void BM_Ours_CatLines(benchmark::State &s) { oursWrite(s, 4); }
void BM_Vterm_CatLines(benchmark::State &s) { vtermWrite(s, 4, true); }
// As a session's shell channel hands them on in a fast stream.
void BM_Ours_CatLines64K(benchmark::State &s) { oursWrite(s, 4, 64 * 1024); }

// A full ring of 1000 lines re-wrapped from 200 to 80 columns and back. Each
// round starts from a freshly filled ring, since shrinking drops the oldest lines.
void fillRing(Terminal &t) {
    std::mt19937 rng(4);
    std::string all;
    for (int i = 0; i < kScrollback; ++i) {
        const int n = 60 + static_cast<int>(rng() % 141);
        for (int k = 0; k < n; ++k)
            all += static_cast<char>('a' + rng() % 26);
        all += "\r\n";
    }
    t.writeUtf8(all);
}

void BM_Reflow_200_80_200(benchmark::State &state) {
    std::int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Terminal>(kScrollback);
        t->resize(kCols, kRows);
        fillRing(*t);
        lines = t->buffer().height();
        state.ResumeTiming();
        t->resize(80, kRows);
        t->resize(kCols, kRows);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.counters["ringLines"] = static_cast<double>(lines);
}

void BM_Reflow_200_80(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Terminal>(kScrollback);
        t->resize(kCols, kRows);
        fillRing(*t);
        state.ResumeTiming();
        t->resize(80, kRows);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Ours_Ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_Ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtermNoScrollback_Ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SgrHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_SgrHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtermNoScrollback_SgrHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Cjk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_Cjk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtermNoScrollback_Cjk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_EraseLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_EraseLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_CatLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_CatLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_CatLines64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reflow_200_80_200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reflow_200_80)->Unit(benchmark::kMillisecond);
