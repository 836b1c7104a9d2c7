/*
 * Runs the status probes of one session and stores their reports in observable fields.
 * startInfoTimer() launches a first run of them all; after that runTick() repeats the kinds the
 * schedule calls due, plus those refused a channel earlier. Periodic kinds go through the probe
 * shell, the others through execute(). Some periodic reports span a window: a begin request goes
 * out in one round and endWindows() sends its closing request in a later one. Coroutines copy
 * _alive before waiting, because the monitor may be destroyed while they are suspended.
 */
#include "session/monitor/RemoteMonitor.h"

#include "core/common/util/Task.h"
#include "session/history/RemoteHistory.h"
#include "session/probes/ProbeReports.h"
#include "session/probes/ProbeSchedule.h"
#include "session/probes/ProbeShell.h"
#include "session/ssh/SshClient.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <utility>

namespace tolvex {

// One periodic probe as data, so that runPeriodic() can serve them all. Reading and storing are
// split: read() parses without touching the monitor, and the Store it returns is what writes the
// fields.
struct RemoteMonitor::PeriodicRow {
    // What a failure other than a refused channel does.
    enum class Failure {
        ErrorLog,  // to the error log while the session that ran the probe still stands
        DebugLine, // a line on the debug console only
    };
    // Writes the session's field from a read report, with what the field held before.
    using Store = std::function<void(RemoteMonitor &)>;

    Probe probe;
    // Points to the schedule's flag for this kind; runTick() reads it as due.*row.due. Several
    // rows may share a flag, as CPU, memory and disk do.
    bool ProbeSchedule::*due;
    // The request that opens a measuring window, when the report spans one.
    std::optional<ProbeScripts::Step> begin;
    ProbeScripts::Step step;
    // Reads the report (throws on a malformed one); the store runs only while the monitor lives.
    Store (*read)(const QByteArray &out);
    Failure failure;
    const char16_t *debugLabel = nullptr;
    bool debugStackTrace = false;
};

RemoteMonitor::RemoteMonitor(Session session, const TermEnvironment &environment, QObject *parent)
    : QObject(parent), _session(std::move(session)), _environment(environment) {}

RemoteMonitor::~RemoteMonitor() { *_alive = false; }

// Ends the ticks first, then settles the open windows. Their closing requests are sent only by a
// tick, so without failWindows() the runs awaiting them would stay suspended.
void RemoteMonitor::stop() {
    if (infoTimer) {
        infoTimer->stop();
        infoTimer.reset();
    }
    failWindows(QStringLiteral("the session closed"));
    _probeShell.reset(); // the remote shell ends with its channel
}

void RemoteMonitor::historyRefused(const SshChannelRefused &refusal) { retryAtNextTick(Probe::History, refusal); }

// Makes one single-quoted shell word. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
QString RemoteMonitor::shellQuote(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QCoro::Task<SshExecResult> RemoteMonitor::execute(QString command) {
    if (commandRunner) {
        auto answering = commandRunner(command);
        SshExecResult answer = co_await answering;
        co_return answer;
    }
    // This shared pointer lives in the coroutine's frame and keeps the client in existence until
    // the command has answered, even if the session drops it meanwhile.
    std::shared_ptr<SshClient> client = _session.client();
    if (!client) {
        throw SshError(QStringLiteral("the session has no SSH connection"));
    }
    auto running = client->exec(command);
    SshExecResult result = co_await running;
    co_return result;
}

namespace {
// A probe whose session closed or reconnected meanwhile failed for no reason
// worth the error log.
bool probeFailureMatters(const std::shared_ptr<bool> &alive, const std::shared_ptr<SshClient> &ran,
                         const std::function<std::shared_ptr<SshClient>()> &now) {
    // The alive test has to come first: `now` belongs to the monitor and must not be called once
    // that is destroyed. The final comparison drops failures of a client that a reconnect has
    // replaced.
    return *alive && ran && !ran->isClosed() && ran == now();
}
} // namespace

QCoro::Task<> RemoteMonitor::startInfoTimer() {
    auto alive = _alive;
    startDetached(getUname());
    startDetached(getDefaultPath());
    _session.startForwards();
    // The enum values serve as loop counter and as index into the row table, so they must run from
    // 0 without gaps.
    for (int kind = 0; kind < PeriodicProbeCount; ++kind) {
        startDetached(runPeriodic(static_cast<PeriodicProbe>(kind)));
    }
    startDetached(getSystemRunTime());
    startDetached(getHistory());
    infoTimer = std::make_unique<QTimer>();
    infoTimer->setInterval(_environment.pauses.tickMs);
    connect(infoTimer.get(), &QTimer::timeout, this, [this]() { startDetached(runTick()); });
    infoTimer->start();
    co_return;
}

QCoro::Task<> RemoteMonitor::runTick() {
    auto alive = _alive;
    const std::shared_ptr<SshClient> client = _session.client();
    if (!client) {
        if (infoTimer) {
            // Stopped but not destroyed, since this code may be running inside the timer's own
            // timeout signal.
            infoTimer->stop();
        }
        failWindows(QStringLiteral("the session has no SSH connection"));
        co_return;
    }
    if (client->isClosed()) {
        if (infoTimer) {
            infoTimer->stop();
        }
        failWindows(QStringLiteral("the connection is closed"));
        // Members are not used after this wait, so handling the closure may take the monitor down.
        auto closing = _session.connectionClosed();
        co_await closing;
        co_return;
    }
    // Must come before endWindows(), so that closing requests carry the new round. A CPU window
    // begun in round 4 is closed with a request marked 5; busy() then looks for rounds below 5,
    // and the same tick can begin the next window.
    ++_round;
    // The windows of the last round end before this round's requests begin new ones.
    endWindows();
    // Refused before this tick; a refusal of this tick's runs waits for the next one.
    const std::set<Probe> again = std::exchange(_refusedProbes, {});
    // Started without waiting; a kind still waiting for an answer of an earlier round is left out.
    const ProbeSchedule due = ProbeSchedule::at(tick);
    for (int kind = 0; kind < PeriodicProbeCount; ++kind) {
        if (due.*periodicRow(static_cast<PeriodicProbe>(kind)).due) {
            startDetached(runPeriodic(static_cast<PeriodicProbe>(kind)));
        }
    }
    for (const Probe probe : again) {
        const std::optional<PeriodicProbe> kind = periodicKind(probe);
        // A refused kind that is due in this tick was already handled by the loop above; starting
        // it here too would ask twice.
        if (!kind || !(due.*periodicRow(*kind).due)) {
            startDetached(runProbe(probe));
        }
    }
    // Counts only ticks that found an open connection, so the schedule does not advance on the
    // early returns.
    ++tick;
}

void RemoteMonitor::retryAtNextTick(Probe probe, const SshChannelRefused &refusal) {
    // Indexed by the Probe value, so the order must follow that enum.
    static const char *const names[] = {"uname", "pwd",    "network", "cpu",    "memory",
                                        "disk",  "top",    "uptime",  "history"};
    qDebug().noquote() << names[static_cast<int>(probe)] << "probe: again at the next tick," << refusal.what();
    // A set, so several refusals of one probe before the next tick lead to a single retry.
    _refusedProbes.insert(probe);
}

// Not a coroutine itself: it hands back the task of the chosen probe. Uname has no case of its own
// and is reached through the default.
QCoro::Task<> RemoteMonitor::runProbe(Probe probe) {
    if (const std::optional<PeriodicProbe> kind = periodicKind(probe)) {
        return runPeriodic(*kind);
    }
    switch (probe) {
    case Probe::DefaultPath: return getDefaultPath();
    case Probe::SystemRunTime: return getSystemRunTime();
    case Probe::History: return getLatestHistory();
    default: break;
    }
    return getUname();
}

QCoro::Task<> RemoteMonitor::getUname() {
    auto alive = _alive;
    try {
        auto running = execute(QStringLiteral("uname -a"));
        const SshExecResult r = co_await running;
        if (*alive) {
            uname = ProbeReports::text(r.out);
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::Uname, e);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "uname failed:" << e.what();
    }
}

QCoro::Task<> RemoteMonitor::getDefaultPath() {
    auto alive = _alive;
    // Remembered before the wait, so that a failure can be compared with the client the session
    // has afterwards.
    std::shared_ptr<SshClient> client = _session.client();
    try {
        auto running = execute(QStringLiteral("pwd"));
        const SshExecResult r = co_await running;
        if (*alive) {
            _session.currentDir = ProbeReports::text(r.out).trimmed();
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::DefaultPath, e);
        }
    } catch (...) {
        if (probeFailureMatters(alive, client, _session.client)) {
            throw;
        }
    }
}

QCoro::Task<> RemoteMonitor::getSystemRunTime() {
    auto alive = _alive;
    try {
        // The first field of /proc/uptime is seconds with a fraction; int() cuts it, so 12345.67
        // is printed as 12345.
        auto running = execute(QStringLiteral("awk '{print int($1)}' /proc/uptime"));
        const SshExecResult r = co_await running;
        const qint64 seconds = ProbeReports::uptimeSeconds(r.out);
        if (*alive) {
            uptime = ProbeReports::uptimeText(seconds);
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::SystemRunTime, e);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "uptime failed:" << e.what();
    }
}

// True while a request of an earlier round is unanswered. It also clears answered flights, which
// keeps the list from growing. Requests of the current round do not count, because a closing
// request and the next begin request may share a tick.
bool RemoteMonitor::busy(PeriodicProbe kind) {
    std::vector<Flight> &sent = _flights[kind];
    std::erase_if(sent, [](const Flight &f) { return f.answer.isDone(); });
    return std::any_of(sent.begin(), sent.end(), [this](const Flight &f) { return f.round < _round; });
}

// Sends one request and returns the number of the shell that took it, or 0 when a runner took it
// or there is no client. The flight list keeps a copy of `answer`; busy() relies on copies of a
// OneShot sharing one outcome.
int RemoteMonitor::sendProbe(PeriodicProbe kind, ProbeScripts::Step step, OneShot<QByteArray> answer) {
    _flights[kind].push_back({_round, answer});
    if (probeRunner) {
        probeRunner(step, std::move(answer));
        return 0;
    }
    const std::shared_ptr<SshClient> client = _session.client();
    if (!client) {
        answer.fail(std::make_exception_ptr(SshError(QStringLiteral("the session has no SSH connection"))));
        return 0;
    }
    // A shell belongs to the client it was opened on, so after a reconnect a new one is made.
    if (!_probeShell || _probeShellClient.lock() != client) {
        _probeShell = std::make_unique<ProbeShell>(ProbeShell::overSsh(client));
        _probeShellClient = client;
    }
    return _probeShell->send(step, std::move(answer));
}

void RemoteMonitor::endWindows() {
    std::vector<Window> open;
    for (Window &w : std::exchange(_windows, {})) {
        // The begin request has no answer yet, so the window stays open and is looked at again in
        // the next round.
        if (!w.begun.isDone()) {
            open.push_back(std::move(w));
            continue;
        }
        // The closing request must reach the very shell that took the begin request. A new client
        // or a restarted shell breaks the window, and its run gets an error instead of a report.
        const bool sameShell =
            probeRunner ||
            (_probeShell && _probeShellClient.lock() == _session.client() && _probeShell->runs(w.shell));
        if (!sameShell) {
            w.answer.fail(std::make_exception_ptr(SshError(QStringLiteral("the probe shell ended within the window"))));
            continue;
        }
        sendProbe(w.kind, w.end, w.answer);
    }
    _windows = std::move(open);
}

// Settles the ending of the open windows with an error. A run still waiting for its begin answer
// meets this error once that answer has come.
void RemoteMonitor::failWindows(const QString &why) {
    for (Window &w : std::exchange(_windows, {})) {
        w.answer.fail(std::make_exception_ptr(SshError(why)));
    }
}

QCoro::Task<QByteArray> RemoteMonitor::askOnce(PeriodicProbe kind, ProbeScripts::Step step) {
    OneShot<QByteArray> answer;
    sendProbe(kind, step, answer);
    QByteArray out = co_await answer;
    co_return out;
}

// Sends the begin request now and leaves the closing one to endWindows(), so the report arrives a
// tick later at the earliest. Begun in round 4 and answered before the next tick, the window is
// closed in round 5 and spans about one tick interval.
QCoro::Task<QByteArray> RemoteMonitor::windowed(PeriodicProbe kind, ProbeScripts::Step begin, ProbeScripts::Step end) {
    OneShot<QByteArray> begun;
    OneShot<QByteArray> ending;
    const int shell = sendProbe(kind, begin, begun);
    _windows.push_back({kind, begun, end, shell, ending});
    // Nothing of the session is touched from here: it may be gone.
    co_await begun;
    QByteArray out = co_await ending;
    co_return out;
}

const RemoteMonitor::PeriodicRow &RemoteMonitor::periodicRow(PeriodicProbe kind) {
    using Row = PeriodicRow;
    // In the order a tick starts them.
    static const std::array<Row, PeriodicProbeCount> periodicProbes{{
        {Probe::Network, &ProbeSchedule::network, std::nullopt, ProbeScripts::Step::Network,
         [](const QByteArray &out) -> Row::Store {
             // A malformed report throws here, before a Store exists, so the field keeps its last
             // value.
             NetworkStatModel fresh = NetworkStatModel::fromJson(ProbeReports::document(out));
             return [fresh = std::move(fresh)](RemoteMonitor &m) mutable {
                 // The previous reading is taken when the report is stored, not when the probe was
                 // sent.
                 m.networkStat = ProbeReports::networkWithRates(m.networkStat(), std::move(fresh));
             };
         },
         Row::Failure::ErrorLog},
        {Probe::Cpu, &ProbeSchedule::cpuMemoryDisk, ProbeScripts::Step::CpuBegin, ProbeScripts::Step::Cpu,
         [](const QByteArray &out) -> Row::Store {
             CpuGroup sample = CpuGroup::fromJson(ProbeReports::document(out));
             return [sample = std::move(sample)](RemoteMonitor &m) {
                 m.cpuGroup = sample;
                 m.cpuHistory =
                     ProbeReports::cpuHistoryWith(m.cpuHistory(), sample, QDateTime::currentSecsSinceEpoch());
             };
         },
         Row::Failure::DebugLine, u"获取 CPU 信息失败:", true},
        {Probe::Memory, &ProbeSchedule::cpuMemoryDisk, std::nullopt, ProbeScripts::Step::Memory,
         [](const QByteArray &out) -> Row::Store {
             MemoryModel fresh = MemoryModel::fromJson(ProbeReports::document(out));
             return [fresh = std::move(fresh)](RemoteMonitor &m) mutable {
                 // A report without a total is not stored: the previous one stays.
                 std::optional<MemoryModel> kept = ProbeReports::memoryWithHistory(m.memory(), std::move(fresh));
                 if (kept) {
                     m.memory = std::move(*kept);
                 }
             };
         },
         Row::Failure::ErrorLog},
        {Probe::Disk, &ProbeSchedule::cpuMemoryDisk, std::nullopt, ProbeScripts::Step::Disk,
         [](const QByteArray &out) -> Row::Store {
             FileSystemData disks = FileSystemData::fromJson(ProbeReports::document(out));
             return [disks = std::move(disks)](RemoteMonitor &m) mutable { m.fileSystemData = std::move(disks); };
         },
         Row::Failure::DebugLine, u"disk report failed:"},
        {Probe::TopProcesses, &ProbeSchedule::topProcesses, ProbeScripts::Step::TopBegin,
         ProbeScripts::Step::TopProcesses,
         [](const QByteArray &out) -> Row::Store {
             TopProcesses top = TopProcesses::fromJson(ProbeReports::document(out));
             return [top = std::move(top)](RemoteMonitor &m) mutable { m.topProcesses = std::move(top); };
         },
         Row::Failure::DebugLine, u"top processes failed:"},
    }};
    // The kind is used directly as the index, so the rows must stand in the order of the
    // PeriodicProbe values. The table is static, which lets runPeriodic() hold its row across a
    // wait that outlives the monitor.
    return periodicProbes[kind];
}

std::optional<RemoteMonitor::PeriodicProbe> RemoteMonitor::periodicKind(Probe probe) {
    for (int kind = 0; kind < PeriodicProbeCount; ++kind) {
        if (periodicRow(static_cast<PeriodicProbe>(kind)).probe == probe) {
            return static_cast<PeriodicProbe>(kind);
        }
    }
    // Reached for the probes without a row: uname, the default path, the run time and the history.
    return std::nullopt;
}

// One run of a periodic kind: skip if an older request is pending, ask, parse, store. A refused
// channel queues a retry, and other failures follow the row's policy.
QCoro::Task<> RemoteMonitor::runPeriodic(PeriodicProbe kind) {
    const PeriodicRow &row = periodicRow(kind);
    auto alive = _alive;
    if (busy(kind)) {
        co_return;
    }
    std::shared_ptr<SshClient> client = _session.client();
    try {
        auto asking = row.begin ? windowed(kind, *row.begin, row.step) : askOnce(kind, row.step);
        const QByteArray out = co_await asking;
        // Parsed even when the monitor is gone, which is fine because read() uses nothing of it;
        // only the store needs the check below.
        const PeriodicRow::Store store = row.read(out);
        if (*alive) {
            store(*this);
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(row.probe, e);
        }
    } catch (const std::exception &e) {
        if (row.failure == PeriodicRow::Failure::DebugLine) {
            QDebug line = qDebug().noquote();
            line << QString::fromUtf16(row.debugLabel) << QString::fromUtf8(e.what());
            if (row.debugStackTrace) {
                line << "\n" << currentStackTrace();
            }
        } else if (probeFailureMatters(alive, client, _session.client)) {
            throw;
        }
    } catch (...) {
        // Something not derived from std::exception has no text for the debug line, so DebugLine
        // kinds pass it on as well.
        if (row.failure == PeriodicRow::Failure::DebugLine || probeFailureMatters(alive, client, _session.client)) {
            throw;
        }
    }
}

QCoro::Task<> RemoteMonitor::getHistory() {
    // Started without waiting, so the caller is not held up by the read's retries;
    // getLatestHistory() is the variant that waits.
    startDetached(getLatestHistory());
    co_return;
}

QCoro::Task<> RemoteMonitor::getLatestHistory() {
    auto reading = _session.history.read(RemoteHistory::kTries);
    co_await reading;
}

QCoro::Task<QString> RemoteMonitor::killProcess(int pid) {
    // To kill, 0 means the caller's process group and a negative number a group or, for -1, all
    // processes it may signal. Only a positive pid names one process.
    if (pid <= 0) {
        throw SshError(QStringLiteral("refusing to signal process %1: not a single process").arg(pid));
    }
    const QString command = QStringLiteral("kill -9 ") + QString::number(pid);
    auto running = execute(command);
    const SshExecResult r = co_await running;
    const QString out = ProbeReports::text(r.out);
    qDebug().noquote() << out;
    if (r.exitStatus != 0) {
        const QString err = ProbeReports::text(r.err).trimmed();
        // The remote error text is inserted last, so a % sequence in it is not taken for a
        // placeholder.
        throw SshError(QStringLiteral("%1 failed (exit status %2)%3")
                           .arg(command)
                           .arg(r.exitStatus)
                           .arg(err.isEmpty() ? QString() : QStringLiteral(": ") + err));
    }
    co_return out;
}

// True only for a directory: a regular file, a path that does not exist or empty output gives
// false. Quoting keeps a path such as /srv/my data in one word, but it also means that a leading ~
// is not expanded.
QCoro::Task<bool> RemoteMonitor::checkServerPathExist(QString path) {
    auto running =
        execute(QStringLiteral("test -d ") + shellQuote(path) + QStringLiteral(" && echo \"0\" || echo \"1\""));
    const SshExecResult r = co_await running;
    co_return ProbeReports::text(r.out).trimmed() == QLatin1String("0");
}

} // namespace tolvex
