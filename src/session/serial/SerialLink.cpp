#include "session/serial/SerialLink.h"

#include "session/ConnectionText.h"

namespace tolvex {

SerialLink::SerialLink(SerialPortFactory factory, Hooks hooks, QObject *parent)
    : QObject(parent), _factory(std::move(factory)), _hooks(std::move(hooks)) {}

SerialLink::~SerialLink() {
    if (_reader) {
        _reader->stop();
        delete _reader;
    }
}

QCoro::Task<> SerialLink::open(const QVariantMap &extraParams) {
    auto write = _hooks.writeToTerminal;
    auto state = _hooks.setConnectionState;
    {
        auto closing = close();
        co_await closing;
    }
    const QString name = extraParams.value(QStringLiteral("comPort")).toString();
    const int baud =
        extraParams.contains(QStringLiteral("baudRate")) ? extraParams.value(QStringLiteral("baudRate")).toInt() : 9600;
    if (name.isEmpty()) {
        write(ConnectionText::serialInvalidParams());
        state(ConnectionState::Disconnected);
        co_return;
    }
    try {
        std::shared_ptr<SerialPort> port = _factory();
        if (auto failure = port->open(name)) {
            write(ConnectionText::serialOpenFailed(name, failure->code));
            state(ConnectionState::Disconnected);
            co_return;
        }
        port->configure(baud);
        _port = port;
        _decoder = TerminalCodec::forLabel(QStringLiteral("utf-8"));
        _encoder = TerminalCodec::forLabel(QStringLiteral("utf-8"));
        _reader = new SerialReader(_port, nullptr, readerWaitMs);
        connect(_reader, &SerialReader::data, this, &SerialLink::onData);
        connect(_reader, &SerialReader::failed, this, [write, state](const QString &error) {
            write(ConnectionText::serialReadFailed(error));
            state(ConnectionState::Disconnected);
        });
        connect(_reader, &SerialReader::ended, this, [write, state]() {
            write(ConnectionText::serialDisconnected());
            state(ConnectionState::Disconnected);
        });
        _reader->start();
        write(ConnectionText::serialConnected(name, baud));
        state(ConnectionState::Connected);
    } catch (const std::exception &e) {
        write(ConnectionText::serialInitFailed(QString::fromUtf8(e.what())));
        state(ConnectionState::Disconnected);
    }
}

void SerialLink::onData(const QByteArray &bytes) {
    // Stateful, so a character split between two reads is kept whole.
    _hooks.writeToTerminal(_decoder->decode(bytes));
}

void SerialLink::send(const QString &text) {
    if (!_port) {
        return;
    }
    try {
        _port->writeNonBlocking(_encoder->encode(text));
    } catch (const std::exception &e) {
        _hooks.writeToTerminal(ConnectionText::serialWriteFailed(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> SerialLink::close() {
    std::shared_ptr<SerialPort> port = std::exchange(_port, nullptr);
    if (_reader) {
        SerialReader *reader = std::exchange(_reader, nullptr);
        auto stopped = reader->stop();
        delete reader;
        co_await stopped; // the reader no longer touches the port
    }
    if (port) {
        port->close();
    }
}

} // namespace tolvex
