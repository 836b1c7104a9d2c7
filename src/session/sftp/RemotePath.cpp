#include "session/sftp/RemotePath.h"

namespace tolvex::RemotePath {

QByteArray baseName(const QByteArray &path) {
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf('/');
    return slash < 0 ? p : p.mid(slash + 1);
}

QByteArray child(const QByteArray &dir, const QByteArray &name) {
    QByteArray d = dir;
    while (d.endsWith('/')) {
        d.chop(1);
    }
    return d + '/' + name;
}

QString localFileName(const QByteArray &remoteName) {
    const QString decoded = QString::fromUtf8(remoteName);
    QString out;
    out.reserve(decoded.size());
    bool inRun = false;
    for (const QChar c : decoded) {
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c);
        if (bad) {
            if (!inRun) {
                out += QLatin1Char('_');
            }
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) {
        return {};
    }
    return out;
}

} // namespace tolvex::RemotePath
