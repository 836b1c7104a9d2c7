#pragma once

#include "core/common/reactive/Observable.h"
#include "session/sftp/SliceBudget.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tolvex {

class GrowingFile;
class SftpChannel;

// One transfer task of the application-wide queue. Lives on the UI thread;
// the engine that runs it (SftpTransfers) changes it there only.
class FileManager : public QObject {
    Q_OBJECT
public:
    enum Type { Upload = 0, Download = 1 };
    enum Status { New = -1, Running = 0, Paused = 1, Done = 2, Cancelled = 3, Preparing = 4 };

    // name is the last part of the remote path for a download, of the local path for an upload.
    FileManager(QString localPath, QByteArray remotePath, std::shared_ptr<SftpChannel> client, int type,
                QObject *parent = nullptr);
    ~FileManager() override;

    // Upload: the local file. Download: the local file name, then the file written.
    Rx<QString> localPath;
    // Upload: the remote folder. Download: the remote file. The server's bytes.
    Rx<QByteArray> remotePath;
    const int type;
    Rx<std::int64_t> transferred{0};
    Rx<int> status{New};
    // The SFTP client of the session that made the task; every run uses it.
    const std::weak_ptr<SftpChannel> client;
    Rx<std::int64_t> fileSize{-1};
    Rx<double> progress{0.0};
    QString name;
    Rx<int> isFolder{0};
    Rx<QString> folderName;
    // Why the last run failed; empty while none did. The panel shows it.
    Rx<QString> error;
    // The step size of each of its runs.
    SliceBudget budget;
    // The run waits for its turn: its connection carries as many transfers as it may.
    Rx<bool> waiting{false};

    // A folder transfer's local archive while one side still writes it: an
    // upload sends what the packer wrote so far, a download writes into it
    // for the unpacker. Absent for a plain file.
    std::shared_ptr<GrowingFile> localStream;
    // A folder download's remote archive grows until this turns true.
    std::shared_ptr<std::atomic<bool>> remoteEnded;

    bool isUpload() const { return type == Upload; }
    bool unfinished() const { return status() != Done; }

    // True while a run of this task is active (resume starts none then).
    bool running() const { return _runs > 0; }

private:
    friend class TransferRun;
    int _runs = 0;
};

} // namespace tolvex
