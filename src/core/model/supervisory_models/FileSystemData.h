#pragma once

#include "core/model/supervisory_models/MonitorParseError.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvex {

// One mounted file system; sizes in KiB.
struct FileSystemInfo {
    QString fs;
    QString type;
    qint64 size = 0;
    qint64 available = 0;
    QString percent; // as the remote tool printed it, with "%"
    QString mount;

    // Sizes come as texts; anything that is not a decimal integer counts 0.
    // A non-text name field makes the whole entry empty.
    static FileSystemInfo fromJson(const Json &object);
    Json toJson() const;
    QString toString() const;
    bool operator==(const FileSystemInfo &) const = default;
};

// The disk report.
struct FileSystemData {
    std::vector<FileSystemInfo> fsSize;

    // Never fails: anything but a list of objects under "fsSize" gives an empty list.
    static FileSystemData fromJson(const Json &document);
    std::optional<FileSystemInfo> getRoot() const;
    Json toJson() const;
    QString toString() const;
    // An unchanged report is no change: the disk card is left as it is.
    bool operator==(const FileSystemData &) const = default;
};

} // namespace tolvex
