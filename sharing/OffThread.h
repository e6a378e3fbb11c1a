#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent>
#include <exception>
#include <memory>
#include <type_traits>

namespace mq {

// Runs pure work on the thread pool and completes with its result on the
// calling thread. What the work throws reaches the caller as it was thrown
// (a Failure stays a Failure with its text), not as Qt's wrapper of it.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> RunOffThread(Work work) {
    using Result = std::invoke_result_t<Work&>;
    auto failure = std::make_shared<std::exception_ptr>();
    if constexpr (std::is_void_v<Result>) {
        auto run = [work = std::move(work), failure]() mutable {
            try {
                work();
            } catch (...) {
                *failure = std::current_exception();
            }
        };
        QFuture<void> done = QtConcurrent::run(std::move(run));
        co_await done;
        if (*failure)
            std::rethrow_exception(*failure);
    } else {
        auto run = [work = std::move(work), failure]() mutable -> Result {
            try {
                return work();
            } catch (...) {
                *failure = std::current_exception();
                return Result();
            }
        };
        QFuture<Result> done = QtConcurrent::run(std::move(run));
        Result result = co_await done;
        if (*failure)
            std::rethrow_exception(*failure);
        co_return result;
    }
}

} // namespace mq
