#include "session/term/TermModel.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/term/TermRecorder.h"
#include "core/model/config_models/ConfigValues.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "session/ConnectionText.h"
#include "session/codec/TerminalCodec.h"
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"
#include "session/forward/PortForward.h"
#include "session/serial/SerialLink.h"
#include "session/ssh/SshChain.h"
#include "session/ssh/SshClient.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace tolvex {

namespace {

QString toQString(const std::u32string &text) { return QString::fromStdU32String(text); }

// Asks each prompt of a keyboard-interactive request in turn; no way to ask,
// or a cancelled prompt, answers empty.
QCoro::Task<QStringList> answerPrompts(std::function<QCoro::Task<std::optional<QString>>(KbdIntPrompt)> ask,
                                       KbdIntRequest request) {
    qDebug().noquote() << "Keyboard-Interactive Authentication" << request.name << request.instruction;
    QStringList answers;
    for (const KbdIntPrompt &prompt : request.prompts) {
        qDebug().noquote() << prompt.text << prompt.echo;
        std::optional<QString> answer;
        if (ask) {
            auto asking = ask(prompt);
            answer = co_await asking;
        }
        answers << answer.value_or(QString());
    }
    co_return answers;
}

} // namespace

TermModel::TermModel(std::shared_ptr<emu::Terminal> terminal_, std::shared_ptr<HostModel> host_, QString termKey_,
                     std::shared_ptr<emu::TerminalController> terminalController_, TermEnvironment environment_,
                     QObject *parent)
    : QObject(parent),
      environment(std::move(environment_)), _ssh(environment), _serial(environment),
      _history([this](QString command) { return execute(std::move(command)); },
               [this] { return sshClient && !sshClient->isClosed(); },
               [this](const SshChannelRefused &refusal) { _monitor.historyRefused(refusal); }, environment),
      _monitor({[this] { return sshClient; }, currentDir, _history, [this] { startForwards(); },
                [this]() -> QCoro::Task<> { return connectionLost(); }},
               environment),
      _forwardRoom([this]() -> SshClient * { return sshClient.get(); }),
      _streams(
          terminal_, _ssh.shell, _recording, [this](const QString &line) { writeLine(line); }, environment.prompts),
      termKey(std::move(termKey_)), terminal(std::move(terminal_)),
      terminalController(std::move(terminalController_)), host(std::move(host_)) {
    connect(&_forwardRoom, &SessionForwards::changed, this, &TermModel::forwardsChanged);
    forwardServiceLogic = Registry::put<ForwardServiceLogic>();
    // The client may still hold the handler when the session has gone.
    keyboardInteractiveHandler = [this, alive = _alive](KbdIntRequest request) {
        return answerPrompts(*alive ? environment.prompts.askPrompt : nullptr, std::move(request));
    };
}

TermModel::~TermModel() {
    *_alive = false;
    release();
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
    connectionState = Connecting;

    auto chain = _ssh.newChain();
    const SshSession::Current current = [this, alive, attempt] { return *alive && isCurrent(attempt); };
    try {
        auto hopping = _ssh.connectHops(
            chain, *host,
            [this, current](const QString &line) {
                if (current()) {
                    writeLine(line);
                }
            },
            [this, current, chain]() {
                if (current()) {
                    connectionState = Connecting;
                    sshClient = chain->target;
                }
            });
        co_await hopping;
        if (!current()) {
            chain->close();
            co_return;
        }
        SshClient *client = chain->target.get();
        connect(client, &SshClient::disconnected, this, [this, client]() {
            if (sshClient.get() == client) {
                connectionState = Disconnected;
            }
        });

        auto opening = _ssh.openShell(chain, terminal->width(), terminal->height(), current);
        if (!co_await opening) {
            co_return;
        }
        auto openingSftp = _ssh.openSftp(chain, current);
        if (!co_await openingSftp) {
            co_return;
        }
        if (!session || session->isClosed()) {
            throw SshError(QStringLiteral("the shell closed while the session was being set up"));
        }
        wireShell(dataWritten, client);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!current()) {
            chain->close();
            co_return;
        }
        try {
            std::rethrow_exception(error);
        } catch (const SshAuthError &) {
            qDebug() << "All authentication methods failed";
        } catch (...) {}
        writeLine(ConnectionText::failure(error));
        connectionState = Disconnected;
        // Every client of the attempt is closed, its thread ends; sshClient
        // still names the failed target.
        _ssh.fail(chain);
    }
}

void TermModel::wireShell(DataWrittenController *dataWritten, SshClient *client) {
    auto alive = _alive;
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
        connectionState = Disconnected;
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
        _streams.wireUtf8(dataWritten);
        session->start();
        connectionState = Connected;
        startDetached(startInfoTimer());
    } else {
        _streams.wireCodec(host->encoding, termKey, dataWritten, this);
        session->start();
        connectionState = Connected;
    }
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
    SerialLink *link = &_serial.ensureLink(std::move(hooks));
    terminal->onResize = nullptr;
    terminal->onRawOutput = nullptr;
    terminal->onOutput = [this, alive](const std::u32string &text) {
        if (*alive && serialLink) {
            serialLink->send(toQString(text));
        }
    };
    auto opening = link->open(SerialSession::portParams(*host));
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
    _monitor.stop();
    _forwardRoom.stopAll();
    _ssh.close(this);
    _serial.drop();
    _streams.reset();
    terminal->onOutput = nullptr;
    terminal->onRawOutput = nullptr;
    terminal->onResize = nullptr;
    _recording.end();
}

void TermModel::startForwards() {
    if (forwardServiceLogic) {
        _forwardRoom.startAll(forwardServiceLogic->getForwardsByHostUUID(host->id));
    }
}

QCoro::Task<> TermModel::connectionLost() {
    connectionState = Disconnected;
    if (recorder) {
        auto stopping = stopTermLog();
        co_await stopping;
    }
}

void TermModel::changeTextColorExp(const QString &pattern, std::uint32_t foreground, std::uint32_t background) {
    const KeywordRules rule(pattern, foreground, background);
    if (rule.empty()) {
        return;
    }
    if (KeywordHighlighter::recolorBuffer(*terminal, rule)) {
        terminal->write(std::u32string_view()); // an empty write: the view repaints
    }
}

bool TermModel::highlightKeywords(const KeywordRules &rules, std::optional<KeywordHighlighter::Rows> only) {
    if (!highlighter.apply(*terminal, rules, only)) {
        return false;
    }
    terminal->write(std::u32string_view());
    return true;
}

void TermModel::release() {
    ++_attempt; // an attempt under way stops at its next step
    releaseConnection();
}

} // namespace tolvex
