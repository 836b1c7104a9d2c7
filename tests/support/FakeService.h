#pragma once

#include "core/model/Json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

namespace tolvex::test {

// One request as the fake service received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QByteArray path;                      // without the query
    QByteArray query;                     // without "?"
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    Json json() const;
    // The fields of a multipart/form-data body, in order.
    QList<QPair<QString, QString>> formFields() const;
};

// How far a streamed answer got: the body bytes written and whether the
// client closed the connection before the body's end was sent.
struct StreamedBody {
    qint64 sent = 0;
    bool ended = false;     // the last chunk was written
    bool cutByPeer = false; // the client went before the end
};

// What the fake answers to one request.
struct FakeAnswer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    bool stall = false;                           // read the request, never answer
    QList<QPair<QByteArray, QByteArray>> headers; // further response headers
    bool omitLength = false;                      // no Content-Length of the body (a HEAD answer names the GET's)
    // Set: the connection is handed over to answer when and how it likes (a stream).
    std::function<void(QTcpSocket *, const RecordedRequest &)> takeOver;

    // {"success":..,"data":..,"message":..,"code":..}
    static FakeAnswer envelope(Json data = nullptr, bool success = true, const QString &message = {},
                               Json code = "200");
    static FakeAnswer missingLogin();       // envelope with code "401"
    static FakeAnswer missingLoginNumber(); // envelope with code 401 as a number
    static FakeAnswer httpStatus(int status, QByteArray body = {});
    static FakeAnswer malformedJson();
    static FakeAnswer text(QByteArray body);
    // A JSON body sent as it is, for answers the helpers above do not build.
    static FakeAnswer json(QByteArray body);
    static FakeAnswer stalled();
    // A redirect to location (a path, or a URL of another service).
    static FakeAnswer redirect(QByteArray location, int status = 302);
    // An envelope of `bytes` bytes whose "data" is one long text, sent chunked
    // as fast as the client reads it, never whole in the fake's memory.
    static FakeAnswer hugeChunked(qint64 bytes, std::shared_ptr<StreamedBody> progress = {});
    // A server-sent event stream of `bytes` bytes, events of 1 KiB, sent the same way.
    static FakeAnswer hugeEventStream(qint64 bytes, std::shared_ptr<StreamedBody> progress = {});
};

// A command-market record with every member the client requires; syncCommandId
// is "sync-" + id. Callers change members for their case.
Json marketRecord(const QString &id, const QString &title = QStringLiteral("查看端口"),
                  const QString &content = QStringLiteral("ss -lntp"));

// A small HTTP/1.1 service on 127.0.0.1 that speaks the answer envelope,
// records every request and answers per path (query ignored).
class FakeService : public QObject {
    Q_OBJECT
public:
    FakeService();
    ~FakeService() override;

    bool start();
    // Listens on that port of 127.0.0.1 (0: any free one).
    bool start(quint16 port);
    quint16 port() const { return _server.serverPort(); }
    QString baseUrl() const;

    void answer(const QByteArray &path, FakeAnswer answer) { _answers.insert(path, std::move(answer)); }
    // Plausible answers for every endpoint the client knows (a user, backups,
    // partners, a notice, a version, market categories and a market page).
    void useServiceDefaults();
    void setDefaultAnswer(FakeAnswer answer) { _default = std::move(answer); }
    // Asked first for every request (by method and path); nothing falls back
    // to the answers by path. Used by endpoints that keep state (FakeBackups).
    using Route = std::function<std::optional<FakeAnswer>(const RecordedRequest &)>;
    void setRoute(Route route) { _route = std::move(route); }
    // Further routes, asked in the order added after the one of setRoute;
    // each endpoint group with state adds its own. Returns a handle for removeRoute.
    int addRoute(Route route);
    void removeRoute(int handle) { _routes.remove(handle); }
    // Called with every request as it arrives (the standalone runner logs them).
    std::function<void(const RecordedRequest &)> onRequest;

    const QList<RecordedRequest> &requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    // Waits (running the event loop) until n requests have arrived.
    bool waitForRequests(int n, int timeoutMs = 5000) const;
    // Answers every stalled request with the given answer.
    void releaseStalled(const FakeAnswer &answer);

private:
    void _onConnection();
    void _onData(QTcpSocket *socket);
    void _respond(QTcpSocket *socket, const FakeAnswer &answer);

    QTcpServer _server;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QList<QPointer<QTcpSocket>> _stalled;
    QHash<QByteArray, FakeAnswer> _answers;
    FakeAnswer _default = FakeAnswer::envelope();
    Route _route;
    QMap<int, Route> _routes;
    int _nextRoute = 1;
    QList<RecordedRequest> _requests;
};

// A TCP listener on 127.0.0.1 whose accept queue is full, so a further
// connection attempt is never completed (its SYN is dropped by the kernel).
class NeverAcceptingListener {
public:
    NeverAcceptingListener();
    ~NeverAcceptingListener();
    NeverAcceptingListener(const NeverAcceptingListener &) = delete;
    NeverAcceptingListener &operator=(const NeverAcceptingListener &) = delete;

    bool ok() const { return _port != 0; }
    quint16 port() const { return _port; }
    // True when a fresh connection attempt indeed stays pending for waitMs.
    bool connectStalls(int waitMs) const;

private:
    int _listener = -1;
    QList<int> _fillers;
    quint16 _port = 0;
};

} // namespace tolvex::test
