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
#include "session/probes/ProbeScripts.h"
#include "session/ConnectionState.h"
#include "session/serial/SerialPort.h"
#include "session/term/KeywordHighlighter.h"
#include "session/ssh/SshTypes.h"
#include "session/term/DataWrittenController.h"
#include "session/term/SessionPrompts.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tolvex::emu {
class Terminal;
class TerminalController;
} // namespace tolvex::emu

namespace tolvex {

class ForwardModel;
class ForwardServiceLogic;
class PortForward;
class ProbeShell;
class SerialLink;
class SftpChannel;
class SshChain;
class SshChannel;
class SshClient;
class TerminalCodec;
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
              std::shared_ptr<emu::TerminalController> terminalController, QObject *parent = nullptr);
    ~TermModel() override; // releases everything (see release())

    const QString termKey;
    Rx<int> connectionState{Connected};
    const std::shared_ptr<emu::Terminal> terminal;
    std::shared_ptr<SshClient> sshClient;
    std::unique_ptr<SshChannel> session;
    std::shared_ptr<SftpChannel> sftp;
    const std::shared_ptr<emu::TerminalController> terminalController;
    const std::shared_ptr<HostModel> host;
    std::unique_ptr<QTimer> infoTimer;
    std::optional<QString> logName;
    std::shared_ptr<TermRecorder> recorder;
    Rx<bool> isRecording{false};
    RxList<QString> history;
    Rx<CpuReport> cpuReport;
    Rx<std::optional<CpuGroup>> cpuGroup;
    Rx<std::map<QString, std::vector<CpuUsagePoint>>> cpuHistory;
    Rx<TopProcesses> topProcesses;
    Rx<FileSystemData> fileSystemData;
    Rx<MemoryModel> memory;
    Rx<NetworkStatModel> networkStat;
    Rx<QString> uptime{QStringLiteral("-")};
    Rx<QString> selectedInterface;
    Rx<QString> uname{QStringLiteral("-")};
    RxList<FileItem> sftpFiles;
    Rx<QByteArray> sftpPathController{
        QByteArrayLiteral("/")}; // the folder the file manager shows, as the server's bytes
    Rx<QString> currentDir{QStringLiteral("/")};
    std::unique_ptr<SerialLink> serialLink; // the serial port with its reader
    ForwardServiceLogic *forwardServiceLogic = nullptr;
    int tick = 0;
    KbdIntHandler keyboardInteractiveHandler;
    // Runs the probes' and the process table's commands in place of an exec
    // channel of `sshClient` when set (tests answer here as the remote would).
    using CommandRunner = std::function<QCoro::Task<SshExecResult>(const QString &command)>;
    CommandRunner commandRunner;
    // Runs a periodic probe's request in place of the probe shell when set
    // (tests answer here as the shell would): `answer` gets the output.
    using ProbeRunner = std::function<void(ProbeScripts::Step step, OneShot<QByteArray> answer)>;
    ProbeRunner probeRunner;

    // Opens the connection, first time and every time after. Never throws:
    // every failure ends in a line in the terminal and state 2.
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
    void startForwards();
    // Told once whether a forward's listener came up: no reason when it is
    // bound, or when the rule's forward already runs in this session.
    using ForwardStarted = std::function<void(const std::optional<QString> &failure)>;
    // Runs the rule until its forward ends; a rule whose forward already runs
    // here gets no second listener.
    QCoro::Task<> startForward(std::shared_ptr<ForwardModel> rule, ForwardStarted started = {});
    // The rule's forward listens in this session (started here or by the connection).
    bool isForwardRunning(const QString &ruleId) const;
    // Ends the rule's forward here: its listener and every connection through
    // it. False when it was not running.
    bool stopForward(const QString &ruleId);
    void startTermLog();
    QCoro::Task<> stopTermLog();

    // The one-shot probes run on exec channels of the session's client, the
    // periodic ones in the session's probe shell.
    enum PeriodicProbe { NetworkProbe, CpuProbe, MemoryProbe, DiskProbe, TopProbe, PeriodicProbeCount };
    QCoro::Task<> startInfoTimer();
    QCoro::Task<> getUname();
    QCoro::Task<> getDefaultPath();
    QCoro::Task<> getNetWorkInfo();
    QCoro::Task<> getCpuInfo();
    QCoro::Task<> getMemoryInfo();
    QCoro::Task<> getDisk();
    QCoro::Task<> getTopCpuUserProcess();
    QCoro::Task<> getSystemRunTime();
    QCoro::Task<> getHistory();
    QCoro::Task<> getLatestHistory();
    // Sends signal 9 to the remote process and returns what the command
    // printed. Throws, with the exit status and the command's error text, when
    // the kill is refused; a pid of 0 or below is refused here (kill -9 -1
    // would end every process of the user).
    QCoro::Task<QString> killProcess(int pid);
    // True when the path is a directory on the remote machine; throws when the
    // test cannot run.
    QCoro::Task<bool> checkServerPathExist(QString path);

    // Closes the shell, SFTP, the whole SSH chain, the serial port, the
    // forwards, the monitor tick and the recording (flushed and closed).
    // Called when the tab closes; reConnect releases the previous connection
    // itself, the recording included.
    void release();

    // The ZMODEM multiplexer of a UTF-8 SSH shell and what it does with
    // transfers (none on other sessions or before the shell opens).
    ZModemMux *zmodemMux() const { return _zmodemMux.get(); }
    ZModemTransfers *zmodemTransfers() const { return _zmodemTransfers.get(); }

    // The running forwards (tests and the forwarding dialog read them).
    const std::vector<std::unique_ptr<PortForward>> &forwards() const { return _forwards; }

    // Shortened pauses for tests (1 s per hop, 2 s after the chain, 300 ms
    // after authentication by default).
    // The monitor tick (1 s) and the pause before a failed history read is
    // tried again (1 s, at most kHistoryTries reads) are here too.
    struct Pauses {
        int hopMs = 1000;
        int chainMs = 2000;
        int authMs = 300;
        int tickMs = 1000;
        int historyRetryMs = 1000;
    };
    static constexpr int kHistoryTries = 3;
    static Pauses &pauses();
    // Where accepted host keys are kept; empty = "known_hosts" in the data folder.
    static QString &knownHostsPathOverride();
    static QString knownHostsPath();
    // Makes the port a serial session opens (tests put a fake here).
    static SerialPortFactory &serialPortFactory();

    // The remote history file's last lines as the command list: comments and
    // blank lines dropped, every command once at its latest place, oldest
    // first. None when the output says there is no history file.
    static std::optional<QStringList> historyFromOutput(const QString &output);
    // The text quoted for the POSIX shell: in single quotes, ' as '\''.
    static QString shellQuote(const QString &text);
    // Runs a command on an exec channel of the session's client (or the test
    // runner); throws without one. The caller reads the exit status.
    QCoro::Task<SshExecResult> execute(QString command);

signals:
    // Written into the terminal (after every line the session writes), for tests.
    void lineWritten(const QString &text);
    // A forward of this session started listening, stopped or ended.
    void forwardsChanged();

private:
    void writeLine(const QString &text);
    void wireUtf8(DataWrittenController *dataWritten);
    void wireCodec(DataWrittenController *dataWritten);
    void releaseConnection();
    QCoro::Task<> connectSsh(DataWrittenController *dataWritten, int attempt);
    bool isCurrent(int attempt) const { return attempt == _attempt; }
    // The two ends of the UTF-8 route; a stream multiplexer goes between here.
    void shellToTerminal(const QByteArray &bytes);
    void terminalToShell(const QByteArray &bytes);
    QCoro::Task<> runTick();
    QCoro::Task<> readHistory(int tries);
    // A probe the server had no channel for runs again at the next tick,
    // with a line on the debug console rather than in the error log.
    enum class Probe { Uname, DefaultPath, Network, Cpu, Memory, Disk, TopProcesses, SystemRunTime, History };
    void retryAtNextTick(Probe probe, const SshChannelRefused &refusal);
    QCoro::Task<> runProbe(Probe probe);
    std::set<Probe> _refusedProbes;
    // A kind whose request of an earlier round (0 at the start, then one per
    // tick) is still unanswered is not asked again: on a slow host the
    // requests would pile up in the probe shell.
    struct Flight {
        int round;
        OneShot<QByteArray> answer;
    };
    std::array<std::vector<Flight>, PeriodicProbeCount> _flights;
    bool busy(PeriodicProbe kind);
    // Sends the request to the probe shell (or the test runner); gives the
    // number of the shell that runs it.
    int sendProbe(PeriodicProbe kind, ProbeScripts::Step step, OneShot<QByteArray> answer);
    // A CPU or top-process window: once its first request is answered, its
    // second is sent at the start of the next round, before that round's
    // requests can begin another window in the shell.
    struct Window {
        PeriodicProbe kind;
        OneShot<QByteArray> begun;
        ProbeScripts::Step end;
        int shell;
        OneShot<QByteArray> answer;
    };
    void endWindows();
    void failWindows(const QString &why);
    QCoro::Task<QByteArray> askOnce(PeriodicProbe kind, ProbeScripts::Step step);
    // The second request's output.
    QCoro::Task<QByteArray> windowed(PeriodicProbe kind, ProbeScripts::Step begin, ProbeScripts::Step end);
    std::vector<Window> _windows;
    int _round = 0;
    std::unique_ptr<ProbeShell> _probeShell;
    std::weak_ptr<SshClient> _probeShellClient;

    std::shared_ptr<SshChain> _chain;
    std::unique_ptr<TerminalCodec> _codec;
    std::unique_ptr<TerminalCodec> _stderrCodec;
    std::unique_ptr<TerminalCodec> _recordDecoder; // keeps characters split between chunks whole
    std::unique_ptr<ZModemMux> _zmodemMux;
    std::unique_ptr<ZModemTransfers> _zmodemTransfers;
    QPointer<DataWrittenController> _dataWritten;
    int _forwardEpoch = 0;
    std::vector<std::unique_ptr<PortForward>> _forwards;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _attempt = 0;
    bool _feeding = false; // remote output is going into the terminal
};

} // namespace tolvex
