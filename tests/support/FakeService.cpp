#include "support/FakeService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvex::test {

Json RecordedRequest::json() const { return Json::parse(body.begin(), body.end(), nullptr, false); }

QList<QPair<QString, QString>> RecordedRequest::formFields() const {
    QList<QPair<QString, QString>> fields;
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto m = boundaryRe.match(QString::fromLatin1(header("content-type")));
    if (!m.hasMatch()) {
        return fields;
    }
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--") {
            break;
        }
        const qsizetype next = body.indexOf(delimiter, at);
        if (next < 0) {
            break;
        }
        const QByteArray part = body.mid(at, next - at);
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            const QByteArray headers = part.left(split);
            QByteArray value = part.mid(split + 4);
            if (value.endsWith("\r\n")) {
                value.chop(2);
            }
            const auto nm = nameRe.match(QString::fromUtf8(headers));
            fields.append({nm.captured(1), QString::fromUtf8(value)});
        }
        at = next;
    }
    return fields;
}

FakeAnswer FakeAnswer::envelope(Json data, bool success, const QString &message, Json code) {
    Json body = Json::object();
    body["success"] = success;
    body["data"] = std::move(data);
    body["message"] = message.toStdString();
    body["code"] = std::move(code);
    return {200, "application/json", QByteArray::fromStdString(body.dump()), false, {}};
}

FakeAnswer FakeAnswer::missingLogin() { return envelope(nullptr, false, QStringLiteral("未登录"), "401"); }
FakeAnswer FakeAnswer::missingLoginNumber() { return envelope(nullptr, false, QStringLiteral("未登录"), 401); }

FakeAnswer FakeAnswer::httpStatus(int status, QByteArray body) {
    return {status, "application/json", std::move(body), false, {}};
}

FakeAnswer FakeAnswer::malformedJson() { return {200, "application/json", "{\"success\": tru", false, {}}; }
FakeAnswer FakeAnswer::text(QByteArray body) { return {200, "text/plain; charset=utf-8", std::move(body), false, {}}; }
FakeAnswer FakeAnswer::json(QByteArray body) { return {200, "application/json", std::move(body), false, {}}; }
FakeAnswer FakeAnswer::stalled() { return {200, {}, {}, true, {}}; }
FakeAnswer FakeAnswer::redirect(QByteArray location, int status) {
    return {status, {}, {}, false, {{"Location", std::move(location)}}};
}

namespace {

// Writes the body of a huge answer piece by piece (head, as many pieces as
// fit in the size, tail), keeping only a few pieces queued in the socket.
class ChunkedFiller : public QObject {
public:
    ChunkedFiller(QTcpSocket *socket, const QByteArray &contentType, QByteArray head, QByteArray piece,
                  QByteArray tail, qint64 bytes, std::shared_ptr<StreamedBody> progress)
        : QObject(socket), _socket(socket), _piece(std::move(piece)), _tail(std::move(tail)), _left(bytes),
          _progress(std::move(progress)) {
        connect(socket, &QTcpSocket::bytesWritten, this, &ChunkedFiller::_fill);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (!_progress->ended) {
                _progress->cutByPeer = true;
            }
        });
        socket->write("HTTP/1.1 200 Fake\r\nContent-Type: " + contentType +
                      "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        _chunk(head);
        _fill();
    }

private:
    static constexpr qint64 kQueued = 256 * 1024;

    void _chunk(const QByteArray &bytes) {
        _socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        _left -= bytes.size();
        _progress->sent += bytes.size();
    }
    void _fill() {
        while (!_progress->ended && _socket->state() == QAbstractSocket::ConnectedState &&
               _socket->bytesToWrite() < kQueued) {
            if (_left - _tail.size() >= _piece.size()) {
                _chunk(_piece);
            } else {
                _chunk(_tail);
                _socket->write("0\r\n\r\n");
                _progress->ended = true;
                _socket->disconnectFromHost();
            }
        }
    }

    QTcpSocket *_socket;
    QByteArray _piece;
    QByteArray _tail;
    qint64 _left;
    std::shared_ptr<StreamedBody> _progress;
};

FakeAnswer streamed(QByteArray contentType, QByteArray head, QByteArray piece, QByteArray tail, qint64 bytes,
                    std::shared_ptr<StreamedBody> progress) {
    FakeAnswer a;
    if (!progress) {
        progress = std::make_shared<StreamedBody>();
    }
    a.takeOver = [=](QTcpSocket *socket, const RecordedRequest &) {
        new ChunkedFiller(socket, contentType, head, piece, tail, bytes, progress);
    };
    return a;
}

} // namespace

FakeAnswer FakeAnswer::hugeChunked(qint64 bytes, std::shared_ptr<StreamedBody> progress) {
    return streamed("application/json", R"({"success":true,"code":"200","data":")", QByteArray(64 * 1024, 'x'),
                    R"("})", bytes, std::move(progress));
}

FakeAnswer FakeAnswer::hugeEventStream(qint64 bytes, std::shared_ptr<StreamedBody> progress) {
    QByteArray event;
    while (event.size() < 64 * 1024) {
        event += "data:" + QByteArray(1017, 'x') + "\n\n";
    }
    return streamed("text/event-stream", ": start\n", event, ": end\n", bytes, std::move(progress));
}

FakeService::FakeService() { connect(&_server, &QTcpServer::newConnection, this, &FakeService::_onConnection); }

FakeService::~FakeService() {
    for (auto *socket : _buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

Json marketRecord(const QString &id, const QString &title, const QString &content) {
    return Json{{"id", id.toStdString()},
                {"parentId", 0},
                {"userId", 7},
                {"classId", 2},
                {"title", title.toStdString()},
                {"remark", "备注"},
                {"content", content.toStdString()},
                {"share", 1},
                {"score", 0},
                {"useNum", 3},
                {"likeNum", 0},
                {"createTime", "2024-05-01 10:00:00"},
                {"updateTime", "2024-05-02 11:30:00"},
                {"deleted", 0},
                {"commandClassName", "网络"},
                {"myself", false},
                {"use", false},
                {"like", false},
                {"userName", "ann"},
                {"syncCommandId", ("sync-" + id).toStdString()}};
}

void FakeService::useServiceDefaults() {
    const Json user{{"id", "u-1"},
                    {"name", "ann"},
                    {"email", "ann@example.com"},
                    {"createAt", "2024-01-01T00:00:00.000"},
                    {"regIp", "127.0.0.1"},
                    {"source", "pro"},
                    {"personId", ""},
                    {"shareToken", "share-fake"},
                    {"token", "token-fake"},
                    {"status", 1}};
    answer("/user", FakeAnswer::envelope(user));
    answer("/user/login", FakeAnswer::envelope(user));
    for (const char *path : {"/user/register/pro", "/user/email-code", "/user/update-email", "/user/update-pwd",
                             "/command/use", "/command", "/download/18"}) {
        answer(path, FakeAnswer::envelope(nullptr));
    }
    answer("/synV2", FakeAnswer::envelope(Json::array(
                         {Json{{"id", "s-1"},
                               {"userId", 7},
                               {"createAt", "2024-05-01T10:00:00"},
                               {"numberContent", "{\"hosts\":2,\"commands\":3,\"certificates\":0,\"groups\":1,"
                                                 "\"commandGroups\":1,\"notes\":4,\"noteGroups\":1,"
                                                 "\"forwards\":0,\"size\":1}"}}})));
    answer("/friends", FakeAnswer::envelope(Json::array({Json{{"id", 1},
                                                              {"name", "伙伴"},
                                                              {"description", "d"},
                                                              {"svgBlack", "<svg/>"},
                                                              {"svgWhite", "<svg/>"},
                                                              {"url", "https://partner.example"},
                                                              {"state", 1},
                                                              {"sort", 0}}})));
    answer("/groups_qrcode",
           FakeAnswer::envelope(Json::array(
               {Json{{"id", 1}, {"name", "交流群"}, {"url", "https://qr.example/1.png"}, {"type", 1}, {"state", 1}}})));
    answer("/notice/new",
           FakeAnswer::envelope(
               Json{{"id", 3}, {"title", "通知"}, {"content", "内容"}, {"url", "https://tolvexpro.example/notice/3"}}));
    answer("/versions/0",
           FakeAnswer::envelope(Json{{"versNum", 210}, {"downUrl", "https://tolvexpro.example/setup.exe"}}));
    answer("/command-class/list", FakeAnswer::envelope(Json::array({Json{{"id", 1},
                                                                         {"name", "网络"},
                                                                         {"userId", nullptr},
                                                                         {"sort", 1},
                                                                         {"createTime", "2024-01-01"},
                                                                         {"updateTime", "2024-01-01"}}})));
    answer("/command/page", FakeAnswer::envelope(Json{
                                {"records", Json::array({marketRecord("12", "查看端口", "ss -lntp")})}, {"total", 1}}));
    answer("/ai/command", FakeAnswer::text("ls -la"));
}

bool FakeService::start() { return start(0); }

bool FakeService::start(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }

int FakeService::addRoute(Route route) {
    const int handle = _nextRoute++;
    _routes.insert(handle, std::move(route));
    return handle;
}

QString FakeService::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

bool FakeService::waitForRequests(int n, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (_requests.size() < n && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return _requests.size() >= n;
}

void FakeService::releaseStalled(const FakeAnswer &answer) {
    const auto stalled = std::exchange(_stalled, {});
    for (const auto &socket : stalled) {
        if (socket) {
            _respond(socket, answer);
        }
    }
}

void FakeService::_onConnection() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeService::_onData(QTcpSocket *socket) {
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        const qsizetype q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        _requests.append(request);
        if (onRequest) {
            onRequest(request);
        }
        std::optional<FakeAnswer> routed = _route ? _route(request) : std::nullopt;
        for (auto it = _routes.cbegin(); !routed && it != _routes.cend(); ++it) {
            routed = it.value()(request);
        }
        const FakeAnswer answer = routed ? *routed : _answers.value(request.path, _default);
        if (answer.takeOver) {
            answer.takeOver(socket, request);
        } else if (answer.stall) {
            _stalled.append(socket);
        } else if (request.method == "HEAD") {
            // The same headers, no body.
            FakeAnswer head = answer;
            head.headers.append({"Content-Length", QByteArray::number(answer.body.size())});
            head.body.clear();
            head.omitLength = true;
            _respond(socket, head);
        } else {
            _respond(socket, answer);
        }
    }
}

void FakeService::_respond(QTcpSocket *socket, const FakeAnswer &answer) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\n";
    if (!answer.contentType.isEmpty()) {
        out += "Content-Type: " + answer.contentType + "\r\n";
    }
    for (const auto &[name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
    }
    if (!answer.omitLength) {
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n" + answer.body;
    socket->write(out);
    socket->disconnectFromHost();
}

NeverAcceptingListener::NeverAcceptingListener() {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_listener < 0) {
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(_listener, 0) != 0) {
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(_listener, reinterpret_cast<sockaddr *>(&addr), &len);
    // Fill the accept queue: with a backlog of 0 the kernel completes one
    // handshake; every later SYN is dropped while nobody accepts.
    for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        _fillers.append(fd);
    }
    ::usleep(50 * 1000);
    _port = ntohs(addr.sin_port);
}

NeverAcceptingListener::~NeverAcceptingListener() {
    for (int fd : _fillers) {
        ::close(fd);
    }
    if (_listener >= 0) {
        ::close(_listener);
    }
}

bool NeverAcceptingListener::connectStalls(int waitMs) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(_port);
    ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, waitMs);
    ::close(fd);
    return ready == 0;
}

} // namespace tolvex::test
