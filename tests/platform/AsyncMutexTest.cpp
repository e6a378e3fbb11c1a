/*
 * Checks a mutex for coroutines, where awaiting Lock() yields a guard and the turn lasts as long
 * as that guard holds it. QCoro tasks start running when called, so the order of the calls is the
 * order of the requests, and Await then sees each task to its end. The tests read the shared log
 * and the lock state to check queueing, failure, moved guards and a guard that outlives its mutex.
 */
#include "platform/core/AsyncMutex.h"

#include "platform/core/FireAndForget.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace mq::platform {
namespace {

QCoro::Task<void> Pause(int ms) {
    // The timer lives in the coroutine frame and so survives the suspension. It fires only while
    // an event loop runs.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Each step notes its start and end; an overlap shows as a start between another's start and end.
QCoro::Task<void> Step(AsyncMutex& mutex, QStringList& log, QString name, int ms) {
    // The guard is a local, so it lets go when the coroutine ends, after the "-" entry is written.
    // The name is taken by value because a reference could dangle across the waits.
    auto turn = co_await mutex.Lock();
    log << name + QStringLiteral("+");
    co_await Pause(ms);
    log << name + QStringLiteral("-");
}

TEST(AsyncMutexTest, TurnsAreTakenOneAtATimeInTheOrderAsked) {
    AsyncMutex mutex;
    QStringList log;
    // The first one waits longest: without the mutex the others would finish inside it.
    auto a = Step(mutex, log, QStringLiteral("a"), 30);
    auto b = Step(mutex, log, QStringLiteral("b"), 1);
    auto c = Step(mutex, log, QStringLiteral("c"), 10);
    // No event loop has run yet: a holds the mutex inside its pause, while b and c wait. The
    // holder itself is not counted.
    EXPECT_EQ(mutex.WaiterCount(), 2);
    testing::Await(std::move(a));
    testing::Await(std::move(b));
    testing::Await(std::move(c));
    EXPECT_EQ(log, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_FALSE(mutex.IsLocked());
}

QCoro::Task<void> Failing(AsyncMutex& mutex) {
    auto turn = co_await mutex.Lock();
    co_await Pause(1);
    throw std::runtime_error("write failed");
}

TEST(AsyncMutexTest, AFailedTurnStillHandsTheMutexOn) {
    AsyncMutex mutex;
    QStringList log;
    // Runs up to its pause and keeps the mutex, so the next step has to queue. The later throw
    // unwinds the guard, and the exception surfaces when the task is awaited.
    auto failing = Failing(mutex);
    auto next = Step(mutex, log, QStringLiteral("next"), 1);
    EXPECT_THROW(testing::Await(std::move(failing)), std::runtime_error);
    testing::Await(std::move(next));
    EXPECT_EQ(log, (QStringList{"next+", "next-"}));
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(AsyncMutexTest, AnUncontendedTurnRunsAtOnceAndAMovedGuardReleasesOnce) {
    AsyncMutex mutex;
    QStringList log;
    auto first = Step(mutex, log, QStringLiteral("x"), 1);
    // Checked before any event loop runs: a free mutex must be taken without suspending.
    EXPECT_EQ(log, QStringList{"x+"});
    testing::Await(std::move(first));
    {
        AsyncMutex::Guard outer;
        {
            // The mutex is a parameter, not a capture, since captures live in the lambda object
            // and not in the coroutine frame.
            auto lock = [](AsyncMutex& m) -> QCoro::Task<AsyncMutex::Guard> { co_return co_await m.Lock(); };
            AsyncMutex::Guard inner = testing::Await(lock(mutex));
            // The emptied inner guard is destroyed at the next brace and must not unlock; the
            // mutex stays held until outer goes.
            outer = std::move(inner);
        }
        EXPECT_TRUE(mutex.IsLocked());
    }
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(AsyncMutexTest, ATurnThatEndsAfterItsMutexIsGoneReleasesNothing) {
    auto mutex = std::make_unique<AsyncMutex>();
    auto lock = [](AsyncMutex& m) -> QCoro::Task<AsyncMutex::Guard> { co_return co_await m.Lock(); };
    AsyncMutex::Guard turn = testing::Await(lock(*mutex));
    mutex.reset();
    // Run under the address sanitizer, a release into the freed mutex shows here.
    turn.Release();
    // A repeated release must do nothing, and the guard's destructor follows at the end of the
    // test.
    turn.Release();
}

} // namespace
} // namespace mq::platform
