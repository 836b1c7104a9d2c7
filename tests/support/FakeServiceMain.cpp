// Runs the fake service on its own, so the account, backup and assistant flows can be
// tried by hand: tolvex_fake_service --port 8999, then start the application
// with TOLVEX_API_BASE=http://127.0.0.1:8999 .
#include "support/FakeAccounts.h"
#include "support/FakeAssistant.h"
#include "support/FakeBackups.h"
#include "support/FakeService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvex_fake_service"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local fake of the TolvexPro service, with a demo account."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 8999)."),
                                        QStringLiteral("port"), QStringLiteral("8999"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log each request."));
    const QCommandLineOption hugeOption(QStringLiteral("huge-answers"),
                                       QStringLiteral("Answer every GET with a chunked envelope of this many bytes."),
                                       QStringLiteral("bytes"));
    parser.addOption(portOption);
    parser.addOption(quietOption);
    parser.addOption(hugeOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "tolvex_fake_service: not a port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    using namespace tolvex::test;
    FakeService service;
    if (parser.isSet(hugeOption)) {
        const qint64 bytes = parser.value(hugeOption).toLongLong(&ok);
        if (!ok || bytes < 64) {
            std::fprintf(stderr, "tolvex_fake_service: not a size: %s\n", qPrintable(parser.value(hugeOption)));
            return 2;
        }
        service.setRoute([bytes](const RecordedRequest &r) -> std::optional<FakeAnswer> {
            if (r.method == "GET") {
                return FakeAnswer::hugeChunked(bytes);
            }
            return std::nullopt;
        });
        if (!service.start(quint16(port))) {
            std::fprintf(stderr, "tolvex_fake_service: cannot listen on 127.0.0.1:%u\n", port);
            return 1;
        }
        std::printf("Fake service on %s, every GET answered with %lld bytes\n", qPrintable(service.baseUrl()),
                    static_cast<long long>(bytes));
        std::fflush(stdout);
        return app.exec();
    }
    service.useServiceDefaults();
    FakeBackups backups(service);
    FakeAccounts accounts(service);
    const auto &demo = accounts.addDemo();
    // Every question gets a short Markdown answer, streamed in a few events.
    FakeAssistant assistant(service);
    assistant.answerFor = [](const QString &question) {
        FakeAssistant::Attempt a;
        const QStringList pieces{QStringLiteral("You asked: **%1**\n\n").arg(question),
                                 QStringLiteral("- a list item\n"), QStringLiteral("- `inline code`\n\n"),
                                 QStringLiteral("```sh\nuname -a\n```\n")};
        for (const QString &piece : pieces) {
            QByteArray event;
            for (const QString &line : piece.split(QLatin1Char('\n'))) {
                event += "data:" + line.toUtf8() + "\n";
            }
            a.chunks.append(event + "\n");
        }
        return a;
    };
    if (!parser.isSet(quietOption)) {
        service.onRequest = [&accounts](const RecordedRequest &r) {
            std::printf("%s %s\n", r.method.constData(), r.target.constData());
            if (r.path == "/user/email-code") {
                std::printf("  mailed code: %s\n", qPrintable(accounts.nextCode));
            }
            std::fflush(stdout);
        };
    }
    if (!service.start(quint16(port))) {
        std::fprintf(stderr, "tolvex_fake_service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Fake service on %s\n", qPrintable(service.baseUrl()));
    std::printf("Demo account: %s / %s (password %s); every e-mail code is %s\n", qPrintable(demo.name),
                qPrintable(demo.email), qPrintable(demo.pwd), qPrintable(accounts.nextCode));
    std::printf("Start the application with TOLVEX_API_BASE=%s\n", qPrintable(service.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
