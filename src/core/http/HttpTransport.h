#pragma once

#include "core/http/HttpFailure.h"
#include "core/model/Json.h"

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

class SessionUser;

using QueryParams = QList<QPair<QString, QString>>;
using FormFields = QList<QPair<QString, QString>>;

struct RequestCallbacks {
    std::function<void(const Json &)> onSuccess;
    std::function<void(const HttpFailure &)> onError;
    std::function<void()> onDone;
};

// The service's HTTP transport: one network client on a base URL, the
// token header on every request, the reaction to an answer with code "401"
// (which logs the user out), and the connection time-out. The request
// operations give the decoded answer, or nothing on any failure. Event loop only.
class HttpTransport : public QObject {
    Q_OBJECT
public:
    using Answer = std::optional<Json>;

    static constexpr const char *kDefaultBaseUrl = "https://api.tolvexpro.example";
    static constexpr const char *kBaseUrlVariable = "TOLVEX_API_BASE";
    static constexpr int kConnectTimeoutMs = 5000;
    // No real answer comes near these: a JSON answer is a few KiB, a backup
    // of 20,000 hosts about 10 MiB. A body past its limit fails the request.
    static constexpr qint64 kAnswerLimit = qint64(4) << 20;
    static constexpr qint64 kBackupAnswerLimit = qint64(64) << 20;

    // On the configured base URL; sessionUser gives the logged-in user at each request.
    HttpTransport(std::function<SessionUser *()> sessionUser, QObject *parent = nullptr);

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
    // The logged-in user as sessionUser finds it now, or none.
    SessionUser *sessionUser() const { return _sessionUser ? _sessionUser() : nullptr; }
    // What a lost login opens once the user is logged out.
    void setLoginNavigator(std::function<void()> navigator) { _loginNavigator = std::move(navigator); }

    // answerLimit: the most body bytes read; past it the request gives nothing.
    QCoro::Task<Answer> get(QString path, QueryParams queryParameters = {}, RequestCallbacks callbacks = {},
                            qint64 answerLimit = kAnswerLimit);
    QCoro::Task<Answer> postJson(QString path, std::optional<Json> data = std::nullopt,
                                 RequestCallbacks callbacks = {});
    QCoro::Task<Answer> postForm(QString path, FormFields fields);
    // Posts data as JSON and reads the answer's body as a server-sent event
    // stream, handing each event's data to onEvent as it arrives; the HTTP
    // status is not looked at. Resumes when the body ends: false when the
    // connection or the transfer broke, the body is not an event stream or
    // it runs past kAnswerLimit.
    // It carries no login token.
    QCoro::Task<bool> postEventStream(QString path, Json data, std::function<void(const QString &)> onEvent);

private:
    enum class Method { get, postJson, postForm };
    struct Outcome {
        std::optional<Json> answer;
        HttpFailure failure;
    };

    QUrl _url(const QString &path, const QueryParams &query) const;
    void _onRequest(QNetworkRequest &request) const;
    Outcome _onAnswer(Json answer, int status) const;
    QCoro::Task<Outcome> _exchange(Method method, QUrl url, QByteArray body, FormFields form, qint64 answerLimit);
    QCoro::Task<Answer> _request(Method method, QUrl url, QByteArray body, FormFields form, RequestCallbacks callbacks,
                                 qint64 answerLimit = kAnswerLimit);

    std::function<SessionUser *()> _sessionUser;
    std::function<void()> _loginNavigator;
    QNetworkAccessManager *_client = nullptr;
    QUrl _baseUrl;
    int _connectTimeoutMs = kConnectTimeoutMs;
};

} // namespace tolvex
