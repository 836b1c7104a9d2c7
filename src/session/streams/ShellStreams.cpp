#include "session/streams/ShellStreams.h"

#include "emulator/core/Terminal.h"
#include "emulator/utils/Utf8Decoder.h"
#include "session/codec/TerminalCodec.h"
#include "session/recording/SessionRecording.h"
#include "session/ssh/SshChannel.h"
#include "session/term/DataWrittenController.h"
#include "session/term/SessionPrompts.h"
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"

#include <QObject>
#include <QPointer>

namespace tolvex {

ShellStreams::ShellStreams(std::shared_ptr<emu::Terminal> terminal, const std::unique_ptr<SshChannel> &shell,
                           SessionRecording &recording, std::function<void(const QString &)> writeLine,
                           const SessionPrompts &prompts)
    : _terminal(std::move(terminal)), _shell(shell), _recording(recording), _writeLine(std::move(writeLine)),
      _prompts(prompts) {}

ShellStreams::~ShellStreams() { *_alive = false; }

void ShellStreams::wireUtf8(DataWrittenController *dataWritten) {
    auto alive = _alive;
    _codec.reset();
    _stderrCodec.reset();
    _recording.beginUtf8Stream();
    QPointer<DataWrittenController> sink(dataWritten);
    // The multiplexer takes the shell's output first: text goes on to the
    // terminal (and the recording), a ZMODEM transfer to its engine.
    SshChannel *channel = _shell.get();
    _zmodemMux = std::make_unique<ZModemMux>([this, channel](const QByteArray &bytes) {
        if (_shell.get() == channel) {
            _shell->write(bytes);
        }
    });
    _zmodemMux->passTyped = [this](const QByteArray &bytes) { terminalToShell(bytes); };
    _zmodemMux->onTerminalInput = [this](const QByteArray &bytes) {
        shellToTerminal(bytes);
        _recording.writeUtf8(bytes);
    };
    _zmodemMux->onNotice = [this](const QString &line) { _writeLine(line); };
    if (!_zmodemTransfers) {
        _zmodemTransfers =
            std::make_unique<ZModemTransfers>([this](const QString &text) { _terminal->write(text.toStdU32String()); });
        _zmodemTransfers->pickFolder = _prompts.pickFolder;
        _zmodemTransfers->pickFile = _prompts.pickFile;
    }
    _zmodemTransfers->attach(*_zmodemMux);
    ZModemMux *mux = _zmodemMux.get();
    // With a pseudo-terminal all output comes on stdout.
    QObject::connect(channel, &SshChannel::data, mux, [mux, sink](const QByteArray &bytes) {
        mux->shellOutput(bytes);
        if (sink) {
            sink->add({});
        }
    });
    QObject::connect(channel, &SshChannel::closed, mux, [mux]() { mux->shellClosed(); });
    _terminal->onOutput = [this, alive](const std::u32string &text) {
        if (*alive && _zmodemMux) {
            _zmodemMux->terminalWrite(QByteArray::fromStdString(emu::toUtf8(text)));
        }
    };
    _terminal->onRawOutput = [this, alive](std::string_view bytes) {
        if (*alive && _zmodemMux) {
            _zmodemMux->terminalWrite(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    };
}

void ShellStreams::shellToTerminal(const QByteArray &bytes) {
    // The emulator's decoder completes a character cut between chunks and
    // turns malformed bytes into U+FFFD.
    _feeding = true;
    _terminal->writeUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    _feeding = false;
}

void ShellStreams::terminalToShell(const QByteArray &bytes) {
    if (!_shell) {
        return;
    }
    // What the terminal says while it takes remote output answers that output.
    if (_feeding) {
        _shell->writeReply(bytes);
    } else {
        _shell->write(bytes);
    }
}

void ShellStreams::wireCodec(const QString &encoding, const QString &termKey, DataWrittenController *dataWritten,
                             QObject *context) {
    auto alive = _alive;
    _codec = TerminalCodec::forLabel(encoding);
    _stderrCodec = TerminalCodec::forLabel(encoding);
    QPointer<DataWrittenController> sink(dataWritten);
    auto show = [this, sink, termKey](const QString &text) {
        if (text.isEmpty()) {
            return;
        }
        _feeding = true;
        _terminal->write(text.toStdU32String());
        _feeding = false;
        if (sink) {
            sink->add({termKey, text});
        }
    };
    QObject::connect(_shell.get(), &SshChannel::data, context,
                     [this, show](const QByteArray &b) { show(_codec->decode(b)); });
    QObject::connect(_shell.get(), &SshChannel::stderrData, context,
                     [this, show](const QByteArray &b) { show(_stderrCodec->decode(b)); });
    _terminal->onOutput = [this, alive](const std::u32string &text) {
        if (*alive && _shell && _codec) {
            terminalToShell(_codec->encode(QString::fromStdU32String(text)));
        }
    };
    _terminal->onRawOutput = [this, alive](std::string_view bytes) {
        if (*alive && _shell) {
            terminalToShell(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    };
}

void ShellStreams::reset() {
    _codec.reset();
    _stderrCodec.reset();
}

} // namespace tolvex
