#pragma once

#include "core/storage/BoxFileLock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class QLocalServer;

namespace tolvex {

// One process at a time uses a data folder. The first to claim it holds the
// lock file "tolvexpro.instance" in the folder (no box's file can bear that
// name) and listens on a local server named from the folder's path; a later
// claimant finds the lock held, asks the holder to bring its window forward,
// and learns that the folder is in use. UI thread only.
class DataFolderClaim : public QObject {
    Q_OBJECT
public:
    explicit DataFolderClaim(QString folder, QObject *parent = nullptr);
    ~DataFolderClaim() override;

    enum class Outcome {
        Claimed, // this process has the folder until the claim is destroyed
        InUse,   // another process has it; holderReached() tells whether it heard us
        Failed,  // the folder or its lock file could not be had (error())
    };
    // Creates the folder (owner-only) when missing; touches nothing else in it.
    QCoro::Task<Outcome> claim();

    const QString &folder() const { return _folder; }
    bool holderReached() const { return _holderReached; }
    const QString &error() const { return _error; }

    // The local server's name for a folder: the same for every spelling of its path.
    static QString serverName(const QString &folder);

signals:
    // Another start on this folder asked for the window.
    void raiseRequested();

private:
    void _listen();
    QCoro::Task<bool> _askHolderToRaise();

    QString _folder;
    BoxFileLock _lock;
    QLocalServer *_server = nullptr;
    bool _holderReached = false;
    QString _error;
};

} // namespace tolvex
