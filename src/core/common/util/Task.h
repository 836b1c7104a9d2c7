#pragma once

#include "core/common/util/ErrorLog.h"
#include "core/common/util/ErrorText.h"

#include <QCoroTask>

#include <exception>

namespace tolvex {

namespace detail {
inline void reportCurrentException() { reportUncaughtError(currentErrorText(), currentStackTrace()); }

template <class T>
QCoro::Task<> guardTask(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportCurrentException();
    }
}
} // namespace detail

// Starts a task without waiting for it. An error escaping the task is logged
// to the error log and the application goes on.
template <class T>
void startDetached(QCoro::Task<T> &&task) {
    // Tasks start eagerly; the guard outlives its handle and frees itself at the end.
    auto guard = detail::guardTask(std::move(task));
    (void)guard;
}

} // namespace tolvex
