#include "session/ssh/KnownHosts.h"

#include "core/common/util/OwnerOnly.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace tolvex {

namespace {
struct Entry {
    QStringList hosts;
    QString type;
    QString base64;
};

std::optional<Entry> parseLine(const QString &line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith('#')) {
        return std::nullopt;
    }
    const QStringList parts = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts[0].startsWith('@') || parts[0].startsWith('|')) {
        return std::nullopt;
    }
    return Entry{parts[0].split(','), parts[1], parts[2]};
}

QString fingerprintOf(const QString &base64) {
    const QByteArray blob = QByteArray::fromBase64(base64.toLatin1());
    QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('=')) {
        digest.chop(1);
    }
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

QStringList readLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split('\n');
}
} // namespace

QString KnownHosts::hostName(const QString &host, int port) {
    if (port == 22) {
        return host;
    }
    return QStringLiteral("[%1]:%2").arg(host).arg(port);
}

HostKeyStatus KnownHosts::check(const QString &host, int port, const SshHostKey &key,
                                QString *storedFingerprint) const {
    const QString name = hostName(host, port);
    bool any = false;
    for (const QString &line : readLines(_path)) {
        const auto e = parseLine(line);
        if (!e || !e->hosts.contains(name)) {
            continue;
        }
        if (e->type == key.type && e->base64 == key.base64) {
            return HostKeyStatus::Known;
        }
        if (!any && storedFingerprint) {
            *storedFingerprint = fingerprintOf(e->base64);
        }
        any = true;
    }
    return any ? HostKeyStatus::Changed : HostKeyStatus::Unknown;
}

void KnownHosts::store(const QString &host, int port, const SshHostKey &key) const {
    const QString name = hostName(host, port);
    QStringList kept;
    for (const QString &line : readLines(_path)) {
        const auto e = parseLine(line);
        if (e && e->hosts.contains(name)) {
            continue; // the accepted key replaces every older key of this host
        }
        if (!line.trimmed().isEmpty()) {
            kept << line;
        }
    }
    kept << QStringLiteral("%1 %2 %3").arg(name, key.type, key.base64);
    try {
        makeOwnerOnlyFolder(QFileInfo(_path).absolutePath(), ExistingFolder::Keep);
    } catch (const std::runtime_error &e) {
        throw SshError(QString::fromStdString(e.what()));
    }
    // It names every host the user reaches: the owner's alone, also when an
    // earlier version wrote it readable to others.
    QSaveFile f(_path);
    if (!f.open(QIODevice::WriteOnly) || !keepToOwner(f)) {
        throw SshError(QStringLiteral("cannot write %1: %2").arg(_path, f.errorString()));
    }
    f.write((kept.join('\n') + '\n').toUtf8());
    if (!f.commit()) {
        throw SshError(QStringLiteral("cannot write %1: %2").arg(_path, f.errorString()));
    }
}

} // namespace tolvex
