#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tolvex {

namespace detail {
struct Unit {};
} // namespace detail

// A result that arrives once, awaited by any number of coroutines on the UI
// thread. Waiters resume through a queued call, never inside the call that
// completes the result, so a completion cannot re-enter its caller.
// Complete and await on the UI thread only.
template <class T = void>
class OneShot {
    using Value = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;

    struct State {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    OneShot() : _s(std::make_shared<State>()) {}

    bool isDone() const { return _s->done; }

    template <class U = T>
        requires std::is_void_v<U>
    void complete() { finish(detail::Unit{}, nullptr); }
    template <class U = T>
        requires(!std::is_void_v<U>)
    void complete(U value) { finish(std::move(value), nullptr); }
    void fail(std::exception_ptr error) { finish(std::nullopt, std::move(error)); }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> s;
            bool await_ready() const noexcept { return s->done; }
            void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
            T await_resume() const {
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
    void finish(std::optional<Value> value, std::exception_ptr error) {
        if (_s->done) {
            return;
        }
        _s->done = true;
        _s->value = std::move(value);
        _s->error = std::move(error);
        auto waiters = std::move(_s->waiters);
        _s->waiters.clear();
        for (auto h : waiters) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> _s;
};

} // namespace tolvex
