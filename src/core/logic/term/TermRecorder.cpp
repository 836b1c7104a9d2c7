#include "core/logic/term/TermRecorder.h"

#include "core/common/util/ErrorLog.h"
#include "core/common/util/OwnerOnly.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

namespace tolvex {

TermRecorder::TermRecorder(QString name, QString folder) : _name(std::move(name)), _folder(std::move(folder)) {
    if (_folder.isEmpty()) {
        _folder = defaultFolder();
        _ownFolder = true;
    }
}

TermRecorder::~TermRecorder() {
    if (_file) {
        _file->flush();
    }
}

QString TermRecorder::defaultFolder() { return QDir(documentsAppFolder()).filePath(QStringLiteral("TermLogs")); }

QString TermRecorder::recordingName(const QDateTime &localStart, const QString &ipAddress) {
    QString address = ipAddress;
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f]|^\.+$)"));
    address.replace(unsafe, QStringLiteral("_"));
    return localStart.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('-') + address;
}

QString TermRecorder::filePath() const { return QDir(_folder).filePath(_name + QStringLiteral(".log")); }

QString TermRecorder::textFor(const QString &chunk) {
    static const QRegularExpression screen(QStringLiteral("(\\x1b\\[[0-9;]*[HfJ]|\\x1bc)"));
    QStringList found;
    auto it = screen.globalMatch(chunk);
    while (it.hasNext()) {
        found << it.next().captured(0).replace(QChar(0x1b), QStringLiteral("\\x1b"));
    }
    if (found.isEmpty()) {
        return chunk;
    }
    return QStringLiteral(u"\n⏹️ ---- 清屏/重置命令触发（检测到控制序列: ") +
           found.join(QStringLiteral(", ")) + QStringLiteral(u"）----\n\n");
}

QCoro::Task<> TermRecorder::start() {
    // Recordings hold whatever a prompt echoed: the owner's alone. A folder
    // the caller named is only created, not changed.
    makeOwnerOnlyFolder(_folder, _ownFolder ? ExistingFolder::Tighten : ExistingFolder::Keep);
    auto file = std::make_unique<QFile>(filePath());
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !keepToOwner(*file)) {
        throw std::runtime_error("cannot open the recording " + filePath().toStdString() + ": " +
                                 file->errorString().toStdString());
    }
    _file = std::move(file);
    qDebug().noquote() << "TermRecorder: started for" << _name;
    co_return;
}

void TermRecorder::write(const QString &text) {
    if (_file) {
        _file->write(textFor(text).toUtf8());
    }
}

QCoro::Task<> TermRecorder::stop() {
    if (_file) {
        _file->flush();
        _file->close();
        _file.reset();
    }
    qDebug().noquote() << "TermRecorder: stopped for" << _name;
    co_return;
}

} // namespace tolvex
