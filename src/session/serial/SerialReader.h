#pragma once

#include "core/common/util/OneShot.h"
#include "session/serial/SerialPort.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

namespace tolvex {

// Waits on the port in the background (500 ms at a time) and delivers what
// arrives as signals on the event loop: chunks, then at most one error or end.
class SerialReader : public QObject {
    Q_OBJECT
public:
    explicit SerialReader(std::shared_ptr<SerialPort> port, QObject *parent = nullptr, int waitMs = 500);
    ~SerialReader() override; // stops without waiting; the thread ends within one wait

    void start();
    // Stops reading; the awaitable completes once the thread no longer touches the port.
    OneShot<> stop();

signals:
    void data(const QByteArray &bytes);
    void failed(const QString &error);
    void ended();

private:
    struct Shared {
        std::atomic<bool> stop{false};
        OneShot<> stopped; // completed by the reading thread
    };
    std::shared_ptr<SerialPort> _port;
    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
    std::thread _thread;
    int _waitMs;
    bool _started = false;
};

} // namespace tolvex
