#pragma once

#include "core/common/util/OneShot.h"

#include <QCoroTask>
#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <utility>

namespace tolvex {

// Runs a CPU-bound job (a key derivation) on the global thread pool and
// resumes the caller on its own thread with the result or the job's error.
// The job must not touch objects of the calling thread.
template <class F, class R = std::invoke_result_t<F>>
QCoro::Task<R> inBackground(F job) {
    OneShot<R> result;
    QThreadPool::globalInstance()->start([result, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                result.complete();
            } else {
                result.complete(job());
            }
        } catch (...) {
            result.fail(std::current_exception());
        }
    });
    co_return co_await result;
}

} // namespace tolvex
