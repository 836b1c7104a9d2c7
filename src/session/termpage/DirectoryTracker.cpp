#include "session/termpage/DirectoryTracker.h"

#include "emulator/core/buffer/Buffer.h"
#include "session/term/TermModel.h"

#include <QDebug>
#include <QRegularExpression>

#include <exception>

namespace tolvex {

DirectoryTracker::PathCheck DirectoryTracker::remoteCheck() {
    return [](std::shared_ptr<TermModel> s, QString path) -> QCoro::Task<bool> {
        auto test = s->checkServerPathExist(std::move(path));
        const bool exists = co_await std::move(test);
        co_return exists;
    };
}

std::optional<QString> DirectoryTracker::cdTarget(const QString &line) {
    static const QRegularExpression cd(QStringLiteral("cd\\s*([^\\s]*)"));
    const QRegularExpressionMatch m = cd.match(line);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return m.captured(1);
}

QString DirectoryTracker::resolve(const QString &currentDir, const QString &path) {
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QStringLiteral("/root") + path.mid(1);
    }
    QString dir = currentDir;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..")) {
            if (dir != QLatin1String("/")) {
                const qsizetype cut = dir.lastIndexOf(QLatin1Char('/'));
                dir = cut <= 0 ? QStringLiteral("/") : dir.left(cut);
            }
        } else if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        } else {
            if (!dir.endsWith(QLatin1Char('/'))) {
                dir += QLatin1Char('/');
            }
            dir += part;
        }
    }
    return dir;
}

QString DirectoryTracker::lastLine(const emu::Buffer &buffer) {
    // From the end: the scroll-back above the prompt is never read.
    const auto &lines = buffer.lines();
    for (int i = lines.length() - 1; i >= 0; --i) {
        const QString text = QString::fromStdU32String(lines.get(i)->getText());
        if (!text.trimmed().isEmpty()) {
            return text.trimmed();
        }
    }
    return {};
}

QCoro::Task<> DirectoryTracker::follow(std::shared_ptr<TermModel> session, QString line, PathCheck check) {
    const std::optional<QString> path = cdTarget(line);
    if (!session || !path) {
        co_return;
    }
    const QString target = resolve(session->currentDir.value(), *path);
    bool exists = false;
    try {
        auto test = check(session, target);
        exists = co_await std::move(test);
    } catch (const std::exception &e) {
        qDebug() << "directory test failed:" << e.what();
        co_return;
    }
    if (exists) {
        session->currentDir.set(target);
    }
}

} // namespace tolvex
