#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace mq::platform {

namespace detail {
template <typename R> struct JobOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <> struct JobOutcome<void> { std::exception_ptr error; };
} // namespace detail

// A serial queue for the I/O of one working folder. Jobs run one at a time,
// off the UI thread, in the order they were asked for, so two writes of one
// file always land in that order. Callers take their snapshot of what to
// write on the UI thread and hand the job only immutable copies. A job's
// exception reaches whoever awaits its Run().
//
// Name a job before awaiting it (auto job = [..] {..}; co_await Run(std::move(job))):
// GCC 12 mishandles the captures of a lambda written inside a co_await expression.
class WriteQueue {
public:
    WriteQueue();
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    template <typename F> auto Run(F job) -> QCoro::Task<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto outcome = std::make_shared<detail::JobOutcome<R>>();
        QFuture<void> done = QtConcurrent::run(&_pool, [outcome, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    job();
                else
                    outcome->value.emplace(job());
            } catch (...) {
                outcome->error = std::current_exception();
            }
        });
        co_await done;
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(*outcome->value);
    }

    // Completes when every job asked for before it has finished.
    QCoro::Task<void> Drain();
    // Blocks until the queue is idle; for shutdown only, never on a coroutine path.
    void WaitForIdle();

private:
    QThreadPool _pool;
};

} // namespace mq::platform
