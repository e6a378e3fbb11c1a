/*
 * Raises real SIGTERM and SIGINT in the test process and checks that they surface as
 * SuspendRequested emissions from the event loop. Signal handlers are shared by the whole process,
 * so each test constructs its SuspensionSignals before raising and lets it go out of scope at the
 * end. Without an installed handler, the default action of either signal would end the test run.
 */
#include "platform/app/Suspension.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace mq::platform;
using Reason = SuspensionSignals::Reason;

struct SignalCase {
    const char* name;
    int signo;
    Reason reason;
};

// googletest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class SuspensionSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SuspensionSignal, ArrivesAsOneRequestOnTheUiThread) {
    SuspensionSignals suspension;
    ASSERT_TRUE(suspension.IsInstalled());
    QSignalSpy requested(&suspension, &SuspensionSignals::SuspendRequested);
    ASSERT_EQ(::raise(GetParam().signo), 0);
    // The handler only wrote a byte: nothing is emitted until the event loop runs.
    EXPECT_EQ(requested.count(), 0);
    ASSERT_TRUE(requested.wait(2000));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested[0][0].value<Reason>(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuspensionSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM, Reason::Terminate},
                                           SignalCase{"Int", SIGINT, Reason::Interrupt}));

// Far more signals than the pipe holds: the handler never blocks, and they
// make one request per kind.
TEST(SuspensionSignals, AFloodOfSignalsNeitherBlocksNorFloodsTheApplication) {
    SuspensionSignals suspension;
    QSignalSpy requested(&suspension, &SuspensionSignals::SuspendRequested);
    for (int i = 0; i < 300000; ++i)
        ::raise(SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(requested.wait(2000));
    // The wait above returns at the first emission, so later ones get time to arrive before
    // counting.
    QTest::qWait(50);
    ASSERT_GE(requested.count(), 1);
    // Integer division gives 2 + 1171 = 1173, far below the 300001 signals raised.
    EXPECT_LE(requested.count(), 2 + 300000 / 256);
    EXPECT_EQ(requested[0][0].value<Reason>(), Reason::Terminate);
}

int caught = 0;
extern "C" void CountSignal(int) {
    ++caught;
}

TEST(SuspensionSignals, GivesThePreviousHandlersBack) {
    struct sigaction counting {};
    counting.sa_handler = CountSignal;
    sigemptyset(&counting.sa_mask);
    struct sigaction before {};
    // Installed before the SuspensionSignals below exists, so that there is a known previous
    // handler to give back.
    ASSERT_EQ(::sigaction(SIGTERM, &counting, &before), 0);
    caught = 0;
    {
        SuspensionSignals suspension;
        QSignalSpy requested(&suspension, &SuspensionSignals::SuspendRequested);
        ::raise(SIGTERM);
        ASSERT_TRUE(requested.wait(2000));
        EXPECT_EQ(caught, 0);
    }
    ::raise(SIGTERM);
    // Only the raise after the inner scope reaches CountSignal; the one inside it left the count
    // at 0.
    EXPECT_EQ(caught, 1);
    ::sigaction(SIGTERM, &before, nullptr);
}

TEST(SuspensionSignals, OnlyOneInstanceOwnsTheHandlers) {
    SuspensionSignals first;
    QSignalSpy firstRequested(&first, &SuspensionSignals::SuspendRequested);
    {
        SuspensionSignals second;
        EXPECT_FALSE(second.IsInstalled());
    }
    // The second's end leaves the first's handlers in place.
    ::raise(SIGTERM);
    ASSERT_TRUE(firstRequested.wait(2000));
    EXPECT_EQ(firstRequested.count(), 1);
}

} // namespace
