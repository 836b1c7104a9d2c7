#include "session/serial/SerialReader.h"

#include "core/common/util/PostToUi.h"

#include <QPointer>

namespace tolvex {

SerialReader::SerialReader(std::shared_ptr<SerialPort> port, QObject *parent, int waitMs)
    : QObject(parent), _port(std::move(port)), _waitMs(waitMs) {}

SerialReader::~SerialReader() {
    _shared->stop = true;
    if (_thread.joinable()) {
        _thread.detach(); // it holds the port and its state until it ends
    }
}

void SerialReader::start() {
    if (_started) {
        return;
    }
    _started = true;
    QPointer<SerialReader> self(this);
    _thread = std::thread([port = _port, shared = _shared, self, waitMs = _waitMs]() {
        while (!shared->stop) {
            SerialPort::ReadResult r = port->read(waitMs);
            if (shared->stop) {
                break;
            }
            if (!r.bytes.isEmpty()) {
                postToUi([self, bytes = r.bytes]() {
                    if (self) {
                        emit self->data(bytes);
                    }
                });
            }
            if (r.error) {
                postToUi([self, error = *r.error]() {
                    if (self) {
                        emit self->failed(error);
                    }
                });
                break;
            }
            if (r.ended) {
                postToUi([self]() {
                    if (self) {
                        emit self->ended();
                    }
                });
                break;
            }
        }
        shared->stopped.complete();
    });
}

OneShot<> SerialReader::stop() {
    _shared->stop = true;
    if (!_started) {
        _shared->stopped.complete();
    }
    return _shared->stopped;
}

} // namespace tolvex
