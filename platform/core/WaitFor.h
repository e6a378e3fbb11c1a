#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>

namespace mq::platform {

// Runs a task to its end on a local event loop and rethrows what it threw
// (QCoro's waitFor alone never returns when the task throws). For the
// entry point, benchmarks and tests only: never inside a coroutine.
template <typename T> T WaitFor(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void WaitFor(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
}

} // namespace mq::platform
