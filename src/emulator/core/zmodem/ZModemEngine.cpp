#include "emulator/core/zmodem/ZModemEngine.h"

#include "emulator/core/zmodem/ZModemProtocol.h"

#include <algorithm>
#include <utility>

namespace tolvex::emu {

using namespace zm;

namespace {

ZModemEngine::Event eventOf(ZModemEngine::EventKind kind, std::uint64_t offset) {
    ZModemEngine::Event e;
    e.kind = kind;
    e.offset = offset;
    return e;
}

} // namespace

class ZModemEngine::Handler : public zm::ZModemReader::Sink {
public:
    explicit Handler(ZModemEngine &e) : _e(e) {}
    void header(const ZModemReader::Header &h) override { _e.onHeader(h); }
    void data(std::string_view bytes, std::uint8_t end) override { _e.onData(bytes, end); }
    void damaged(ZModemReader::Damage what) override { _e.onDamage(what); }
    void plain(char byte) override { _e.onPlain(byte); }
    void cancelled() override { _e.onCancelled(); }
    void strayFrameEnd() override { _e.onStrayFrameEnd(); }

private:
    ZModemEngine &_e;
};

ZModemEngine::ZModemEngine(PlainText plainText) : _plain(std::move(plainText)) {}

std::vector<ZModemEngine::Event> ZModemEngine::feed(std::string_view bytes) {
    Handler handler(*this);
    while (!bytes.empty() && _state != State::Done) {
        // Byte by byte near the end, so what follows the session is plain text again.
        const std::size_t step = _state == State::RxWaitOO ? 1 : bytes.size();
        _reader.feed(bytes.substr(0, step), handler);
        bytes.remove_prefix(step);
    }
    if (_plain) {
        for (const char c : bytes) {
            _plain(c);
        }
    }
    return takeEvents();
}

std::vector<ZModemEngine::Event> ZModemEngine::timedOut() {
    _asked = false; // the last one went unanswered
    _rposDeferred = false;
    switch (_state) {
    case State::RxWaitFile:
        _reader.discardData();
        askAgain();
        break;
    case State::RxWaitData:
    case State::RxData:
        _rposSent = false; // the last one went unanswered
        requestPosition();
        break;
    default: break; // a sender's peer times out itself; an offer waits for our owner
    }
    return takeEvents();
}

std::vector<ZModemEngine::Event> ZModemEngine::takeEvents() {
    emitData();
    std::vector<Event> out;
    out.swap(_events);
    return out;
}

void ZModemEngine::emitData() {
    if (_rxPending.empty()) {
        return;
    }
    Event e = eventOf(EventKind::FileData, 0);
    e.data.swap(_rxPending);
    _events.push_back(std::move(e));
}

void ZModemEngine::endSession(bool ok, const std::string &reason) {
    if (_state == State::Done) {
        return;
    }
    _state = State::Done;
    emitData();
    Event e = eventOf(EventKind::Finished, 0);
    e.ok = ok;
    e.reason = reason;
    push(std::move(e));
}

void ZModemEngine::sendHeader(std::uint8_t type, const ZModemWriter::Header &p) {
    if (type == ZDATA || type == ZFILE) {
        _out.binaryHeader(type, p, _peerCrc32);
    } else {
        _out.hexHeader(type, p);
    }
}

void ZModemEngine::sendZrinit() {
    // Full duplex, overlapped I/O, CRC-32; buffer size 0: stream without pauses.
    _out.hexHeader(ZRINIT, ZModemWriter::flags(CANFDX | CANOVIO | CANFC32));
}

void ZModemEngine::askAgain() {
    _rxFrameType = 0;
    if (++_errors > kMaxErrors) {
        giveUp("too many damaged packets");
    } else if (std::exchange(_asked, true)) {
        // Asked already: until the peer sends a frame, what comes is no
        // answer, and a shell that took the terminal back would run ours.
    } else if (_state == State::Start) {
        sendZrinit(); // our first word
    } else {
        // ZNAK has the sender repeat its last header; sz takes another ZRINIT
        // for a stale one while it waits for the answer to its ZFILE.
        _out.hexHeader(ZNAK, {});
    }
}

void ZModemEngine::requestPosition() {
    _reader.discardData();
    _state = State::RxWaitData;
    if (++_errors > kMaxErrors) {
        giveUp("too many damaged packets");
        return;
    }
    // One request per damage: the sender restarts at it with a fresh ZDATA.
    if (!_rposSent && !_asked && !_rposDeferred) {
        _out.hexHeader(ZRPOS, ZModemWriter::position(_rxPos));
        _rposSent = _asked = true;
    }
}

bool ZModemEngine::fromPeer(std::uint8_t type) const {
    if (receiving()) {
        switch (type) {
        case ZRQINIT:
        case ZSINIT:
        case ZFILE:
        case ZDATA:
        case ZEOF:
        case ZFIN:
        case ZCOMMAND:
        case ZFREECNT:
        case ZABORT:
        case ZCAN:
        case ZFERR: return true;
        default: return false; // ZRINIT, ZRPOS, ZACK, ZSKIP, ZNAK: what we send
        }
    }
    if (sending()) {
        switch (type) {
        case ZRINIT:
        case ZACK:
        case ZRPOS:
        case ZSKIP:
        case ZNAK:
        case ZFIN:
        case ZABORT:
        case ZFERR:
        case ZCAN:
        case ZCRC:
        case ZCHALLENGE: return true;
        default: return false; // ZFILE, ZDATA, ZEOF: what we send
        }
    }
    return true; // the first header decides the sides
}

void ZModemEngine::alive() {
    ++_life;
    _rposDeferred = false;
    _badRun = 0;
    _textRun = 0;
    _asked = false;
}

void ZModemEngine::bad(const char *what) {
    if (++_badRun >= kMaxBadRun) {
        peerGone(std::string("the remote program has gone: ") + what);
    }
}

void ZModemEngine::peerGone(const std::string &reason) {
    // Whatever of ours is not out yet stays here: it would land in a shell.
    _out.take();
    _txChunk.clear();
    giveUp(reason);
}

void ZModemEngine::onHeader(const ZModemReader::Header &h) {
    if (_state == State::Done) {
        return;
    }
    if (!fromPeer(h.type)) {
        // Our own header, echoed. A sender repeats its ZNAK only when our
        // ZRINIT came damaged, which on its own is answered once.
        bad("our own headers came back");
        if (!(h.type == ZNAK && _badRun == 1 && _state == State::RxWaitFile)) {
            return;
        }
    } else {
        alive();
    }
    switch (h.type) {
    case ZRQINIT:
        if (_state == State::Start || _state == State::RxWaitFile) {
            _state = State::RxWaitFile;
            sendZrinit();
        }
        break;
    case ZRINIT:
        switch (_state) {
        case State::Start:
        case State::TxWaitEofAck:
            _peerCrc32 = (h.p[ZF0] & CANFC32) != 0;
            _out.setEscapeControls((h.p[ZF0] & ESCCTL) != 0);
            _peerBuffer = std::uint64_t(h.p[0]) | std::uint64_t(h.p[1]) << 8;
            _state = State::TxWaitReady;
            push(eventOf(EventKind::ReadyToSend, 0));
            break;
        case State::TxWaitFilePos:
            offerFile(_txInfo); // it did not see our ZFILE
            break;
        case State::TxWaitFin: _out.hexHeader(ZFIN, {}); break;
        default: break;
        }
        break;
    case ZSINIT:
        if (_state == State::Start || _state == State::RxWaitFile) {
            _state = State::RxWaitFile;
            if (h.p[ZF0] & TESCCTL) {
                _out.setEscapeControls(true);
            }
            _rxFrameType = ZSINIT;
            _reader.expectData(h.crc32);
        }
        break;
    case ZFILE:
        if (_state == State::Start || _state == State::RxWaitFile || _state == State::RxFileOffered) {
            _rxFrameType = ZFILE;
            _reader.expectData(h.crc32);
        }
        break;
    case ZDATA:
        if (_state == State::RxWaitData || _state == State::RxData) {
            if (h.position() == _rxPos) {
                _state = State::RxData;
                _rposSent = false;
                _rxFrameType = 0;
                _reader.expectData(h.crc32);
            } else {
                requestPosition();
            }
        }
        break;
    case ZEOF:
        if (_state == State::RxWaitData || _state == State::RxData) {
            if (h.position() == _rxPos) {
                emitData();
                push(eventOf(EventKind::FileEnd, _rxPos));
                _state = State::RxWaitFile;
                _errors = 0;
                sendZrinit();
            } else {
                // Data went missing: ask again from what we have.
                _rposSent = false;
                requestPosition();
            }
        }
        break;
    case ZFIN:
        if (_state == State::TxWaitFin) {
            _out.raw("OO");
            endSession(true, {});
        } else if (_state != State::Done && _state < State::TxWaitReady) {
            const bool midFile = _state == State::RxData || _state == State::RxWaitData;
            _out.hexHeader(ZFIN, {});
            if (midFile) {
                endSession(false, "the sender ended the session in the middle of the file");
            } else {
                _state = State::RxWaitOO;
                _os = 0;
            }
        }
        break;
    case ZRPOS:
        if (_state == State::TxWaitFilePos || _state == State::SendData || _state == State::TxWaitEofAck) {
            if (_state != State::TxWaitFilePos && ++_errors > kMaxErrors) {
                giveUp("too many damaged packets");
                break;
            }
            const std::uint64_t pos = h.position();
            if (_txInfo.length && pos > *_txInfo.length) {
                // It holds more than the file has: no byte we send can mend that.
                giveUp("the remote side asked for byte " + std::to_string(pos) + " of a " +
                       std::to_string(*_txInfo.length) + "-byte file");
                break;
            }
            if (_state != State::TxWaitFilePos) {
                _txWindow = std::max(kMinWindow, _txWindow / 2);
            }
            _txCleanFrom = pos;
            _probes.clear();
            _state = State::SendData;
            _txPos = _txAcked = pos;
            _txNextAck = pos + ackEvery();
            _txChunk.clear();
            _txEnd.reset();
            sendHeader(ZDATA, ZModemWriter::position(pos));
            push(eventOf(EventKind::FileAccepted, pos));
        }
        break;
    case ZSKIP:
        if (_state == State::TxWaitFilePos || _state == State::SendData || _state == State::TxWaitEofAck) {
            _state = State::TxWaitReady;
            _txChunk.clear();
            _txEnd.reset();
            push(eventOf(EventKind::FileSkipped, 0));
        }
        break;
    case ZACK:
        if (_state == State::SendData || _state == State::TxWaitEofAck) {
            const std::uint64_t pos = h.position();
            if (pos > _txAcked && pos <= _txPos) {
                probeAcked(pos);
                _txAcked = pos;
                _errors = 0;
                if (_txWindow < _window && _txAcked - _txCleanFrom >= kRegrow) {
                    _txWindow = std::min(_window, _txWindow * 2);
                    _txCleanFrom = _txAcked;
                }
                flushWindow();
            }
        }
        break;
    case ZNAK:
        if (_state == State::TxWaitFilePos) {
            offerFile(_txInfo);
        } else if (_state == State::TxWaitFin) {
            _out.hexHeader(ZFIN, {});
        } else if (_state == State::TxWaitEofAck) {
            _out.hexHeader(ZEOF, ZModemWriter::position(_txPos));
        } else if (_state == State::RxWaitFile) {
            sendZrinit();
        }
        break;
    case ZFREECNT: _out.hexHeader(ZACK, ZModemWriter::position(0xffffffffu)); break;
    case ZCOMMAND:
        // A remote peer never runs commands here.
        giveUp("the remote side asked to run a command");
        break;
    case ZABORT:
        _out.hexHeader(ZFIN, {});
        endSession(false, "the remote side aborted the transfer");
        break;
    case ZFERR:
    case ZCAN: endSession(false, "the remote side aborted the transfer"); break;
    default: break;
    }
}

void ZModemEngine::onData(std::string_view bytes, std::uint8_t end) {
    if (_state == State::Done) {
        return;
    }
    if (_rxFrameType == ZSINIT) {
        _rxFrameType = 0;
        alive();
        _out.hexHeader(ZACK, {});
        return;
    }
    if (_rxFrameType == ZFILE) {
        _rxFrameType = 0;
        alive();
        if (_state == State::RxFileOffered) {
            return; // the sender repeated it while the user chooses
        }
        _state = State::RxFileOffered;
        _errors = 0;
        Event e = eventOf(EventKind::FileOffered, 0);
        e.info = ZModemFileInfo::decode(bytes);
        push(std::move(e));
        return;
    }
    if (_state != State::RxData) {
        return;
    }
    alive();
    _rxPending.append(bytes);
    _rxPos += bytes.size();
    _errors = 0;
    if (end == ZCRCW || end == ZCRCQ) {
        _out.hexHeader(ZACK, ZModemWriter::position(_rxPos));
    }
    if (end == ZCRCE || end == ZCRCW) {
        _state = State::RxWaitData; // ZDATA or ZEOF comes next
    }
}

void ZModemEngine::onDamage(ZModemReader::Damage) {
    // After our ZRPOS, damage is the rest of what was in flight.
    if (!((_rposSent || _rposDeferred) && _state == State::RxWaitData)) {
        bad("only damaged headers came");
    }
    switch (_state) {
    case State::RxData:
    case State::RxWaitData:
        // Asked for only once the rest shows a sender still streaming: after
        // a sender died mid-frame, what comes is its shell's text, and a
        // shell would run our header.
        _rposDeferred = true;
        requestPosition();
        break;
    case State::Start:
    case State::RxWaitFile: askAgain(); break;
    default: break;
    }
}

void ZModemEngine::onPlain(char byte) {
    switch (_state) {
    case State::RxWaitOO:
        if (byte == 'O' && ++_os < 2) {
            return;
        }
        endSession(true, {});
        if (byte != 'O' && _plain) {
            _plain(byte);
        }
        return;
    case State::RxData:
    case State::RxWaitData: return; // the rest of a damaged frame
    case State::TxWaitReady:
    case State::TxWaitFilePos:
    case State::SendData:
    case State::TxWaitEofAck: {
        // A receiver sends headers only; line ends and flow control may pad them.
        const auto b = static_cast<std::uint8_t>(byte) & 0x7f;
        if (b != '\r' && b != '\n' && b != 0x11 && b != 0x13 && b != 0 && ++_textRun >= kMaxTextRun) {
            if (_plain) {
                _plain(byte);
            }
            peerGone("the remote program has gone: a shell answers in its place");
            return;
        }
        break;
    }
    default: break;
    }
    if (_plain) {
        _plain(byte);
    }
}

void ZModemEngine::onStrayFrameEnd() {
    // The rest of a damaged frame holds the sender's subpacket ends: it lives.
    if (_rposDeferred && _state == State::RxWaitData) {
        _rposDeferred = false;
        requestPosition();
    }
}

void ZModemEngine::onCancelled() { endSession(false, "cancelled by the remote side"); }

void ZModemEngine::acceptFile(std::uint64_t offset) {
    if (_state != State::RxFileOffered) {
        return;
    }
    _rxPos = offset;
    _rposSent = false;
    _state = State::RxWaitData;
    _out.hexHeader(ZRPOS, ZModemWriter::position(offset));
}

void ZModemEngine::skipFile() {
    if (_state != State::RxFileOffered) {
        return;
    }
    _state = State::RxWaitFile;
    _out.hexHeader(ZSKIP, {});
}

void ZModemEngine::offerFile(const ZModemFileInfo &info) {
    if (_state != State::TxWaitReady && _state != State::TxWaitFilePos) {
        return;
    }
    _txInfo = info;
    _out.binaryHeader(ZFILE, ZModemWriter::flags(ZCBIN), _peerCrc32);
    _out.subpacket(info.encode(), ZCRCW, _peerCrc32);
    _state = State::TxWaitFilePos;
}

bool ZModemEngine::queueData(std::uint64_t offset, std::string_view bytes) {
    if (_state != State::SendData || _txEnd || offset != sendOffset()) {
        return false;
    }
    _txChunk.append(bytes);
    flushWindow();
    return true;
}

void ZModemEngine::flushWindow() {
    if (_state != State::SendData) {
        return;
    }
    // Subpackets go out while the peer's window has room; the rest waits for its ZACK.
    std::size_t at = 0;
    while (_txPos - _txAcked < window()) {
        const std::size_t left = _txChunk.size() - at;
        if (left < kSubpacket && !_txEnd) {
            break;
        }
        if (left <= kSubpacket && _txEnd) {
            _out.subpacket(std::string_view(_txChunk.data() + at, left), ZCRCE, _peerCrc32);
            _txPos += left;
            at += left;
            _out.hexHeader(ZEOF, ZModemWriter::position(*_txEnd));
            _state = State::TxWaitEofAck;
            break;
        }
        const std::string_view piece(_txChunk.data() + at, kSubpacket);
        _txPos += kSubpacket;
        at += kSubpacket;
        std::uint8_t end = ZCRCG;
        // The last subpacket the window holds asks too, so that a window
        // that shrank below the next request's place never waits for nothing.
        if (_txPos >= _txNextAck || _txPos - _txAcked >= window()) {
            end = ZCRCQ; // asks for a ZACK: it moves our window on
            _txNextAck = _txPos + ackEvery();
            probeSent(_txPos);
        }
        _out.subpacket(piece, end, _peerCrc32);
    }
    _txChunk.erase(0, at);
}

void ZModemEngine::probeSent(std::uint64_t pos) {
    if (!_clock) {
        return;
    }
    if (_probes.size() >= 64) {
        _probes.pop_front();
    }
    _probes.push_back({pos, _clock(), _txAcked});
}

void ZModemEngine::probeAcked(std::uint64_t pos) {
    // The latest probe the ZACK covers: its round trip, and what was
    // delivered in it (the bytes acknowledged since it went).
    std::optional<Probe> probe;
    while (!_probes.empty() && _probes.front().pos <= pos) {
        probe = _probes.front();
        _probes.pop_front();
    }
    if (!probe || !_clock) {
        return;
    }
    const std::int64_t rtt = _clock() - probe->sentUs;
    if (rtt <= 0) {
        return;
    }
    _minRttUs = _minRttUs == 0 ? rtt : std::min(_minRttUs, rtt);
    _rates[_rateAt++ % _rates.size()] = double(pos - probe->ackedThen) / double(rtt);
    const double fastest = *std::max_element(_rates.begin(), _rates.end());
    const double fit = double(kFitFactor) * fastest * double(_minRttUs);
    _fitWindow = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(fit), std::min(kMinFitWindow, _window), _window);
}

std::uint64_t ZModemEngine::window() const {
    const std::uint64_t w = _clock ? std::min(_txWindow, _fitWindow) : _txWindow;
    return _peerBuffer ? std::min(_peerBuffer, w) : w;
}

std::uint64_t ZModemEngine::ackEvery() const { return std::max<std::uint64_t>(window() / 4, kSubpacket); }

std::uint64_t ZModemEngine::sendRoom() const {
    if (_state != State::SendData || _txEnd) {
        return 0;
    }
    // Room for one more read while what waits is under a read's size.
    return _txChunk.size() < kQueued ? kQueued - _txChunk.size() : 0;
}

void ZModemEngine::finishSending(std::uint64_t offset) {
    if (_state != State::SendData || _txEnd || offset != sendOffset()) {
        return;
    }
    _txEnd = offset;
    flushWindow();
}

void ZModemEngine::finishTransfer() {
    if (_state == State::Done || _state == State::TxWaitFin || _state == State::RxWaitOO) {
        return;
    }
    if (_state < State::TxWaitReady && _state != State::Start) {
        giveUp("the transfer was ended here");
        return;
    }
    _out.hexHeader(ZFIN, {});
    _state = State::TxWaitFin;
}

std::vector<ZModemEngine::Event> ZModemEngine::cancel(const std::string &reason) {
    giveUp(reason);
    return takeEvents();
}

void ZModemEngine::giveUp(const std::string &reason) {
    if (_state != State::Done) {
        _out.cancelSequence();
        endSession(false, reason);
    }
}

} // namespace tolvex::emu
