#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tolvex {

class FileManager;
class TermModel;

// Whole folders between the local disk and a session's host, as one
// gzip-compressed tar archive on the transfer queue. The archives never take
// a user's file name: the local one is made in a private temporary folder,
// the remote one gets a unique name from mktemp on the host and is removed
// after use. The steps overlap: an archive is sent while it is packed and
// unpacked here while it arrives. The host's tar runs through the session's
// SSH connection; its exit status and error text decide the outcome. UI thread.
class FolderTransfer {
public:
    enum class Outcome { Done, Failed, Stopped };

    // Packs the local folder, uploads the archive into the remote folder and
    // unpacks it there, with the toasts of each step. Stopped: the upload
    // was cancelled (nothing is unpacked).
    static QCoro::Task<Outcome> upload(std::weak_ptr<TermModel> session, QString localFolder, QByteArray remoteDir);

    // Packs the remote folder on the host, downloads it and unpacks it into
    // the local folder; its task (title: the folder's name) shows the
    // unpacked folder when done, the reason when it failed.
    static QCoro::Task<Outcome> download(std::weak_ptr<TermModel> session, QByteArray remoteFolder, QString localDir);

    // The remote command lines (paths shell-quoted, "--" before operands).
    static QString remotePackCommand(const QByteArray &archive, const QByteArray &parent, const QByteArray &name);
    static QString remoteUnpackCommand(const QByteArray &archive, const QByteArray &folder);
    static QString remoteTempCommand(const QByteArray &folder);
};

} // namespace tolvex
