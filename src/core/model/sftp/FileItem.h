#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace tolvex {

// One entry of a remote directory listing. The name is the server's bytes:
// every operation on the entry sends them back unchanged, whatever their
// encoding; only the text shown is decoded.
struct FileItem {
    QByteArray name;
    QString type;                  // "folder" for a directory, else the category of the name's extension
    std::int64_t size = 0;         // 0 when the server reports none
    std::int64_t modifiedSecs = 0; // seconds since the epoch, 0 when the server reports none
    std::uint32_t permissions = 0; // the POSIX mode as listed, 0 when none

    bool isFolder() const { return type == QLatin1String("folder"); }
    // The name as shown: bytes that are not UTF-8 become U+FFFD and control
    // characters their escapes ("\n", "\x1b"), so a name with a newline stays
    // on one line and can still be told from others.
    QString displayName() const { return shown(name); }
    // Remote bytes as shown (names, paths).
    static QString shown(const QByteArray &bytes);

    bool operator==(const FileItem &) const = default;
};

// How a watched copy was opened; the numbers are the ones the entry prints.
enum class OpenWith { DefaultProgram = 0, BuiltInEditor = 1 };

// A remote file opened locally for editing, uploaded again when it changes.
// Its copy is written back only through the session it was opened from.
struct WatchFiles {
    QString localPath;
    QString remotePath;
    QString termKey; // the session it came from; its host takes the write-back
    OpenWith type = OpenWith::DefaultProgram;
    // The copy's modification time the watch last took notice of.
    QDateTime lastModified;
    bool isUploading = false;
    bool needsUpload = false; // the copy changed during that upload

    QString toString() const;
};

} // namespace tolvex
