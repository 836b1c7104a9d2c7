// Memory the application holds per SSH session: the real application over a
// temporary home opens sessions to a loopback sshd (the test user of
// scripts/test-setup.sh) one after another, each with its tab, its probes on
// the real schedule and its first reports in, and prints RssAnon and RssFile
// of this process after each, then the growth per session past the second.
// With TOLVEX_MEMORY_PAUSE set, it waits for that file to go away after the
// last session (a heap profiler can be pointed at it then).
//
//   view_session_memory_bench [sessions, default 10]
#include "core/model/HostModel.h"
#include "session/term/SessionPrompts.h"
#include "session/term/TermModel.h"
#include "session/termpage/TermLogic.h"
#include "support/SshdFixture.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"
#include "view/desktop/term/TermWiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace tolvex;

namespace {

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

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

void closeNewFeatures(QWidget *window) {
    for (NewFeaturesCarousel *features : window->findChildren<NewFeaturesCarousel *>()) {
        features->reject();
    }
}

} // namespace

int main(int argc, char **argv) {
    const int sessions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", QDir(home.path()).filePath("Documents").toUtf8());
    QDir().mkpath(QDir(home.path()).filePath("Documents"));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TolvexPro"));
    MyApp *started = nullptr;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        started = co_await runStartup(applicationStartupHooks(&app));
        done = true;
    };
    auto task = run();
    if (!waitFor([&] { return done; }) || !started || !started->window()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    MainWindow *window = started->window();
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
        auto h = std::make_shared<HostModel>();
        h->id = QStringLiteral("mem%1").arg(i);
        h->name = QStringLiteral("mem %1").arg(i);
        h->ipAddress = QStringLiteral("127.0.0.1");
        h->port = sshd.port();
        h->username = test::SshdFixture::user();
        h->password = test::SshdFixture::password();
        h->encoding = QStringLiteral("utf-8");
        open.push_back(termLogic()->createTerm(h, PaneIndex::Main));
        const auto &m = open.back();
        if (!waitFor([&] { return m->cpuGroup().has_value() && !m->topProcesses().top_processes.empty(); }, 120000)) {
            std::fprintf(stderr, "session %d did not report\n", i + 1);
            return 1;
        }
        closeNewFeatures(window);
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
