#pragma once

#include "session/serial/SerialPort.h"

struct sp_port;

namespace tolvex {

// SerialPort on libserialport. The library file named by LIBSERIALPORT_PATH
// (the file, or its folder) is loaded when set; otherwise the linked one.
class LibSerialPort : public SerialPort {
public:
    LibSerialPort();
    ~LibSerialPort() override;

    std::optional<OpenFailure> open(const QString &name) override;
    void configure(int baudRate) override;
    qint64 writeNonBlocking(const QByteArray &bytes) override;
    ReadResult read(int timeoutMs) override;
    void close() override;

    // Where the functions come from ("" = linked); throws when the named file cannot be loaded.
    static QString librarySource();

private:
    sp_port *_port = nullptr;
    bool _open = false;
};

} // namespace tolvex
