#pragma once

#include "platform/core/WaitFor.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

namespace mq::testing {

// The data folder of the running test (also in MQ_DATA_DIR), new and empty.
QString DataDir();
// Committed fixtures under tests/data.
QString FixturePath(const QString& name);
// Hooks run before every test to put static state back to its start.
void AddResetHook(std::function<void()> hook);

// The whole file, or nothing when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes the file as a test fixture, creating its folders; a failure fails the test.
void WriteFile(const QString& path, const QByteArray& bytes);

// Runs a task to its end on a local event loop and rethrows what it threw.
template <typename T> T Await(QCoro::Task<T>&& task) {
    return platform::WaitFor(std::move(task));
}
inline void Await(QCoro::Task<void>&& task) {
    platform::WaitFor(std::move(task));
}

} // namespace mq::testing
