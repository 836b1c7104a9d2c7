// The cloud backup flows: the sync password, the serialised uploads and the
// all-or-nothing restore.
#include "core/backup/CloudBackup.h"

#include "core/backup/BackupCollections.h"
#include "core/backup/BackupSnapshot.h"
#include "core/backup/CloudPrompts.h"
#include "core/backup/SyncPassword.h"
#include "core/common/util/ErrorText.h"
#include "core/common/util/SyncEncryption.h"
#include "core/common/util/Toast.h"
#include "core/http/ServiceReply.h"
#include "core/http/HttpTransport.h"
#include "core/http/SessionUser.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"

#include <QDebug>
#include <QScopeGuard>

#include <exception>
#include <stdexcept>

namespace tolvex {

namespace cloud_backup_detail {

// Counts a running restore for as long as it lives.
class RestoreMark {
public:
    explicit RestoreMark(std::shared_ptr<int> count) : _count(std::move(count)) { ++*_count; }
    ~RestoreMark() { --*_count; }
    RestoreMark(const RestoreMark &) = delete;
    RestoreMark &operator=(const RestoreMark &) = delete;

private:
    std::shared_ptr<int> _count;
};

void showSnackbar(CloudPrompts *prompts, const QString &title, const QString &text) {
    if (prompts) {
        prompts->showSnackbar(title, text);
    } else {
        qDebug().noquote() << "snackbar:" << title << text;
    }
}

} // namespace cloud_backup_detail

using namespace cloud_backup_detail;

CloudBackup::CloudBackup(HttpTransport &transport, BackupStores stores, CredentialStore secrets,
                         std::function<SessionUser *()> sessionUser, QObject *parent)
    : QObject(parent), _transport(transport), _stores(stores), _secrets(secrets), _sessionUser(std::move(sessionUser)) {
}

void CloudBackup::_snackbar(const QString &title, const QString &text) const { showSnackbar(_prompts, title, text); }

std::optional<int> CloudBackup::syncTime() const {
    if (_hooks.syncTime) {
        return _hooks.syncTime();
    }
    return _stores.config ? _stores.config->syncTime() : std::nullopt;
}

QCoro::Task<QString> CloudBackup::checkSynPwd() {
    // A copy: the flows may be gone when the refresh returns.
    const std::function<SessionUser *()> sessionUser = _sessionUser;
    const SessionUser *user = sessionUser ? sessionUser() : nullptr;
    if (!user || !user->isLoggedIn()) {
        showToastFlat(QStringLiteral("无法同步"), QStringLiteral("未登录，请先选择登录"), ToastKind::warning);
        co_return QString();
    }
    const CloudSyncHooks hooks = _hooks;
    if (hooks.refreshUser) {
        co_await hooks.refreshUser();
    } else if (!_stores.user || !co_await _stores.user->fetchUser()) {
        co_return QString();
    }
    user = sessionUser ? sessionUser() : nullptr;
    if (!user || !user->isLoggedIn()) {
        co_return QString(); // the service logged the user out
    }
    if (hooks.obtainSyncPassword) {
        const std::optional<QString> given = co_await hooks.obtainSyncPassword();
        co_return given.value_or(QString());
    }
    co_return co_await _obtainSyncPassword();
}

QCoro::Task<QString> CloudBackup::_obtainSyncPassword() {
    // A copy: the flows may be gone when the store answers.
    const CredentialStore secrets = _secrets;
    const QString kept = co_await SyncPassword::load(secrets, _stores.config);
    if (!kept.isEmpty()) {
        co_return kept;
    }
    const QString entry = QString::fromLatin1(SyncPassword::kEntry);
    if (!_stores.config || !co_await _stores.config->loadConfig(entry)) {
        co_return QString();
    }
    std::pair<QString, QString> entries;
    if (CloudPrompts *prompts = _prompts) {
        co_await prompts->showSyncPasswordNotice();
        entries = co_await prompts->askSyncPassword();
    }
    if (entries.first.isEmpty() || entries.second.isEmpty()) {
        showToastFlat(QStringLiteral("提示"), QStringLiteral("输入不能为空"), ToastKind::warning);
        co_return QString();
    }
    if (entries.first != entries.second) {
        showToastFlat(QStringLiteral("提示"), QStringLiteral("两次密码输入不一致"), ToastKind::warning);
        co_return QString();
    }
    // Awaited, so that the next upload finds it and asks nothing.
    co_await SyncPassword::save(secrets, _stores.config, entries.first);
    co_return entries.first;
}

QCoro::Task<bool> CloudBackup::syncToServer(QString password) {
    // The prompts are the view's and outlive these flows.
    CloudPrompts *const prompts = _prompts;
    QString cause;
    try {
        const BackupSnapshot snapshot = BackupSnapshot::collect(_stores);
        // Awaited calls take named values: GCC 12 destroys temporaries inside a co_await expression twice.
        const QString plain = QString::fromStdString(snapshot.toJson().dump());
        const QString content = co_await encryption(password, plain);
        Json body = Json::object();
        body["content"] = content.toStdString();
        body["numberContent"] = snapshot.summary(content.size()).toText();
        const QString path = QStringLiteral("/synV2");
        std::optional<Json> data = std::move(body);
        const ServiceReply reply = ServiceReply::of(co_await _transport.postJson(path, std::move(data)));
        if (reply.accepted()) {
            co_return true;
        }
        cause = reply.answered() ? QStringLiteral("the service refused the backup") : QStringLiteral("no answer");
    } catch (...) {
        cause = currentErrorText();
    }
    qDebug().noquote() << "Sync to server error: " + cause;
    showSnackbar(prompts, QStringLiteral("Error"), QStringLiteral("Failed to sync data to server"));
    co_return false;
}

QCoro::Task<> CloudBackup::_uploadOnce(QString password) {
    showToastFlat(QStringLiteral("同步中"), QStringLiteral("数据同步中，请稍等"), ToastKind::info);
    const CloudSyncHooks hooks = _hooks;
    bool ok = false;
    if (hooks.upload) {
        ok = co_await hooks.upload(password);
    } else {
        ok = co_await syncToServer(password);
    }
    if (ok) {
        showToastFlat(QStringLiteral("同步完成"), QStringLiteral("全部数据已同步完成"), ToastKind::success);
    }
}

QCoro::Task<> CloudBackup::autoSync() {
    // A restore's own writes would otherwise each start one, and an older snapshot could end up newest.
    if (restoring()) {
        co_return;
    }
    const QString password = co_await checkSynPwd();
    if (password.isEmpty() || restoring()) {
        co_return;
    }
    if (_uploading) {
        _nextPassword = password;
        if (!_nextUpload) {
            _nextUpload.emplace();
        }
        const OneShot<> covered = *_nextUpload;
        ++_nextUploadCallers;
        co_await covered;
        co_return;
    }
    _uploading = true;
    // However the uploads end, the queue is free again and nobody keeps waiting.
    const auto release = qScopeGuard([this] {
        _uploading = false;
        _nextUploadCallers = 0;
        if (auto waiting = std::exchange(_nextUpload, std::nullopt)) {
            waiting->complete();
        }
    });
    // A failed upload must not drop the changes queued behind it: the next
    // round still runs, and the first failure is passed on at the end.
    std::exception_ptr failure;
    try {
        co_await _uploadOnce(password);
    } catch (...) {
        failure = std::current_exception();
    }
    while (_nextUpload) {
        const OneShot<> round = *_nextUpload;
        _nextUpload.reset();
        _nextUploadCallers = 0;
        const auto done = qScopeGuard([round] { round.complete(); });
        if (!restoring()) {
            try {
                co_await _uploadOnce(_nextPassword);
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> CloudBackup::updateLocalData(Json json) {
    const BackupSnapshot backup = BackupSnapshot::fromJson(json);
    // One step per collection, run in order; each awaits its writes one by one.
    std::vector<std::function<QCoro::Task<>()>> steps;
    forEachBackupCollection([&](const auto &c) {
        if (c.present && !(backup.*c.present)) {
            return;
        }
        steps.push_back([store = c.store(_stores), records = backup.*c.records, source = c.source,
                         addsOnly = c.present != nullptr] { return restoreRecords(store, records, source, addsOnly); });
    });
    for (const auto &step : steps) {
        co_await step();
    }
}

QCoro::Task<> CloudBackup::syncFromServer(QString id) {
    // The service may be replaced (sign-out, restart) while a restore waits.
    const QPointer<CloudBackup> self(this);
    const QString password = co_await checkSynPwd();
    if (!self || password.isEmpty()) {
        co_return;
    }
    const RestoreMark mark(_restores);
    try {
        const QString path = QStringLiteral("/synV2/one/") + HttpTransport::encode(id);
        const HttpTransport::Answer answer = co_await _transport.get(path, {}, {}, HttpTransport::kBackupAnswerLimit);
        if (!self) {
            co_return;
        }
        if (!answer || !answer->is_object()) {
            throw std::runtime_error("no answer");
        }
        const Json *data = answer->contains("data") ? &(*answer)["data"] : nullptr;
        if (!data || !data->is_object() || !data->contains("content") || !(*data)["content"].is_string()) {
            throw std::runtime_error("the answer holds no backup text");
        }
        const QString content = QString::fromStdString((*data)["content"].get<std::string>());
        const QString text = co_await decode(password, content);
        if (!self) {
            co_return;
        }
        if (text.isEmpty()) {
            throw std::runtime_error("the backup could not be decrypted");
        }
        const std::string raw = text.toStdString();
        Json snapshot = Json::parse(raw, nullptr, false);
        if (!snapshot.is_object()) {
            throw std::runtime_error("the backup is not a JSON object");
        }
        co_await updateLocalData(std::move(snapshot));
        if (!self) {
            co_return;
        }
    } catch (...) {
        if (!self) {
            co_return;
        }
        qDebug().noquote() << "Sync from server error: " + currentErrorText();
        _snackbar(QStringLiteral("Error"), QStringLiteral("Failed to sync data from server"));
        co_return;
    }
    _snackbar(QStringLiteral("Success"), QStringLiteral("同步成功"));
}

} // namespace tolvex
