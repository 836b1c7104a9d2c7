#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

namespace tolvex::test {

// The relay program (HoldingRelay.c) between a client and a server on
// 127.0.0.1, in a process of its own: it holds the server's bytes on request.
class HoldingRelay {
public:
    // Starts the relay in front of targetPort; port() is 0 when it failed.
    HoldingRelay(const QString &program, int targetPort) {
        _proc.setProgram(program);
        _proc.setArguments({QString::number(targetPort)});
        _proc.start();
        _port = readLine().toInt();
    }
    ~HoldingRelay() {
        _proc.kill();
        _proc.waitForFinished();
    }
    HoldingRelay(const HoldingRelay &) = delete;
    HoldingRelay &operator=(const HoldingRelay &) = delete;

    int port() const { return _port; }
    // Each chunk the server sends waits this long before it goes on.
    bool hold(int ms) { return send("hold " + QByteArray::number(ms)); }
    // Nothing the server sends goes on until pass().
    bool mute() { return send("mute"); }
    bool pass() { return send("pass"); }
    // While muted, the next n bytes of the server go on; true once sent.
    bool let(int n) { return send("let " + QByteArray::number(n)); }

private:
    // The relay answers each command once it applies: nothing after that
    // passes under the old rule.
    bool send(const QByteArray &command) {
        _proc.write(command + '\n');
        return readLine() == "ok";
    }
    QByteArray readLine() {
        while (!_proc.canReadLine() && _proc.state() != QProcess::NotRunning) {
            _proc.waitForReadyRead(-1);
        }
        return _proc.readLine().trimmed();
    }

    QProcess _proc;
    int _port = 0;
};

} // namespace tolvex::test
