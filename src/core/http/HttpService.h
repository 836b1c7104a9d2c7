#pragma once

#include "core/http/HttpFailure.h"
#include "core/http/Json.h"
#include "core/http/SessionUser.h"
#include "core/common/util/OneShot.h"

#include <memory>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace tolvex {

class UserServiceLogic;
class ConfigServiceLogic;
class HostServiceLogic;
class GroupServiceLogic;
class CertificateServiceLogic;
class CommandServiceLogic;
class NotesServiceLogic;
class NoteGroupsServiceLogic;
class ForwardServiceLogic;
class CloudPrompts;

using QueryParams = QList<QPair<QString, QString>>;
using FormFields = QList<QPair<QString, QString>>;

struct RequestCallbacks {
    std::function<void(const Json &)> onSuccess;
    std::function<void(const HttpFailure &)> onError;
    std::function<void()> onDone;
};

// Replacements for steps of the cloud flows, for tests; a step left empty
// runs the real one.
struct CloudSyncHooks {
    // Refreshes the logged-in user from the service.
    std::function<QCoro::Task<>()> refreshUser;
    // The stored sync password, or one asked from the user; nothing when none is given.
    std::function<QCoro::Task<std::optional<QString>>()> obtainSyncPassword;
    // Encrypts and uploads the backup; true when the service took it.
    std::function<QCoro::Task<bool>(QString password)> upload;
};

// The client of the service's HTTP API. Every request carries the logged-in
// user's token; an answer with code "401" logs the user out. The request
// operations give the decoded answer, or nothing on any failure.
class HttpService : public QObject {
    Q_OBJECT
public:
    using Answer = std::optional<Json>;

    static constexpr const char *kDefaultBaseUrl = "https://api.tolvexpro.example";
    static constexpr const char *kBaseUrlVariable = "TOLVEX_API_BASE";
    static constexpr int kConnectTimeoutMs = 5000;

    // Registers the stores and builds the client on the configured base URL.
    explicit HttpService(QObject *parent = nullptr);
    ~HttpService() override;

    // TOLVEX_API_BASE when it is acceptable, else the default.
    static QUrl configuredBaseUrl();
    // https, or http to a loopback host.
    static bool isAcceptableBaseUrl(const QUrl &url);
    // Percent-encodes one path segment or query value.
    static QString encode(const QString &text);

    QUrl baseUrl() const { return _baseUrl; }
    bool setBaseUrl(const QString &url);
    int connectTimeoutMs() const { return _connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { _connectTimeoutMs = ms; }

    QCoro::Task<Answer> get(QString path, QueryParams queryParameters = {}, RequestCallbacks callbacks = {});
    QCoro::Task<Answer> postJson(QString path, std::optional<Json> data = std::nullopt,
                                 RequestCallbacks callbacks = {});
    QCoro::Task<Answer> postForm(QString path, FormFields fields);
    // Posts data as JSON and reads the answer's body as a server-sent event
    // stream, handing each event's data to onEvent as it arrives; the HTTP
    // status is not looked at. Resumes when the body ends: false when the
    // connection or the transfer broke or the body is not an event stream.
    // It carries no login token: the assistant answers anyone.
    QCoro::Task<bool> postEventStream(QString path, Json data, std::function<void(const QString &)> onEvent);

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
    // True while a restore runs.
    bool restoring() const { return *_restores > 0; }
    // True while an upload of autoSync runs; the calls waiting for the next one.
    bool uploading() const { return _uploading; }
    int callsAwaitingNextUpload() const { return _nextUploadCallers; }

    // Process-wide wiring, shared by every instance.
    static void setSessionUser(SessionUser *user);
    static SessionUser *sessionUser();
    // Replaces the default reaction to a lost login: select the side-menu entry
    // "login" and navigate to "/login" through the registered controllers.
    static void setLoginNavigator(std::function<void()> navigator);
    static void setCloudSync(CloudSyncHooks hooks);
    // The dialogs and the bottom bar of the backup flows (the view's).
    static void setCloudPrompts(CloudPrompts *prompts);
    static CloudPrompts *cloudPrompts();

    // The shared instance every API group uses (created at start-up).
    static HttpService &shared();
    static bool hasShared();
    static void setShared(HttpService *service);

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
    enum class Method { get, postJson, postForm };
    struct Outcome {
        std::optional<Json> answer;
        HttpFailure failure;
    };

    void _registerStores();
    QUrl _url(const QString &path, const QueryParams &query) const;
    void _onRequest(QNetworkRequest &request) const;
    Outcome _onAnswer(Json answer, int status) const;
    QCoro::Task<Outcome> _exchange(Method method, QUrl url, QByteArray body, FormFields form);
    QCoro::Task<Answer> _request(Method method, QUrl url, QByteArray body, FormFields form, RequestCallbacks callbacks);

    static const CloudSyncHooks &_cloudHooks();
    QCoro::Task<QString> _obtainSyncPassword();
    QCoro::Task<> _uploadOnce(QString password);
    void _snackbar(const QString &title, const QString &text) const;

    QNetworkAccessManager *_client = nullptr;
    bool _uploading = false;
    // The one upload that waits behind the running one, shared by every call meanwhile.
    std::optional<OneShot<>> _nextUpload;
    QString _nextPassword;
    int _nextUploadCallers = 0;
    // Shared with the restores under way, which may outlive the service.
    std::shared_ptr<int> _restores = std::make_shared<int>(0);
    QUrl _baseUrl;
    int _connectTimeoutMs = kConnectTimeoutMs;
};

// The global client.
inline HttpService &httpService() { return HttpService::shared(); }

} // namespace tolvex
