#include "session/zmodem/ZModemMux.h"

#include <QElapsedTimer>

#include <cstring>
#include <iterator>

namespace tolvex {

using Kind = emu::ZModemEngine::EventKind;

const QByteArray ZModemMux::kSenderPattern = QByteArrayLiteral("**\x18"
                                                               "B0000000");
const QByteArray ZModemMux::kReceiverPattern = QByteArrayLiteral("**\x18"
                                                                 "B0100000");

namespace {

// The longest end of bytes (at most a pattern less one) that begins a pattern.
qsizetype patternStartAtEnd(const QByteArray &bytes) {
    const qsizetype most = std::min<qsizetype>(bytes.size(), ZModemMux::kSenderPattern.size() - 1);
    for (qsizetype k = most; k > 0; --k) {
        const QByteArrayView tail(bytes.constData() + bytes.size() - k, k);
        if (ZModemMux::kSenderPattern.startsWith(tail) || ZModemMux::kReceiverPattern.startsWith(tail)) {
            return k;
        }
    }
    return 0;
}

// Where a transfer starts, in one pass over the output (the two patterns share
// their first five bytes); the sender's pattern wins wherever the receiver's stands.
// The scan is for the rare third byte (ZDLE) with memchr: a search for the
// five-byte start hashed every byte of a bulk stream.
qsizetype findPattern(const QByteArray &data) {
    constexpr qsizetype kZdleAt = 2;
    const char zdle = ZModemMux::kSenderPattern[kZdleAt];
    const char *begin = data.constData();
    const char *end = begin + data.size();
    qsizetype receiver = -1;
    for (const char *p = begin + std::min<qsizetype>(kZdleAt, data.size()); p < end;) {
        p = static_cast<const char *>(std::memchr(p, zdle, static_cast<std::size_t>(end - p)));
        if (!p) {
            break;
        }
        const qsizetype at = (p - begin) - kZdleAt;
        const QByteArrayView rest(begin + at, data.size() - at);
        if (rest.startsWith(ZModemMux::kSenderPattern)) {
            return at;
        }
        if (receiver < 0 && rest.startsWith(ZModemMux::kReceiverPattern)) {
            receiver = at;
        }
        ++p;
    }
    return receiver;
}

} // namespace

ZModemMux::ZModemMux(ToShell toShell, QObject *parent) : QObject(parent), _toShell(std::move(toShell)) {
    _holdTimer.setSingleShot(true);
    connect(&_holdTimer, &QTimer::timeout, this, &ZModemMux::flushHeld);
    _idleTimer.setInterval(1000);
    connect(&_idleTimer, &QTimer::timeout, this, &ZModemMux::checkIdle);
}

ZModemMux::~ZModemMux() = default;

namespace {

const QElapsedTimer &steadyClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

} // namespace

qint64 ZModemMux::nowMs() const { return now ? now() : steadyClock().elapsed(); }

std::int64_t ZModemMux::nowUs() const { return now ? now() * 1000 : steadyClock().nsecsElapsed() / 1000; }

void ZModemMux::noteLife() {
    if (_engine && _engine->life() != _life) {
        _life = _engine->life();
        _lastLifeMs = nowMs();
    }
}

void ZModemMux::toTerminal(const QByteArray &bytes) {
    if (!bytes.isEmpty() && onTerminalInput) {
        onTerminalInput(bytes);
    }
}

void ZModemMux::flushHeld() {
    if (!_engine && !_held.isEmpty()) {
        toTerminal(std::exchange(_held, {}));
    }
}

void ZModemMux::shellOutput(const QByteArray &chunk) {
    _chunks.push_back(chunk);
    process();
}

void ZModemMux::detect(const QByteArray &chunk) {
    _holdTimer.stop();
    const QByteArray data = std::exchange(_held, {}) + chunk;
    const qsizetype at = findPattern(data);
    if (at < 0) {
        // A pattern cut by the chunk's end is completed by the next chunk.
        const qsizetype keep = patternStartAtEnd(data);
        toTerminal(data.left(data.size() - keep));
        if (keep > 0) {
            _held = data.right(keep);
            _holdTimer.start(kHoldFlushMs);
        }
        return;
    }
    toTerminal(data.left(at));
    ++_transfer;
    _engine = std::make_unique<emu::ZModemEngine>([this](char c) { _plain.push_back(c); });
    _engine->setClock([this] { return nowUs(); });
    _life = 0;
    _lastLifeMs = nowMs();
    _lastCtrlC.reset();
    _idleTimer.start();
    queue(_engine->feed(std::string_view(data.constData() + at, static_cast<std::size_t>(data.size() - at))));
    noteLife();
    toTerminal(std::exchange(_plain, {}));
}

void ZModemMux::queue(std::vector<Event> events) {
    std::move(events.begin(), events.end(), std::back_inserter(_events));
}

void ZModemMux::process() {
    if (_processing) {
        return;
    }
    _processing = true;
    while (!_waiting) {
        if (!_events.empty()) {
            const Event e = std::move(_events.front());
            _events.pop_front();
            handleEvent(e);
            sendPending();
            continue;
        }
        if (_chunks.empty()) {
            break;
        }
        const QByteArray chunk = std::move(_chunks.front());
        _chunks.pop_front();
        if (!_engine) {
            detect(chunk);
            sendPending();
            continue;
        }
        queue(_engine->feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size()))));
        noteLife();
        toTerminal(std::exchange(_plain, {}));
        sendPending();
        pump();
    }
    pump();
    _processing = false;
}

void ZModemMux::sendPending() {
    if (_engine && _engine->hasOutgoing() && _toShell) {
        _toShell(QByteArray::fromStdString(_engine->takeOutgoing()));
    }
}

void ZModemMux::handleEvent(const Event &e) {
    if (!_engine) {
        return;
    }
    switch (e.kind) {
    case Kind::FileOffered:
        if (!onFileOffer) {
            _engine->skipFile();
            break;
        }
        _offerOpen = true;
        _offerInfo = e.info;
        onFileOffer(std::make_shared<ZModemRemoteOffer>(this, _transfer, e.info));
        break;
    case Kind::FileData:
        if (_sink) {
            _sink->write(QByteArray(e.data.data(), static_cast<qsizetype>(e.data.size())));
        }
        break;
    case Kind::FileEnd:
        if (auto sink = std::exchange(_sink, nullptr)) {
            // A long file is as wrong as a short one.
            if (_sinkLength && e.offset != *_sinkLength) {
                sink->fail(QStringLiteral("the file ended after %1 of %2 bytes").arg(e.offset).arg(*_sinkLength));
            } else {
                sink->end();
            }
        }
        break;
    case Kind::FileAccepted:
        if (!_offers || _offerIndex >= _offers->size()) {
            break;
        }
        if (!_source) {
            _source = (*_offers)[_offerIndex].accept(e.offset);
            if (!_source) {
                cancelTransfer(QStringLiteral("the file cannot be read"));
                break;
            }
            _sourceAt = e.offset;
        }
        // A rewind needs no source of its own: pump() reads from where the
        // engine's frame stands, which later headers of the same chunk may
        // have moved on from this event's offset.
        pump();
        break;
    case Kind::FileSkipped:
        _source.reset();
        _sentEnd.reset();
        if (_offers && _offerIndex < _offers->size()) {
            (*_offers)[_offerIndex].skip();
            ++_offerIndex;
        }
        _offerSent = false;
        nextOffer();
        break;
    case Kind::ReadyToSend:
        if (_offers) {
            // Our last file's end was taken.
            if (_offerSent) {
                const ZModemCallbackOffer &offer = (*_offers)[_offerIndex];
                const std::optional<std::uint64_t> length = offer.info().length;
                if (!length || _sentEnd == *length) {
                    offer.done();
                } else {
                    offer.fail(QStringLiteral("the file changed while it was sent (%1 bytes sent of %2)")
                                   .arg(_sentEnd.value_or(0))
                                   .arg(*length));
                }
                ++_offerIndex;
                _offerSent = false;
            }
            _source.reset();
            _sentEnd.reset();
            nextOffer();
            break;
        }
        if (!onFileRequest) {
            _offers.emplace();
            nextOffer();
            break;
        }
        _waiting = true;
        onFileRequest(
            [self = QPointer<ZModemMux>(this), transfer = _transfer](std::vector<ZModemCallbackOffer> offers) {
                if (!self || self->_transfer != transfer || !self->_engine || !self->_waiting) {
                    return;
                }
                self->_waiting = false;
                self->_offers = std::move(offers);
                self->_offerIndex = 0;
                self->_lastLifeMs = self->nowMs();
                self->nextOffer();
                self->sendPending();
                self->process();
            });
        break;
    case Kind::Finished: endTransfer(e); break;
    }
}

void ZModemMux::nextOffer() {
    if (!_engine) {
        return;
    }
    if (_offers && _offerIndex < _offers->size()) {
        _engine->offerFile((*_offers)[_offerIndex].info());
        _offerSent = true;
    } else {
        _engine->finishTransfer();
        queue(_engine->takeEvents());
    }
}

void ZModemMux::pump() {
    while (_engine && _source && _engine->isSendingData()) {
        const quint64 room = _engine->sendRoom();
        if (room == 0) {
            return; // the next ZACK opens the window, or the end is queued
        }
        // The receiver's ZRPOS moved the frame: read from there.
        const quint64 at = _engine->sendOffset();
        if (at != _sourceAt) {
            if (!_source->seek(at)) {
                const QString error = _source->error();
                cancelTransfer(error.isEmpty() ? QStringLiteral("the file cannot be read") : error);
                return;
            }
            _sourceAt = at;
        }
        const QByteArray chunk = _source->read(static_cast<qint64>(std::min<quint64>(room, 64 * 1024)));
        if (chunk.isEmpty()) {
            const QString error = _source->error();
            if (!error.isEmpty()) {
                cancelTransfer(error);
                return;
            }
            _engine->finishSending(_sourceAt);
            _sentEnd = _sourceAt;
            sendPending();
            return;
        }
        _engine->queueData(_sourceAt, std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        _sourceAt += static_cast<quint64>(chunk.size());
        sendPending();
    }
}

void ZModemMux::endTransfer(const Event &finished) {
    sendPending();
    bool reported = false;
    const QString reason = finished.ok ? QStringLiteral("the transfer ended before the file did")
                                       : QString::fromStdString(finished.reason);
    if (auto sink = std::exchange(_sink, nullptr)) {
        sink->fail(reason);
        reported = true;
    }
    if (_offers && _offerSent && _offerIndex < _offers->size()) {
        (*_offers)[_offerIndex].fail(reason);
        reported = true;
    }
    _engine.reset();
    _offers.reset();
    _offerIndex = 0;
    _offerSent = false;
    _offerOpen = false;
    _source.reset();
    _sentEnd.reset();
    _waiting = false;
    _events.clear();
    _idleTimer.stop();
    _lastCtrlC.reset();
    if (!finished.ok && !reported && onNotice) {
        onNotice(QStringLiteral("ZMODEM transfer ended: %1").arg(reason));
    }
}

bool ZModemMux::terminalWrite(const QByteArray &bytes) {
    if (!_engine) {
        if (passTyped) {
            passTyped(bytes);
        } else if (_toShell) {
            _toShell(bytes);
        }
        return true;
    }
    if (bytes.contains('\x03')) {
        const qint64 t = nowMs();
        if (_lastCtrlC && t - *_lastCtrlC <= kCtrlCWindowMs) {
            cancelTransfer(QStringLiteral("cancelled with Ctrl+C"));
        } else {
            _lastCtrlC = t;
        }
    }
    return false;
}

void ZModemMux::cancelTransfer(const QString &reason) {
    if (!_engine) {
        return;
    }
    // What is queued belongs to the transfer being given up.
    _chunks.clear();
    _events.clear();
    queue(_engine->cancel(reason.toStdString()));
    sendPending();
    while (_engine && !_events.empty()) {
        const Event e = std::move(_events.front());
        _events.pop_front();
        handleEvent(e);
    }
}

void ZModemMux::shellClosed() {
    if (!_engine) {
        return;
    }
    _chunks.clear();
    Event lost;
    lost.kind = Kind::Finished;
    lost.ok = false;
    lost.reason = "the connection was lost";
    _engine.reset(new emu::ZModemEngine()); // nothing more goes out
    endTransfer(lost);
}

void ZModemMux::checkIdle() {
    if (!_engine || _waiting || _offerOpen) {
        return; // the user is choosing; the remote side waits for us
    }
    if (nowMs() - _lastLifeMs >= kIdleTimeoutMs) {
        cancelTransfer(QStringLiteral("nothing came from the remote side for %1 s").arg(kIdleTimeoutMs / 1000));
    }
}

void ZModemMux::acceptRemote(quint64 transfer, quint64 offset, std::shared_ptr<ZModemByteSink> sink) {
    if (transfer != _transfer || !_engine || !_offerOpen) {
        if (sink) {
            sink->fail(QStringLiteral("the transfer has ended"));
        }
        return;
    }
    _offerOpen = false;
    _sink = std::move(sink);
    _sinkLength = _offerInfo.length;
    _lastLifeMs = nowMs();
    _engine->acceptFile(offset);
    sendPending();
}

void ZModemMux::skipRemote(quint64 transfer) {
    if (transfer != _transfer || !_engine || !_offerOpen) {
        return;
    }
    _offerOpen = false;
    _lastLifeMs = nowMs();
    _engine->skipFile();
    sendPending();
}

} // namespace tolvex
