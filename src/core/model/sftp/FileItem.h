#pragma once

#include <QString>

#include <cstdint>

namespace tolvex {

// One entry of a remote directory listing.
struct FileItem {
    QString name;
    QString path;
    bool isDirectory = false;
    std::int64_t size = 0;
    std::int64_t modifiedSecs = 0;
    QString permissions;
};

// A remote file opened locally for editing, uploaded again when it changes.
struct WatchFiles {
    QString localPath;
    QString remotePath;
    QString termKey;
};

} // namespace tolvex
