#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace mq::testing {

// The data folder of the running test (also in MQ_DATA_DIR), new and empty.
QString DataDir();
// Committed fixtures under tests/data.
QString FixturePath(const QString& name);
// Hooks run before every test to put static state back to its start.
void AddResetHook(std::function<void()> hook);

// Runs a task to its end on a local event loop and rethrows what it threw.
// (QCoro's waitFor alone never returns when the task throws.)
template <typename T> T Await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void Await(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error)
        std::rethrow_exception(error);
}

} // namespace mq::testing
