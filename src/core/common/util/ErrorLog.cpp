#include "core/common/util/ErrorLog.h"

#include "core/common/util/DateTime.h"
#include "core/common/util/OwnerOnly.h"
#include "core/storage/BoxError.h"
#include "core/storage/BoxFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <exception>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace tolvex {

QString documentsAppFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QDir(docs).filePath(QStringLiteral("TolvexPro"));
    try {
        // Often the data folder too: made owner-only, whoever comes first.
        BoxFiles::createFolder(folder);
    } catch (const BoxError &e) {
        qDebug().noquote() << e.what();
    }
    return folder;
}

QString errorLogPath() { return QDir(documentsAppFolder()).filePath(QStringLiteral("error_logs.log")); }

void logErrorToFile(const QString &message) {
    try {
        const QString path = errorLogPath();
        QFile file(path);
        // Errors quote hosts and paths: the owner's alone, like the boxes.
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            qDebug().noquote() << "写入日志时出错: " << file.errorString();
            return;
        }
        keepToOwner(file); // also a log an earlier version left open to others
        const QByteArray entry =
            (DateTime::now().toIso() + QLatin1Char('\n') + message + QStringLiteral("\n\n")).toUtf8();
        // One write, so concurrent writers never interleave inside an entry.
        if (file.write(entry) != entry.size()) {
            qDebug().noquote() << "写入日志时出错: " << file.errorString();
            return;
        }
        file.close();
        qDebug().noquote() << "日志已写入: " << path;
    } catch (const std::exception &e) {
        qDebug().noquote() << "写入日志时出错: " << e.what();
    } catch (...) {
        qDebug().noquote() << "写入日志时出错: unknown";
    }
}

QString currentStackTrace() {
#if defined(__GLIBC__)
    void *frames[64];
    const int n = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, n);
    if (!symbols) {
        return {};
    }
    QStringList lines;
    for (int i = 1; i < n; ++i) { // skip this function
        lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i]));
    }
    free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}

void reportUncaughtError(const QString &error, const QString &stack) {
    qDebug().noquote() << "Uncaught runtime error:" << error << '\n' << stack;
    logErrorToFile(QStringLiteral("Uncaught runtime error:\n") + error + QLatin1Char('\n') + stack);
}

namespace {
QtMessageHandler previousHandler = nullptr;

void toolkitHook(QtMsgType type, const QMessageLogContext &context, const QString &msg) {
    if (previousHandler) {
        previousHandler(type, context, msg);
    }
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        logErrorToFile(QStringLiteral("Toolkit error hook:\n") + msg + QLatin1Char('\n') + currentStackTrace());
    }
}
} // namespace

void installToolkitErrorHook() { previousHandler = qInstallMessageHandler(toolkitHook); }

} // namespace tolvex
