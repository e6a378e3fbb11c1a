/*
 * Sends notifications over a private session bus, with a fake service that records each call and
 * can answer, fail or stay silent. The fixture hands its bus to Notifications through a static
 * override, so the desktop's own service is not involved. The tests look at what the service
 * receives, at the false result in each case where nothing is shown, and at the caller going on
 * while an answer is pending.
 */
#include "platform/app/Notifications.h"

#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

using mq::testing::Await;
using mq::testing::FakeNotificationService;
using mq::testing::PrivateSessionBus;

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { Notifications::SetBusForTesting(bus.Connect()); }
    // Both overrides are static and would carry over into the next test. They are reset while the
    // bus still exists, as the member is destroyed only after TearDown.
    void TearDown() override {
        Notifications::SetBusForTesting(std::nullopt);
        Notifications::SetAnswerTimeoutForTesting(std::nullopt);
    }

    // As a fixture member it outlives the fake services, which are locals of the test bodies.
    PrivateSessionBus bus;
};

TEST_F(NotificationsTest, TheServiceGetsTheSummaryAndBodyUnderTheApplicationsNameAndIcon) {
    FakeNotificationService service(bus);
    EXPECT_TRUE(Await(Notifications::Notify("Tavrel Marqueboard", "Page Saved as PNG")));

    // This must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(service.calls.size(), 1);
    const testing::NotifyCall& call = service.calls.front();
    EXPECT_EQ(call.Summary, "Tavrel Marqueboard");
    EXPECT_EQ(call.Body, "Page Saved as PNG");
    EXPECT_EQ(call.AppName, QGuiApplication::applicationDisplayName());
    // The tests' application has no desktop file name: its name stands for the icon.
    EXPECT_EQ(call.AppIcon, "marqueboard");
    // An id of 0 asks for a new notification instead of replacing one, and a timeout of -1 leaves
    // the duration to the service.
    EXPECT_EQ(call.ReplacesId, 0u);
    EXPECT_TRUE(call.Actions.isEmpty());
    EXPECT_TRUE(call.Hints.isEmpty());
    EXPECT_EQ(call.ExpireTimeout, -1);
}

// Every way of not being shown ends in false, and soon.
enum class NoService { NobodyOnTheBus, ServiceFails, ServiceNeverAnswers, NoBus };

class NotShown : public NotificationsTest, public ::testing::WithParamInterface<NoService> {};

TEST_P(NotShown, CompletesWithFalse) {
    // Shortens the wait to 300 ms for the service that never answers. The 5000 ms limit below
    // leaves ample room for a slow machine.
    Notifications::SetAnswerTimeoutForTesting(300);
    // Declared outside the switch so that the service is still on the bus when Notify runs. It
    // stays null in the two cases without a service.
    std::unique_ptr<FakeNotificationService> service;
    switch (GetParam()) {
    case NoService::NobodyOnTheBus:
        break;
    case NoService::ServiceFails:
        service = std::make_unique<FakeNotificationService>(bus);
        service->answer = FakeNotificationService::Answer::Error;
        break;
    case NoService::ServiceNeverAnswers:
        service = std::make_unique<FakeNotificationService>(bus);
        service->answer = FakeNotificationService::Answer::Never;
        break;
    case NoService::NoBus:
        // Replaces the bus that SetUp provided with a connection that cannot open, as no socket
        // exists at that path.
        Notifications::SetBusForTesting(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("mq-no-bus")));
        break;
    }
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(Await(Notifications::Notify("Tavrel Marqueboard", "Page Saved as PNG")));
    EXPECT_LT(waited.elapsed(), 5000);
    if (service) {
        // Shows that the call did arrive, so false came from the service's answer or silence, and
        // that it was not sent twice.
        EXPECT_EQ(service->calls.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Notifications, NotShown,
                         ::testing::Values(NoService::NobodyOnTheBus, NoService::ServiceFails,
                                           NoService::ServiceNeverAnswers, NoService::NoBus),
                         [](const ::testing::TestParamInfo<NoService>& info) -> std::string {
                             switch (info.param) {
                             case NoService::NobodyOnTheBus:
                                 return "NobodyOnTheBus";
                             case NoService::ServiceFails:
                                 return "ServiceFails";
                             case NoService::ServiceNeverAnswers:
                                 return "ServiceNeverAnswers";
                             case NoService::NoBus:
                                 return "NoBus";
                             }
                             return "Unknown";
                         });

TEST_F(NotificationsTest, TheCallerGoesOnWhileTheServiceTakesItsTime) {
    FakeNotificationService service(bus);
    service.answer = FakeNotificationService::Answer::Never;
    Notifications::SetAnswerTimeoutForTesting(300);
    bool done = false;
    // The coroutine reads its captures from the lambda object, so the lambda is kept in a named
    // variable that outlives the task. The result is negated: done turns true only when Notify has
    // completed with false.
    auto notify = [&]() -> QCoro::Task<void> { done = !co_await Notifications::Notify("Title", "Message"); };
    QCoro::Task<void> task = notify();
    // Back with the call still out.
    EXPECT_FALSE(done);
    Await(std::move(task));
    EXPECT_TRUE(done);
}

} // namespace
} // namespace mq::platform
