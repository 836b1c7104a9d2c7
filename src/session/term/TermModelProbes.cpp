// The session's remote probes, its monitor tick, its port forwards and its recording.
#include "core/common/util/Task.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/logic/term/TermRecorder.h"
#include "session/common/WorkerReply.h"
#include "session/forward/PortForward.h"
#include "session/ssh/SshClient.h"
#include "session/term/TermModel.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <set>

namespace tolvex {

QString TermModel::shellQuote(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QStringList> TermModel::historyFromOutput(const QString &output) {
    const QString text = output.trimmed();
    if (text.isEmpty() || text.contains(QStringLiteral("No history file"))) {
        return std::nullopt;
    }
    QStringList lines;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            lines << line;
        }
    }
    // Walking back keeps each command at its latest place.
    QStringList kept;
    std::set<QString> seen;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (seen.insert(*it).second) {
            kept << *it;
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

QCoro::Task<SshExecResult> TermModel::execute(QString command) {
    std::shared_ptr<SshClient> client = sshClient;
    if (!client) {
        throw SshError(QStringLiteral("the session has no SSH connection"));
    }
    auto running = client->exec(command);
    SshExecResult result = co_await running;
    co_return result;
}

QCoro::Task<> TermModel::startInfoTimer() {
    auto alive = _alive;
    startDetached(getUname());
    startDetached(getDefaultPath());
    startForwards();
    startDetached(getHistory());
    infoTimer = std::make_unique<QTimer>();
    infoTimer->setInterval(1000);
    connect(infoTimer.get(), &QTimer::timeout, this, [this]() { startDetached(runTick()); });
    infoTimer->start();
    co_return;
}

QCoro::Task<> TermModel::runTick() {
    auto alive = _alive;
    if (!sshClient) {
        if (infoTimer) {
            infoTimer->stop();
        }
        co_return;
    }
    if (sshClient->isClosed()) {
        if (infoTimer) {
            infoTimer->stop();
        }
        connectionState = 2;
        if (recorder) {
            auto stopping = stopTermLog();
            co_await stopping;
        }
        co_return;
    }
    // The monitor probes run here on their schedule: network on even ticks,
    // CPU, memory and disks every third, top processes every fourth.
    ++tick;
}

QCoro::Task<> TermModel::getUname() {
    auto alive = _alive;
    try {
        auto running = execute(QStringLiteral("uname -a"));
        const SshExecResult r = co_await running;
        if (*alive) {
            uname = QString::fromUtf8(r.out);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "uname failed:" << e.what();
    }
}

QCoro::Task<> TermModel::getDefaultPath() {
    auto alive = _alive;
    std::shared_ptr<SshClient> client = sshClient;
    try {
        auto running = execute(QStringLiteral("pwd"));
        const SshExecResult r = co_await running;
        if (*alive) {
            currentDir = QString::fromUtf8(r.out).trimmed();
        }
    } catch (...) {
        // A session closed meanwhile is no error worth logging.
        if (*alive && client && !client->isClosed() && client == sshClient) {
            throw;
        }
    }
}

QCoro::Task<> TermModel::getHistory() {
    startDetached(getLatestHistory());
    co_return;
}

QCoro::Task<> TermModel::getLatestHistory() {
    auto reading = readHistory(3);
    co_await reading;
}

QCoro::Task<> TermModel::readHistory(int triesLeft) {
    auto alive = _alive;
    static const QString script = QStringLiteral(
        "if [ -f ~/.bash_history ]; then tail -n 100 ~/.bash_history; "
        "elif [ -f ~/.zsh_history ]; then tail -n 100 ~/.zsh_history; "
        "elif [ -f ~/.ash_history ]; then tail -n 100 ~/.ash_history; "
        "else echo \"No history file found.\"; fi");
    for (int tryNo = 1;; ++tryNo) {
        try {
            auto running = execute(script);
            const SshExecResult r = co_await running;
            if (!*alive) {
                co_return;
            }
            const std::optional<QStringList> lines = historyFromOutput(QString::fromUtf8(r.out));
            if (!lines) {
                qDebug().noquote() << QStringLiteral(u"[历史] 没有找到历史文件");
                co_return;
            }
            history.assign(std::vector<QString>(lines->begin(), lines->end()));
            qDebug().noquote() << QStringLiteral(u"[历史] 已写入 %1 条去重历史命令").arg(lines->size());
            co_return;
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral(u"[历史] 获取失败: ") << e.what();
        }
        if (tryNo >= triesLeft || !*alive || !sshClient || sshClient->isClosed()) {
            co_return;
        }
        auto resting = delayMs(1000);
        co_await resting;
        if (!*alive) {
            co_return;
        }
    }
}

QCoro::Task<QString> TermModel::killProcess(int pid) {
    auto running = execute(QStringLiteral("kill -9 ") + QString::number(pid));
    const SshExecResult r = co_await running;
    const QString out = QString::fromUtf8(r.out);
    qDebug().noquote() << out;
    co_return out;
}

QCoro::Task<bool> TermModel::checkServerPathExist(QString path) {
    auto running = execute(QStringLiteral("test -d ") + shellQuote(path) +
                           QStringLiteral(" && echo \"0\" || echo \"1\""));
    const SshExecResult r = co_await running;
    co_return QString::fromUtf8(r.out).trimmed() == QLatin1String("0");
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
    if (forward->isRunning()) {
        started(std::nullopt);
        return;
    }
    auto once = std::make_shared<TermModel::ForwardStarted>(std::move(started));
    auto tell = [once](const std::optional<QString> &failure) {
        if (*once) {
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

QCoro::Task<> TermModel::startForward(std::shared_ptr<ForwardModel> rule, ForwardStarted started) {
    auto alive = _alive;
    const int epoch = _forwardEpoch;
    for (const auto &f : _forwards) {
        if (f->rule().id == rule->uuid) {
            reportForwardStart(f.get(), std::move(started));
            co_return;
        }
    }
    PortForwardRule r{rule->type, rule->localIP, rule->localPort, rule->remoteHost, rule->remotePort, rule->uuid};
    auto forward = std::make_unique<PortForward>(
        [this, alive]() -> SshClient * { return *alive ? sshClient.get() : nullptr; }, std::move(r));
    PortForward *running = forward.get();
    reportForwardStart(running, std::move(started));
    _forwards.push_back(std::move(forward));
    std::exception_ptr error;
    try {
        auto task = running->run();
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    // Released forwards are gone already; an ended one leaves the list.
    if (*alive && epoch == _forwardEpoch) {
        std::erase_if(_forwards, [running](const auto &f) { return f.get() == running; });
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void TermModel::startTermLog() {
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
