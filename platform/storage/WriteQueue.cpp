#include "platform/storage/WriteQueue.h"

namespace mq::platform {

WriteQueue::WriteQueue() {
    // One thread makes the queue serial: QThreadPool starts jobs of equal
    // priority in the order they were queued.
    _pool.setMaxThreadCount(1);
    _pool.setExpiryTimeout(60'000);
}

WriteQueue::~WriteQueue() {
    _pool.waitForDone();
}

QCoro::Task<void> WriteQueue::Drain() {
    auto nothing = [] {};
    co_await Run(std::move(nothing));
}

void WriteQueue::WaitForIdle() {
    _pool.waitForDone();
}

} // namespace mq::platform
