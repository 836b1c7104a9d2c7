#pragma once

#include "session/ssh/ChannelBudget.h"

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
// Input written in one event-loop turn travels to the worker as one write;
// output is handed on in slices per turn, so a flood keeps the loop turning.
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
    // Input the user typed or pasted: never dropped, sent before pending replies.
    void write(const QByteArray &bytes);
    // A terminal's automatic answer to the remote side (device attributes,
    // reports): dropped while the outgoing queue is over its limit, so a
    // remote program that floods requests cannot grow our memory or delay keys.
    void writeReply(const QByteArray &bytes);
    void sendEof();
    void close();
    // Window change of a shell's pseudo-terminal (pixel sizes cannot be sent).
    void resizePty(int cols, int rows);

    // What write()/writeReply() did so far (tests and diagnostics).
    struct OutputStats {
        qint64 writes = 0; // calls of write() and writeReply()
        qint64 posts = 0;  // batches handed to the worker
        qint64 droppedReplies = 0;
        qint64 peakQueued = 0; // most bytes waiting here and on the worker at once
    };
    const OutputStats &outputStats() const { return _out; }

signals:
    void data(const QByteArray &bytes);
    void stderrData(const QByteArray &bytes);
    void closed();

private:
    friend class detail::ClientCore;
    friend class SshClient;
    void deliver(const QByteArray &bytes, bool isStderr);
    void remoteClosed();
    void holdSession(ChannelBudget::Lease lease);
    void flushHeld();
    void emitNow(const QByteArray &bytes, bool isStderr);
    void scheduleDrain();
    void queueOut();
    void flushOut();
    qint64 queuedOut() const;

    std::shared_ptr<detail::ClientCore> _core;
    int _id;
    std::shared_ptr<detail::ChannelFlow> _flow;
    bool _started = false;
    bool _closed = false;
    bool _closePending = false;
    // A shell's or command's place in the connection's session count, given
    // back when the channel closes.
    ChannelBudget::Lease _session;
    struct Held {
        QByteArray bytes;
        bool isStderr;
    };
    std::vector<Held> _held;
    // Output emitted in this turn of the event loop; above the budget the
    // rest waits for the next turn (timers, input and painting run between).
    static constexpr qint64 kTurnBudget = 128 * 1024;
    qint64 _turnBytes = 0;
    bool _drainQueued = false;
    QByteArray _typed;   // this turn's input, goes first
    QByteArray _replies; // this turn's replies
    bool _flushQueued = false;
    OutputStats _out;
};

} // namespace tolvex
