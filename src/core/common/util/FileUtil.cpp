#include "core/common/util/FileUtil.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace tolvex {

void openWithDefaultProgram(const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void startExternalApp(const QString &path) {
    QProcess process;
    process.setProgram(path);
    process.setArguments({});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (process.startDetached(&pid)) {
        qDebug().noquote() << "External app started";
    } else {
        qDebug().noquote() << "Error: " << process.errorString();
    }
}

void copyFile(const QString &source, const QString &destination) {
    if (!QFileInfo::exists(source)) {
        qDebug().noquote() << "源文件不存在: " << source;
        return;
    }
    // QFile::copy refuses to overwrite; a copy replaces the destination.
    if (QFileInfo::exists(destination) && !QFile::remove(destination)) {
        qDebug().noquote() << "复制文件时发生错误: "
                           << "cannot replace " + destination;
        return;
    }
    QFile file(source);
    if (!file.copy(destination)) {
        qDebug().noquote() << "复制文件时发生错误: " << file.errorString();
        return;
    }
    qDebug().noquote() << "文件已成功复制到: " << destination;
}

void ensureDirectoryExists(const QString &path) {
    if (QFileInfo(path).isDir()) {
        qDebug().noquote() << "Directory already exists: " << path;
        return;
    }
    if (!QDir().mkpath(path)) {
        throw std::runtime_error(("cannot create directory " + path).toStdString());
    }
}

namespace {

QString cleanLastPart(QString last) {
    static const QRegularExpression invalid(QStringLiteral("[<>\"/\\\\|?*\\x{0000}-\\x{001F}]+"));
    last.replace(QLatin1Char(':'), QLatin1Char('-'));
    last.replace(invalid, QStringLiteral("_"));
    return last;
}

} // namespace

QString sanitizeWindowsFileName(const QString &path) {
    if (path.isEmpty()) {
        return path;
    }
    const QString normalised = QDir::cleanPath(path);
    const qsizetype slash = normalised.lastIndexOf(QLatin1Char('/'));
    QString folder = slash < 0 ? QString() : normalised.left(slash == 0 ? 1 : slash);
    QString last = normalised.mid(slash + 1);
    if (folder == QLatin1String(".")) {
        folder.clear();
    }
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\'))) {
        last = cleanLastPart(last);
    }
    QString joined;
    if (folder.isEmpty()) {
        joined = last;
    } else if (last.isEmpty()) {
        joined = folder;
    } else {
        joined = folder.endsWith(QLatin1Char('/')) ? folder + last : folder + QLatin1Char('/') + last;
    }
    return QDir::toNativeSeparators(joined);
}

QString sanitizeWindowsFileNamePart(const QString &name) {
    const QString cleaned = cleanLastPart(name);
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) {
        return {};
    }
    return cleaned;
}

} // namespace tolvex
