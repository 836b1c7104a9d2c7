#include "session/ssh/SshChannel.h"

#include "session/ssh/detail/ClientCore.h"
#include "session/ssh/detail/SshWorker.h"

#include <algorithm>

#include <sched.h>

namespace tolvex {

SshChannel::SshChannel(std::shared_ptr<detail::ClientCore> core, int id, std::shared_ptr<detail::ChannelFlow> flow,
                       QObject *parent)
    : QObject(parent), _core(std::move(core)), _id(id), _flow(std::move(flow)) {
    _core->channels[_id] = this;
    if (auto waiting = _core->early.find(_id); waiting != _core->early.end()) {
        for (auto &[bytes, isStderr] : waiting->second.chunks) {
            _held.push_back({std::move(bytes), isStderr});
        }
        const bool closed = waiting->second.closed;
        _core->early.erase(waiting);
        if (closed) {
            _core->channels.erase(_id);
            _closed = true;
            _closePending = true;
        }
    }
}

void SshChannel::holdSession(ChannelBudget::Lease lease) {
    _session = std::move(lease);
    if (_closed) {
        _session.release(); // closed before its handle was made
    }
}

SshChannel::~SshChannel() {
    if (!_closed) {
        _core->channels.erase(_id);
        _core->post([id = _id](SshWorker &w) { w.closeChannel(id); });
    }
    for (const auto &h : _held) {
        _flow->inflight -= h.bytes.size();
    }
}

void SshChannel::start() {
    if (_started) {
        return;
    }
    _started = true;
    // Queued, so a caller finishes its wiring first.
    QMetaObject::invokeMethod(
        this, [this]() { flushHeld(); }, Qt::QueuedConnection);
}

void SshChannel::flushHeld() {
    QPointer<SshChannel> self(this);
    while (self && !_held.empty() && _turnBytes < kTurnBudget) {
        Held h = std::move(_held.front());
        _held.erase(_held.begin());
        emitNow(h.bytes, h.isStderr);
    }
    if (!self) {
        return;
    }
    if (!_held.empty()) {
        scheduleDrain();
        return;
    }
    if (_closePending) {
        _closePending = false;
        emit closed();
    }
}

void SshChannel::scheduleDrain() {
    if (_drainQueued) {
        return;
    }
    _drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            _drainQueued = false;
            flushHeld();
        },
        Qt::QueuedConnection);
}

void SshChannel::deliver(const QByteArray &bytes, bool isStderr) {
    if (!_started || !_held.empty() || _turnBytes >= kTurnBudget) {
        _held.push_back({bytes, isStderr}); // start() has queued the flush, or will
        if (_started) {
            scheduleDrain();
        }
        return;
    }
    emitNow(bytes, isStderr);
}

void SshChannel::emitNow(const QByteArray &bytes, bool isStderr) {
    if (_turnBytes == 0) {
        // Posted now, so it runs in the next turn, before a drain posted later.
        QMetaObject::invokeMethod(
            this, [this]() { _turnBytes = 0; }, Qt::QueuedConnection);
    }
    _turnBytes += bytes.size();
    // Locals: a slot may delete this channel.
    auto flow = _flow;
    auto core = _core;
    if (isStderr) {
        emit stderrData(bytes);
    } else {
        emit data(bytes);
    }
    const qint64 left = flow->inflight.fetch_sub(bytes.size()) - bytes.size();
    if (left <= detail::ChannelFlow::kLowWater && flow->paused.exchange(false)) {
        core->post([](SshWorker &w) { w.resumeReading(); });
    }
}

void SshChannel::remoteClosed() {
    if (_closed) {
        return;
    }
    _closed = true;
    _session.release();
    if (!_started || !_held.empty()) {
        _closePending = true;
        return;
    }
    emit closed();
}

void SshChannel::write(const QByteArray &bytes) {
    if (_closed || bytes.isEmpty()) {
        return;
    }
    ++_out.writes;
    _typed.append(bytes);
    // A key goes to the worker at once, not after the rest of this turn (its
    // echo waits on it); what else is written in the turn follows as one batch.
    if (!_flushQueued) {
        flushOut();
    }
    queueOut();
}

void SshChannel::writeReply(const QByteArray &bytes) {
    if (_closed || bytes.isEmpty()) {
        return;
    }
    ++_out.writes;
    if (queuedOut() + bytes.size() > detail::ChannelFlow::kOutLimit) {
        ++_out.droppedReplies;
        return;
    }
    _replies.append(bytes);
    queueOut();
}

qint64 SshChannel::queuedOut() const { return _flow->outQueued.load() + _typed.size() + _replies.size(); }

void SshChannel::queueOut() {
    _out.peakQueued = std::max(_out.peakQueued, queuedOut());
    if (_flushQueued) {
        return;
    }
    _flushQueued = true;
    // After the current turn: everything written meanwhile goes as one batch.
    QMetaObject::invokeMethod(
        this, [this]() { flushOut(); }, Qt::QueuedConnection);
}

void SshChannel::flushOut() {
    _flushQueued = false;
    if (_closed || (_typed.isEmpty() && _replies.isEmpty())) {
        _typed.clear();
        _replies.clear();
        return;
    }
    QByteArray batch = std::move(_typed);
    batch.append(_replies);
    _typed = QByteArray();
    _replies = QByteArray();
    _flow->outQueued += batch.size();
    ++_out.posts;
    const qint64 size = batch.size();
    auto flow = _flow;
    if (!_core->post([id = _id, batch = std::move(batch), flow](SshWorker &w) {
            if (!w.write(id, batch)) {
                flow->outQueued -= batch.size();
            }
        })) {
        flow->outQueued -= size;
        return;
    }
    // The worker just woken is often queued behind us on this CPU (virtual
    // machines do this) and would wait for the rest of our turn before sending
    // the key; with it running elsewhere this returns at once.
    sched_yield();
}

void SshChannel::sendEof() {
    if (!_closed) {
        flushOut(); // what was written goes before the end
        _core->post([id = _id](SshWorker &w) { w.sendEof(id); });
    }
}

void SshChannel::close() {
    if (_closed) {
        return;
    }
    _closed = true;
    _session.release();
    _core->channels.erase(_id);
    _core->post([id = _id](SshWorker &w) { w.closeChannel(id); });
}

void SshChannel::resizePty(int cols, int rows) {
    if (!_closed) {
        _core->post([id = _id, cols, rows](SshWorker &w) { w.resizePty(id, cols, rows); });
    }
}

} // namespace tolvex
