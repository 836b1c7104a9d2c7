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

// One SFTP transfer task of the application-wide queue.
struct FileManager {
    QString localPath;
    QString remotePath;
    bool upload = true;
    std::int64_t transferred = 0;
    std::int64_t total = 0;
};

// A remote file opened locally for editing, uploaded again when it changes.
struct WatchFiles {
    QString localPath;
    QString remotePath;
    QString termKey;
    int type = 0; // 0 opened with the default program, 1 in the built-in editor
};

} // namespace tolvex
