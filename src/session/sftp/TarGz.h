#pragma once

#include "core/common/util/OneShot.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tolvex {

class GrowingFile;

// A folder as a gzip-compressed tar archive and back, streamed through
// libarchive in fixed-size blocks (gzipped here by GzipMembers), so memory
// stays the same whatever the folder's size. Plain functions run on the calling thread; the *Async forms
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
// As above, into a file that is read while it is written: it learns every
// block as it lands, and ends finished or failed. Stops when its reader gives up.
QStringList pack(const QString &folder, GrowingFile &archive);

struct Extracted {
    QStringList written; // entry names as the archive gives them, before cleaning
    QStringList refused; // entries left out, each with the reason
};
// Unpacks into `outDir` (created when missing). An entry with an absolute
// name, a ".." part, a way through a symbolic link, or a special file type
// (device, pipe, socket) is not written; nothing lands outside `outDir`.
// The last part of each file's name is cleaned as a downloaded file's name is
// (sanitizeWindowsFileNamePart). Existing files of the same name are replaced.
// Throws on a damaged archive.
// A file being written when the archive breaks off is removed again.
Extracted extract(const QString &archive, const QString &outDir);
// As above, from an archive still arriving: waits for its bytes, and gives
// the file up (GrowingFile::abandon) when it fails.
Extracted extract(GrowingFile &archive, const QString &outDir);

// A hidden folder inside the output folder that an archive is unpacked into
// first, so nothing lands under its real name before the whole transfer
// succeeded. commit() moves its entries into the output folder: what is not
// there is renamed in whole, folders are merged, a file replaces a file or
// link of its name; the refused ones are listed. What is left goes with it.
class Staging {
public:
    explicit Staging(const QString &outDir); // throws Error
    ~Staging();
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;
    const QString &path() const { return _path; }
    QStringList commit();

private:
    QString _outDir;
    QString _path;
};

OneShot<QStringList> packAsync(QString folder, QString archive);
OneShot<Extracted> extractAsync(QString archive, QString outDir);
OneShot<QStringList> packAsync(QString folder, std::shared_ptr<GrowingFile> archive);
OneShot<Extracted> extractAsync(std::shared_ptr<GrowingFile> archive, QString outDir);
OneShot<QStringList> commitAsync(std::shared_ptr<Staging> staging);

} // namespace TarGz
} // namespace tolvex
