#include "session/term/TermModel.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "core/logic/certificate/CertificateServiceLogic.h"
#include "core/logic/config/ConfigServiceLogic.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/logic/host/HostServiceLogic.h"
#include "core/logic/term/TermRecorder.h"
#include "core/model/config_models/ConfigValues.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "emulator/utils/Utf8Decoder.h"
#include "session/ConnectionText.h"
#include "session/codec/TerminalCodec.h"
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"
#include "session/forward/PortForward.h"
#include "session/serial/LibSerialPort.h"
#include "session/probes/ProbeShell.h"
#include "session/serial/SerialLink.h"
#include "session/ssh/SshChain.h"
#include "session/ssh/SshClient.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QTimer>

namespace tolvex {

namespace {

QString toQString(const std::u32string &text) { return QString::fromStdU32String(text); }

// The hop of a stored host: its address, login and stored key.
SshHop hopFor(const HostModel &h, CertificateServiceLogic &certificates, const KbdIntHandler &kbdInt) {
    SshHop hop;
    hop.name = h.name;
    hop.address = h.ipAddress;
    hop.port = static_cast<int>(h.port);
    hop.credentials.username = h.username;
    hop.credentials.password = h.password.value_or(QString());
    hop.credentials.keyboardInteractive = kbdInt;
    if (h.certificateId && !h.certificateId->isEmpty()) {
        if (auto cert = certificates.getCertificateById(*h.certificateId)) {
            // The client tries the pass phrase as stored, then trimmed.
            hop.credentials.keys.push_back(storedPrivateKey(cert->privateKey, cert->privateKeyPassword));
        }
    }
    return hop;
}

QCoro::Task<HostKeyDecision> askAboutHostKey(HostKeyQuestion question) {
    HostKeyVerifier verify = SessionPrompts::instance().verifyHostKey;
    if (!verify) {
        co_return HostKeyDecision::Refuse;
    }
    auto asking = verify(question);
    const HostKeyDecision decision = co_await asking;
    co_return decision;
}

} // namespace

TermModel::TermModel(std::shared_ptr<emu::Terminal> terminal_, std::shared_ptr<HostModel> host_, QString termKey_,
                     std::shared_ptr<emu::TerminalController> terminalController_, QObject *parent)
    : QObject(parent), termKey(std::move(termKey_)), terminal(std::move(terminal_)),
      terminalController(std::move(terminalController_)), host(std::move(host_)) {
    forwardServiceLogic = Registry::put<ForwardServiceLogic>();
    keyboardInteractiveHandler = [](KbdIntRequest request) -> QCoro::Task<QStringList> {
        qDebug().noquote() << "Keyboard-Interactive Authentication" << request.name << request.instruction;
        QStringList answers;
        for (const KbdIntPrompt &prompt : request.prompts) {
            qDebug().noquote() << prompt.text << prompt.echo;
            std::optional<QString> answer;
            auto ask = SessionPrompts::instance().askPrompt;
            if (ask) {
                auto asking = ask(prompt);
                answer = co_await asking;
            }
            answers << answer.value_or(QString());
        }
        co_return answers;
    };
}

TermModel::~TermModel() {
    *_alive = false;
    release();
}

TermModel::Pauses &TermModel::pauses() {
    static Pauses p;
    return p;
}

QString &TermModel::knownHostsPathOverride() {
    static QString path;
    return path;
}

QString TermModel::knownHostsPath() {
    if (!knownHostsPathOverride().isEmpty()) {
        return knownHostsPathOverride();
    }
    return QDir(documentsAppFolder()).filePath(QStringLiteral("known_hosts"));
}

SerialPortFactory &TermModel::serialPortFactory() {
    static SerialPortFactory factory = []() -> std::unique_ptr<SerialPort> {
        return std::make_unique<LibSerialPort>();
    };
    return factory;
}

void TermModel::writeLine(const QString &text) {
    // A message has its own line: not after what the host or an earlier
    // message left unfinished, and the next one starts below it.
    QString line = text;
    if (terminal->buffer().cursorColumn() != 0) {
        line.prepend(QStringLiteral("\r\n"));
    }
    if (!line.endsWith(QLatin1Char('\n'))) {
        line += QStringLiteral("\r\n");
    }
    terminal->write(line.toStdU32String());
    emit lineWritten(text);
}

QCoro::Task<> TermModel::reConnect(DataWrittenController *dataWritten) {
    auto alive = _alive;
    const int attempt = ++_attempt;
    // Only one connection feeds the terminal: the previous one goes first.
    if (serialLink) {
        auto closing = serialLink->close();
        serialLink.reset();
        co_await closing;
        if (!*alive || !isCurrent(attempt)) {
            co_return;
        }
    }
    releaseConnection();
    _dataWritten = dataWritten;

    try {
        auto *config = Registry::put<ConfigServiceLogic>();
        auto loading = config->loadConfig(QStringLiteral("term_auto_start_log"));
        const std::shared_ptr<ConfigItem> autoLog = co_await loading;
        if (!*alive || !isCurrent(attempt)) {
            co_return;
        }
        if (autoLog && configFlag(autoLog->value) == true) {
            startTermLog();
        }
    } catch (...) {
        if (!*alive) {
            co_return;
        }
        // A settings store that cannot be read does not stop the connection.
        detail::reportCurrentException();
    }

    if (host->hostType.value_or(HostModel::Ssh) == HostModel::Serial) {
        auto opening = openSerial();
        co_await opening;
        co_return;
    }
    auto connecting = connectSsh(dataWritten, attempt);
    co_await connecting;
}

QCoro::Task<> TermModel::connectSsh(DataWrittenController *dataWritten, int attempt) {
    auto alive = _alive;
    writeLine(ConnectionText::connecting());
    auto *certificates = Registry::put<CertificateServiceLogic>();
    auto *hosts = Registry::put<HostServiceLogic>();
    connectionState = 1;

    auto chain = std::make_shared<SshChain>();
    _chain = chain;
    try {
        std::vector<std::optional<SshHop>> hops;
        for (const QString &id : host->jumpHostIds.value_or(QStringList())) {
            if (auto jump = hosts->getHostById(id)) {
                hops.push_back(hopFor(*jump, *certificates, keyboardInteractiveHandler));
            } else {
                hops.push_back(std::nullopt); // fails the attempt when the chain reaches it
            }
        }
        const SshHop target = hopFor(*host, *certificates, keyboardInteractiveHandler);

        SshChain::Options options;
        options.knownHostsPath = knownHostsPath();
        options.verifyHostKey = askAboutHostKey;
        options.write = [this, alive, attempt](const QString &line) {
            if (*alive && isCurrent(attempt)) {
                writeLine(line);
            }
        };
        options.onTargetCreated = [this, alive, attempt, chain]() {
            if (*alive && isCurrent(attempt)) {
                connectionState = 1;
                sshClient = chain->target;
            }
        };
        options.hopPauseMs = pauses().hopMs;
        options.chainPauseMs = pauses().chainMs;
        options.authPauseMs = pauses().authMs;

        auto connecting = SshChain::connect(chain, std::move(hops), target, options);
        co_await connecting;
        if (!*alive || !isCurrent(attempt)) {
            chain->close();
            co_return;
        }
        SshClient *client = chain->target.get();
        connect(client, &SshClient::disconnected, this, [this, client]() {
            if (sshClient.get() == client) {
                connectionState = 2;
            }
        });

        auto opening =
            chain->target->openShell(QStringLiteral("xterm-256color"), terminal->width(), terminal->height());
        std::unique_ptr<SshChannel> shell = co_await opening;
        if (!*alive || !isCurrent(attempt)) {
            chain->close();
            co_return;
        }
        session = std::move(shell);

        // A server without the SFTP subsystem still gives a working shell.
        try {
            auto openingSftp = chain->target->openSftp();
            std::shared_ptr<SftpChannel> opened = co_await openingSftp;
            if (!*alive || !isCurrent(attempt)) {
                chain->close();
                co_return;
            }
            sftp = std::move(opened);
        } catch (const std::exception &e) {
            if (!*alive || !isCurrent(attempt)) {
                co_return;
            }
            qDebug().noquote() << "SFTP is not available:" << e.what();
            sftp.reset();
        }
        if (!session || session->isClosed()) {
            throw SshError(QStringLiteral("the shell closed while the session was being set up"));
        }

        // Nothing of the shell has been delivered yet: its first output lands on the cleared screen.
        if (terminal->isUsingAltBuffer()) {
            terminal->useMainBuffer();
        }
        terminal->buffer().clear();
        terminal->setCursor(0, 0);
        terminal->write(std::u32string_view());

        terminal->onResize = [this, alive](int columns, int rows, int, int) {
            if (*alive && session) {
                session->resizePty(columns, rows);
            }
        };

        SshChannel *channel = session.get();
        connect(channel, &SshChannel::closed, this, [this, channel, client]() {
            if (session.get() != channel) {
                return;
            }
            connectionState = 2;
            // The transport's end, when it is one, is reported right after its channels close.
            QPointer<SshClient> closing(client);
            QTimer::singleShot(0, this, [this, channel, closing]() {
                if (session.get() == channel) {
                    writeLine(ConnectionText::ended(closing && !closing->isConnected() ? closing->closeReason()
                                                                                        : QString()));
                }
            });
        });
        if (TerminalCodec::isUtf8Route(host->encoding)) {
            wireUtf8(dataWritten);
        } else {
            wireCodec(dataWritten);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!*alive || !isCurrent(attempt)) {
            chain->close();
            co_return;
        }
        try {
            std::rethrow_exception(error);
        } catch (const SshAuthError &) {
            qDebug() << "All authentication methods failed";
        } catch (...) {}
        writeLine(ConnectionText::failure(error));
        connectionState = 2;
        session.reset();
        sftp.reset();
        // Every client of the attempt is closed, its thread ends; sshClient
        // still names the failed target.
        chain->close();
        if (_chain == chain) {
            _chain.reset();
        }
    }
}

void TermModel::wireUtf8(DataWrittenController *dataWritten) {
    auto alive = _alive;
    _codec.reset();
    _stderrCodec.reset();
    _recordDecoder = TerminalCodec::forLabel(QStringLiteral("utf-8"));
    QPointer<DataWrittenController> sink(dataWritten);
    // The multiplexer takes the shell's output first: text goes on to the
    // terminal (and the recording), a ZMODEM transfer to its engine.
    SshChannel *channel = session.get();
    _zmodemMux = std::make_unique<ZModemMux>([this, channel](const QByteArray &bytes) {
        if (session.get() == channel) {
            session->write(bytes);
        }
    });
    _zmodemMux->passTyped = [this](const QByteArray &bytes) { terminalToShell(bytes); };
    _zmodemMux->onTerminalInput = [this](const QByteArray &bytes) {
        shellToTerminal(bytes);
        if (isRecording.value() && recorder) {
            recorder->write(_recordDecoder->decode(bytes));
        }
    };
    _zmodemMux->onNotice = [this](const QString &line) { writeLine(line); };
    if (!_zmodemTransfers) {
        _zmodemTransfers =
            std::make_unique<ZModemTransfers>([this](const QString &text) { terminal->write(text.toStdU32String()); });
    }
    _zmodemTransfers->attach(*_zmodemMux);
    ZModemMux *mux = _zmodemMux.get();
    // With a pseudo-terminal all output comes on stdout.
    connect(channel, &SshChannel::data, mux, [mux, sink](const QByteArray &bytes) {
        mux->shellOutput(bytes);
        if (sink) {
            sink->add({});
        }
    });
    connect(channel, &SshChannel::closed, mux, [mux]() { mux->shellClosed(); });
    terminal->onOutput = [this, alive](const std::u32string &text) {
        if (*alive && _zmodemMux) {
            _zmodemMux->terminalWrite(QByteArray::fromStdString(emu::toUtf8(text)));
        }
    };
    terminal->onRawOutput = [this, alive](std::string_view bytes) {
        if (*alive && _zmodemMux) {
            _zmodemMux->terminalWrite(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    };
    session->start();
    connectionState = 0;
    startDetached(startInfoTimer());
}

void TermModel::shellToTerminal(const QByteArray &bytes) {
    // The emulator's decoder completes a character cut between chunks and
    // turns malformed bytes into U+FFFD.
    _feeding = true;
    terminal->writeUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    _feeding = false;
}

void TermModel::terminalToShell(const QByteArray &bytes) {
    if (!session) {
        return;
    }
    // What the terminal says while it takes remote output answers that output.
    if (_feeding) {
        session->writeReply(bytes);
    } else {
        session->write(bytes);
    }
}

void TermModel::wireCodec(DataWrittenController *dataWritten) {
    auto alive = _alive;
    _codec = TerminalCodec::forLabel(host->encoding);
    _stderrCodec = TerminalCodec::forLabel(host->encoding);
    _recordDecoder.reset();
    QPointer<DataWrittenController> sink(dataWritten);
    auto show = [this, sink](const QString &text) {
        if (text.isEmpty()) {
            return;
        }
        _feeding = true;
        terminal->write(text.toStdU32String());
        _feeding = false;
        if (sink) {
            sink->add({termKey, text});
        }
    };
    connect(session.get(), &SshChannel::data, this, [this, show](const QByteArray &b) { show(_codec->decode(b)); });
    connect(session.get(), &SshChannel::stderrData, this,
            [this, show](const QByteArray &b) { show(_stderrCodec->decode(b)); });
    terminal->onOutput = [this, alive](const std::u32string &text) {
        if (*alive && session && _codec) {
            terminalToShell(_codec->encode(toQString(text)));
        }
    };
    terminal->onRawOutput = [this, alive](std::string_view bytes) {
        if (*alive && session) {
            terminalToShell(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    };
    session->start();
    connectionState = 0;
}

QCoro::Task<> TermModel::openSerial() {
    auto alive = _alive;
    if (serialLink) {
        auto closing = serialLink->close();
        co_await closing;
        if (!*alive) {
            co_return;
        }
    }
    if (!serialLink) {
        SerialLink::Hooks hooks;
        // The port's data comes this way too: written as it arrives.
        hooks.writeToTerminal = [this, alive](const QString &text) {
            if (*alive) {
                terminal->write(text.toStdU32String());
                emit lineWritten(text);
            }
        };
        hooks.setConnectionState = [this, alive](int state) {
            if (!*alive) {
                return;
            }
            connectionState = state;
        };
        serialLink = std::make_unique<SerialLink>(serialPortFactory(), std::move(hooks));
    }
    terminal->onResize = nullptr;
    terminal->onRawOutput = nullptr;
    terminal->onOutput = [this, alive](const std::u32string &text) {
        if (*alive && serialLink) {
            serialLink->send(toQString(text));
        }
    };
    QVariantMap params;
    if (host->extraParams && host->extraParams->is_object()) {
        for (const auto &[key, value] : host->extraParams->items()) {
            if (value.is_string()) {
                params.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
            } else if (value.is_number_integer()) {
                params.insert(QString::fromStdString(key), value.get<qint64>());
            } else if (value.is_number()) {
                params.insert(QString::fromStdString(key), static_cast<qint64>(value.get<double>()));
            }
        }
    }
    SerialLink *link = serialLink.get();
    auto opening = link->open(params);
    co_await opening;
    if (!*alive) {
        co_return;
    }
    if (link->isOpen()) {
        sshClient.reset();
        session.reset();
        sftp.reset();
        if (infoTimer) {
            infoTimer->stop();
        }
    }
}

void TermModel::releaseConnection() {
    if (infoTimer) {
        infoTimer->stop();
        infoTimer.reset();
    }
    failWindows(QStringLiteral("the session closed"));
    _probeShell.reset(); // the remote shell ends with its channel
    ++_forwardEpoch;
    const bool hadForwards = !_forwards.empty();
    for (auto &f : _forwards) {
        f->stop();
    }
    _forwards.clear();
    if (hadForwards) {
        emit forwardsChanged();
    }
    if (session) {
        disconnect(session.get(), nullptr, this, nullptr);
        session->close();
        session.reset();
    }
    sftp.reset();
    if (sshClient) {
        disconnect(sshClient.get(), nullptr, this, nullptr);
        sshClient->close();
        sshClient.reset();
    }
    if (_chain) {
        _chain->close(); // the target and every jump host
        _chain.reset();
    }
    if (serialLink) {
        // The close runs on after the link is gone: it no longer needs the link.
        startDetached(serialLink->close());
        serialLink.reset();
    }
    _codec.reset();
    _stderrCodec.reset();
    _recordDecoder.reset();
    terminal->onOutput = nullptr;
    terminal->onRawOutput = nullptr;
    terminal->onResize = nullptr;
    // A recording belongs to the connection it was started on, by hand or not.
    if (recorder) {
        startDetached(recorder->stop());
    }
    isRecording = false;
}

void TermModel::release() {
    ++_attempt; // an attempt under way stops at its next step
    releaseConnection();
}

} // namespace tolvex
