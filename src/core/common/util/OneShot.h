#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvex {

namespace detail {
struct Unit {};

// A receiver on the calling thread for queued calls that must run there: the
// application object on its own thread, one object per thread elsewhere.
inline QObject *currentThreadContext() {
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        return app;
    }
    thread_local QObject context;
    return &context;
}
} // namespace detail

// A result that arrives once, awaited by any number of coroutines. It may be
// completed from any thread (a worker answers, the UI awaits); each waiter
// resumes on its own thread's event loop through a queued call, never inside
// the call that completes the result, so a completion cannot re-enter its
// caller. A result completed on another thread is taken through the awaiting
// thread's event loop even when it is already there, so what that thread
// posted before completing is handled first. Completing again does nothing;
// a waiter destroyed before the result arrives is forgotten.
// Copies share the one result.
template <class T = void>
class OneShot {
    using Value = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;

    struct Waiter {
        std::coroutine_handle<> handle;
        QObject *context = nullptr;
        std::shared_ptr<std::atomic<bool>> gone;
    };

    struct State {
        std::mutex mutex;
        bool done = false;
        QThread *completedOn = nullptr;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<Waiter> waiters;
    };

    static void resumeLater(const Waiter &w) {
        QMetaObject::invokeMethod(
            w.context,
            [h = w.handle, gone = w.gone] {
                if (!gone->load()) {
                    h.resume();
                }
            },
            Qt::QueuedConnection);
    }

public:
    OneShot() : _s(std::make_shared<State>()) {}

    bool isDone() const {
        std::lock_guard lock(_s->mutex);
        return _s->done;
    }

    template <class U = T>
    requires std::is_void_v<U>
    void complete() const { finish(detail::Unit{}, nullptr); }
    template <class U = T>
    requires(!std::is_void_v<U>) void complete(U value) const { finish(std::move(value), nullptr); }
    void fail(std::exception_ptr error) const { finish(std::nullopt, std::move(error)); }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> s;
            std::shared_ptr<std::atomic<bool>> gone;

            Awaiter(std::shared_ptr<State> state) : s(std::move(state)) {}
            Awaiter(const Awaiter &) = delete;
            Awaiter &operator=(const Awaiter &) = delete;
            // A coroutine destroyed while it waits takes its awaiter along:
            // the result must not resume it afterwards.
            ~Awaiter() {
                if (!gone) {
                    return;
                }
                gone->store(true);
                std::lock_guard lock(s->mutex);
                std::erase_if(s->waiters, [this](const Waiter &w) { return w.gone == gone; });
            }

            bool await_ready() const {
                std::lock_guard lock(s->mutex);
                return s->done && s->completedOn == QThread::currentThread();
            }
            void await_suspend(std::coroutine_handle<> h) {
                gone = std::make_shared<std::atomic<bool>>(false);
                Waiter w{h, detail::currentThreadContext(), gone};
                std::lock_guard lock(s->mutex);
                if (s->done) {
                    resumeLater(w);
                } else {
                    s->waiters.push_back(std::move(w));
                }
            }
            T await_resume() const {
                std::lock_guard lock(s->mutex);
                if (s->error) {
                    std::rethrow_exception(s->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *s->value;
                }
            }
        };
        return Awaiter{_s};
    }

private:
    void finish(std::optional<Value> value, std::exception_ptr error) const {
        std::lock_guard lock(_s->mutex);
        if (_s->done) {
            return;
        }
        _s->done = true;
        _s->completedOn = QThread::currentThread();
        _s->value = std::move(value);
        _s->error = std::move(error);
        // Posted under the lock: a waiter being destroyed meanwhile waits here
        // and then finds its call marked gone.
        for (const Waiter &w : _s->waiters) {
            resumeLater(w);
        }
        _s->waiters.clear();
    }

    std::shared_ptr<State> _s;
};

} // namespace tolvex
