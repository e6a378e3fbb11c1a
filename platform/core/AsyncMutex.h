#pragma once

#include <QObject>
#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace mq::platform {

// Lets coroutines on the UI thread take turns: `auto turn = co_await mutex.Lock();`
// holds it until `turn` goes out of scope. Waiters get their turn in the order
// they asked, each resumed from the event loop, never inside the releasing
// call. A mutex destroyed with waiters drops them (they never resume), and a
// turn that ends after its mutex is gone releases nothing.
class AsyncMutex {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
        // Resumptions are posted through it, so none outlives the mutex.
        QObject context;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::weak_ptr<State> state) : _state(std::move(state)) {}
        Guard(Guard&& other) noexcept : _state(std::exchange(other._state, {})) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                Release();
                _state = std::exchange(other._state, {});
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { Release(); }
        void Release();

    private:
        std::weak_ptr<State> _state;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() { return Guard(_state); }

    private:
        std::shared_ptr<State> _state;
    };

    AsyncMutex() : _state(std::make_shared<State>()) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    LockAwaiter Lock() { return LockAwaiter(_state); }
    bool IsLocked() const { return _state->locked; }
    int WaiterCount() const { return static_cast<int>(_state->waiters.size()); }

private:
    std::shared_ptr<State> _state;
};

} // namespace mq::platform
