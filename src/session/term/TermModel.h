#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/HostModel.h"
#include "core/model/sftp/FileItem.h"
#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/supervisory_models/FileSystemData.h"
#include "core/model/supervisory_models/MemoryModel.h"
#include "core/model/supervisory_models/NetworkStatModel.h"
#include "core/model/supervisory_models/TopProcesses.h"
#include "core/common/util/OneShot.h"
#include "session/ConnectionState.h"
#include "session/forward/SessionForwards.h"
#include "session/history/RemoteHistory.h"
#include "session/monitor/RemoteMonitor.h"
#include "session/probes/ProbeScripts.h"
#include "session/recording/SessionRecording.h"
#include "session/serial/SerialSession.h"
#include "session/ssh/SshSession.h"
#include "session/streams/ShellStreams.h"
#include "session/highlight/KeywordHighlighter.h"
#include "session/ssh/SshTypes.h"
#include "session/term/DataWrittenController.h"
#include "session/term/SessionPrompts.h"
#include "session/TermEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex::emu {
class Terminal;
class TerminalController;
} // namespace tolvex::emu

namespace tolvex {

class ForwardModel;
class ForwardServiceLogic;
class PortForward;
class SerialLink;
class SftpChannel;
class SshChannel;
class SshClient;
class TermRecorder;
class ZModemMux;
class ZModemTransfers;

// One open terminal session (a tab of the terminal page): its emulator
// terminal, its connection (an SSH client with shell and SFTP, or a serial
// port), what the remote probes learn, and the recording.
class TermModel : public QObject {
    Q_OBJECT
public:
    using State = ConnectionState;
    static constexpr State Connected = ConnectionState::Connected;
    static constexpr State Connecting = ConnectionState::Connecting;
    static constexpr State Disconnected = ConnectionState::Disconnected;

    TermModel(std::shared_ptr<emu::Terminal> terminal, std::shared_ptr<HostModel> host, QString termKey,
              std::shared_ptr<emu::TerminalController> terminalController, TermEnvironment environment = {},
              QObject *parent = nullptr);
    ~TermModel() override; // releases everything (see release())

    // What the session takes from its surroundings (pauses, known hosts, serial
    // ports, prompts); read when a connection or the monitor starts.
    TermEnvironment environment;
    using Pauses = TermEnvironment::Pauses;

private:
    // The rooms the session's work lives in; the fields below name their parts.
    SshSession _ssh;
    SerialSession _serial;
    SessionRecording _recording;
    RemoteHistory _history;
    RemoteMonitor _monitor;
    SessionForwards _forwardRoom;
    ShellStreams _streams;

public:
    const QString termKey;
    Rx<int> connectionState{Connected};
    const std::shared_ptr<emu::Terminal> terminal;
    std::shared_ptr<SshClient> &sshClient = _ssh.client;
    std::unique_ptr<SshChannel> &session = _ssh.shell;
    std::shared_ptr<SftpChannel> &sftp = _ssh.sftp;
    const std::shared_ptr<emu::TerminalController> terminalController;
    const std::shared_ptr<HostModel> host;
    std::unique_ptr<QTimer> &infoTimer = _monitor.infoTimer;
    std::optional<QString> &logName = _recording.logName;
    std::shared_ptr<TermRecorder> &recorder = _recording.recorder;
    Rx<bool> &isRecording = _recording.isRecording;
    RxList<QString> &history = _history.history;
    Rx<CpuReport> cpuReport;
    Rx<std::optional<CpuGroup>> &cpuGroup = _monitor.cpuGroup;
    Rx<std::map<QString, std::vector<CpuUsagePoint>>> &cpuHistory = _monitor.cpuHistory;
    Rx<TopProcesses> &topProcesses = _monitor.topProcesses;
    Rx<FileSystemData> &fileSystemData = _monitor.fileSystemData;
    Rx<MemoryModel> &memory = _monitor.memory;
    Rx<NetworkStatModel> &networkStat = _monitor.networkStat;
    Rx<QString> &uptime = _monitor.uptime;
    Rx<QString> selectedInterface;
    Rx<QString> &uname = _monitor.uname;
    RxList<FileItem> sftpFiles;
    Rx<QByteArray> sftpPathController{
        QByteArrayLiteral("/")}; // the folder the file manager shows, as the server's bytes
    Rx<QString> currentDir{QStringLiteral("/")};
    std::unique_ptr<SerialLink> &serialLink = _serial.link; // the serial port with its reader
    ForwardServiceLogic *forwardServiceLogic = nullptr;
    int &tick = _monitor.tick;
    KbdIntHandler &keyboardInteractiveHandler = _ssh.keyboardInteractiveHandler;
    using CommandRunner = RemoteMonitor::CommandRunner;
    CommandRunner &commandRunner = _monitor.commandRunner;
    using ProbeRunner = RemoteMonitor::ProbeRunner;
    ProbeRunner &probeRunner = _monitor.probeRunner;

    // Opens the connection, first time and every time after. Never throws:
    // every failure ends in a line in the terminal and state Disconnected.
    QCoro::Task<> reConnect(DataWrittenController *dataWritten);

    // Recolours every match of the pattern in the whole buffer.
    void changeTextColorExp(const QString &pattern, std::uint32_t foreground, std::uint32_t background);
    // Recolours the rules' matches in the lines written since the last call
    // (every line after a change of rules); true, and the view repaints, when
    // a cell changed colour.
    // Given the rows in view, only those are read now (see KeywordHighlighter::apply).
    bool highlightKeywords(const KeywordRules &rules, std::optional<KeywordHighlighter::Rows> only = std::nullopt);
    KeywordHighlighter highlighter;

    QCoro::Task<> openSerial();

    // The session's port forwards (SessionForwards).
    void startForwards();
    using ForwardStarted = SessionForwards::Started;
    QCoro::Task<> startForward(std::shared_ptr<ForwardModel> rule, ForwardStarted started = {}) {
        return _forwardRoom.start(std::move(rule), std::move(started));
    }
    bool isForwardRunning(const QString &ruleId) const { return _forwardRoom.isRunning(ruleId); }
    bool stopForward(const QString &ruleId) { return _forwardRoom.stop(ruleId); }
    // The running forwards (tests and the forwarding dialog read them).
    const std::vector<std::unique_ptr<PortForward>> &forwards() const { return _forwardRoom.list(); }

    // The session's recording (SessionRecording).
    void startTermLog() { _recording.start(host->ipAddress); }
    QCoro::Task<> stopTermLog() { return _recording.stop(); }

    // The remote probes and the monitor tick (RemoteMonitor).
    using PeriodicProbe = RemoteMonitor::PeriodicProbe;
    QCoro::Task<> startInfoTimer() { return _monitor.startInfoTimer(); }
    QCoro::Task<> getUname() { return _monitor.getUname(); }
    QCoro::Task<> getDefaultPath() { return _monitor.getDefaultPath(); }
    QCoro::Task<> getNetWorkInfo() { return _monitor.getNetWorkInfo(); }
    QCoro::Task<> getCpuInfo() { return _monitor.getCpuInfo(); }
    QCoro::Task<> getMemoryInfo() { return _monitor.getMemoryInfo(); }
    QCoro::Task<> getDisk() { return _monitor.getDisk(); }
    QCoro::Task<> getTopCpuUserProcess() { return _monitor.getTopCpuUserProcess(); }
    QCoro::Task<> getSystemRunTime() { return _monitor.getSystemRunTime(); }
    QCoro::Task<> getHistory() { return _monitor.getHistory(); }
    QCoro::Task<> getLatestHistory() { return _monitor.getLatestHistory(); }
    QCoro::Task<QString> killProcess(int pid) { return _monitor.killProcess(pid); }
    QCoro::Task<bool> checkServerPathExist(QString path) { return _monitor.checkServerPathExist(std::move(path)); }
    QCoro::Task<SshExecResult> execute(QString command) { return _monitor.execute(std::move(command)); }

    // Closes the shell, SFTP, the whole SSH chain, the serial port, the
    // forwards, the monitor tick and the recording (flushed and closed).
    // Called when the tab closes; reConnect releases the previous connection
    // itself, the recording included.
    void release();

    // The ZMODEM multiplexer of a UTF-8 SSH shell and what it does with
    // transfers (none on other sessions or before the shell opens).
    ZModemMux *zmodemMux() const { return _streams.zmodemMux(); }
    ZModemTransfers *zmodemTransfers() const { return _streams.zmodemTransfers(); }

    static constexpr int kHistoryTries = RemoteHistory::kTries;
    QString knownHostsPath() const { return environment.knownHostsFile(); }
    static std::optional<QStringList> historyFromOutput(const QString &output) {
        return RemoteHistory::fromOutput(output);
    }
    static QString shellQuote(const QString &text) { return RemoteMonitor::shellQuote(text); }

signals:
    // Written into the terminal (after every line the session writes), for tests.
    void lineWritten(const QString &text);
    // A forward of this session started listening, stopped or ended.
    void forwardsChanged();

private:
    void writeLine(const QString &text);
    void releaseConnection();
    // The monitor found the connection closed.
    QCoro::Task<> connectionLost();
    // Hops, shell, SFTP (SshSession), then the shell's streams.
    QCoro::Task<> connectSsh(DataWrittenController *dataWritten, int attempt);
    // The shell's streams: the cleared screen, resizing, its end, its bytes.
    void wireShell(DataWrittenController *dataWritten, SshClient *client);
    bool isCurrent(int attempt) const { return attempt == _attempt; }
    QPointer<DataWrittenController> _dataWritten;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _attempt = 0;
};

} // namespace tolvex
