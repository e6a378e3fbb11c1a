/*
 * Checks where a toast ends up: as a desktop notification when a service answers on the test's
 * private session bus, or as a banner on a host widget when none does. The fixture points the
 * notifications at that bus and names a shown window as banner host, and takes both back
 * afterwards. Whether a test creates the fake service decides which of the two paths it takes.
 */
#include "shell/Utils/DialogService.h"

#include "platform/app/Notifications.h"
#include "platform/ui/ToastBanner.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

using mq::testing::Await;
using mq::testing::FakeNotificationService;
using mq::testing::PrivateSessionBus;
using platform::ToastBanner;

class DialogServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Notifications::SetBusForTesting(bus.Connect());
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        DialogService::SetBannerHost(window.get());
    }
    // The host is cleared while the window still exists, so the service is not left pointing at a
    // destroyed widget.
    void TearDown() override {
        DialogService::SetBannerHost(nullptr);
        platform::Notifications::SetBusForTesting(std::nullopt);
        ToastBanner::SetTimingForTesting(std::nullopt, std::nullopt);
    }

    PrivateSessionBus bus;
    std::unique_ptr<QWidget> window;
};

TEST_F(DialogServiceTest, AToastIsADesktopNotificationWithTheTitleFirst) {
    FakeNotificationService service(bus);
    Await(DialogService::ShowToastAsync("Page Saved as PNG", "Tavrel Marqueboard"));
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls.front().Summary, "Tavrel Marqueboard");
    EXPECT_EQ(service.calls.front().Body, "Page Saved as PNG");
    EXPECT_TRUE(ToastBanner::ShownOn(window.get()).isEmpty());
}

TEST_F(DialogServiceTest, WithoutANotificationServiceTheToastIsABannerOnThePageThatFades) {
    ToastBanner::SetTimingForTesting(150, 50);
    Await(DialogService::ShowToastAsync("Page Saved as PNG", "Tavrel Marqueboard"));
    const QList<ToastBanner*> shown = ToastBanner::ShownOn(window.get());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->Title(), "Tavrel Marqueboard");
    EXPECT_EQ(shown.front()->Message(), "Page Saved as PNG");
    EXPECT_TRUE(shown.front()->isVisible());
    // At the top of the page, and no dialog to answer.
    EXPECT_LT(shown.front()->y(), 40);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A QPointer turns null when its object is destroyed, so the wait proves that the banner is
    // deleted and not merely hidden.
    QPointer<ToastBanner> banner = shown.front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner.isNull(); }, 3000));
}

TEST_F(DialogServiceTest, ShowToastReturnsAtOnce) {
    FakeNotificationService service(bus);
    DialogService::ShowToast("E-mail sent", "Tavrel Marqueboard");
    // Nothing here has turned the event loop since the call, so a notification already recorded
    // would mean that ShowToast had waited for it.
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 1; }, 3000));
}

} // namespace
} // namespace mq
