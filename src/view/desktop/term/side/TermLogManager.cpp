#include "view/desktop/term/side/TermLogManager.h"

#include "core/common/util/OwnerOnly.h"
#include "core/logic/term/TermRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace tolvex {

QString TermLogManager::defaultFolder() { return TermRecorder::defaultFolder(); }

QStringList TermLogManager::getLogFiles(const QString &folder) {
    QDir dir(folder);
    if (!dir.exists()) {
        try {
            makeOwnerOnlyFolder(folder, ExistingFolder::Keep);
        } catch (const std::runtime_error &) {
            return {};
        }
    }
    QStringList files;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().endsWith(QLatin1String(".log"))) {
            files << entry.filePath();
        }
    }
    std::sort(files.begin(), files.end(), std::greater<QString>());
    return files;
}

std::optional<QString> TermLogManager::readLogFile(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

QString TermLogManager::titleOf(const QString &fileName) {
    const QString stamp = fileName.section(QLatin1Char('-'), 0, 0);
    const bool digits =
        std::all_of(stamp.begin(), stamp.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (stamp.size() != 14 || !digits) {
        return fileName;
    }
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(stamp.mid(0, 4), stamp.mid(4, 2), stamp.mid(6, 2), stamp.mid(8, 2), stamp.mid(10, 2), stamp.mid(12, 2));
}

QString TermLogManager::addressOf(const QString &fileName) {
    if (!fileName.contains(QLatin1Char('-'))) {
        return {};
    }
    QString address = fileName.section(QLatin1Char('-'), 1, 1);
    if (address.endsWith(QLatin1String(".log"))) {
        address.chop(4);
    }
    return address;
}

} // namespace tolvex
