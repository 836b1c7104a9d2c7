#include "core/http/HttpTransport.h"

#include "core/common/util/ErrorText.h"
#include "core/common/util/OneShot.h"
#include "core/common/util/Toast.h"
#include "core/common/util/UrlUtil.h"
#include "core/http/EventStreamReader.h"
#include "core/http/HttpStreamResponse.h"
#include "core/http/ReplyAwaiter.h"
#include "core/http/SessionUser.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tolvex {

namespace http_transport_detail {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply) {
            reply->deleteLater();
        }
    }
};

// The time-out covers only the connection (host lookup, TCP and TLS); once
// the request is on its way the answer may take as long as it takes.
void armConnectTimeout(QNetworkReply *raw, QTimer &timer, bool &timedOut, int ms) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(raw, &QNetworkReply::requestSent, &timer, &QTimer::stop);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &timer, &QTimer::stop);
    QObject::connect(&timer, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    if (!raw->isFinished()) {
        timer.start(ms);
    }
}

// The body as it arrives, up to a limit. Reading it as it comes, with the
// reply's buffer kept small, holds the network back instead of letting the
// whole answer pile up in memory; past the limit the reply is aborted.
struct BoundedBody {
    qint64 limit = 0;
    QByteArray bytes;
    bool tooLarge = false;

    void declared(QNetworkReply *reply) {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > limit) {
            stop(reply);
        }
    }
    void take(QNetworkReply *reply) {
        if (tooLarge) {
            return;
        }
        if (bytes.size() + reply->bytesAvailable() > limit) {
            stop(reply);
            return;
        }
        bytes += reply->readAll();
    }
    void stop(QNetworkReply *reply) {
        tooLarge = true;
        bytes.clear();
        reply->abort();
    }
};

constexpr qint64 kReplyBufferBytes = 256 * 1024;

void bindBody(QNetworkReply *raw, const std::shared_ptr<BoundedBody> &body) {
    raw->setReadBufferSize(kReplyBufferBytes);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, body] { body->declared(raw); });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body] { body->take(raw); });
}

} // namespace http_transport_detail

using namespace http_transport_detail;

HttpTransport::HttpTransport(std::function<SessionUser *()> sessionUser, QObject *parent)
    : QObject(parent), _sessionUser(std::move(sessionUser)), _baseUrl(configuredBaseUrl()) {
    _client = new QNetworkAccessManager(this);
    // Same-origin redirects only: the token header must not follow a redirect elsewhere.
    _client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    _client->setTransferTimeout(0);
}

QUrl HttpTransport::configuredBaseUrl() {
    const QString fromEnv = qEnvironmentVariable(kBaseUrlVariable).trimmed();
    if (!fromEnv.isEmpty()) {
        const QUrl url(fromEnv, QUrl::StrictMode);
        if (isAcceptableBaseUrl(url)) {
            return url;
        }
        qWarning().noquote() << kBaseUrlVariable << "ignored: only https, or http to a loopback host:" << fromEnv;
    }
    return QUrl(QString::fromLatin1(kDefaultBaseUrl));
}

bool HttpTransport::isAcceptableBaseUrl(const QUrl &url) {
    return !url.hasQuery() && !url.hasFragment() && isSecureTransferUrl(url);
}

QString HttpTransport::encode(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

bool HttpTransport::setBaseUrl(const QString &url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!isAcceptableBaseUrl(parsed)) {
        return false;
    }
    _baseUrl = parsed;
    return true;
}

QUrl HttpTransport::_url(const QString &path, const QueryParams &query) const {
    QUrl url = _baseUrl;
    QString root = url.path(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    url.setPath(root + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QStringList parts;
        for (const auto &[key, value] : query) {
            parts << encode(key) + QLatin1Char('=') + encode(value);
        }
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::TolerantMode);
    }
    return url;
}

void HttpTransport::_onRequest(QNetworkRequest &request) const {
    const SessionUser *user = sessionUser();
    if (user && user->isLoggedIn()) {
        const QString token = user->token();
        if (!token.isEmpty()) {
            request.setRawHeader("ttoken", token.toUtf8());
        }
    }
}

HttpTransport::Outcome HttpTransport::_onAnswer(Json answer, int status) const {
    const bool missingLogin = answer.is_object() && answer.contains("code") && answer["code"].is_string() &&
                              answer["code"].get<std::string>() == "401";
    if (!missingLogin) {
        return {std::move(answer), {}};
    }
    showToastFlat(QStringLiteral("操作失败"), QStringLiteral("未登录，请先进行登录"), ToastKind::error);
    SessionUser *user = sessionUser();
    if (user && user->isLoggedIn()) {
        user->logOut();
        if (_loginNavigator) {
            _loginNavigator();
        }
        return {std::move(answer), {}};
    }
    return {std::nullopt, {HttpFailure::Kind::notLoggedIn, status, QStringLiteral("未登录")}};
}

QCoro::Task<HttpTransport::Outcome> HttpTransport::_exchange(Method method, QUrl url, QByteArray body, FormFields form,
                                                              qint64 answerLimit) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // Over HTTP/1.1, requestSent marks the end of the connection phase.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    try {
        _onRequest(request);
    } catch (...) {
        co_return Outcome{std::nullopt, {HttpFailure::Kind::hook, 0, currentErrorText()}};
    }

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    switch (method) {
    case Method::get: reply.reset(_client->get(request)); break;
    case Method::postJson:
        if (!body.isNull()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        }
        reply.reset(_client->post(request, body));
        break;
    case Method::postForm: {
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &[name, value] : form) {
            QHttpPart part;
            QString safeName = name;
            safeName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(safeName));
            part.setBody(value.toUtf8());
            multipart->append(part);
        }
        reply.reset(_client->post(request, multipart));
        multipart->setParent(reply.get());
        break;
    }
    }

    QTimer connectTimer;
    bool timedOut = false;
    QNetworkReply *raw = reply.get();
    armConnectTimeout(raw, connectTimer, timedOut, _connectTimeoutMs);
    const auto bounded = std::make_shared<BoundedBody>();
    bounded->limit = answerLimit;
    bindBody(raw, bounded);

    const QPointer<QNetworkReply> alive(raw);
    co_await detail::ReplyFinished(raw);
    connectTimer.stop();

    if (!alive) {
        (void)reply.release(); // deleted with its manager
        co_return Outcome{std::nullopt, {HttpFailure::Kind::network, 0, QStringLiteral("client closed")}};
    }
    if (timedOut) {
        co_return Outcome{std::nullopt, {HttpFailure::Kind::connectTimeout, 0, QStringLiteral("连接超时")}};
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!bounded->tooLarge) {
        bounded->take(raw); // what arrived with the end
    }
    if (bounded->tooLarge) {
        qDebug().noquote() << "Service answer over" << answerLimit << "bytes, not read:" << url.path();
        co_return Outcome{std::nullopt,
                          {HttpFailure::Kind::tooLarge, status, QStringLiteral("answer over %1 bytes").arg(answerLimit)}};
    }
    if (status == 0) {
        co_return Outcome{std::nullopt, {HttpFailure::Kind::network, 0, raw->errorString()}};
    }
    if (status < 200 || status > 299) {
        co_return Outcome{std::nullopt, {HttpFailure::Kind::status, status, QStringLiteral("HTTP %1").arg(status)}};
    }
    if (raw->error() != QNetworkReply::NoError) {
        co_return Outcome{std::nullopt, {HttpFailure::Kind::network, status, raw->errorString()}};
    }

    const QByteArray payload = std::exchange(bounded->bytes, {});
    Json decoded;
    if (!payload.trimmed().isEmpty()) {
        decoded = Json::parse(payload.begin(), payload.end(), nullptr, false);
        if (decoded.is_discarded()) {
            const QString type = raw->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
            if (type.contains(QLatin1String("json"))) {
                co_return Outcome{std::nullopt,
                                  {HttpFailure::Kind::decode, status, QStringLiteral("malformed JSON answer")}};
            }
            // A plain-text answer is handed over as a JSON string.
            decoded = Json(payload.toStdString());
        }
    }
    try {
        co_return _onAnswer(std::move(decoded), status);
    } catch (...) {
        co_return Outcome{std::nullopt, {HttpFailure::Kind::hook, status, currentErrorText()}};
    }
}

QCoro::Task<HttpTransport::Answer> HttpTransport::_request(Method method, QUrl url, QByteArray body, FormFields form,
                                                       RequestCallbacks callbacks, qint64 answerLimit) {
    Outcome outcome = co_await _exchange(method, std::move(url), std::move(body), std::move(form), answerLimit);
    if (outcome.answer && callbacks.onSuccess) {
        try {
            callbacks.onSuccess(*outcome.answer);
        } catch (...) {
            outcome.failure = {HttpFailure::Kind::callback, 0, currentErrorText()};
            outcome.answer.reset();
        }
    }
    if (!outcome.answer) {
        if (callbacks.onError) {
            try {
                callbacks.onError(outcome.failure);
            } catch (...) {
                if (callbacks.onDone) {
                    callbacks.onDone();
                }
                throw;
            }
        }
        if (callbacks.onDone) {
            callbacks.onDone();
        }
        co_return std::nullopt;
    }
    if (callbacks.onDone) {
        callbacks.onDone();
    }
    co_return std::move(outcome.answer);
}

QCoro::Task<HttpTransport::Answer> HttpTransport::get(QString path, QueryParams queryParameters,
                                                  RequestCallbacks callbacks, qint64 answerLimit) {
    return _request(Method::get, _url(path, queryParameters), {}, {}, std::move(callbacks), answerLimit);
}

QCoro::Task<HttpTransport::Answer> HttpTransport::postJson(QString path, std::optional<Json> data,
                                                       RequestCallbacks callbacks) {
    QByteArray body;
    if (data) {
        body = QByteArray::fromStdString(data->dump());
    }
    return _request(Method::postJson, _url(path, {}), std::move(body), {}, std::move(callbacks));
}

QCoro::Task<HttpTransport::Answer> HttpTransport::postForm(QString path, FormFields fields) {
    return _request(Method::postForm, _url(path, {}), {}, std::move(fields), {});
}

QCoro::Task<bool> HttpTransport::postEventStream(QString path, Json data, std::function<void(const QString &)> onEvent) {
    // Over a socket of its own, not the network access manager: that one ends
    // a chunked body cut by the server as if it were whole, and a cut answer
    // must count as a failure so that it is asked again.
    const QUrl url = _url(path, {});
    const bool tls = url.scheme() == u"https";
    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    // Deleted later: it may still be inside one of its own signals; gone
    // already when the service went first.
    const QPointer<QTcpSocket> alive(socket);
    const auto dispose = qScopeGuard([alive] {
        if (alive) {
            alive->deleteLater();
        }
    });
    const QByteArray body = QByteArray::fromStdString(data.dump());
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    const QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: " + host +
                               "\r\nAccept: text/event-stream\r\nCache-Control: no-cache\r\n"
                               "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    OneShot<bool> done;
    HttpStreamResponse response;
    EventStreamReader reader;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setTimerType(Qt::PreciseTimer);
    const auto end = [socket, done](bool whole) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        done.complete(whole);
    };
    qint64 bodyBytes = 0;
    const auto readAvailable = [socket, &response, &reader, &onEvent, end, &bodyBytes] {
        const QByteArray body = response.feed(socket->readAll());
        bodyBytes += body.size();
        if (bodyBytes > kAnswerLimit) {
            qDebug().noquote() << "Event stream over" << kAnswerLimit << "bytes, not read further";
            end(false);
            return;
        }
        const QStringList events = reader.feed(body);
        for (const QString &event : events) {
            onEvent(event);
        }
        if (reader.failed() || response.failed()) {
            end(false);
        } else if (response.ended()) {
            end(reader.finish());
        }
    };
    const auto closed = [socket, done, &response, &reader, readAvailable, end] {
        if (socket->bytesAvailable() > 0) {
            readAvailable();
        }
        if (!done.isDone()) {
            end(response.close() && reader.finish());
        }
    };
    const auto send = [socket, &connectTimer, request] {
        connectTimer.stop();
        socket->write(request);
    };
    connect(&connectTimer, &QTimer::timeout, socket, [end] { end(false); });
    connect(socket, &QTcpSocket::readyRead, socket, readAvailable);
    connect(socket, &QTcpSocket::disconnected, socket, closed);
    connect(socket, &QAbstractSocket::errorOccurred, socket, [end, closed](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            closed();
        } else {
            end(false);
        }
    });
    connect(socket, &QObject::destroyed, [done] { done.complete(false); });
    const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        connect(ssl, &QSslSocket::encrypted, socket, send);
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QTcpSocket::connected, socket, send);
        socket->connectToHost(url.host(), port);
    }
    connectTimer.start(_connectTimeoutMs);
    co_return co_await done;
}

} // namespace tolvex
