// Peak memory while the service answers huge bodies: the start-up requests,
// the backup list and one backup sent at once through the service transport to the
// fake service started with --huge-answers. Prints the process's peak RSS.
//   answer_memory <tolvex_fake_service> <bytes per answer>
#include "core/http/HttpTransport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

using namespace tolvex;

namespace {

long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

QCoro::Task<> ask(HttpTransport &transport, QString path, qint64 limit, int &answered, int &pending) {
    const auto answer = co_await transport.get(path, {}, {}, limit);
    answered += answer ? 1 : 0;
    if (--pending == 0) {
        QCoreApplication::quit();
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: answer_memory <tolvex_fake_service> <bytes per answer>\n");
        return 2;
    }
    QProcess fake;
    fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake.start(QString::fromLocal8Bit(argv[1]),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--huge-answers"),
                QString::fromLocal8Bit(argv[2])});
    if (!fake.waitForStarted() || !fake.waitForReadyRead(30000)) {
        std::fprintf(stderr, "answer_memory: the fake service did not start\n");
        return 1;
    }
    const auto m = QRegularExpression(QStringLiteral("(http://[0-9.]+:[0-9]+)")).match(QString::fromUtf8(fake.readLine()));
    HttpTransport transport([] { return nullptr; });
    if (!m.hasMatch() || !transport.setBaseUrl(m.captured(1))) {
        std::fprintf(stderr, "answer_memory: no address from the fake service\n");
        return 1;
    }
    const QStringList paths{QStringLiteral("/download/18"), QStringLiteral("/versions/0"),
                            QStringLiteral("/user"),        QStringLiteral("/friends"),
                            QStringLiteral("/groups_qrcode"), QStringLiteral("/notice/new"),
                            QStringLiteral("/synV2")};
    int answered = 0;
    int pending = int(paths.size()) + 1;
    std::vector<QCoro::Task<>> running;
    for (const QString &path : paths) {
        running.push_back(ask(transport, path, HttpTransport::kAnswerLimit, answered, pending));
    }
    // A backup, as the restore fetches it.
    running.push_back(ask(transport, QStringLiteral("/synV2/one/1"), HttpTransport::kBackupAnswerLimit, answered,
                          pending));
    app.exec();
    fake.kill();
    fake.waitForFinished();
    std::printf("answers of %s bytes: %d of %lld read, peak RSS %.1f MiB\n", argv[2], answered,
                static_cast<long long>(paths.size()) + 1, peakRssKiB() / 1024.0);
    return 0;
}
