// The cloud backup flows of the service client: the sync password, the
// serialised uploads and the all-or-nothing restore.
#include "core/http/HttpService.h"
#include "core/http/AnswerEnvelope.h"

#include "core/common/util/SyncEncryption.h"
#include "core/common/util/Toast.h"
#include "core/http/BackupSnapshot.h"
#include "core/http/CloudPrompts.h"
#include "core/http/SyncPassword.h"
#include "core/logic/certificate/CertificateServiceLogic.h"
#include "core/logic/command/CommandServiceLogic.h"
#include "core/logic/config/ConfigServiceLogic.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/logic/group/GroupServiceLogic.h"
#include "core/logic/host/HostServiceLogic.h"
#include "core/logic/note/NotesServiceLogic.h"
#include "core/logic/note_group/NoteGroupsServiceLogic.h"
#include "core/logic/user/UserServiceLogic.h"

#include <QPointer>
#include <QDebug>
#include <QScopeGuard>

#include <exception>

#include <stdexcept>

namespace tolvex {

namespace http_sync_detail {

QString whatOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template <class Records, class Pred>
bool containsId(const Records &records, const QString &id, Pred key) {
    for (const auto &r : records) {
        if (key(*r) == id) {
            return true;
        }
    }
    return false;
}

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

} // namespace http_sync_detail

using namespace http_sync_detail;

void HttpService::_snackbar(const QString &title, const QString &text) const {
    if (CloudPrompts *prompts = cloudPrompts()) {
        prompts->showSnackbar(title, text);
    } else {
        qDebug().noquote() << "snackbar:" << title << text;
    }
}

QCoro::Task<QString> HttpService::checkSynPwd() {
    const SessionUser *user = sessionUser();
    if (!user || !user->isLoggedIn()) {
        showToastFlat(QStringLiteral("无法同步"), QStringLiteral("未登录，请先选择登录"), ToastKind::warning);
        co_return QString();
    }
    const CloudSyncHooks hooks = _cloudHooks();
    if (hooks.refreshUser) {
        co_await hooks.refreshUser();
    } else if (!userServiceLogic || !co_await userServiceLogic->fetchUser()) {
        co_return QString();
    }
    user = sessionUser();
    if (!user || !user->isLoggedIn()) {
        co_return QString(); // the service logged the user out
    }
    if (hooks.obtainSyncPassword) {
        const std::optional<QString> given = co_await hooks.obtainSyncPassword();
        co_return given.value_or(QString());
    }
    co_return co_await _obtainSyncPassword();
}

QCoro::Task<QString> HttpService::_obtainSyncPassword() {
    const QString kept = co_await SyncPassword::load(configServiceLogic);
    if (!kept.isEmpty()) {
        co_return kept;
    }
    const QString entry = QString::fromLatin1(SyncPassword::kEntry);
    if (!configServiceLogic || !co_await configServiceLogic->loadConfig(entry)) {
        co_return QString();
    }
    std::pair<QString, QString> entries;
    if (CloudPrompts *prompts = cloudPrompts()) {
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
    co_await SyncPassword::save(configServiceLogic, entries.first);
    co_return entries.first;
}

QCoro::Task<bool> HttpService::syncToServer(QString password) {
    QString cause;
    try {
        const BackupSnapshot snapshot = BackupSnapshot::collect(*this);
        // Awaited calls take named values: GCC 12 destroys temporaries inside a co_await expression twice.
        const QString plain = QString::fromStdString(snapshot.toJson().dump());
        const QString content = co_await encryption(password, plain);
        Json body = Json::object();
        body["content"] = content.toStdString();
        body["numberContent"] = snapshot.summary(content.size()).toText();
        const QString path = QStringLiteral("/synV2");
        std::optional<Json> data = std::move(body);
        const Answer answer = co_await postJson(path, std::move(data));
        if (AnswerEnvelope::succeeded(answer)) {
            co_return true;
        }
        cause = answer ? QStringLiteral("the service refused the backup") : QStringLiteral("no answer");
    } catch (...) {
        cause = whatOf(std::current_exception());
    }
    qDebug().noquote() << "Sync to server error: " + cause;
    _snackbar(QStringLiteral("Error"), QStringLiteral("Failed to sync data to server"));
    co_return false;
}

QCoro::Task<> HttpService::_uploadOnce(QString password) {
    showToastFlat(QStringLiteral("同步中"), QStringLiteral("数据同步中，请稍等"), ToastKind::info);
    const CloudSyncHooks hooks = _cloudHooks();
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

QCoro::Task<> HttpService::autoSync() {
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

QCoro::Task<> HttpService::updateLocalData(Json json) {
    const BackupSnapshot backup = BackupSnapshot::fromJson(json);
    HostServiceLogic *hosts = hostServiceLogic;
    CommandServiceLogic *commands = commandServiceLogic;
    CertificateServiceLogic *certificates = certificateServiceLogic;
    GroupServiceLogic *groups = groupServiceLogic;
    NotesServiceLogic *notes = notesServiceLogic;
    NoteGroupsServiceLogic *noteGroups = noteGroupsServiceLogic;
    ForwardServiceLogic *forwards = forwardServiceLogic;
    const auto byId = [](const auto &r) { return r.id; };

    for (const auto &h : backup.hosts) {
        if (hosts->getHostById(h->id)) {
            co_await hosts->updateHost(h);
        } else {
            co_await hosts->addHost(h);
        }
    }
    const auto storedCommands = commands->allCommands();
    for (const auto &c : backup.commands) {
        if (containsId(storedCommands, c->id, byId)) {
            co_await commands->updateCommand(c);
        } else {
            co_await commands->addCommand(c);
        }
    }
    for (const auto &c : backup.certificates) {
        if (certificates->getCertificateById(c->id)) {
            co_await certificates->updateCertificate(c);
        } else {
            co_await certificates->addCertificate(c);
        }
    }
    for (const auto &g : backup.groups) {
        if (groups->getGroupById(g->id)) {
            co_await groups->updateGroup(g);
        } else {
            co_await groups->addGroup(g);
        }
    }
    for (const auto &g : backup.commandGroups) {
        if (containsId(commands->state->commandGroups, g->id, byId)) {
            co_await commands->updateCommandGroup(g);
        } else {
            co_await commands->addCommandGroup(g);
        }
    }
    const auto storedNotes = notes->allNotes();
    for (const auto &n : backup.notes) {
        if (containsId(storedNotes, n->id, byId)) {
            co_await notes->updateNote(n);
        } else {
            co_await notes->addNote(n);
        }
    }
    for (const auto &g : backup.noteGroups) {
        if (noteGroups->getGroupById(g->id)) {
            co_await noteGroups->updateGroup(g);
        } else {
            co_await noteGroups->addGroup(g);
        }
    }
    if (backup.hasForwards) {
        for (const auto &f : backup.forwards) {
            co_await forwards->addForward(f);
        }
    }
}

QCoro::Task<> HttpService::syncFromServer(QString id) {
    // The service may be replaced (sign-out, restart) while a restore waits.
    const QPointer<HttpService> self(this);
    const QString password = co_await checkSynPwd();
    if (!self || password.isEmpty()) {
        co_return;
    }
    const RestoreMark mark(_restores);
    try {
        const QString path = QStringLiteral("/synV2/one/") + encode(id);
        const Answer answer = co_await get(path);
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
        qDebug().noquote() << "Sync from server error: " + whatOf(std::current_exception());
        _snackbar(QStringLiteral("Error"), QStringLiteral("Failed to sync data from server"));
        co_return;
    }
    _snackbar(QStringLiteral("Success"), QStringLiteral("同步成功"));
}

} // namespace tolvex
