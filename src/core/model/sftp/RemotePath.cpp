/*
 * Joins and splits remote paths as raw bytes by "/" alone, without resolving "." or "..".
 */
#include "core/model/sftp/RemotePath.h"

namespace tolvex {

namespace {
QByteArray withoutTrailingSlashes(QByteArray p) {
    // The size test keeps the root: "//" shrinks to "/", not to nothing.
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    return p;
}
} // namespace

QByteArray RemotePath::child(const QByteArray &folder, const QByteArray &name) {
    // An empty folder gives the bare name, which stays relative.
    if (folder.isEmpty() || folder.endsWith('/')) {
        return folder + name;
    }
    return folder + '/' + name;
}

QByteArray RemotePath::parent(const QByteArray &path) {
    const QByteArray p = withoutTrailingSlashes(path);
    const qsizetype slash = p.lastIndexOf('/');
    // Both "/etc" (slash at 0) and "etc" (-1) have "/" as parent.
    if (slash <= 0) {
        return QByteArrayLiteral("/");
    }
    return p.left(slash);
}

QByteArray RemotePath::lastPart(const QByteArray &path) {
    const QByteArray p = withoutTrailingSlashes(path);
    if (p == "/") {
        return {};
    }
    // Without a slash, -1 + 1 starts at 0 and the whole name is returned.
    return p.mid(p.lastIndexOf('/') + 1);
}

} // namespace tolvex
