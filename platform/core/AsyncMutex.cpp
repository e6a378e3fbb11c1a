#include "platform/core/AsyncMutex.h"

#include <QMetaObject>

namespace mq::platform {

void AsyncMutex::Guard::Release() {
    const std::shared_ptr<State> state = std::exchange(_state, {}).lock();
    if (!state)
        return;
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // The turn passes straight to the next waiter: the mutex stays locked, so
    // nobody can slip in between.
    const std::coroutine_handle<> next = state->waiters.front();
    state->waiters.pop_front();
    QMetaObject::invokeMethod(
        &state->context, [next] { next.resume(); }, Qt::QueuedConnection);
}

bool AsyncMutex::LockAwaiter::await_ready() {
    if (_state->locked)
        return false;
    _state->locked = true;
    return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    _state->waiters.push_back(waiter);
}

} // namespace mq::platform
