#pragma once

#include "support/FakeService.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>

#include <functional>

namespace tolvex::test {

// The assistant's endpoint of the fake service: POST /ai answers with an
// event stream in chunked transfer encoding, scripted per request, and keeps
// what was asked. A stream held open is driven by the test chunk by chunk.
class FakeAssistant {
public:
    struct Attempt {
        enum class End { finish, cut, hold };
        int status = 200;
        QList<QByteArray> chunks; // each written on its own
        // finish: the last chunk and a close; cut: a close mid-transfer;
        // hold: left open for send / finish / cut.
        End end = End::finish;
    };

    // Installs itself as the service's answer for "/ai".
    explicit FakeAssistant(FakeService &service);

    // The answers of the coming requests, in order; a request past them is held open.
    QList<Attempt> script;
    // The answer to a request past the script; unset, such a request is held open.
    std::function<Attempt(const QString &question)> answerFor;
    QList<QByteArray> bodies; // each request's body
    QStringList questions;    // each request's "question"
    QList<RecordedRequest> requests;

    // The streams left open so far (by request order, closed ones included).
    int streams() const { return static_cast<int>(_streams.size()); }
    void send(int stream, const QByteArray &bytes);
    void finish(int stream);
    void cut(int stream);

private:
    void _start(QTcpSocket *socket, const RecordedRequest &request);

    QList<QPointer<QTcpSocket>> _streams;
};

} // namespace tolvex::test
