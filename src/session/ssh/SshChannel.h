#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>
#include <vector>

namespace tolvex {
namespace detail {
class ClientCore;
struct ChannelFlow;
} // namespace detail

// One open channel of an SshClient (a shell, or a direct TCP tunnel), seen
// from the UI thread. Output arrives as signals on the event loop, in order;
// nothing is emitted before start(), so a consumer can be wired first.
class SshChannel : public QObject {
    Q_OBJECT
public:
    SshChannel(std::shared_ptr<detail::ClientCore> core, int id, std::shared_ptr<detail::ChannelFlow> flow,
               QObject *parent = nullptr);
    ~SshChannel() override; // closes the channel

    int id() const { return _id; }
    bool isClosed() const { return _closed; }

    // Begins delivering output (what arrived so far first).
    void start();
    void write(const QByteArray &bytes);
    void sendEof();
    void close();
    // Window change of a shell's pseudo-terminal (pixel sizes cannot be sent).
    void resizePty(int cols, int rows);

signals:
    void data(const QByteArray &bytes);
    void stderrData(const QByteArray &bytes);
    void closed();

private:
    friend class detail::ClientCore;
    void deliver(const QByteArray &bytes, bool isStderr);
    void remoteClosed();
    void flushHeld();
    void emitNow(const QByteArray &bytes, bool isStderr);

    std::shared_ptr<detail::ClientCore> _core;
    int _id;
    std::shared_ptr<detail::ChannelFlow> _flow;
    bool _started = false;
    bool _closed = false;
    bool _closePending = false;
    struct Held {
        QByteArray bytes;
        bool isStderr;
    };
    std::vector<Held> _held;
};

} // namespace tolvex
