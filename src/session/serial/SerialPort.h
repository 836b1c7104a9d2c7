#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvex {

// A serial port as the session uses it. open/configure/write/close run on the
// event loop; read runs on the reader's thread while the port is open.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    struct OpenFailure {
        std::optional<int> code; // the system's error code as the library reports it
        QString message;
    };
    // Looks the port up by name and opens it for reading and writing.
    virtual std::optional<OpenFailure> open(const QString &name) = 0;
    // 8 data bits, 1 stop bit, no parity, no flow control set; throws std::runtime_error.
    virtual void configure(int baudRate) = 0;
    // Writes what the port takes now; returns the count, throws std::runtime_error.
    virtual qint64 writeNonBlocking(const QByteArray &bytes) = 0;

    struct ReadResult {
        QByteArray bytes;
        std::optional<QString> error; // the port failed
        bool ended = false;           // the port went away
    };
    // Waits up to timeoutMs for input and returns what is waiting.
    virtual ReadResult read(int timeoutMs) = 0;
    virtual void close() = 0;
};

using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

} // namespace tolvex
