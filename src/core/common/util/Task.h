#pragma once

#include "core/common/util/ErrorLog.h"

#include <QCoroTask>

#include <atomic>
#include <exception>
#include <memory>

namespace tolvex {

namespace detail {
struct DetachedCount {
    std::atomic<int> running{0};
};
// The count that tasks started now join; a DetachedTasks in scope sets it.
inline std::shared_ptr<DetachedCount> &currentDetachedCount() {
    static std::shared_ptr<DetachedCount> count = std::make_shared<DetachedCount>();
    return count;
}

inline void reportCurrentException() {
    try {
        throw;
    } catch (const std::exception &e) {
        reportUncaughtError(QString::fromUtf8(e.what()), currentStackTrace());
    } catch (const QString &text) {
        reportUncaughtError(text, currentStackTrace());
    } catch (...) {
        reportUncaughtError(QStringLiteral("unknown error"), currentStackTrace());
    }
}

template <class T>
QCoro::Task<> guardTask(QCoro::Task<T> task, std::shared_ptr<DetachedCount> count) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportCurrentException();
    }
    --count->running;
}
} // namespace detail

// Starts a task without waiting for it. An error escaping the task is logged
// to the error log and the application goes on.
template <class T>
void startDetached(QCoro::Task<T> &&task) {
    std::shared_ptr<detail::DetachedCount> count = detail::currentDetachedCount();
    ++count->running;
    // Tasks start eagerly; the guard outlives its handle and frees itself at the end.
    auto guard = detail::guardTask(std::move(task), std::move(count));
    (void)guard;
}

// Counts the tasks started with startDetached while it is in scope, until
// they end: a caller that must know the work it set off has finished (and
// logged any error) waits for running() to fall to 0. Tasks started before
// it are not counted.
class DetachedTasks {
public:
    DetachedTasks() : _count(std::make_shared<detail::DetachedCount>()), _outer(detail::currentDetachedCount()) {
        detail::currentDetachedCount() = _count;
    }
    ~DetachedTasks() { detail::currentDetachedCount() = _outer; }
    DetachedTasks(const DetachedTasks &) = delete;
    DetachedTasks &operator=(const DetachedTasks &) = delete;

    int running() const { return _count->running.load(); }

private:
    std::shared_ptr<detail::DetachedCount> _count;
    std::shared_ptr<detail::DetachedCount> _outer;
};

} // namespace tolvex
