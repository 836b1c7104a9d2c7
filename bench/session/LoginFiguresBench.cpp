// Logins on a loaded machine: our client (password, as a session logs in)
// and OpenSSH's (key) take turns against one sshd, each attempt timed from
// the TCP connect to a command's end. The load (busy loops on the same cores)
// comes from login-figures.sh, which runs this under taskset.
// With a relay program and a hold, every answer of the server reaches both
// clients that much later (a slow server rather than a slow machine).
// Usage: session_login_bench [rounds [relay hold-ms]]
#include "session/KeyedSshd.h"
#include "session/ssh/SshClient.h"
#include "support/HoldingRelay.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

using namespace tolvex;

namespace {

struct Attempt {
    bool ok = false;
    double seconds = 0;
    QString error;
};

Attempt ours(int port) {
    QElapsedTimer t;
    t.start();
    Attempt a;
    try {
        SshClient c;
        SshConnectOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port;
        o.username = test::SshdFixture::user();
        o.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
        test::runTask(c.connect(o));
        SshCredentials login;
        login.username = o.username;
        login.password = test::SshdFixture::password();
        login.keyboardInteractive = [](KbdIntRequest r) -> QCoro::Task<QStringList> {
            QStringList answers;
            for (std::size_t i = 0; i < r.prompts.size(); ++i) {
                answers << test::SshdFixture::password();
            }
            co_return answers;
        };
        test::runTask(c.authenticate(login));
        a.ok = test::runTask(c.exec(QStringLiteral("true"))).exitStatus == 0;
    } catch (const std::exception &e) {
        a.error = QString::fromUtf8(e.what());
    }
    a.seconds = t.elapsed() / 1000.0;
    return a;
}

Attempt openSsh(const bench::KeyedSshd &k, int port) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    QStringList args = k.openSshOptions(QStringLiteral("-p"), port);
    args << QStringLiteral("%1@127.0.0.1").arg(test::SshdFixture::user()) << QStringLiteral("true");
    p.start(QStringLiteral("ssh"), args);
    p.waitForFinished(-1);
    Attempt a;
    a.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    a.error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    a.seconds = t.elapsed() / 1000.0;
    return a;
}

void summary(const char *who, const std::vector<Attempt> &all) {
    std::vector<double> times;
    int ok = 0;
    for (const Attempt &a : all) {
        ok += a.ok ? 1 : 0;
        if (a.ok) {
            times.push_back(a.seconds);
        }
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("%-8s %d of %zu logged in\n", who, ok, all.size());
        return;
    }
    std::printf("%-8s %d of %zu logged in, %.2f-%.2f s (median %.2f s)\n", who, ok, all.size(), times.front(),
                times.back(), times[times.size() / 2]);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    bench::KeyedSshd k;
    if (!k.start()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(k.error));
        return 1;
    }
    std::unique_ptr<test::HoldingRelay> relay;
    int port = k.sshd.port();
    if (argc > 3) {
        relay = std::make_unique<test::HoldingRelay>(QString::fromLocal8Bit(argv[2]), port);
        if (relay->port() == 0 || !relay->hold(atoi(argv[3]))) {
            std::fprintf(stderr, "the relay did not start\n");
            return 1;
        }
        port = relay->port();
    }
    std::vector<Attempt> mine, theirs;
    for (int i = 0; i < rounds; ++i) {
        theirs.push_back(openSsh(k, port));
        mine.push_back(ours(port));
        std::printf("round %d: openssh %s %.2f s, ours %s %.2f s%s%s\n", i + 1, theirs.back().ok ? "ok" : "FAILED",
                    theirs.back().seconds, mine.back().ok ? "ok" : "FAILED", mine.back().seconds,
                    mine.back().ok ? "" : ": ", qPrintable(mine.back().error));
        std::fflush(stdout);
    }
    summary("openssh", theirs);
    summary("ours", mine);
    return 0;
}
