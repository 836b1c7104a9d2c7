#pragma once

#include "core/common/util/OneShot.h"
#include "session/ssh/ChannelBudget.h"
#include "session/ssh/SshTypes.h"
#include "session/ssh/detail/ChannelFlow.h"
#include "session/ssh/detail/OpenedChannel.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>
#include <memory>

class QThread;

namespace tolvex {
class SshWorker;
class SshChannel;
class SshClient;

namespace detail {

// The UI-side half of one client: owns the worker thread, knows the channel
// handles. Lives on the UI thread; the worker only holds a weak reference and
// touches it through queued calls.
class ClientCore : public std::enable_shared_from_this<ClientCore> {
public:
    static std::shared_ptr<ClientCore> create();
    ~ClientCore();
    ClientCore(const ClientCore &) = delete;
    ClientCore &operator=(const ClientCore &) = delete;

    // Queues fn on the worker thread; false once the worker is shut down.
    bool post(std::function<void(SshWorker &)> fn);

    // Worker notifications, run on the UI thread.
    void onOpened(int id);
    void onData(int id, const QByteArray &bytes, bool isStderr, const std::shared_ptr<ChannelFlow> &flow);
    void onChannelClosed(int id);
    void onForwarded(int id, int boundPort);
    void onTransportClosed(const QString &reason);

    // Closed for good: the worker thread is told to end, and posts fail from now on.
    void markClosed(const QString &reason);

    std::map<int, QPointer<SshChannel>> channels;
    // What a stream received before its handle was made: the opening's answer
    // can reach this thread after the stream's first output and even its
    // close. The handle takes it over when it is made.
    struct Early {
        std::vector<std::pair<QByteArray, bool>> chunks; // bytes, from stderr
        bool closed = false;
    };
    std::map<int, Early> early;
    // The session channels held and how many the server allows.
    const std::shared_ptr<ChannelBudget> budget = ChannelBudget::create();
    QPointer<SshClient> owner;
    bool closed = false;
    bool connected = false;
    QString closeReason;

private:
    ClientCore() = default;
    void stopWorker();
    QThread *_thread = nullptr;
    SshWorker *_worker = nullptr;
};

// Runs fn(worker) on the worker thread; the result (or error) completes the
// returned awaitable on the UI thread.
template <class R, class F>
OneShot<R> runOnWorker(const std::shared_ptr<ClientCore> &core, F fn) {
    OneShot<R> p;
    const bool posted = core->post([p, fn = std::move(fn)](SshWorker &w) mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn(w);
                p.complete();
            } else {
                p.complete(fn(w));
            }
        } catch (...) {
            p.fail(std::current_exception());
        }
    });
    if (!posted) {
        p.fail(std::make_exception_ptr(SshError(QStringLiteral("the connection is closed"))));
    }
    return p;
}

int liveWorkerCount();

} // namespace detail
} // namespace tolvex
