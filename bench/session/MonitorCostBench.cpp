// What the server monitor costs, on both ends, while N sessions to a loopback
// sshd run their probes on the real 1 s schedule:
// - this process: CPU time (all threads: the UI loop that parses the reports
//   and the SSH workers that carry them);
// - the server: utime+stime of that sshd and every process under it, read from
//   /proc (children that ended count through their parent's cutime/cstime),
//   per session, beside an idle `ssh -tt` login to a second sshd measured over
//   the same window.
// The window is TOLVEX_BENCH_SECONDS long (60 by default). By default the
// periodic probes run in the session's probe shell. With
// TOLVEX_BENCH_PROBES=reference each periodic probe runs on an exec channel of
// its own with the script as it was before the scripts were made to start
// fewer processes (tests/session/probe_reference), raw to the login shell, for
// the figures before; with =channels every periodic probe runs ":" on an exec
// channel of its own once all reports are in: what such channels cost by
// themselves.
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/probes/ProbeScripts.h"
#include "session/ssh/SshClient.h"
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

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <ctime>
#include <map>
#include <unistd.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// CPU seconds of `root` and everything below it, ended children included.
double treeCpuSeconds(qint64 root) {
    std::map<qint64, qint64> parent;
    std::map<qint64, double> ticks;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        QFile f("/proc/" + entry + "/stat");
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = f.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 15) {
            continue;
        }
        parent[pid] = fields[1].toLongLong();
        ticks[pid] = fields[11].toDouble() + fields[12].toDouble() + fields[13].toDouble() + fields[14].toDouble();
    }
    double sum = 0;
    for (const auto &[pid, t] : ticks) {
        for (qint64 p = pid, depth = 0; p > 0 && depth < 64; p = parent.count(p) ? parent[p] : 0, ++depth) {
            if (p == root) {
                sum += t;
                break;
            }
        }
    }
    return sum / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The listening sshd of a fixture: the one started with its config.
qint64 sshdPid(const SshdFixture &sshd) {
    const QByteArray config = QDir(sshd.folder()).filePath("sshd_config").toUtf8();
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + entry + "/cmdline");
        // sshd writes its own title over the arguments; the config path stays in it.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(config) && !entry.isEmpty() &&
            entry.toLongLong() != QCoreApplication::applicationPid()) {
            return entry.toLongLong();
        }
    }
    return 0;
}

// The probe texts as they were, by the request that starts each probe.
std::map<ProbeScripts::Step, QString> referenceProbes() {
    using Step = ProbeScripts::Step;
    std::map<Step, QString> map;
    const std::pair<Step, const char *> names[] = {
        {Step::Network, "network"}, {Step::CpuBegin, "cpu"},           {Step::Memory, "memory"},
        {Step::Disk, "disk"},       {Step::TopBegin, "top_processes"},
    };
    for (const auto &[step, name] : names) {
        QFile f(QStringLiteral(TOLVEX_PROBE_REFERENCE_DIR "/") + name + ".sh");
        if (f.open(QIODevice::ReadOnly)) {
            map[step] = QString::fromUtf8(f.readAll());
        }
    }
    return map;
}

// The command on the client, holding what it needs itself: the session may go first.
QCoro::Task<SshExecResult> sendOn(std::shared_ptr<SshClient> client, QString command) {
    if (!client) {
        throw SshError(QStringLiteral("the session has no SSH connection"));
    }
    auto running = client->exec(command);
    SshExecResult r = co_await running;
    co_return r;
}

QCoro::Task<> relay(OneShot<QByteArray> from, OneShot<QByteArray> to) {
    try {
        QByteArray out = co_await from;
        to.complete(std::move(out));
    } catch (...) {
        to.fail(std::current_exception());
    }
}

QCoro::Task<> answerFrom(std::shared_ptr<SshClient> client, QString command, OneShot<QByteArray> answer) {
    try {
        auto running = sendOn(std::move(client), command);
        const SshExecResult r = co_await running;
        answer.complete(r.out);
    } catch (...) {
        answer.fail(std::current_exception());
    }
}

// Each probe on an exec channel of its own, as before the probe shell: a
// window's first request runs the whole script, its second one gives the output.
TermModel::ProbeRunner execPerProbe(TermModel *m, const std::map<ProbeScripts::Step, QString> *scripts,
                                    const bool *emptied) {
    auto running = std::make_shared<std::map<ProbeScripts::Step, OneShot<QByteArray>>>();
    return [m, scripts, emptied, running](ProbeScripts::Step step, OneShot<QByteArray> answer) {
        using Step = ProbeScripts::Step;
        if (step == Step::Cpu || step == Step::TopProcesses) {
            const Step begin = step == Step::Cpu ? Step::CpuBegin : Step::TopBegin;
            startDetached(relay((*running)[begin], answer));
            return;
        }
        const QString command = *emptied ? QStringLiteral(":") : scripts->at(step);
        if (step == Step::CpuBegin || step == Step::TopBegin) {
            OneShot<QByteArray> output;
            (*running)[step] = output;
            startDetached(answerFrom(m->sshClient, command, output));
            answer.complete({});
            return;
        }
        startDetached(answerFrom(m->sshClient, command, answer));
    };
}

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
    TermEnvironment env;
    env.pauses = {0, 0, 0};
    env.knownHostsPath = QDir(home.path()).filePath("known_hosts");
    env.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    SshdFixture sshd;
    if (!sshd.start(&why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    // The idle login to compare with: OpenSSH's client with a key, a shell on a pty, nothing typed.
    SshdFixture idleSshd;
    const auto key = SshdFixture::makeKey("ed25519", "");
    if (!key || !idleSshd.start(&why)) {
        state.SkipWithError("no second sshd for the idle login");
        return;
    }
    idleSshd.authorize(key->publicKey);
    const QString keyPath = QDir(home.path()).filePath("idle_key");
    {
        QFile k(keyPath);
        k.open(QIODevice::WriteOnly);
        k.write(key->privateKey.toUtf8());
        k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QProcess idle;
    idle.start("ssh", {"-tt", "-i", keyPath, "-p", QString::number(idleSshd.port()), "-o", "BatchMode=yes", "-o",
                       "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                       SshdFixture::user() + "@127.0.0.1"});
    if (!idle.waitForStarted(60000) ||
        !waitUntil([&] { return idle.bytesAvailable() > 0 || idle.state() != QProcess::Running; }, 60000) ||
        idle.state() != QProcess::Running) {
        const std::string err = QStringLiteral("the idle ssh -tt login did not start (state %1, error %2, exit %3): %4")
                                    .arg(idle.state())
                                    .arg(idle.error())
                                    .arg(idle.exitCode())
                                    .arg(QString::fromUtf8(idle.readAllStandardError()))
                                    .toStdString();
        state.SkipWithError(err.c_str());
        return;
    }
    const QString mode = qEnvironmentVariable("TOLVEX_BENCH_PROBES");
    const bool reference = mode == QLatin1String("reference");
    const bool bare = mode == QLatin1String("channels");
    bool emptied = false;
    const std::map<ProbeScripts::Step, QString> before = referenceProbes();
    const qint64 monitoredSshd = sshdPid(sshd);
    const qint64 idleSshdPid = sshdPid(idleSshd);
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
                std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, h->id + "_u", nullptr, env));
            if (reference || bare) {
                TermModel *m = models.back().get();
                m->probeRunner = execPerProbe(m, &before, &emptied);
            }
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
        emptied = bare;
        int reports = 0;
        for (const auto &m : models) {
            QObject::connect(&m->cpuGroup, &ObservableBase::changed, [&reports] { ++reports; });
        }
        const double cpu0 = processCpuSeconds();
        const double server0 = treeCpuSeconds(monitoredSshd);
        const double idle0 = treeCpuSeconds(idleSshdPid);
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processCpuSeconds() - cpu0;
        const double server = treeCpuSeconds(monitoredSshd) - server0;
        const double idleServer = treeCpuSeconds(idleSshdPid) - idle0;
        const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
        const double minutes = elapsed / 60.0;
        state.counters["sessions"] = sessions;
        state.counters["cpu_s_per_min"] = cpu / minutes;
        state.counters["pct_of_core"] = 100.0 * cpu / elapsed;
        state.counters["client_pct_per_session"] = 100.0 * cpu / elapsed / sessions;
        state.counters["server_pct_per_session"] = 100.0 * server / elapsed / sessions;
        state.counters["idle_ssh_server_pct"] = 100.0 * idleServer / elapsed;
        state.counters["cpu_reports"] = reports;
        models.clear();
    }
    idle.kill();
    idle.waitForFinished(10000);
    closeSessionStores();
}
BENCHMARK(BM_MonitorCpuPerMinute)->Arg(1)->Arg(2)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
