#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolvex {

// Runs fn on the UI thread's event loop, from any thread.
template <class F>
void postToUi(F &&fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::QueuedConnection);
}

namespace detail {
template <class T>
using StoredResult = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct WorkerReplyState {
    std::optional<StoredResult<T>> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;

    void finish() {
        done = true;
        if (waiter) {
            std::exchange(waiter, {}).resume();
        }
    }
};
} // namespace detail

// An awaitable that completes once. Its promise may be fulfilled from any
// thread: the completion always hops to the UI thread through a queued call and
// resumes the waiting coroutine there (never twice, never inside the sender).
template <class T>
class WorkerReply {
public:
    using State = detail::WorkerReplyState<T>;
    explicit WorkerReply(std::shared_ptr<State> s) : _s(std::move(s)) {}

    bool await_ready() const noexcept { return _s->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { _s->waiter = h; }
    T await_resume() {
        if (_s->error) {
            std::rethrow_exception(_s->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*_s->value);
        }
    }

private:
    std::shared_ptr<State> _s;
};

template <class T>
class WorkerReplyPromise {
public:
    WorkerReplyPromise() : _s(std::make_shared<typename WorkerReply<T>::State>()) {}

    WorkerReply<T> awaitable() const { return WorkerReply<T>(_s); }

    // Thread-safe: the value travels to the UI thread and completes there.
    template <class V = detail::StoredResult<T>>
    void resolve(V v = {}) const {
        postToUi([s = _s, v = std::move(v)]() mutable {
            if (s->done) {
                return;
            }
            s->value.emplace(std::move(v));
            s->finish();
        });
    }
    void reject(std::exception_ptr e) const {
        postToUi([s = _s, e]() {
            if (s->done) {
                return;
            }
            s->error = e;
            s->finish();
        });
    }

private:
    std::shared_ptr<typename WorkerReply<T>::State> _s;
};

// A pause on the event loop.
inline WorkerReply<void> delayMs(int ms) {
    WorkerReplyPromise<void> p;
    QTimer::singleShot(ms, QCoreApplication::instance(), [p]() { p.resolve(); });
    return p.awaitable();
}

} // namespace tolvex
