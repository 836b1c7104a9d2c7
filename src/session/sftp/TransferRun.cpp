#include "session/sftp/TransferRun.h"

#include "core/common/util/Toast.h"
#include "session/sftp/DownloadJob.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/GrowingFile.h"
#include "session/sftp/SftpTransfers.h"
#include "session/sftp/TransferLine.h"
#include "session/sftp/UploadJob.h"
#include "session/ssh/SftpChannel.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace tolvex {

namespace {

// Counts the task's active runs for as long as a run lives.
struct RunCount {
    int &n;
    explicit RunCount(int &count) : n(count) { ++n; }
    ~RunCount() { --n; }
};

double percentOf(std::int64_t done, std::int64_t size) {
    if (size < 0) {
        return 0.0; // a file still growing has no end to measure against
    }
    if (size == 0) {
        return 100.0;
    }
    return std::round(static_cast<double>(done) / static_cast<double>(size) * 10000.0) / 100.0;
}

void progressStep(FileManager &task, std::int64_t done) {
    task.transferred = done;
    task.progress = percentOf(done, task.fileSize());
}

// One step on the worker of the task's session; throws once the session is gone.
template <class F>
auto onWorker(const FileManager &task, F fn) {
    std::shared_ptr<SftpChannel> client = task.client.lock();
    if (!client) {
        throw SshError(QStringLiteral("the session of this transfer is closed"));
    }
    return client->runSlice(std::move(fn));
}

// How long a download that caught up with a growing remote file waits
// before it asks again: the host tells nothing when the file grows.
constexpr int kFollowRetryMs = 5;

OneShot<> after(int ms) {
    OneShot<> shot;
    QTimer::singleShot(ms, QCoreApplication::instance(), [shot] { shot.complete(); });
    return shot;
}

// A packer's failure is the folder transfer's to report, not the upload's.
bool sourceFailed(const FileManager &task) {
    return task.localStream && task.localStream->state().failure.has_value();
}

// Runs of tasks outside the queue (an edited file's fetch) are no queue news.
void announceIfQueued(const std::shared_ptr<FileManager> &task) {
    const auto &queued = transferQueue().items();
    if (std::find(queued.begin(), queued.end(), task) != queued.end()) {
        announceIfAllDone();
    }
}

} // namespace

void TransferRun::Turn::opened(int id) {
    if (id != 0 && channel == 0) {
        channel = id;
        lease.opened();
    }
}

QCoro::Task<> TransferRun::upload(std::shared_ptr<FileManager> task) {
    auto running = inTurns(task, [task](bool mayRetry, Turn &turn) { return uploadOnce(task, mayRetry, turn); });
    co_await running;
}

QCoro::Task<> TransferRun::download(std::shared_ptr<FileManager> task, QString localDir) {
    auto running = inTurns(task, [task, localDir](bool mayRetry, Turn &turn) {
        return downloadOnce(task, localDir, mayRetry, turn);
    });
    co_await running;
}

QCoro::Task<> TransferRun::inTurns(std::shared_ptr<FileManager> task,
                                   std::function<QCoro::Task<Attempt>(bool mayRetry, Turn &turn)> attempt) {
    RunCount count(task->_runs);
    for (int refusals = 1;; ++refusals) {
        auto waiting = TransferLine::turn(task);
        std::optional<ChannelBudget::Lease> lease = co_await waiting;
        if (!lease) {
            co_return;
        }
        Turn turn{std::move(*lease)};
        auto trying = attempt(refusals < TransferLine::kRefusalsInARow, turn);
        const Attempt outcome = co_await trying;
        if (turn.channel != 0) {
            // The next transfer in line goes once the server let this channel go.
            if (const std::shared_ptr<SftpChannel> client = task->client.lock()) {
                client->settle(turn.channel, std::move(turn.lease));
            }
        }
        if (outcome != Attempt::Refused) {
            co_return;
        }
        auto pausing = TransferLine::afterRefusal(task, std::move(turn.lease));
        co_await pausing;
    }
}

QCoro::Task<TransferRun::Attempt> TransferRun::uploadOnce(std::shared_ptr<FileManager> task, bool mayRetry,
                                                           Turn &turn) {
    auto job = std::make_shared<UploadJob>(task->localPath(), task->remotePath(), task->name.toUtf8(),
                                           task->localStream);
    const SliceBudget budget = task->budget;
    QString failure;
    bool refused = false;
    try {
        auto preparing = onWorker(*task, [job](sftp_session s) { return job->prepare(s); });
        const UploadJob::Plan plan = co_await preparing;
        turn.opened(job->channelId());
        qDebug().noquote() << "remoteSize:" << plan.offset << "---fm.fileSize:" << plan.localSize;
        task->fileSize = plan.localSize;
        if (task->status() == FileManager::New) {
            task->status = FileManager::Running;
        }
        progressStep(*task, plan.offset);
        bool atEnd = plan.complete;
        if (atEnd) {
            qDebug().noquote() << "文件已上传完毕";
        }
        while (!atEnd) {
            if (task->status() != FileManager::Running) {
                const bool remove = task->status() == FileManager::Cancelled;
                auto stopping = onWorker(*task, [job, remove](sftp_session s) { job->stop(s, remove); });
                co_await stopping;
                co_return Attempt::Ended;
            }
            auto writing = onWorker(*task, [job, budget](sftp_session s) { return job->writeSlice(s, budget); });
            const SliceResult r = co_await writing;
            if (task->fileSize() < 0 && task->localStream) {
                const GrowingFile::State st = task->localStream->state();
                if (st.finished) {
                    task->fileSize = st.available;
                }
            }
            progressStep(*task, r.position);
            atEnd = r.atEnd;
            if (r.starved) {
                auto growing = task->localStream->whenBeyond(r.position);
                co_await growing;
            }
        }
        if (task->status() == FileManager::Cancelled) {
            auto stopping = onWorker(*task, [job](sftp_session s) { job->stop(s, true); });
            co_await stopping;
            co_return Attempt::Ended;
        }
        auto finishing = onWorker(*task, [job](sftp_session s) { job->finish(s); });
        co_await finishing;
        task->error = QString();
        if (task->status() != FileManager::Cancelled) {
            task->status = FileManager::Done;
        }
        announceIfQueued(task);
        co_return Attempt::Ended;
    } catch (const SshChannelRefused &e) {
        failure = QString::fromUtf8(e.what());
        refused = mayRetry;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    turn.opened(job->channelId()); // a step that failed may have opened it
    // What was written stays in the ".tmp"; its handle is closed when the session still lives.
    try {
        auto closing = onWorker(*task, [job](sftp_session s) { job->stop(s, false); });
        co_await closing;
    } catch (const std::exception &) {}
    if (task->status() == FileManager::Cancelled) {
        co_return Attempt::Ended;
    }
    if (refused) {
        co_return Attempt::Refused;
    }
    task->error = failure;
    task->status = FileManager::Paused;
    if (!sourceFailed(*task)) {
        showToastFlat(QStringLiteral("文件上传失败"), failure, ToastKind::warning);
    }
    co_return Attempt::Ended;
}

QCoro::Task<TransferRun::Attempt> TransferRun::downloadOnce(std::shared_ptr<FileManager> task, QString localDir,
                                                             bool mayRetry, Turn &turn) {
    auto job = std::make_shared<DownloadJob>(task->remotePath(), task->localStream, task->remoteEnded);
    const SliceBudget budget = task->budget;
    QString failure;
    bool refused = false;
    try {
        auto opening = onWorker(*task, [job, localDir](sftp_session s) { return job->open(s, localDir); });
        const DownloadJob::Opened opened = co_await opening;
        turn.opened(job->channelId());
        task->name = opened.name;
        task->localPath = opened.localPath;
        task->fileSize = opened.size;
        if (task->status() == FileManager::New) {
            task->status = FileManager::Running;
        }
        bool atEnd = false;
        while (!atEnd) {
            if (task->status() != FileManager::Running) {
                auto stopping = onWorker(*task, [job](sftp_session s) { job->stop(s); });
                co_await stopping;
                co_return Attempt::Ended;
            }
            auto reading = onWorker(*task, [job, budget](sftp_session s) { return job->readSlice(s, budget); });
            const SliceResult r = co_await reading;
            if (r.atEnd && task->fileSize() < 0) {
                task->fileSize = r.position;
            }
            task->transferred = r.position;
            task->progress =
                task->fileSize() < 0 ? 0.0 : percentOf(r.position, std::max(task->fileSize(), r.position));
            atEnd = r.atEnd;
            if (r.starved) {
                auto waiting = after(kFollowRetryMs);
                co_await waiting;
            }
        }
        auto finishing = onWorker(*task, [job](sftp_session s) { job->finish(s); });
        co_await finishing;
        task->progress = 100.0;
        task->error = QString();
        if (task->status() == FileManager::Running) {
            task->status = FileManager::Done;
        }
        announceIfQueued(task);
        co_return Attempt::Ended;
    } catch (const SshChannelRefused &e) {
        failure = QString::fromUtf8(e.what());
        refused = mayRetry;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    turn.opened(job->channelId()); // a step that failed may have opened it
    if (task->localStream && !refused) {
        task->localStream->fail(failure);
    }
    try {
        auto stopping = onWorker(*task, [job](sftp_session s) { job->stop(s); });
        co_await stopping;
    } catch (const std::exception &) {}
    if (task->status() == FileManager::Cancelled) {
        co_return Attempt::Ended;
    }
    if (refused) {
        co_return Attempt::Refused;
    }
    task->error = failure; // the task stays unfinished, its row shows why
    co_return Attempt::Ended;
}

} // namespace tolvex
