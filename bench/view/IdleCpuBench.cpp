// CPU used by the application window at rest, in these scenes: the pointer
// resting on a terminal tab, a disconnected session's card shown, and two
// SSH sessions to a loopback sshd (the test user of scripts/test-setup.sh)
// with the pointer on a tab, the monitor panel open and then closed, their
// probes running on the real schedule. Starts the real application
// (offscreen unless QT_QPA_PLATFORM says otherwise) over a temporary home,
// and measures the process's CPU time (getrusage) while the event loop runs
// untouched for a while, with the wake-ups of its threads (context switches)
// and the timer events of the UI thread; IDLE_BENCH_WHO=1 names who paints,
// which threads wake and which objects get the timer events.
//
//   view_idle_bench [seconds per scene, default 10]
#include "view/BenchApp.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "core/model/HostModel.h"
#include "session/termpage/TermLogic.h"
#include "session/term/SessionPrompts.h"
#include "session/term/TermModel.h"
#include "support/SshdFixture.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"
#include "view/desktop/term/TermTab.h"
#include "view/desktop/term/TermWiring.h"
#include "view/desktop/term/widget/DisconnectedCard.h"

#include <QToolButton>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>

using namespace tolvex;
using bench::closeNewFeatures;
using bench::runFor;
using bench::waitFor;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts every paint event of the process.
class PaintTally : public QObject {
public:
    PaintTally() { _clock.start(); }
    long paints = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (qEnvironmentVariableIsSet("IDLE_BENCH_WHO")) {
                const QRect r = static_cast<QPaintEvent *>(e)->rect();
                QString path;
                for (QObject *p = o->parent(); p; p = p->parent()) {
                    path += QLatin1Char('/') + (p->objectName().isEmpty()
                                                    ? QString::fromLatin1(p->metaObject()->className())
                                                    : p->objectName());
                }
                std::fprintf(stderr, "paint %lld %s %s %dx%d %s\n", static_cast<long long>(_clock.elapsed()),
                             o->metaObject()->className(), qPrintable(o->objectName()), r.width(), r.height(),
                             qPrintable(path));
            }
        }
        return false;
    }

private:
    QElapsedTimer _clock; // milliseconds in the listing, to tell one report's repaint from the next
};

// Wake-ups of every thread of the process: its context switches (a thread that
// blocks and is woken counts one voluntary switch), by thread id, with names.
struct ThreadWakes {
    QString name;
    long long switches = 0;
};
std::map<long long, ThreadWakes> threadWakes() {
    std::map<long long, ThreadWakes> out;
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status("/proc/self/task/" + tid + "/status");
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        ThreadWakes w;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) {
                w.name = QString::fromUtf8(line.mid(5).trimmed());
            } else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
                w.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        out[tid.toLongLong()] = w;
    }
    return out;
}

// Timer events delivered on the UI thread, by the receiver's class.
class TimerTally : public QObject {
public:
    std::map<QString, long> byClass;
    long total = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Timer) {
            ++total;
            ++byClass[QString::fromLatin1(o->metaObject()->className())];
        }
        return false;
    }
};

template <class T>
T *shownChild(QWidget *root) {
    for (T *w : root->findChildren<T *>()) {
        if (w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

void measure(const char *scene, int seconds, PaintTally &tally, TimerTally &timers) {
    runFor(1000);                                  // whatever the scene started settles
    std::fprintf(stderr, "measuring %s\n", scene); // a mark for a profiler to attach at
    const long paints0 = tally.paints;
    const long timers0 = timers.total;
    const auto timersByClass0 = timers.byClass;
    const auto wakes0 = threadWakes();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const auto wakes1 = threadWakes();
    const long long ui = static_cast<long long>(getpid());
    auto wakesOf = [&](long long tid) {
        const auto before = wakes0.find(tid);
        return double(wakes1.at(tid).switches - (before == wakes0.end() ? 0 : before->second.switches)) / elapsed;
    };
    double others = 0;
    QStringList busiest;
    for (const auto &[tid, w] : wakes1) {
        if (tid == ui) {
            continue;
        }
        const double rate = wakesOf(tid);
        others += rate;
        if (rate >= 1) {
            busiest << QStringLiteral("%1 %2").arg(w.name).arg(rate, 0, 'f', 1);
        }
    }
    std::printf("%-34s %6.2f %% of a core  (%.2f s CPU in %.1f s; %.1f paints/s; wake-ups/s: UI thread %.1f, others "
                "%.1f; timer events/s %.1f)\n",
                scene, 100.0 * cpu / elapsed, cpu, elapsed, double(tally.paints - paints0) / elapsed,
                wakes1.count(ui) ? wakesOf(ui) : 0.0, others, double(timers.total - timers0) / elapsed);
    if (qEnvironmentVariableIsSet("IDLE_BENCH_WHO")) {
        std::printf("    other threads waking at least once a second: %s\n", qPrintable(busiest.join(", ")));
        for (const auto &[cls, n] : timers.byClass) {
            const auto before = timersByClass0.find(cls);
            const long d = n - (before == timersByClass0.end() ? 0 : before->second);
            if (d > 0) {
                std::printf("    timer events %-30s %.1f/s\n", qPrintable(cls), double(d) / elapsed);
            }
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    bench::BenchHome home;
    QApplication app(argc, argv);
    MainWindow *window = bench::startApplication(app);
    if (!window) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    window->activateWindow();
    QApplication::setActiveWindow(window); // offscreen, a request alone may not activate it
    (void)QTest::qWaitForWindowActive(window);
    PaintTally tally;
    app.installEventFilter(&tally);
    TimerTally timers;
    app.installEventFilter(&timers);

    measure("hosts page, pointer away", seconds, tally, timers);

    // A serial host on a port that does not exist: the session fails at once.
    auto host = std::make_shared<HostModel>();
    host->id = QStringLiteral("bench");
    host->name = QStringLiteral("bench host");
    host->ipAddress = QStringLiteral("/dev/tolvex-bench-none");
    host->hostType = 1;
    host->encoding = QStringLiteral("utf-8");
    std::shared_ptr<TermModel> session = termLogic()->createTerm(host, PaneIndex::Main);
    appWide<MenuLogic>()->selectMenu(QStringLiteral("term"));
    appWide<IndexLogic>()->navigate(QStringLiteral("/term"));
    waitFor([&] { return session->connectionState() != TermModel::Connecting; }, 10000);

    // The new-features dialog of a first run is closed: it covers the window.
    runFor(500);
    closeNewFeatures(window);

    // Scene 1: as if connected (no card), the pointer resting on the tab.
    session->connectionState.set(TermModel::Connected);
    TermTabButton *tab = nullptr;
    if (!waitFor([&] { return (tab = shownChild<TermTabButton>(window)) != nullptr; })) {
        std::fprintf(stderr, "no tab shown\n");
        return 1;
    }
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
    QTest::mouseMove(tab, tab->rect().center());
    waitFor([&] { return tab->isHovered(); }, 5000);
    std::printf("  tab hovered: %d, close button shown: %d, window active: %d\n", tab->isHovered(),
                tab->closeButton()->isVisible(), window->isActiveWindow());
    measure("pointer resting on a tab", seconds, tally, timers);

    // Scene 2: the disconnected card, pointer away from the tab.
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 40));
    session->connectionState.set(TermModel::Disconnected);
    DisconnectedCard *card = nullptr;
    if (!waitFor([&] { return (card = shownChild<DisconnectedCard>(window)) != nullptr; })) {
        std::fprintf(stderr, "no disconnected card shown\n");
        return 1;
    }
    std::printf("  card pulsing: %d, window active: %d\n", card->isPulsing(), window->isActiveWindow());
    measure("disconnected card shown", seconds, tally, timers);

    // Scene 3: the same with the window minimised.
    window->showMinimized();
    measure("disconnected card, minimised", seconds, tally, timers);

    // Scenes 4 and 5: two SSH sessions, probes running, pointer on a tab, the monitor panel open, then closed.
    QString why;
    test::SshdFixture sshd;
    if (!test::SshdFixture::userReady(&why) || !sshd.start(&why)) {
        std::printf("two SSH sessions: skipped (%s)\n", qPrintable(why));
        return 0;
    }
    window->showNormal();
    termLogic()->closeTerm(session->termKey);
    termLogic()->sessionEnvironment.knownHostsPath = QDir(home.path()).filePath("known_hosts");
    termLogic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    std::vector<std::shared_ptr<TermModel>> ssh;
    for (int i = 0; i < 2; ++i) {
        ssh.push_back(termLogic()->createTerm(bench::loopbackHost(sshd, QStringLiteral("idle%1").arg(i)), PaneIndex::Main));
    }
    if (!waitFor(
            [&] {
                for (const auto &m : ssh) {
                    if (!m->cpuGroup().has_value() || m->topProcesses().top_processes.empty()) {
                        return false;
                    }
                }
                return true;
            },
            120000)) {
        std::fprintf(stderr, "the SSH sessions did not report\n");
        return 1;
    }
    closeNewFeatures(window);
    termLogic()->state.rightPanelView.set(0);
    termLogic()->state.rightPanelWidth.set(termLogic()->state.rightPanelFullWidth());
    tab = nullptr;
    if (!waitFor([&] { return (tab = shownChild<TermTabButton>(window)) != nullptr; })) {
        std::fprintf(stderr, "no tab shown\n");
        return 1;
    }
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
    QTest::mouseMove(tab, tab->rect().center());
    waitFor([&] { return tab->isHovered(); }, 5000);
    measure("2 SSH sessions, tab hovered, panel open", seconds, tally, timers);
    // After three minutes every line of the chart holds its 60 points, which
    // costs the chart's drawing several times what the first few do.
    for (const auto &m : ssh) {
        auto full = m->cpuHistory();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (auto &[key, points] : full) {
            std::vector<CpuUsagePoint> older;
            for (int i = 0; i < 59; ++i) {
                const CpuUsagePoint &seen = points[static_cast<std::size_t>(i) % points.size()];
                older.push_back({now - 3 * (59 - i), seen.usage});
            }
            points = std::move(older);
        }
        m->cpuHistory.set(std::move(full));
    }
    measure("  the same, a full CPU history", seconds, tally, timers);
    termLogic()->state.rightPanelWidth.set(0);
    measure("2 SSH sessions, tab hovered, panel shut", seconds, tally, timers);
    for (const auto &m : ssh) {
        termLogic()->closeTerm(m->termKey);
    }
    runFor(500);
    return 0;
}
