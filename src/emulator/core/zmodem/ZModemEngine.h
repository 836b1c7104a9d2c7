#pragma once

#include "emulator/core/zmodem/ZModemFileInfo.h"
#include "emulator/core/zmodem/ZModemReader.h"
#include "emulator/core/zmodem/ZModemWriter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::emu {

// One ZMODEM session on a byte stream, as the receiving or the sending side
// (decided by the first header the peer sends). Pure: bytes in, events and
// outgoing bytes out; no I/O, and time only from the owner's clock. The owner
// takes outgoing() after every call and writes it to the peer, and watches
// life(): only frames the peer could have sent count, so our own headers
// echoed back by a terminal never keep a dead session going.
class ZModemEngine {
public:
    enum class EventKind {
        FileOffered,  // info: the peer sends a file; answer acceptFile() or skipFile()
        FileData,     // data: the next bytes of the accepted file
        FileEnd,      // offset: the peer's ZEOF at the end of what we have
        FileAccepted, // offset: the peer wants our file from here (again after an error)
        FileSkipped,  // the peer declined our file
        ReadyToSend,  // the peer receives: offer a file or finish
        Finished,     // the session is over; ok false when it was cut off
    };
    struct Event {
        EventKind kind = EventKind::Finished;
        ZModemFileInfo info;
        std::string data;
        std::uint64_t offset = 0;
        bool ok = true;
        std::string reason; // why a session ended early
    };
    using PlainText = std::function<void(char byte)>;

    // Bytes a sender puts in one subpacket.
    static constexpr std::size_t kSubpacket = 1024;
    // The most a sender keeps unacknowledged (less when the receiver names a
    // buffer size): rz says none and takes a stream, and over SSH each ZACK
    // costs a round trip, so a window of 16 KiB halves the speed. A ZACK is
    // asked for every quarter window.
    static constexpr std::uint64_t kWindow = 256 * 1024;
    // After damage the receiver skips what is in flight until our next
    // header, so on a noisy link a large window loses most of what it sends
    // and rz gives up: each rewind halves the window down to kMinWindow, and
    // kRegrow bytes taken without one double it again.
    static constexpr std::uint64_t kMinWindow = 8 * 1024;
    static constexpr std::uint64_t kRegrow = 1024 * 1024;
    // What queueData takes beyond the window: one read of a local file.
    static constexpr std::uint64_t kQueued = 64 * 1024;
    // Damaged packets in a row without progress before the session is given up.
    static constexpr int kMaxErrors = 30;
    // Headers in a row that the peer could not have sent (ours, echoed by a
    // shell that took the terminal back) or that came damaged, with no frame
    // of the peer's between them: the peer is gone.
    static constexpr int kMaxBadRun = 4;
    // Text bytes in a row while sending, where a receiver sends none: a shell
    // echoing the file's bytes, or its output.
    static constexpr int kMaxTextRun = 48;
    // The send window fitted to the link (with a clock): this many times what
    // the fastest delivery seen fills in the shortest round trip seen, within
    // [kMinFitWindow, the window set]. What a dead receiver's shell gets is
    // what was in flight, so the window is kept to what speed needs.
    static constexpr std::uint64_t kFitFactor = 2;
    static constexpr std::uint64_t kMinFitWindow = 32 * 1024;
    static constexpr std::uint64_t kStartWindow = kMinFitWindow;
    // Silence before a receiver asks again: sz waits 60 s for an answer and
    // then gives up without asking twice.
    static constexpr int kAnswerTimeoutMs = 10000;

    explicit ZModemEngine(PlainText plainText = {});

    // Microseconds of a steady clock; without one the send window stays fixed.
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock) { _clock = std::move(clock); }
    // Counts the frames and subpackets taken from the peer.
    std::uint64_t life() const { return _life; }
    // The most that may be in flight now.
    std::uint64_t sendWindow() const { return window(); }

    std::vector<Event> feed(std::string_view bytes);
    // The peer sent nothing for kAnswerTimeoutMs, on a link that may lose
    // bytes (the owner's timer). A receiver asks again, with ZNAK or with
    // ZRPOS at what it has: a frame end or header damaged beyond recognition
    // leaves the sender waiting for an answer that never comes. Over a
    // stream that loses nothing a quiet peer is gone: do not call it there.
    std::vector<Event> timedOut();
    // Events an operation completed outside feed() (finishTransfer on the receiving side).
    std::vector<Event> takeEvents();
    std::string takeOutgoing() { return _out.take(); }
    bool hasOutgoing() const { return !_out.empty(); }

    // Receiving side.
    void acceptFile(std::uint64_t offset); // ZRPOS
    void skipFile();                       // ZSKIP
    // Sending side.
    void offerFile(const ZModemFileInfo &info); // ZFILE
    // Where the file's next queued byte belongs; a ZRPOS moves it.
    std::uint64_t sendOffset() const { return _txPos + _txChunk.size(); }
    // The file's bytes from offset, into the current ZDATA frame. Bytes for
    // any other offset are dropped (false): they were read before a rewind.
    bool queueData(std::uint64_t offset, std::string_view bytes);
    // The file ends at offset: last subpacket, ZEOF. Ignored unless offset is
    // sendOffset(), so a ZEOF never names a length other than what was sent.
    void finishSending(std::uint64_t offset);
    // How many more bytes queueData takes now (what it holds goes out as the peer acknowledges).
    std::uint64_t sendRoom() const;
    void setSendWindow(std::uint64_t bytes) { _window = _txWindow = bytes; }
    bool isSendingData() const { return _state == State::SendData; }
    // Ends the session (ZFIN), unless it is closed or closing; a receiving
    // side cannot close politely and cancels.
    void finishTransfer();
    // Aborts both sides: the CAN sequence, then Finished (not ok).
    std::vector<Event> cancel(const std::string &reason);

    bool isFinished() const { return _state == State::Done; }

private:
    enum class State {
        Start,
        // receiving
        RxWaitFile,    // sent ZRINIT, waiting for ZFILE or ZFIN
        RxFileOffered, // told the owner, waiting for accept/skip
        RxWaitData,    // sent ZRPOS, waiting for ZDATA at that position
        RxData,        // taking subpackets
        RxWaitOO,      // sent ZFIN; the sender's "OO" ends the session
        // sending
        TxWaitReady,   // peer sent ZRINIT; owner decides
        TxWaitFilePos, // sent ZFILE, waiting for ZRPOS or ZSKIP
        SendData,      // ZDATA frame open
        TxWaitEofAck,  // sent ZEOF, waiting for ZRINIT
        TxWaitFin,     // sent ZFIN, waiting for the peer's ZFIN
        Done,
    };
    class Handler;
    friend class Handler;

    void onHeader(const zm::ZModemReader::Header &h);
    void onData(std::string_view bytes, std::uint8_t end);
    void onDamage(zm::ZModemReader::Damage what);
    void onPlain(char byte);
    void onCancelled();
    void onStrayFrameEnd();
    void sendZrinit();
    void askAgain(); // before a file: the sender's last header came damaged or not at all
    void sendHeader(std::uint8_t type, const zm::ZModemWriter::Header &p);
    void requestPosition();
    std::uint64_t window() const;
    std::uint64_t ackEvery() const;
    void flushWindow(); // ZRPOS at what we have, after damage
    void endSession(bool ok, const std::string &reason);
    bool sending() const { return _state >= State::TxWaitReady && _state <= State::TxWaitFin; }
    bool receiving() const { return _state > State::Start && _state < State::TxWaitReady; }
    bool fromPeer(std::uint8_t type) const; // a header the peer's side sends
    void alive();
    void bad(const char *what); // echo or damage: the run may end the session
    void peerGone(const std::string &reason); // nothing more of ours goes out
    void probeSent(std::uint64_t pos);
    void probeAcked(std::uint64_t pos);
    void giveUp(const std::string &reason); // cancel() from within: its events wait for takeEvents()
    void emitData();
    void push(Event e) {
        emitData();
        _events.push_back(std::move(e));
    }

    zm::ZModemReader _reader;
    zm::ZModemWriter _out;
    PlainText _plain;
    State _state = State::Start;
    std::vector<Event> _events;
    int _errors = 0;
    Clock _clock;
    std::uint64_t _life = 0;
    int _badRun = 0;
    int _textRun = 0;
    bool _asked = false; // a ZNAK or ZRPOS went out since the peer's last frame
    bool _rposDeferred = false; // a damaged frame's ZRPOS waits for a sign of the sender
    // receiving
    std::uint64_t _rxPos = 0;
    std::string _rxPending; // subpacket bytes of this feed, handed out as one event
    std::uint8_t _rxFrameType = 0;
    bool _rposSent = false;
    int _os = 0;
    // sending
    bool _peerCrc32 = false;
    std::uint64_t _peerBuffer = 0;
    std::uint64_t _window = kWindow;     // the most we use
    std::uint64_t _txWindow = kWindow;   // what we use now, smaller after rewinds
    std::uint64_t _txCleanFrom = 0;      // the offset taken since the last rewind
    std::uint64_t _txPos = 0;            // offset of the next byte queued
    std::uint64_t _txAcked = 0;          // the peer's last ZACK or ZRPOS
    std::uint64_t _txNextAck = 0;        // where the next ZCRCQ goes
    std::string _txChunk;                // queued bytes not sent yet
    std::optional<std::uint64_t> _txEnd; // finishSending's offset, sent once the queue is out
    ZModemFileInfo _txInfo;
    // Window fitting: a ZCRCQ's position, when it went and what was acknowledged then.
    struct Probe {
        std::uint64_t pos;
        std::int64_t sentUs;
        std::uint64_t ackedThen;
    };
    std::deque<Probe> _probes;
    std::int64_t _minRttUs = 0;        // 0: none measured
    std::array<double, 8> _rates{};    // recent deliveries, bytes per microsecond
    std::size_t _rateAt = 0;
    std::uint64_t _fitWindow = kStartWindow;
};

} // namespace tolvex::emu
