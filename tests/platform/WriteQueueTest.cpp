/*
 * Exercises WriteQueue with short sleeping jobs and checks their order, their thread, their
 * results and exceptions, and the ways to wait for them. Jobs report through atomics or a locked
 * Journal because they run away from the UI thread, while the test awaits the tasks that Run
 * returns. Whatever a job captures by reference has to outlive the queue's work, so it is declared
 * outside the queue's scope or read only after a drain.
 */
#include "platform/storage/WriteQueue.h"

#include "platform/core/Failure.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace mq::platform;
using namespace std::chrono_literals;

// The application object belongs to the thread that created it, so an instance must exist before
// this is called.
QThread* UiThread() {
    return QCoreApplication::instance()->thread();
}

// Records which jobs ran, in what order, and how many ran at once.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    void Job(int index, std::chrono::milliseconds work) {
        const int now = ++running;
        int seen = mostAtOnce.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // this job has stored its count or another job has stored one at least as high. With now 2
        // and seen 1 it stores 2; with now 1 and seen 1 it stores nothing.
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(work);
        {
            std::lock_guard lock(mutex);
            order.push_back(index);
        }
        --running;
    }
};

std::vector<int> Iota(int count) {
    std::vector<int> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = i;
    return values;
}

TEST(WriteQueue, RunsJobsOneAtATimeInTheOrderAsked) {
    WriteQueue queue;
    Journal journal;
    std::vector<QCoro::Task<void>> tasks;
    // Early jobs take longest, so any overlap or reordering shows.
    constexpr int count = 16;
    // Job 0 sleeps 16 ms and job 15 only 1 ms, so jobs run in parallel would finish in roughly
    // reverse order.
    for (int i = 0; i < count; ++i)
        tasks.push_back(queue.Run([&journal, i] { journal.Job(i, std::chrono::milliseconds(count - i)); }));

    mq::testing::Await(queue.Drain());

    // Read without the mutex, because the drain has ended and no job is left to write.
    EXPECT_EQ(journal.order, Iota(count));
    EXPECT_EQ(journal.mostAtOnce.load(), 1);
    for (auto& task : tasks)
        mq::testing::Await(std::move(task));
}

TEST(WriteQueue, JobsRunOffTheUiThreadAndAwaitersResumeOnIt) {
    WriteQueue queue;
    // The coroutine reaches queue through the closure's captures, not through copies in its own
    // frame, so probe must stay alive until the await below has finished.
    auto probe = [&]() -> QCoro::Task<std::pair<QThread*, QThread*>> {
        auto whichThread = [] { return QThread::currentThread(); };
        QThread* const job = co_await queue.Run(std::move(whichThread));
        co_return std::pair{job, QThread::currentThread()};
    };

    const auto [jobThread, resumedOn] = mq::testing::Await(probe());

    EXPECT_NE(jobThread, UiThread());
    EXPECT_NE(jobThread, nullptr);
    EXPECT_EQ(resumedOn, UiThread());
}

TEST(WriteQueue, HandsBackResultsIncludingMoveOnlyOnes) {
    WriteQueue queue;
    EXPECT_EQ(mq::testing::Await(queue.Run([] { return QByteArray("written"); })), "written");
    std::unique_ptr<int> boxed = mq::testing::Await(queue.Run([] { return std::make_unique<int>(42); }));
    ASSERT_TRUE(boxed);
    EXPECT_EQ(*boxed, 42);
}

// What an awaiter of a failing job caught.
struct Caught {
    QString failure;
    std::string outOfRange;
    bool somethingElse = false;
};

// Takes the job by value so that it lives in the coroutine frame; the queue is only referenced and
// must outlive the task. An exception that lost its own type on the way would land in the last
// handler and set somethingElse.
template <typename F> QCoro::Task<Caught> CatchFrom(WriteQueue& queue, F job) {
    Caught caught;
    try {
        co_await queue.Run(std::move(job));
    } catch (const Failure& f) {
        caught.failure = f.Message();
    } catch (const std::out_of_range& e) {
        caught.outOfRange = e.what();
    } catch (...) {
        caught.somethingElse = true;
    }
    co_return caught;
}

TEST(WriteQueue, AJobsExceptionReachesItsAwaiterWithItsOwnTypeAndTheQueueGoesOn) {
    WriteQueue queue;

    const Caught failure =
        mq::testing::Await(CatchFrom(queue, [] { throw Failure(QStringLiteral("The disk is full.")); }));
    EXPECT_EQ(failure.failure, QStringLiteral("The disk is full."));
    EXPECT_FALSE(failure.somethingElse);

    const Caught outOfRange = mq::testing::Await(CatchFrom(queue, []() -> int { throw std::out_of_range("page 9"); }));
    EXPECT_EQ(outOfRange.outOfRange, "page 9");
    EXPECT_TRUE(outOfRange.failure.isEmpty());

    // The same queue has already had two failing jobs, so a result here shows that neither stopped
    // it.
    EXPECT_EQ(mq::testing::Await(queue.Run([] { return 7; })), 7);
}

TEST(WriteQueue, DrainWaitsForEveryEarlierJob) {
    WriteQueue queue;
    std::atomic<int> done{0};
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(queue.Run([&done] {
            std::this_thread::sleep_for(20ms);
            ++done;
        }));

    mq::testing::Await(queue.Drain());

    EXPECT_EQ(done.load(), 3);
    for (auto& task : tasks)
        mq::testing::Await(std::move(task));
}

TEST(WriteQueue, WaitForIdleAndTheDestructorBlockUntilJobsFinish) {
    // Declared before the queue's scope because the jobs write to done and the tasks are awaited
    // after the queue is gone.
    std::atomic<int> done{0};
    std::vector<QCoro::Task<void>> tasks;
    {
        WriteQueue queue;
        for (int i = 0; i < 3; ++i)
            tasks.push_back(queue.Run([&done] {
                std::this_thread::sleep_for(20ms);
                ++done;
            }));
        queue.WaitForIdle();
        EXPECT_EQ(done.load(), 3);

        // Nothing waits for this fourth job explicitly, so only the destructor at the end of the
        // scope can bring done from 3 to 4.
        tasks.push_back(queue.Run([&done] {
            std::this_thread::sleep_for(50ms);
            ++done;
        }));
    }
    EXPECT_EQ(done.load(), 4);
    for (auto& task : tasks)
        mq::testing::Await(std::move(task));
}

} // namespace
