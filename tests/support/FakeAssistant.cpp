/*
 * Answers /ai requests by writing a chunked HTTP response straight to the socket. Each request is
 * recorded, matched with an attempt and given a stream number, which the test can use later to
 * send more or to end the stream.
 */
#include "support/FakeAssistant.h"

namespace tolvex::test {

FakeAssistant::FakeAssistant(FakeService &service) {
    FakeAnswer answer;
    // The lambda holds `this`, so this object must outlive the requests to /ai.
    answer.takeOver = [this](QTcpSocket *socket, const RecordedRequest &request) { _start(socket, request); };
    service.answer("/ai", std::move(answer));
}

void FakeAssistant::_start(QTcpSocket *socket, const RecordedRequest &request) {
    requests.append(request);
    bodies.append(request.body);
    const Json body = request.json();
    questions.append(body.is_object() && body.contains("question") && body["question"].is_string()
                         ? QString::fromStdString(body["question"].get<std::string>())
                         : QString());
    // Scripted attempts are used up first, then answerFor is asked with the question just
    // appended.
    const Attempt attempt = !script.isEmpty() ? script.takeFirst()
                            : answerFor       ? answerFor(questions.isEmpty() ? QString() : questions.last())
                                              : Attempt{200, {}, Attempt::End::hold};
    socket->write("HTTP/1.1 " + QByteArray::number(attempt.status) +
                  " Fake\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n"
                  "Connection: close\r\n\r\n");
    socket->flush();
    // Stored before the chunks go out, because send, finish and cut find the socket by its index
    // here.
    _streams.append(socket);
    const int stream = streams() - 1;
    for (const QByteArray &chunk : attempt.chunks) {
        send(stream, chunk);
    }
    if (attempt.end == Attempt::End::finish) {
        finish(stream);
    } else if (attempt.end == Attempt::End::cut) {
        cut(stream);
    }
}

void FakeAssistant::send(int stream, const QByteArray &bytes) {
    QTcpSocket *socket = _streams.value(stream);
    // The pointer is null for an unknown index or a deleted socket. Empty bytes are skipped
    // because a chunk of size 0 would end the body.
    if (!socket || bytes.isEmpty()) {
        return;
    }
    // The chunk size is written in hexadecimal: 26 bytes are announced as "1a".
    socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    socket->flush();
}

void FakeAssistant::finish(int stream) {
    if (QTcpSocket *socket = _streams.value(stream)) {
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    }
}

void FakeAssistant::cut(int stream) {
    if (QTcpSocket *socket = _streams.value(stream)) {
        socket->disconnectFromHost(); // written chunks still go out, the last never does
    }
}

} // namespace tolvex::test
