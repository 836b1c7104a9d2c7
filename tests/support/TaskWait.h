#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tolvex::test {

// QCoro 0.8's waitFor never returns when the task throws: catch inside.
struct Outcome {
    std::exception_ptr error;
    explicit operator bool() const { return error != nullptr; }
};

template <class T>
QCoro::Task<Outcome> captured(QCoro::Task<T> task) {
    Outcome o;
    try {
        co_await task;
    } catch (...) {
        o.error = std::current_exception();
    }
    co_return o;
}

template <class T>
T wait(QCoro::Task<T> &&task) {
    if constexpr (std::is_void_v<T>) {
        if (auto e = QCoro::waitFor(captured(std::move(task)))) {
            std::rethrow_exception(e.error);
        }
    } else {
        std::optional<T> value;
        auto keep = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> { out->emplace(co_await t); };
        if (auto e = QCoro::waitFor(captured(keep(std::move(task), &value)))) {
            std::rethrow_exception(e.error);
        }
        return std::move(*value);
    }
}

} // namespace tolvex::test
