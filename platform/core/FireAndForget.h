#pragma once

#include <QCoroTask>

namespace mq::platform {

// Starts a task nobody waits for. Every exception it ends with is caught and
// logged under `what`, so no detached task can crash the app or fail unseen.
void FireAndForget(QCoro::Task<void> task, const char* what);
// Waits for the task; an exception it ends with is logged under `what` and
// goes no further, so a failed step never stops the steps after it.
QCoro::Task<void> CatchAndLog(QCoro::Task<void> task, const char* what);

// The text of the exception currently being handled, for logs and messages.
QString CurrentExceptionText();

} // namespace mq::platform
