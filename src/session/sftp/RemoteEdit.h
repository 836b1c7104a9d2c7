#pragma once

#include "core/model/sftp/FileItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tolvex {

class HostModel;
class TermModel;

// Editing a remote file through a local copy: fetching it into a folder of
// its own per host and remote folder (so two hosts' files of one path never
// share a copy), and writing the copy back to the path and host it came from.
// UI thread; remote work on the session's SFTP worker.
class RemoteEdit {
public:
    // Larger remote files are not opened.
    static constexpr std::int64_t kMaxSize = 10'240'000;

    // Where the stamp of a backup copy is read.
    using Clock = std::function<QDateTime()>;

    // "Tolvex_edit" in the system's temporary folder.
    static QString editFolder();
    // The local copy of a remote path of a host.
    static QString localCopyPath(const HostModel &host, const QByteArray &remotePath);
    // The backup's suffix: ".bak", then year, month, day, hour and minute,
    // each without leading zeros (09:07 on 5 March 2024: ".bak20243597").
    static QString backupSuffix(const QDateTime &at);

    // Fetches the remote file into its local copy, keeps a backup copy and
    // puts the copy on the watch list (an entry there is tied to this session
    // again, and the fetch is not taken for an edit). None when the file is
    // larger than kMaxSize (the user is told); throws when it cannot be read.
    static QCoro::Task<std::optional<QString>> editFile(
        std::shared_ptr<TermModel> session, QByteArray remotePath, OpenWith type,
        Clock clock = [] { return QDateTime::currentDateTime(); });

    // Writes the local copy back over the remote path. When the file is there
    // and its owner may not write it: the owner's write bit is added when the
    // SSH user owns it, else nothing is written and it throws. Throws with the
    // reason on any failure.
    static QCoro::Task<> writeBack(std::shared_ptr<TermModel> session, QString localPath, QByteArray remotePath);
};

} // namespace tolvex
