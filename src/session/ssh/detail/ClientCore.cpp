#include "session/ssh/detail/ClientCore.h"

#include "session/ssh/SshChannel.h"
#include "session/ssh/SshClient.h"
#include "session/ssh/detail/SshWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace tolvex {

namespace detail {

namespace {
std::atomic<int> g_liveWorkers{0};

// Worker threads not yet deleted. A worker still running when the process
// exits would free its channels after OpenSSL's own exit clean-up.
std::mutex g_threadsMutex;
std::vector<QThread *> g_threads;

void joinWorkersAtExit() {
    std::vector<QThread *> threads;
    {
        std::lock_guard lock(g_threadsMutex);
        threads.swap(g_threads);
    }
    // quit() ends a worker's loop; its destructor, run on its thread as it
    // finishes, closes and frees the session.
    for (QThread *t : threads) {
        t->quit();
    }
    for (QThread *t : threads) {
        t->wait();
    }
}

// Runs a worker's loop, then frees the worker on its own thread and drops
// OpenSSL's state for the thread. Qt's wait() returns before a thread's own
// exit handlers run; OpenSSL's would otherwise run after the process-wide
// clean-up and take a lock that is already gone.
class WorkerThread final : public QThread {
public:
    explicit WorkerThread(SshWorker *worker) : _worker(worker) {}

protected:
    void run() override {
        exec();
        delete _worker;
        _worker = nullptr;
        OPENSSL_thread_stop();
    }

private:
    SshWorker *_worker;
};

// Set while the running application holds the join among its post routines.
bool g_joinAtAppEnd = false;

void joinWorkersAtAppEnd() {
    g_joinAtAppEnd = false;
    joinWorkersAtExit();
}

void track(QThread *t) {
    // The application's end comes before every exit handler, OpenSSL's and
    // those of libraries loaded later among them: workers are joined there.
    if (!g_joinAtAppEnd && QCoreApplication::instance()) {
        qAddPostRoutine(joinWorkersAtAppEnd);
        g_joinAtAppEnd = true;
    }
    static const bool registered = [] {
        // OpenSSL registers its exit clean-up on first use, which may be a
        // worker's: made sure of here, so the join registered after it runs first.
        OPENSSL_init_crypto(0, nullptr);
        std::atexit(joinWorkersAtExit);
        return true;
    }();
    (void)registered;
    std::lock_guard lock(g_threadsMutex);
    g_threads.push_back(t);
    QObject::connect(t, &QObject::destroyed, [t]() {
        std::lock_guard lock(g_threadsMutex);
        std::erase(g_threads, t);
    });
}
} // namespace

int liveWorkerCount() { return g_liveWorkers.load(); }

std::shared_ptr<ClientCore> ClientCore::create() {
    std::shared_ptr<ClientCore> core(new ClientCore());
    core->_worker = new SshWorker(core);
    core->_thread = new WorkerThread(core->_worker);
    core->_thread->setObjectName(QStringLiteral("ssh-worker"));
    core->_worker->moveToThread(core->_thread);
    QObject::connect(core->_thread, &QThread::finished, core->_thread, &QObject::deleteLater);
    QObject::connect(core->_thread, &QThread::finished, []() { --g_liveWorkers; });
    ++g_liveWorkers;
    track(core->_thread);
    core->_thread->start();
    return core;
}

ClientCore::~ClientCore() { stopWorker(); }

void ClientCore::stopWorker() {
    if (!_worker) {
        return;
    }
    // Queued behind everything posted so far, so those calls still run.
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker]() {
            w->shutdown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    _worker = nullptr;
}

bool ClientCore::post(std::function<void(SshWorker &)> fn) {
    if (!_worker) {
        return false;
    }
    QMetaObject::invokeMethod(
        _worker,
        [w = _worker, fn = std::move(fn)]() {
            fn(*w);
            w->afterCall();
        },
        Qt::QueuedConnection);
    return true;
}

void ClientCore::onOpened(int id) {
    if (!channels.count(id)) {
        early.try_emplace(id);
    }
}

void ClientCore::onData(int id, const QByteArray &bytes, bool isStderr, const std::shared_ptr<ChannelFlow> &flow) {
    auto it = channels.find(id);
    if (it != channels.end() && it->second) {
        it->second->deliver(bytes, isStderr);
        return;
    }
    if (auto waiting = early.find(id); waiting != early.end()) {
        waiting->second.chunks.emplace_back(bytes, isStderr); // still in flight for the flow
        return;
    }
    flow->inflight -= bytes.size();
}

void ClientCore::onChannelClosed(int id) {
    if (auto waiting = early.find(id); waiting != early.end()) {
        waiting->second.closed = true;
    }
    auto it = channels.find(id);
    if (it != channels.end()) {
        QPointer<SshChannel> ch = it->second;
        channels.erase(it);
        if (ch) {
            ch->remoteClosed();
        }
    }
    if (owner) {
        emit owner->channelClosed(id);
    }
}

void ClientCore::onForwarded(int id, int boundPort) {
    if (owner) {
        emit owner->forwardedConnection(id, boundPort);
        return;
    }
    post([id](SshWorker &w) { w.closeChannel(id); });
}

void ClientCore::onTransportClosed(const QString &reason) { markClosed(reason); }

void ClientCore::markClosed(const QString &reason) {
    if (closed) {
        return;
    }
    closed = true;
    connected = false;
    closeReason = reason;
    stopWorker();
    budget->close();
    if (owner) {
        emit owner->disconnected(reason);
    }
}

} // namespace detail

} // namespace tolvex
