#pragma once

#include "core/backup/CloudBackup.h"
#include "core/common/registry/Registry.h"
#include "core/http/HttpFailure.h"
#include "core/http/HttpTransport.h"
#include "core/http/SessionUser.h"
#include "core/model/Json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tolvex {

class CloudPrompts;

// The client of the service's HTTP API: the transport (HttpTransport) and
// the cloud backup flows over it (CloudBackup), on the stores its
// constructor registers. Every request carries the logged-in user's token;
// an answer with code "401" logs the user out. The request operations give
// the decoded answer, or nothing on any failure. The shared client is the
// one the registry holds.
class HttpService : public Controller {
    Q_OBJECT
public:
    using Answer = HttpTransport::Answer;

    static constexpr const char *kDefaultBaseUrl = HttpTransport::kDefaultBaseUrl;
    static constexpr const char *kBaseUrlVariable = HttpTransport::kBaseUrlVariable;
    static constexpr int kConnectTimeoutMs = HttpTransport::kConnectTimeoutMs;

    // Registers the stores and builds the client on the configured base URL;
    // sessionUser gives the logged-in user, or none, each time one is needed;
    // secrets is where the sync password is kept.
    HttpService(std::function<SessionUser *()> sessionUser, CredentialStore secrets);
    ~HttpService() override;

    HttpTransport &transport() { return *_transport; }
    CloudBackup &backup() { return *_backup; }

    static QUrl configuredBaseUrl() { return HttpTransport::configuredBaseUrl(); }
    static bool isAcceptableBaseUrl(const QUrl &url) { return HttpTransport::isAcceptableBaseUrl(url); }
    static QString encode(const QString &text) { return HttpTransport::encode(text); }

    QUrl baseUrl() const { return _transport->baseUrl(); }
    bool setBaseUrl(const QString &url) { return _transport->setBaseUrl(url); }
    int connectTimeoutMs() const { return _transport->connectTimeoutMs(); }
    void setConnectTimeoutMs(int ms) { _transport->setConnectTimeoutMs(ms); }

    QCoro::Task<Answer> get(QString path, QueryParams queryParameters = {}, RequestCallbacks callbacks = {}) {
        return _transport->get(std::move(path), std::move(queryParameters), std::move(callbacks));
    }
    QCoro::Task<Answer> postJson(QString path, std::optional<Json> data = std::nullopt,
                                 RequestCallbacks callbacks = {}) {
        return _transport->postJson(std::move(path), std::move(data), std::move(callbacks));
    }
    QCoro::Task<Answer> postForm(QString path, FormFields fields) {
        return _transport->postForm(std::move(path), std::move(fields));
    }
    // A server-sent event stream without the login token (the assistant answers anyone).
    QCoro::Task<bool> postEventStream(QString path, Json data, std::function<void(const QString &)> onEvent) {
        return _transport->postEventStream(std::move(path), std::move(data), std::move(onEvent));
    }

    QCoro::Task<> autoSync() { return _backup->autoSync(); }
    QCoro::Task<QString> checkSynPwd() { return _backup->checkSynPwd(); }
    QCoro::Task<bool> syncToServer(QString password) { return _backup->syncToServer(std::move(password)); }
    QCoro::Task<> syncFromServer(QString id) { return _backup->syncFromServer(std::move(id)); }
    QCoro::Task<> updateLocalData(Json snapshot) { return _backup->updateLocalData(std::move(snapshot)); }
    bool restoring() const { return _backup->restoring(); }
    bool uploading() const { return _backup->uploading(); }
    int callsAwaitingNextUpload() const { return _backup->callsAwaitingNextUpload(); }

    // Replaces the default reaction to a lost login: select the side-menu entry
    // "login" and navigate to "/login" through the registered controllers.
    void setLoginNavigator(std::function<void()> navigator);
    void setCloudSync(CloudSyncHooks hooks) { _backup->setHooks(std::move(hooks)); }
    // The dialogs and the bottom bar of the backup flows (the view's).
    void setCloudPrompts(CloudPrompts *prompts) { _backup->setPrompts(prompts); }
    CloudPrompts *cloudPrompts() const { return _backup->prompts(); }

    // The logged-in user as the client finds it now; none when there is no user store.
    SessionUser *sessionUser() const { return _transport->sessionUser(); }

    // The stores as the registry handed them to the constructor.
    UserServiceLogic *userServiceLogic = nullptr;
    ConfigServiceLogic *configServiceLogic = nullptr;
    HostServiceLogic *hostServiceLogic = nullptr;
    GroupServiceLogic *groupServiceLogic = nullptr;
    CertificateServiceLogic *certificateServiceLogic = nullptr;
    CommandServiceLogic *commandServiceLogic = nullptr;
    NotesServiceLogic *notesServiceLogic = nullptr;
    NoteGroupsServiceLogic *noteGroupsServiceLogic = nullptr;
    ForwardServiceLogic *forwardServiceLogic = nullptr;

private:
    void _registerStores();

    HttpTransport *_transport = nullptr;
    CloudBackup *_backup = nullptr;
};

// The shared client every API group uses (registered at start-up).
inline HttpService &httpService() { return *Registry::find<HttpService>(); }

} // namespace tolvex
