#pragma once

#include "core/common/util/OneShot.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tolvex {

// A folder as a gzip-compressed tar archive and back, streamed through
// libarchive in fixed-size blocks, so memory stays the same whatever the
// folder's size. Plain functions run on the calling thread; the *Async forms
// run on a thread of their own (a large folder takes seconds of disk work)
// and answer on the caller's thread.
namespace TarGz {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Writes the folder to `archive`, every entry named with the folder's own
// name as its first part. Files, folders and symbolic links (as links) go in;
// sockets, pipes and devices do not (they are listed in the answer).
QStringList pack(const QString &folder, const QString &archive);

struct Extracted {
    QStringList written; // entry names as the archive gives them, before cleaning
    QStringList refused; // entries left out, each with the reason
};
// Unpacks into `outDir` (created when missing). An entry with an absolute
// name, a ".." part, a way through a symbolic link, or a special file type
// (device, pipe, socket) is not written; nothing lands outside `outDir`.
// The last part of each file's name is cleaned as a downloaded file's name is
// (RemotePath::localFileName). Existing files of the same name are replaced.
// Throws on a damaged archive.
Extracted extract(const QString &archive, const QString &outDir);

OneShot<QStringList> packAsync(QString folder, QString archive);
OneShot<Extracted> extractAsync(QString archive, QString outDir);

} // namespace TarGz
} // namespace tolvex
