#pragma once

#include "session/ConnectionState.h"
#include "session/codec/TerminalCodec.h"
#include "session/serial/SerialReader.h"

#include <QObject>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tolvex {

// The serial side of a session: opens the host's port at its baud rate (8N1),
// shows the port's bytes and sends typed text, writing every outcome as a
// line into the terminal and reporting the connection state (0 connected,
// 2 failed or ended).
class SerialLink : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString &)> writeToTerminal;
        std::function<void(int)> setConnectionState; // a ConnectionState
    };

    SerialLink(SerialPortFactory factory, Hooks hooks, QObject *parent = nullptr);
    ~SerialLink() override;

    // extraParams: "comPort" (text) and "baudRate" (integer, 9600 when absent).
    // Closes a port this link opened before first.
    QCoro::Task<> open(const QVariantMap &extraParams);
    // The terminal's output: UTF-8 to the port without blocking.
    void send(const QString &text);
    // Stops the reader and closes the port; completes when the port is free.
    QCoro::Task<> close();

    bool isOpen() const { return _port != nullptr; }
    int readerWaitMs = 500;

private:
    void onData(const QByteArray &bytes);

    SerialPortFactory _factory;
    Hooks _hooks;
    std::shared_ptr<SerialPort> _port;
    SerialReader *_reader = nullptr;
    std::unique_ptr<TerminalCodec> _decoder;
    std::unique_ptr<TerminalCodec> _encoder;
};

} // namespace tolvex
