// The keyword highlighting cost of one repaint: 20 rules over a full
// 10,000-line scroll-back while new output arrives (a few lines per frame).
// The whole-buffer pass is what a repaint cost when every rule rescanned
// every line; the incremental pass reads only the lines written since.
#include "emulator/core/Terminal.h"
#include "session/term/TermModel.h"
#if __has_include("session/highlight/KeywordHighlighter.h")
#include "core/model/HighlightModel.h"
#include "session/highlight/KeywordHighlighter.h"
#define TOLVEX_HAVE_INCREMENTAL 1
#endif

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tolvex;

namespace {

constexpr int kLines = 10000;
constexpr int kLinesPerFrame = 4;

const std::vector<std::pair<QString, std::uint32_t>> &ruleSet() {
    static const std::vector<std::pair<QString, std::uint32_t>> rules = [] {
        std::vector<std::pair<QString, std::uint32_t>> r{
            {R"((\d+\.){3}\d+(:\d+)?)", 0xFF55A9D3},
            {"error", 0xFFFF5555},
            {"warn(ing)?", 0xFFFFAA00},
            {R"(\bok\b)", 0xFF55FF55},
            {"fail(ed)?", 0xFFFF0000},
            {R"(\[[A-Z]+\])", 0xFFAAAAFF},
            {R"(/[a-z]+/[a-z]+)", 0xFF888888},
            {"root", 0xFFFF00FF},
            {R"(\d{4}-\d\d-\d\d)", 0xFF00FFFF},
            {"denied", 0xFFFF3333},
            {"timeout", 0xFFFF8800},
            {R"(0x[0-9a-f]+)", 0xFF99FF99},
        };
        for (int i = static_cast<int>(r.size()); i < 20; ++i) {
            r.emplace_back(QStringLiteral("keyword%1").arg(i), 0xFF000000u | static_cast<std::uint32_t>(i * 0x0A0B0C));
        }
        return r;
    }();
    return rules;
}

std::u32string logLine(std::mt19937 &rng, int n) {
    static const char *words[] = {"GET",     "/srv/data", "ok",         "error",   "192.168.1.20:8080",
                                  "[INFO]",  "root",      "2026-12-16", "warning", "connection",
                                  "timeout", "0x7ffe12",  "user",       "denied"};
    std::string s = std::to_string(n);
    while (s.size() < 90) {
        s += ' ';
        s += words[rng() % (sizeof words / sizeof *words)];
    }
    s += "\r\n";
    return std::u32string(s.begin(), s.end());
}

struct Session {
    Session() {
        static int argc = 1;
        static char name[] = "highlight_bench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        terminal->resize(200, 50);
        std::u32string all;
        for (int i = 0; i < kLines + 50; ++i) {
            all += logLine(rng, i);
        }
        terminal->write(all);
    }
    void newOutput() {
        std::u32string chunk;
        for (int i = 0; i < kLinesPerFrame; ++i) {
            chunk += logLine(rng, ++written);
        }
        terminal->write(chunk);
    }
    std::mt19937 rng{7};
    int written = 0;
    std::shared_ptr<emu::Terminal> terminal = std::make_shared<emu::Terminal>(kLines);
    TermModel model{terminal, std::make_shared<HostModel>(), QStringLiteral("bench"), nullptr};
};

// Every rule compiled and run over every line, rule after rule.
void BM_RepaintWholeBuffer(benchmark::State &state) {
    Session s;
    for (auto _ : state) {
        state.PauseTiming();
        s.newOutput();
        state.ResumeTiming();
        for (const auto &[pattern, color] : ruleSet()) {
            s.model.changeTextColorExp(pattern, color, 0);
        }
    }
}
BENCHMARK(BM_RepaintWholeBuffer)->Unit(benchmark::kMillisecond);

#ifdef TOLVEX_HAVE_INCREMENTAL
void BM_RepaintIncremental(benchmark::State &state) {
    Session s;
    std::vector<std::shared_ptr<HighlightModel>> models;
    for (const auto &[pattern, color] : ruleSet()) {
        auto m = std::make_shared<HighlightModel>();
        m->regex = pattern;
        m->color = QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        models.push_back(m);
    }
    KeywordRules rules;
    rules.sync(models);
    s.model.highlightKeywords(rules); // the first pass reads the whole scroll-back once
    for (auto _ : state) {
        state.PauseTiming();
        s.newOutput();
        state.ResumeTiming();
        rules.sync(models); // as every repaint does: unchanged rules are not compiled
        s.model.highlightKeywords(rules);
    }
}
BENCHMARK(BM_RepaintIncremental)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
