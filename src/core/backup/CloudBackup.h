#pragma once

#include "core/backup/BackupStores.h"
#include "core/common/util/OneShot.h"
#include "core/model/Json.h"
#include "core/storage/CredentialStore.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvex {

class CloudPrompts;
class HttpTransport;
class SessionUser;

// Replacements for steps of the cloud flows, for tests; a step left empty
// runs the real one.
struct CloudSyncHooks {
    // Refreshes the logged-in user from the service.
    std::function<QCoro::Task<>()> refreshUser;
    // The stored sync password, or one asked from the user; nothing when none is given.
    std::function<QCoro::Task<std::optional<QString>>()> obtainSyncPassword;
    // Encrypts and uploads the backup; true when the service took it.
    std::function<QCoro::Task<bool>(QString password)> upload;
    // The setting "sync_time", or nothing when it is not stored.
    std::function<std::optional<int>()> syncTime;
};

// The cloud backup flows over one transport and the record stores: the sync
// password, the serialised uploads and the all-or-nothing restore. Event loop only.
class CloudBackup : public QObject {
public:
    // secrets keeps the sync password; sessionUser gives the logged-in user,
    // or none, each time one is needed.
    CloudBackup(HttpTransport &transport, BackupStores stores, CredentialStore secrets,
                std::function<SessionUser *()> sessionUser, QObject *parent = nullptr);

    // The dialogs and the bottom bar (the view's); none: the debug console.
    void setPrompts(CloudPrompts *prompts) { _prompts = prompts; }
    CloudPrompts *prompts() const { return _prompts; }
    void setHooks(CloudSyncHooks hooks) { _hooks = std::move(hooks); }

    // Uploads an encrypted backup when a user is logged in and a sync password
    // is available, with toasts before and after. Uploads are serialised: one
    // runs, and calls meanwhile share one more upload after it (which reads
    // the stores then, so the newest data wins); a call resumes when the
    // upload that covers it has ended. Nothing starts while a restore runs.
    QCoro::Task<> autoSync();
    // The sync password, asked for with the notice and the set-password
    // dialog when none is kept; "" when there is none or nobody is logged in.
    QCoro::Task<QString> checkSynPwd();
    // Builds the snapshot of every stored record, encrypts it and posts it to
    // "/synV2"; true when the service accepted it, else false after the
    // snackbar "Failed to sync data to server".
    QCoro::Task<bool> syncToServer(QString password);
    // Downloads, decrypts and merges one backup; the outcome in a snackbar.
    QCoro::Task<> syncFromServer(QString id);
    // Adds or updates, by id, every record of the snapshot. Every record is
    // read before the first write: a snapshot that does not read throws and
    // changes nothing. Resumes when the writes are done.
    QCoro::Task<> updateLocalData(Json snapshot);
    // The setting "sync_time" as the settings store has it now, or nothing.
    std::optional<int> syncTime() const;

    bool restoring() const { return *_restores > 0; }
    bool uploading() const { return _uploading; }
    int callsAwaitingNextUpload() const { return _nextUploadCallers; }

private:
    QCoro::Task<QString> _obtainSyncPassword();
    QCoro::Task<> _uploadOnce(QString password);
    void _snackbar(const QString &title, const QString &text) const;

    HttpTransport &_transport;
    BackupStores _stores;
    CredentialStore _secrets;
    std::function<SessionUser *()> _sessionUser;
    CloudPrompts *_prompts = nullptr;
    CloudSyncHooks _hooks;
    bool _uploading = false;
    // The one upload that waits behind the running one, shared by every call meanwhile.
    std::optional<OneShot<>> _nextUpload;
    QString _nextPassword;
    int _nextUploadCallers = 0;
    // Shared with the restores under way, which may outlive the flows.
    std::shared_ptr<int> _restores = std::make_shared<int>(0);
};

} // namespace tolvex
