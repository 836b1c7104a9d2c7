#pragma once

#include <QByteArray>
#include <QString>

namespace tolvex {

// Remote paths are the server's bytes: "/" is the only separator, a backslash
// is a character of a name, and a name that is not UTF-8 keeps its bytes.
namespace RemotePath {

// The last part of the path ("" for "/").
QByteArray baseName(const QByteArray &path);
// The folder joined with one name; a folder of "" or "/" gives "/name".
QByteArray child(const QByteArray &dir, const QByteArray &name);

} // namespace RemotePath
} // namespace tolvex
