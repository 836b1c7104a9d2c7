// What the server monitor costs this process: CPU time (all threads: the UI
// loop that parses the reports and the SSH workers that carry them) per minute
// of wall time while N sessions to the loopback sshd run their probes on the
// real 1 s schedule. The window is TOLVEX_BENCH_SECONDS long (60 by default).
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/term/TermModel.h"
#include "support/EventLoopWait.h"
#include "support/SshdFixture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace tolvex;
using namespace tolvex::test;

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_MonitorCpuPerMinute(benchmark::State &state) {
    QString why;
    if (!SshdFixture::userReady(&why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    TempHome home;
    openSessionStores();
    TermModel::pauses() = {0, 0, 0};
    TermModel::knownHostsPathOverride() = QDir(home.path()).filePath("known_hosts");
    SessionPrompts::instance().verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    SshdFixture sshd;
    if (!sshd.start(&why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const int sessions = static_cast<int>(state.range(0));
    const int seconds =
        qEnvironmentVariableIsSet("TOLVEX_BENCH_SECONDS") ? qEnvironmentVariableIntValue("TOLVEX_BENCH_SECONDS") : 60;
    DataWrittenController sink;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TermModel>> models;
        for (int i = 0; i < sessions; ++i) {
            auto h = std::make_shared<HostModel>();
            h->id = QStringLiteral("bench%1").arg(i);
            h->ipAddress = QStringLiteral("127.0.0.1");
            h->port = sshd.port();
            h->username = SshdFixture::user();
            h->password = SshdFixture::password();
            h->encoding = QStringLiteral("utf-8");
            models.push_back(
                std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, h->id + "_u", nullptr));
            startDetached(models.back()->reConnect(&sink));
        }
        // Connected, and every kind of report in once.
        const bool ready = waitUntil(
            [&] {
                for (const auto &m : models) {
                    if (!m->cpuGroup().has_value() || m->topProcesses().top_processes.empty()) {
                        return false;
                    }
                }
                return true;
            },
            120000);
        if (!ready) {
            state.SkipWithError("the sessions did not all report");
            break;
        }
        int reports = 0;
        for (const auto &m : models) {
            QObject::connect(&m->cpuGroup, &ObservableBase::changed, [&reports] { ++reports; });
        }
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processCpuSeconds() - cpu0;
        const double minutes = static_cast<double>(wall.elapsed()) / 60000.0;
        state.counters["sessions"] = sessions;
        state.counters["cpu_s_per_min"] = cpu / minutes;
        state.counters["pct_of_core"] = 100.0 * cpu / (minutes * 60.0);
        state.counters["cpu_reports"] = reports;
        models.clear();
    }
    closeSessionStores();
}
BENCHMARK(BM_MonitorCpuPerMinute)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
