// Memory the application holds per SSH session: the real application over a
// temporary home opens sessions to a loopback sshd (the test user of
// scripts/test-setup.sh) one after another, each with its tab, its probes on
// the real schedule and its first reports in, and prints RssAnon and RssFile
// of this process after each, then the growth per session past the second.
// With TOLVEX_MEMORY_PAUSE set, it waits for that file to go away after the
// last session (a heap profiler can be pointed at it then).
//
//   view_session_memory_bench [sessions, default 10]
#include "view/BenchApp.h"
#include "session/term/SessionPrompts.h"
#include "session/term/TermModel.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/term/TermWiring.h"

#include <QFile>

#include <cstdio>

using namespace tolvex;
using bench::runFor;
using bench::waitFor;

namespace {

// kB of a line of /proc/self/status ("RssAnon:", "RssFile:").
long statusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    const int sessions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    bench::BenchHome home;
    QApplication app(argc, argv);
    MainWindow *window = bench::startApplication(app);
    if (!window) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    QString why;
    test::SshdFixture sshd;
    if (!test::SshdFixture::userReady(&why) || !sshd.start(&why)) {
        std::fprintf(stderr, "no sshd: %s\n", qPrintable(why));
        return 1;
    }
    termLogic()->sessionEnvironment.knownHostsPath = QDir(home.path()).filePath("known_hosts");
    termLogic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    std::printf("%-9s %10s %10s\n", "sessions", "RssAnon kB", "RssFile kB");
    std::vector<std::shared_ptr<TermModel>> open;
    std::vector<long> anon;
    for (int i = 0; i < sessions; ++i) {
        open.push_back(termLogic()->createTerm(bench::loopbackHost(sshd, QStringLiteral("mem%1").arg(i)), PaneIndex::Main));
        const auto &m = open.back();
        if (!waitFor([&] { return m->cpuGroup().has_value() && !m->topProcesses().top_processes.empty(); }, 120000)) {
            std::fprintf(stderr, "session %d did not report\n", i + 1);
            return 1;
        }
        bench::closeNewFeatures(window);
        runFor(1500); // a few more reports, and what they leave behind
        anon.push_back(statusKb("RssAnon:"));
        std::printf("%-9d %10ld %10ld\n", i + 1, anon.back(), statusKb("RssFile:"));
        std::fflush(stdout);
    }
    std::printf("per session past the second: %.2f MB\n",
                double(anon.back() - anon[1]) / 1024.0 / double(sessions - 2));
    if (const QByteArray pause = qgetenv("TOLVEX_MEMORY_PAUSE"); !pause.isEmpty()) {
        waitFor([&] { return !QFile::exists(QString::fromLocal8Bit(pause)); }, 24 * 3600 * 1000);
    }
    for (const auto &m : open) {
        termLogic()->closeTerm(m->termKey);
    }
    runFor(500);
    return 0;
}
