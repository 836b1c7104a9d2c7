#pragma once

#include "core/model/sftp/FileItem.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tolvex {

// How the file manager turns a remote listing into its rows: the category of
// a name, the order of the rows and the date text.
class FileListing {
public:
    // "word", "excel", ..., "unknown" from the name's extension (from its last
    // "." on, in lower case); a leading "." does not start an extension.
    static QString fileType(const QByteArray &name);

    // "." and "..", then dot folders, folders, files, dot files; each group by
    // the names' bytes (upper case before lower case), dot names without their ".".
    static bool before(const FileItem &a, const FileItem &b);
    static void sort(std::vector<FileItem> &items);

    // The local date of a modification time, as 2024-03-05.
    static QString formatDate(std::int64_t secs);
};

} // namespace tolvex
