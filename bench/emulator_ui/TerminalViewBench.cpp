// Painting and output absorption of the terminal view, offscreen.
#include "emulator/core/Terminal.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/ui/TerminalView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

using namespace tolvex::emu;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "emulator_ui_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

TerminalStyle benchStyle() {
    TerminalStyle s;
    s.fontSize = 14;
    s.fontFamily = QStringLiteral("DejaVu Sans Mono");
    return s;
}

// Lines where every few cells change colour and attributes, as colourful
// listings, compiler output and prompts do.
std::string sgrHeavyText(std::size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(bytes + 256);
    static const char *words[] = {"drwxr-xr-x", "admin",     "4096", "main.cpp", "error:", "warning", "->",   "Mar",
                                  "release",    "deploy.sh", "ok",   "[1/42]",   "nginx",  "build",   "中文", "日志"};
    int column = 0;
    while (out.size() < bytes) {
        switch (rng() % 4) {
        case 0: out += "\x1b[38;5;" + std::to_string(rng() % 256) + "m"; break;
        case 1: out += "\x1b[48;5;" + std::to_string(rng() % 256) + "m"; break;
        case 2: out += "\x1b[" + std::to_string(1 + rng() % 9) + ";3" + std::to_string(rng() % 8) + "m"; break;
        default: out += "\x1b[0m"; break;
        }
        const std::string w = words[rng() % 16];
        out += w;
        out += ' ';
        column += int(w.size()) + 1;
        if (column > 180) {
            out += "\x1b[0m\r\n";
            column = 0;
        }
    }
    return out;
}

void BM_PaintFullFrame(benchmark::State &state) {
    ensureApp();
    auto terminal = std::make_shared<Terminal>(1000);
    TerminalView view(terminal);
    view.setTextStyle(benchStyle());
    const QSizeF cell = view.renderTerminal().cellSize();
    view.resize(int(std::ceil(cell.width() * 200)) + 1, int(std::ceil(cell.height() * 50)) + 1);
    view.show();
    QApplication::processEvents();
    terminal->writeUtf8(sgrHeavyText(60000, 7));
    QApplication::processEvents();
    if (terminal->width() != 200 || terminal->height() != 50)
        state.SkipWithError("grid is not 200 x 50");
    const bool cold = state.range(0) != 0;
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    RenderTerminal &render = view.renderTerminal();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            render.painter().cache().clear();
            state.ResumeTiming();
        }
        image.fill(view.theme().background);
        QPainter p(&image);
        render.paint(p);
    }
    state.counters["cells"] = 200 * 50;
}
BENCHMARK(BM_PaintFullFrame)->Arg(0)->Arg(1)->ArgNames({"coldCache"})->Unit(benchmark::kMillisecond);

// 50 MB of output arrives in 64 KiB chunks, one per turn of the event loop,
// while the shown view repaints. A 5 ms timer measures how long the loop
// is kept from its other work.
void BM_Absorb50MB(benchmark::State &state) {
    ensureApp();
    constexpr std::size_t kTotal = 50u << 20;
    constexpr std::size_t kChunk = 64u << 10;
    const std::string source = sgrHeavyText(4u << 20, 11);
    for (auto _ : state) {
        auto terminal = std::make_shared<Terminal>(1000);
        TerminalView view(terminal);
        view.setTextStyle(benchStyle());
        view.resize(1400, 800);
        view.show();
        QApplication::processEvents();
        int paints = 0;
        struct PaintCounter : QObject {
            int *count;
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &paints;
        view.viewport()->installEventFilter(&counter);

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 maxGap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            maxGap = std::max(maxGap, now - lastTick);
            lastTick = now;
        });
        std::size_t written = 0;
        std::size_t pos = 0;
        QTimer feeder;
        feeder.setInterval(0);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            if (pos + kChunk > source.size())
                pos = 0;
            terminal->writeUtf8(std::string_view(source).substr(pos, kChunk));
            pos += kChunk;
            written += kChunk;
            if (written >= kTotal) {
                feeder.stop();
                QApplication::exit(0);
            }
        });
        clock.start();
        ticker.start();
        feeder.start();
        QApplication::exec();
        const qint64 elapsed = clock.elapsed();
        state.SetIterationTime(double(elapsed) / 1000.0);
        state.counters["maxLoopGapMs"] = double(maxGap);
        state.counters["paints"] = paints;
        state.counters["MBps"] = double(written) / (1 << 20) / (double(elapsed) / 1000.0);
        view.viewport()->removeEventFilter(&counter);
    }
}
BENCHMARK(BM_Absorb50MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
