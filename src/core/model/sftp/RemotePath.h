#pragma once

#include <QByteArray>

namespace tolvex {

// Paths on the remote host, as the server's bytes. "/" is the only
// separator: a backslash is a character of a name there.
class RemotePath {
public:
    // The folder and the name joined with one "/".
    static QByteArray child(const QByteArray &folder, const QByteArray &name);
    // The folder without its last part; "/" for "/" and for a top-level folder.
    static QByteArray parent(const QByteArray &path);
    // The last part of the path ("" for "/").
    static QByteArray lastPart(const QByteArray &path);
};

} // namespace tolvex
