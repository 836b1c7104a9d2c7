// The session's remote probes, its monitor tick, its port forwards and its recording.
#include "core/common/util/Delay.h"
#include "core/common/util/Task.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/logic/term/TermRecorder.h"
#include "session/forward/PortForward.h"
#include "session/probes/ProbeReports.h"
#include "session/probes/ProbeSchedule.h"
#include "session/probes/ProbeScripts.h"
#include "session/probes/ProbeShell.h"
#include "session/ssh/SshClient.h"
#include "session/term/TermModel.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <set>
#include <utility>

namespace tolvex {

// Asks the remote host for its load, paths and command history, stores the parsed answers in
// observable fields, and runs port forwards and recordings beside that. One-off commands go
// through execute, periodic ones through sendProbe to a probe shell. startInfoTimer starts a first
// set, then runTick ends open windows before it starts the probes now due. _round, _flights and
// _windows tie those ticks together. Coroutines that write session fields after a wait copy _alive
// first and test the copy before writing. Quoting for the remote shell closes and reopens the
// quotes around an apostrophe: it's becomes 'it'\''s'.
QString TermModel::shellQuote(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Nullopt means there was no history to read, which differs from an empty list: output holding
// nothing but # lines gives an empty list, and readHistory then replaces the stored history with
// it.
std::optional<QStringList> TermModel::historyFromOutput(const QString &output) {
    const QString text = output.trimmed();
    if (text.isEmpty() || text.contains(QStringLiteral("No history file"))) {
        return std::nullopt;
    }
    QStringList lines;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Bash writes its history timestamps as lines starting with #, so these are dropped
        // together with blank lines.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            lines << line;
        }
    }
    // Walking back keeps each command at its latest place.
    QStringList kept;
    // For the lines a, b, a the backward walk keeps a, then b, and skips the oldest a. Reversing
    // that gives b, a, so the order stays oldest first.
    std::set<QString> seen;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (seen.insert(*it).second) {
            kept << *it;
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// Throws SshError when there is neither a runner nor a client. The command is taken by value
// because the coroutine may still need it after the caller's string is gone.
QCoro::Task<SshExecResult> TermModel::execute(QString command) {
    // A set commandRunner answers in place of SSH, so it works without any client.
    if (commandRunner) {
        auto answering = commandRunner(command);
        SshExecResult answer = co_await answering;
        co_return answer;
    }
    // The local copy keeps this client alive while the command runs, even if a reconnect replaces
    // sshClient meanwhile.
    std::shared_ptr<SshClient> client = sshClient;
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
                         const std::shared_ptr<SshClient> &now) {
    // The last comparison catches a reconnect: the probe ran on one client and the session now
    // holds another. A probe started without a client does not matter either, since ran is null.
    return *alive && ran && !ran->isClosed() && ran == now;
}
} // namespace

// The probes are started detached, so none waits for another and the timer starts without their
// answers. The first runTick comes one full interval later, which gives the windows opened here
// time to measure something.
QCoro::Task<> TermModel::startInfoTimer() {
    auto alive = _alive;
    startDetached(getUname());
    startDetached(getDefaultPath());
    startForwards();
    startDetached(getNetWorkInfo());
    startDetached(getCpuInfo());
    startDetached(getMemoryInfo());
    startDetached(getDisk());
    startDetached(getTopCpuUserProcess());
    startDetached(getSystemRunTime());
    startDetached(getHistory());
    // Assigning a new timer destroys the previous one, so a second call does not leave two timers
    // ticking.
    infoTimer = std::make_unique<QTimer>();
    infoTimer->setInterval(pauses().tickMs);
    connect(infoTimer.get(), &QTimer::timeout, this, [this]() { startDetached(runTick()); });
    infoTimer->start();
    co_return;
}

// One beat of the monitor. The order matters: check the connection, advance the round, end old
// windows, then start new probes.
QCoro::Task<> TermModel::runTick() {
    auto alive = _alive;
    // With the timer stopped no later tick would end the open windows, so they are failed here;
    // otherwise the coroutines waiting for them would stay suspended.
    if (!sshClient) {
        if (infoTimer) {
            infoTimer->stop();
        }
        failWindows(QStringLiteral("the session has no SSH connection"));
        co_return;
    }
    if (sshClient->isClosed()) {
        if (infoTimer) {
            infoTimer->stop();
        }
        failWindows(QStringLiteral("the connection is closed"));
        connectionState = 2;
        // The recording is stopped here as well, since the closed shell has no more output for it.
        if (recorder) {
            auto stopping = stopTermLog();
            co_await stopping;
        }
        co_return;
    }
    // Raised before anything is sent, so that unanswered requests of earlier ticks count as old in
    // busy(), while the window ends sent just below carry the new round and do not block the next
    // window.
    ++_round;
    // The windows of the last round end before this round's requests begin new ones.
    endWindows();
    // Refused before this tick; a refusal of this tick's runs waits for the next one.
    const std::set<Probe> again = std::exchange(_refusedProbes, {});
    // Started without waiting; a kind still waiting for an answer of an earlier round is left out.
    const ProbeSchedule due = ProbeSchedule::at(tick);
    // The task checks busy() itself, so a slow host gets no second request of a kind while an old
    // one is pending.
    if (due.network) {
        startDetached(getNetWorkInfo());
    }
    if (due.cpuMemoryDisk) {
        startDetached(getCpuInfo());
        startDetached(getMemoryInfo());
        startDetached(getDisk());
    }
    if (due.topProcesses) {
        startDetached(getTopCpuUserProcess());
    }
    for (const Probe probe : again) {
        // A refused probe that is also due in this tick has just been started above. For example,
        // a refused Cpu is skipped here when cpuMemoryDisk is due, while a refused Uname is run,
        // as the schedule does not cover it.
        const bool scheduled = (probe == Probe::Network && due.network) ||
                               ((probe == Probe::Cpu || probe == Probe::Memory || probe == Probe::Disk) &&
                                due.cpuMemoryDisk) ||
                               (probe == Probe::TopProcesses && due.topProcesses);
        if (!scheduled) {
            startDetached(runProbe(probe));
        }
    }
    // Reached only with a live connection, so ticks that found none do not move the schedule on.
    ++tick;
}

// Called when the server refused a channel, which is treated as a passing shortage and not as a
// failed probe. The set holds each kind once, however often it was refused before the next tick.
void TermModel::retryAtNextTick(Probe probe, const SshChannelRefused &refusal) {
    static const char *const names[] = {"uname", "pwd",    "network", "cpu",    "memory",
                                        "disk",  "top",    "uptime",  "history"};
    // The probe's numeric value indexes the table, so the names must stay in the order of the
    // Probe values, and a new value needs a name here.
    qDebug().noquote() << names[static_cast<int>(probe)] << "probe: again at the next tick," << refusal.what();
    _refusedProbes.insert(probe);
}

// Not a coroutine itself: it hands back the task of the matching getter. Uname leaves the switch
// so that the function ends in a return whatever the value.
QCoro::Task<> TermModel::runProbe(Probe probe) {
    switch (probe) {
    case Probe::Uname: break;
    case Probe::DefaultPath: return getDefaultPath();
    case Probe::Network: return getNetWorkInfo();
    case Probe::Cpu: return getCpuInfo();
    case Probe::Memory: return getMemoryInfo();
    case Probe::Disk: return getDisk();
    case Probe::TopProcesses: return getTopCpuUserProcess();
    case Probe::SystemRunTime: return getSystemRunTime();
    // The direct read is used, since getHistory would only detach the same work once more.
    case Probe::History: return getLatestHistory();
    }
    return getUname();
}

// An ordinary failure is just logged and uname keeps its previous text.
QCoro::Task<> TermModel::getUname() {
    auto alive = _alive;
    try {
        auto running = execute(QStringLiteral("uname -a"));
        const SshExecResult r = co_await running;
        // The session may have been destroyed during the wait, so its fields may be touched only
        // if the copied flag still says true.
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

QCoro::Task<> TermModel::getDefaultPath() {
    auto alive = _alive;
    // Remembers which client the probe started on, so the handler below can tell a real failure
    // from one caused by a reconnect.
    std::shared_ptr<SshClient> client = sshClient;
    try {
        auto running = execute(QStringLiteral("pwd"));
        const SshExecResult r = co_await running;
        if (*alive) {
            currentDir = ProbeReports::text(r.out).trimmed();
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::DefaultPath, e);
        }
    } catch (...) {
        // Rethrown only if the same client is still current and open; otherwise the failure is
        // dropped silently.
        if (probeFailureMatters(alive, client, sshClient)) {
            throw;
        }
    }
}

QCoro::Task<> TermModel::getSystemRunTime() {
    auto alive = _alive;
    try {
        // The first field of /proc/uptime is the seconds since boot with a fraction; awk cuts it,
        // so 3725.48 arrives as 3725.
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

// True if a request of this kind from an earlier round is still unanswered. Answered ones are
// removed first, so the list does not grow. In round 5 a pending request of round 4 blocks, but
// one sent in round 5 does not.
bool TermModel::busy(PeriodicProbe kind) {
    std::vector<Flight> &sent = _flights[kind];
    std::erase_if(sent, [](const Flight &f) { return f.answer.isDone(); });
    return std::any_of(sent.begin(), sent.end(), [this](const Flight &f) { return f.round < _round; });
}

// Sends one step and returns the number of the shell that took it, or 0 when a runner answered or
// there was no client. Errors for a missing client travel through the answer, so callers handle
// them where they await.
int TermModel::sendProbe(PeriodicProbe kind, ProbeScripts::Step step, OneShot<QByteArray> answer) {
    // The copy is stored before the answer is moved away below; busy() later reads from it whether
    // the answer has come.
    _flights[kind].push_back({_round, answer});
    if (probeRunner) {
        probeRunner(step, std::move(answer));
        return 0;
    }
    if (!sshClient) {
        answer.fail(std::make_exception_ptr(SshError(QStringLiteral("the session has no SSH connection"))));
        return 0;
    }
    // A probe shell belongs to one client. After a reconnect the remembered client differs or has
    // expired, so a new shell is made for the current one.
    if (!_probeShell || _probeShellClient.lock() != sshClient) {
        _probeShell = std::make_unique<ProbeShell>(ProbeShell::overSsh(sshClient));
        _probeShellClient = sshClient;
    }
    return _probeShell->send(step, std::move(answer));
}

// Sends the closing step of each window whose opening step was answered, and keeps the others for
// a later tick.
void TermModel::endWindows() {
    std::vector<Window> open;
    for (Window &w : std::exchange(_windows, {})) {
        // The opening step is still unanswered, so there is no start to measure from yet. Its old
        // flight also keeps busy() true, so no second window of that kind opens.
        if (!w.begun.isDone()) {
            open.push_back(std::move(w));
            continue;
        }
        // The closing step must reach the shell that took the opening one. If that shell ended or
        // the client changed, the window is failed instead of being measured across two shells. A
        // runner has no shell to compare.
        const bool sameShell =
            probeRunner || (_probeShell && _probeShellClient.lock() == sshClient && _probeShell->runs(w.shell));
        if (!sameShell) {
            w.answer.fail(std::make_exception_ptr(SshError(QStringLiteral("the probe shell ended within the window"))));
            continue;
        }
        sendProbe(w.kind, w.end, w.answer);
    }
    _windows = std::move(open);
}

// Wakes the coroutines waiting in windowed() with an error, for use when no further tick will
// come.
void TermModel::failWindows(const QString &why) {
    for (Window &w : std::exchange(_windows, {})) {
        w.answer.fail(std::make_exception_ptr(SshError(why)));
    }
}

// One request, one answer; a failure set on the answer is thrown at the co_await.
QCoro::Task<QByteArray> TermModel::askOnce(PeriodicProbe kind, ProbeScripts::Step step) {
    OneShot<QByteArray> answer;
    sendProbe(kind, step, answer);
    QByteArray out = co_await answer;
    co_return out;
}

// Measures over the time between two ticks. The opening step goes out now, and endWindows sends
// the closing step at a later tick. A window opened in round 3 and answered in time is closed in
// round 4, just before the next one opens.
QCoro::Task<QByteArray> TermModel::windowed(PeriodicProbe kind, ProbeScripts::Step begin, ProbeScripts::Step end) {
    OneShot<QByteArray> begun;
    OneShot<QByteArray> ending;
    const int shell = sendProbe(kind, begin, begun);
    _windows.push_back({kind, begun, end, shell, ending});
    // Nothing of the session is touched from here: it may be gone.
    co_await begun;
    QByteArray out = co_await ending;
    co_return out;
}

QCoro::Task<> TermModel::getNetWorkInfo() {
    auto alive = _alive;
    if (busy(NetworkProbe)) {
        co_return;
    }
    std::shared_ptr<SshClient> client = sshClient;
    try {
        auto asking = askOnce(NetworkProbe, ProbeScripts::Step::Network);
        const QByteArray out = co_await asking;
        NetworkStatModel fresh = NetworkStatModel::fromJson(ProbeReports::document(out));
        if (*alive) {
            // The previous sample is read after the wait, right before it is replaced, because the
            // rates come from comparing the two.
            networkStat = ProbeReports::networkWithRates(networkStat(), std::move(fresh));
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::Network, e);
        }
    } catch (...) {
        if (probeFailureMatters(alive, client, sshClient)) {
            throw;
        }
    }
}

// Needs a window because CPU use is the change between two readings. The result therefore arrives
// at least one tick after the call.
QCoro::Task<> TermModel::getCpuInfo() {
    auto alive = _alive;
    if (busy(CpuProbe)) {
        co_return;
    }
    try {
        auto asking = windowed(CpuProbe, ProbeScripts::Step::CpuBegin, ProbeScripts::Step::Cpu);
        const QByteArray out = co_await asking;
        const CpuGroup sample = CpuGroup::fromJson(ProbeReports::document(out));
        if (*alive) {
            cpuGroup = sample;
            // The new sample is added to the history under the local clock's time in seconds, not
            // the remote host's.
            cpuHistory = ProbeReports::cpuHistoryWith(cpuHistory(), sample, QDateTime::currentSecsSinceEpoch());
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::Cpu, e);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral(u"获取 CPU 信息失败: ") + QString::fromUtf8(e.what()) << "\n"
                           << currentStackTrace();
    }
}

QCoro::Task<> TermModel::getMemoryInfo() {
    auto alive = _alive;
    if (busy(MemoryProbe)) {
        co_return;
    }
    std::shared_ptr<SshClient> client = sshClient;
    try {
        auto asking = askOnce(MemoryProbe, ProbeScripts::Step::Memory);
        const QByteArray out = co_await asking;
        if (!*alive) {
            co_return;
        }
        MemoryModel fresh = MemoryModel::fromJson(ProbeReports::document(out));
        std::optional<MemoryModel> kept = ProbeReports::memoryWithHistory(memory(), std::move(fresh));
        // No value means the fresh report is not to be stored, and the memory shown so far stays.
        if (kept) {
            memory = std::move(*kept);
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::Memory, e);
        }
    } catch (...) {
        if (probeFailureMatters(alive, client, sshClient)) {
            throw;
        }
    }
}

QCoro::Task<> TermModel::getDisk() {
    auto alive = _alive;
    if (busy(DiskProbe)) {
        co_return;
    }
    try {
        auto asking = askOnce(DiskProbe, ProbeScripts::Step::Disk);
        const QByteArray out = co_await asking;
        // Parsed into a local first, so a malformed report throws before fileSystemData is
        // touched.
        FileSystemData disks = FileSystemData::fromJson(ProbeReports::document(out));
        if (*alive) {
            fileSystemData = std::move(disks);
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::Disk, e);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "disk report failed:" << e.what();
    }
}

QCoro::Task<> TermModel::getTopCpuUserProcess() {
    auto alive = _alive;
    if (busy(TopProbe)) {
        co_return;
    }
    try {
        // Opens its own window, separate from the CPU one; the two are told apart by their kind,
        // so one being late does not hold back the other.
        auto asking = windowed(TopProbe, ProbeScripts::Step::TopBegin, ProbeScripts::Step::TopProcesses);
        const QByteArray out = co_await asking;
        TopProcesses top = TopProcesses::fromJson(ProbeReports::document(out));
        if (*alive) {
            topProcesses = std::move(top);
        }
    } catch (const SshChannelRefused &e) {
        if (*alive) {
            retryAtNextTick(Probe::TopProcesses, e);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "top processes failed:" << e.what();
    }
}

// Returns at once and leaves the read running; await getLatestHistory instead to know when the
// read has ended.
QCoro::Task<> TermModel::getHistory() {
    startDetached(getLatestHistory());
    co_return;
}

QCoro::Task<> TermModel::getLatestHistory() {
    auto reading = readHistory(kHistoryTries);
    co_await reading;
}

// Tries up to the given number of times, pausing between failures. With 3 tries there are at most
// 2 pauses.
QCoro::Task<> TermModel::readHistory(int tries) {
    auto alive = _alive;
    for (int tryNo = 1;; ++tryNo) {
        try {
            auto running = execute(ProbeScripts::historyCommand());
            const SshExecResult r = co_await running;
            if (!*alive) {
                co_return;
            }
            const std::optional<QStringList> lines = historyFromOutput(ProbeReports::text(r.out));
            // A host without a history file has answered properly, so this is not retried and the
            // stored history stays as it was.
            if (!lines) {
                qDebug().noquote() << QStringLiteral(u"[历史] 没有找到历史文件");
                co_return;
            }
            history.assign(std::vector<QString>(lines->begin(), lines->end()));
            qDebug().noquote() << QStringLiteral(u"[历史] 已写入 %1 条去重历史命令").arg(lines->size());
            co_return;
        } catch (const SshChannelRefused &e) {
            // Not a failed read: the read starts afresh at the next tick.
            if (*alive) {
                retryAtNextTick(Probe::History, e);
            }
            co_return;
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral(u"[历史] 获取失败: ") << e.what();
        }
        // Bounded and paced: a host that cannot answer is not asked in a loop.
        if (tryNo >= tries || !*alive || !sshClient || sshClient->isClosed()) {
            co_return;
        }
        auto resting = delayMs(pauses().historyRetryMs);
        co_await resting;
        // Checked again because the tab may have closed during the pause, and the next round reads
        // the session's fields.
        if (!*alive) {
            co_return;
        }
    }
}

QCoro::Task<QString> TermModel::killProcess(int pid) {
    // For kill, 0 means the caller's process group, -1 every process it may signal, and other
    // negative numbers a whole group, so only positive numbers pass.
    if (pid <= 0) {
        throw SshError(QStringLiteral("refusing to signal process %1: not a single process").arg(pid));
    }
    const QString command = QStringLiteral("kill -9 ") + QString::number(pid);
    auto running = execute(command);
    const SshExecResult r = co_await running;
    const QString out = ProbeReports::text(r.out);
    qDebug().noquote() << out;
    // A failed kill becomes an exception that carries the remote error text, for example: kill -9
    // 42 failed (exit status 1): No such process.
    if (r.exitStatus != 0) {
        const QString err = ProbeReports::text(r.err).trimmed();
        throw SshError(QStringLiteral("%1 failed (exit status %2)%3")
                           .arg(command)
                           .arg(r.exitStatus)
                           .arg(err.isEmpty() ? QString() : QStringLiteral(": ") + err));
    }
    co_return out;
}

// True for directories only, as test -d rejects plain files. The shell prints 0 for yes, and any
// other output, empty included, counts as no. The path is quoted, so spaces and apostrophes in it
// stay part of the name.
QCoro::Task<bool> TermModel::checkServerPathExist(QString path) {
    auto running =
        execute(QStringLiteral("test -d ") + shellQuote(path) + QStringLiteral(" && echo \"0\" || echo \"1\""));
    const SshExecResult r = co_await running;
    co_return ProbeReports::text(r.out).trimmed() == QLatin1String("0");
}

void TermModel::startForwards() {
    if (!forwardServiceLogic) {
        return;
    }
    for (auto &rule : forwardServiceLogic->getForwardsByHostUUID(host->id)) {
        startDetached(startForward(rule));
    }
}

namespace {
// Tells `started` the first outcome of the forward's start, once.
void reportForwardStart(PortForward *forward, TermModel::ForwardStarted started) {
    if (!started) {
        return;
    }
    // A forward that is already up may not signal again, so its success is reported straight away.
    if (forward->isRunning()) {
        started(std::nullopt);
        return;
    }
    // The handlers below share this one callback, so whichever fires first uses it up for the
    // others.
    auto once = std::make_shared<TermModel::ForwardStarted>(std::move(started));
    auto tell = [once](const std::optional<QString> &failure) {
        if (*once) {
            // Moved out and cleared before the call, so a signal raised from inside the callback
            // finds nothing left to call.
            const TermModel::ForwardStarted call = std::move(*once);
            *once = nullptr;
            call(failure);
        }
    };
    QObject::connect(forward, &PortForward::runningChanged, forward, [tell](bool on) {
        if (on) {
            tell(std::nullopt);
        }
    });
    QObject::connect(forward, &PortForward::startFailed, forward, [tell](const QString &why) { tell(why); });
    // A forward dropped before it came up (the session closed) did not start.
    QObject::connect(forward, &QObject::destroyed, [tell] { tell(QStringLiteral("the session closed")); });
}
} // namespace

// A forward still on its way up is in the list but gives false here.
bool TermModel::isForwardRunning(const QString &ruleId) const {
    return std::any_of(_forwards.begin(), _forwards.end(),
                       [&](const auto &f) { return f->rule().id == ruleId && f->isRunning(); });
}

// The forward is still in the list when this returns; startForward removes it once its run ends.
// False means no running forward has this id.
bool TermModel::stopForward(const QString &ruleId) {
    for (const auto &f : _forwards) {
        if (f->rule().id == ruleId && f->isRunning()) {
            f->stop(); // its run ends and takes it out of the list
            return true;
        }
    }
    return false;
}

// The task lasts as long as the forward runs, not just until it is up; use the callback to learn
// how the start went.
QCoro::Task<> TermModel::startForward(std::shared_ptr<ForwardModel> rule, ForwardStarted started) {
    auto alive = _alive;
    const int epoch = _forwardEpoch;
    for (const auto &f : _forwards) {
        // Each rule has at most one forward in the list. A second start only reports on the
        // existing one.
        if (f->rule().id == rule->uuid) {
            reportForwardStart(f.get(), std::move(started));
            co_return;
        }
    }
    PortForwardRule r{rule->type, rule->localIP, rule->localPort, rule->remoteHost, rule->remotePort, rule->uuid};
    // The client is looked up at each call, so the forward sees the current one after a reconnect
    // and null once the session is gone.
    auto forward = std::make_unique<PortForward>(
        [this, alive]() -> SshClient * { return *alive ? sshClient.get() : nullptr; }, std::move(r));
    PortForward *running = forward.get();
    // Connected before run() starts, so an outcome signalled early in the run is not missed.
    reportForwardStart(running, std::move(started));
    connect(running, &PortForward::runningChanged, this, [this] { emit forwardsChanged(); });
    _forwards.push_back(std::move(forward));
    std::exception_ptr error;
    // The exception is held back so that a forward that failed also leaves the list and listeners
    // are told, before it is thrown on below.
    try {
        auto task = running->run();
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    // Released forwards are gone already; an ended one leaves the list.
    if (*alive && epoch == _forwardEpoch) {
        std::erase_if(_forwards, [running](const auto &f) { return f.get() == running; });
        emit forwardsChanged();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void TermModel::startTermLog() {
    // A recording still open is told to stop before a new recorder takes its place, so each start
    // gets its own file name.
    if (recorder && recorder->isOpen()) {
        startDetached(recorder->stop());
    }
    logName = TermRecorder::recordingName(QDateTime::currentDateTime(), host->ipAddress);
    recorder = std::make_shared<TermRecorder>(*logName);
    startDetached(recorder->start());
    isRecording = true;
}

QCoro::Task<> TermModel::stopTermLog() {
    auto alive = _alive;
    // The copy keeps the recorder alive until its stop has finished, even if the session lets go
    // of it meanwhile.
    std::shared_ptr<TermRecorder> stopped = recorder;
    if (stopped) {
        auto stopping = stopped->stop();
        co_await stopping;
    }
    if (*alive) {
        isRecording = false;
    }
}

} // namespace tolvex
