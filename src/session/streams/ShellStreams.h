#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace tolvex::emu {
class Terminal;
} // namespace tolvex::emu

namespace tolvex {

class DataWrittenController;
class SessionRecording;
struct SessionPrompts;
class SshChannel;
class TerminalCodec;
class ZModemMux;
class ZModemTransfers;

// The shell's byte streams to and from the session's terminal: in UTF-8
// through the ZMODEM multiplexer (text to the terminal and the recording, a
// transfer to its engine), in another code page through its codec. Event
// loop only.
class ShellStreams {
public:
    // `shell` is the session's shell as it stands when bytes flow; a ZMODEM
    // transfer picks its files through `prompts`.
    ShellStreams(std::shared_ptr<emu::Terminal> terminal, const std::unique_ptr<SshChannel> &shell,
                 SessionRecording &recording, std::function<void(const QString &)> writeLine,
                 const SessionPrompts &prompts);
    ~ShellStreams();

    // Wires the current shell; in a code page `context` holds the connections to it.
    void wireUtf8(DataWrittenController *sink);
    void wireCodec(const QString &encoding, const QString &termKey, DataWrittenController *sink, QObject *context);
    // The connection ended: the code pages' decoders go.
    void reset();

    ZModemMux *zmodemMux() const { return _zmodemMux.get(); }
    ZModemTransfers *zmodemTransfers() const { return _zmodemTransfers.get(); }

private:
    // The two ends of the UTF-8 route; the multiplexer goes between here.
    void shellToTerminal(const QByteArray &bytes);
    void terminalToShell(const QByteArray &bytes);

    const std::shared_ptr<emu::Terminal> _terminal;
    const std::unique_ptr<SshChannel> &_shell;
    SessionRecording &_recording;
    std::function<void(const QString &)> _writeLine;
    const SessionPrompts &_prompts;
    std::unique_ptr<TerminalCodec> _codec;
    std::unique_ptr<TerminalCodec> _stderrCodec;
    std::unique_ptr<ZModemMux> _zmodemMux;
    std::unique_ptr<ZModemTransfers> _zmodemTransfers;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _feeding = false; // remote output is going into the terminal
};

} // namespace tolvex
