#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tolvex::test {

namespace taskrun {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error) {
    try {
        out = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr &error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace taskrun

// Runs a task to its end on a nested event loop and gives its result; unlike
// QCoro::waitFor it also rethrows an error that escapes the task.
template <class T>
T runTask(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(taskrun::captureVoid(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> out;
        QCoro::waitFor(taskrun::capture(std::move(task), out, error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*out);
    }
}

} // namespace tolvex::test
