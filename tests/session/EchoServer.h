#pragma once

#include "support/EventLoopWait.h"
#include "support/SshdFixture.h"

#include <QByteArray>
#include <QProcess>
#include <QTcpSocket>

namespace tolvex::test {

// A local echo server (socat), one process per test.
struct EchoServer {
    QProcess proc;
    int port = SshdFixture::freePort();
    bool start() {
        proc.start("socat", {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port), "PIPE"});
        if (!proc.waitForStarted(5000)) {
            return false;
        }
        return waitUntil(
            [this] {
                QTcpSocket s;
                s.connectToHost("127.0.0.1", static_cast<quint16>(port));
                return s.waitForConnected(100);
            },
            5000);
    }
    ~EchoServer() {
        proc.kill();
        proc.waitForFinished(3000);
    }
};

// Connects the socket to a port, sends text and waits for it to come back;
// the connection stays open.
inline QByteArray echoOn(QTcpSocket &s, int port, const QByteArray &text) {
    s.connectToHost("127.0.0.1", static_cast<quint16>(port));
    if (!waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000)) {
        return "not connected";
    }
    s.write(text);
    QByteArray got;
    waitUntil(
        [&] {
            got += s.readAll();
            return got.size() >= text.size();
        },
        10000);
    return got;
}

// Sends text through a port and waits for it to come back.
inline QByteArray echoThrough(int port, const QByteArray &text) {
    QTcpSocket s;
    return echoOn(s, port, text);
}

// A connection to the port is refused: nothing listens there.
inline bool refusesConnections(int port) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", static_cast<quint16>(port));
    waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return s.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace tolvex::test
