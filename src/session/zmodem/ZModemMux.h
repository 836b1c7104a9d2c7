#pragma once

#include "emulator/core/zmodem/ZModemEngine.h"
#include "session/zmodem/ZModemOffer.h"
#include "session/zmodem/ZModemRemoteOffer.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex {

// Sits between a shell's output and the terminal: passes text on, finds the
// start of a ZMODEM transfer, runs the engine until the transfer ends, and
// lets typed text through to the shell only while none runs.
// Thread: the UI thread; every call and callback runs on it.
class ZModemMux : public QObject {
    Q_OBJECT
public:
    using ToShell = std::function<void(const QByteArray &bytes)>;
    using Reply = std::function<void(std::vector<ZModemCallbackOffer> offers)>;

    // The starts of a hex ZRQINIT (the remote side sends) and of a hex ZRINIT (it receives).
    static const QByteArray kSenderPattern;
    static const QByteArray kReceiverPattern;
    // A transfer ends this long after the peer's last frame (the user's
    // choices aside): over SSH nothing is lost on the way, so a quiet peer
    // is gone, and asking it again would type our header into its shell.
    static constexpr qint64 kIdleTimeoutMs = 10000;
    static constexpr qint64 kCtrlCWindowMs = 3000; // two Ctrl+C within this cancel
    static constexpr int kHoldFlushMs = 50;        // held pattern start shown when nothing follows

    explicit ZModemMux(ToShell toShell, QObject *parent = nullptr);
    ~ZModemMux() override;

    // Output for the terminal, as bytes (the terminal's decoder keeps a
    // character split between chunks whole).
    std::function<void(const QByteArray &bytes)> onTerminalInput;
    // The remote program offers a file; absent: every file is skipped.
    std::function<void(std::shared_ptr<ZModemRemoteOffer> offer)> onFileOffer;
    // The remote program waits for files: call reply once with them (none: the transfer ends).
    std::function<void(Reply reply)> onFileRequest;
    // Typed text on its way to the shell while no transfer runs (absent: toShell).
    ToShell passTyped;
    // Why a transfer ended early when no file took the news, for the terminal.
    std::function<void(const QString &line)> onNotice;
    // Milliseconds of a steady clock (tests set their own).
    std::function<qint64()> now;

    // One chunk of the shell's output.
    void shellOutput(const QByteArray &chunk);
    // Typed text for the shell: false when dropped because a transfer runs.
    bool terminalWrite(const QByteArray &bytes);
    // The shell's channel closed: a running transfer fails.
    void shellClosed();
    // Ends a transfer the host stopped feeding; the timer calls it every second.
    void checkIdle();
    void cancelTransfer(const QString &reason);
    bool isTransferring() const { return _engine != nullptr; }

private:
    friend class ZModemRemoteOffer;
    using Event = emu::ZModemEngine::Event;

    qint64 nowMs() const;
    std::int64_t nowUs() const;
    void noteLife();
    void detect(const QByteArray &chunk);
    void toTerminal(const QByteArray &bytes);
    void flushHeld();
    void process();
    void handleEvent(const Event &e);
    void queue(std::vector<Event> events); // behind what the engine said before
    void sendPending();
    void pump();
    void nextOffer();
    void endTransfer(const Event &finished);
    void acceptRemote(quint64 transfer, quint64 offset, std::shared_ptr<ZModemByteSink> sink);
    void skipRemote(quint64 transfer);

    ToShell _toShell;
    std::unique_ptr<emu::ZModemEngine> _engine;
    quint64 _transfer = 0; // counts transfers, so late answers to an old one are ignored
    QByteArray _held;      // the end of the last chunk that could begin a pattern
    QTimer _holdTimer;
    QTimer _idleTimer;
    std::deque<QByteArray> _chunks; // output waiting behind the event being handled
    std::deque<Event> _events;
    bool _waiting = false; // the file request's answer is awaited
    bool _processing = false;
    QByteArray _plain; // text the engine found between packets in this feed
    qint64 _lastLifeMs = 0; // the peer's last frame, or the user's last answer
    std::uint64_t _life = 0;
    std::optional<qint64> _lastCtrlC;
    // receiving
    std::shared_ptr<ZModemByteSink> _sink;
    std::optional<quint64> _sinkLength;
    bool _offerOpen = false; // a remote offer awaits its answer
    emu::ZModemFileInfo _offerInfo;
    // sending
    std::optional<std::vector<ZModemCallbackOffer>> _offers;
    std::size_t _offerIndex = 0;
    bool _offerSent = false;                   // offers[_offerIndex] is with the remote side
    std::unique_ptr<ZModemByteSource> _source; // from the first accept to the file's end
    quint64 _sourceAt = 0;                     // the offset of the source's next byte
    std::optional<quint64> _sentEnd;           // where our ZEOF said the file ends
};

} // namespace tolvex
