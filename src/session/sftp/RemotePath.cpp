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

} // namespace tolvex::RemotePath
