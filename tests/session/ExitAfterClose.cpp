// Logs in, opens a shell, sees its output, destroys the client and returns
// from main at once: every worker must have ended by the time the other exit
// handlers ran (OpenSSL's among them). Exit codes: 0 clean, 2 could not log
// in, 3 a worker outlived the exit handlers.
//
//   tolvex_exit_after_close <port> <user> <password>
#include "session/ssh/SshClient.h"
#include "session/ssh/detail/ClientCore.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tolvex;

namespace {
// Registered before any client exists, so it runs after the handler that
// ends the workers.
void checkWorkersLast() {
    const int n = detail::liveWorkerCount();
    if (n > 0) {
        std::fprintf(stderr, "%d SSH workers still running at exit\n", n);
        std::fflush(stderr);
        ::_exit(3);
    }
}
} // namespace

int main(int argc, char **argv) {
    std::atexit(checkWorkersLast);
    if (argc < 4) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    auto client = std::make_unique<SshClient>();
    try {
        SshConnectOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = std::atoi(argv[1]);
        o.username = QString::fromLocal8Bit(argv[2]);
        o.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> { co_return HostKeyDecision::AcceptOnce; };
        test::runTask(client->connect(o));
        SshCredentials c;
        c.username = o.username;
        c.password = QString::fromLocal8Bit(argv[3]);
        test::runTask(client->authenticate(c));
        auto shell = test::runTask(client->openShell(QStringLiteral("xterm-256color"), 80, 24));
        QByteArray seen;
        QObject::connect(shell.get(), &SshChannel::data, [&](const QByteArray &b) { seen += b; });
        shell->start();
        shell->write("echo alive-$((6*7))\n");
        QElapsedTimer t;
        t.start();
        while (!seen.contains("alive-42") && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        if (!seen.contains("alive-42")) {
            return 2;
        }
        // The live session goes with the client, and the process ends right after.
        shell.reset();
        client.reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
