#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/util/OneShot.h"
#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/supervisory_models/FileSystemData.h"
#include "core/model/supervisory_models/MemoryModel.h"
#include "core/model/supervisory_models/NetworkStatModel.h"
#include "core/model/supervisory_models/TopProcesses.h"
#include "session/TermEnvironment.h"
#include "session/probes/ProbeScripts.h"
#include "session/ssh/SshTypes.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tolvex {

class ProbeShell;
class RemoteHistory;
class SshClient;

// What one SSH session learns of its remote machine: the one-shot probes at
// the start (kernel line, working directory, uptime, history), then the
// monitor tick that asks the session's probe shell for the network, CPU,
// memory, disk and top-process reports on a fixed schedule. Lives on the
// event loop.
class RemoteMonitor : public QObject {
    Q_OBJECT
public:
    // What the monitor uses of its session.
    struct Session {
        // The session's SSH client now (none for a serial session).
        std::function<std::shared_ptr<SshClient>()> client;
        // The shell's working directory, which the first probe fills.
        Rx<QString> &currentDir;
        RemoteHistory &history;
        // Starts the host's saved forwards (between the first probes).
        std::function<void()> startForwards;
        // The tick found the connection closed.
        std::function<QCoro::Task<>()> connectionClosed;
    };
    RemoteMonitor(Session session, const TermEnvironment &environment, QObject *parent = nullptr);
    ~RemoteMonitor() override;

    std::unique_ptr<QTimer> infoTimer; // the monitor tick
    int tick = 0;
    Rx<std::optional<CpuGroup>> cpuGroup;
    Rx<std::map<QString, std::vector<CpuUsagePoint>>> cpuHistory;
    Rx<TopProcesses> topProcesses;
    Rx<FileSystemData> fileSystemData;
    Rx<MemoryModel> memory;
    Rx<NetworkStatModel> networkStat;
    Rx<QString> uptime{QStringLiteral("-")};
    Rx<QString> uname{QStringLiteral("-")};

    // Runs the probes' and the process table's commands in place of an exec
    // channel of the client when set (tests answer here as the remote would).
    using CommandRunner = std::function<QCoro::Task<SshExecResult>(const QString &command)>;
    CommandRunner commandRunner;
    // Runs a periodic probe's request in place of the probe shell when set
    // (tests answer here as the shell would): `answer` gets the output.
    using ProbeRunner = std::function<void(ProbeScripts::Step step, OneShot<QByteArray> answer)>;
    ProbeRunner probeRunner;

    // The one-shot probes run on exec channels of the session's client, the
    // periodic ones in the session's probe shell.
    enum PeriodicProbe { NetworkProbe, CpuProbe, MemoryProbe, DiskProbe, TopProbe, PeriodicProbeCount };
    QCoro::Task<> startInfoTimer();
    QCoro::Task<> getUname();
    QCoro::Task<> getDefaultPath();
    QCoro::Task<> getNetWorkInfo() { return runPeriodic(NetworkProbe); }
    QCoro::Task<> getCpuInfo() { return runPeriodic(CpuProbe); }
    QCoro::Task<> getMemoryInfo() { return runPeriodic(MemoryProbe); }
    QCoro::Task<> getDisk() { return runPeriodic(DiskProbe); }
    QCoro::Task<> getTopCpuUserProcess() { return runPeriodic(TopProbe); }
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
    // Runs a command on an exec channel of the session's client (or the test
    // runner); throws without one. The caller reads the exit status.
    QCoro::Task<SshExecResult> execute(QString command);
    // The server had no channel for the history read: it runs again at the next tick.
    void historyRefused(const SshChannelRefused &refusal);

    // Stops the tick and ends what the probe shell was asked.
    void stop();

    // The text quoted for the POSIX shell: in single quotes, ' as '\''.
    static QString shellQuote(const QString &text);

private:
    QCoro::Task<> runTick();
    // A probe the server had no channel for runs again at the next tick,
    // with a line on the debug console rather than in the error log.
    enum class Probe { Uname, DefaultPath, Network, Cpu, Memory, Disk, TopProcesses, SystemRunTime, History };
    void retryAtNextTick(Probe probe, const SshChannelRefused &refusal);
    QCoro::Task<> runProbe(Probe probe);
    // One periodic probe: its request, the field its report goes to, its
    // schedule and what a failure does (the table is in the source file).
    struct PeriodicRow;
    static const PeriodicRow &periodicRow(PeriodicProbe kind);
    static std::optional<PeriodicProbe> periodicKind(Probe probe);
    // Asks, reads and stores one periodic report as its table row says.
    QCoro::Task<> runPeriodic(PeriodicProbe kind);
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

    Session _session;
    const TermEnvironment &_environment;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
