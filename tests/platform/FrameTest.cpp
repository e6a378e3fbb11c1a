/*
 * Drives a real, shown Frame through its back stack and its back requests, and checks a
 * CustomTitleBar's back button on its own. Pages are plain labels built by factories that the
 * frame calls with itself as the argument. Going back and asking to go back are separate paths:
 * GoBack changes the content, while RequestBack and the back inputs only raise BackRequested and
 * report whether a subscriber handled it. The windows have to be exposed, and for key input
 * active, before the checks on visibility and focus mean anything.
 */
#include "platform/ui/Frame.h"

#include "platform/ui/CustomTitleBar.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

QWidget* NamedPage(Frame* frame, const QString& name) {
    auto* page = new QLabel(name, frame);
    page->setObjectName(name);
    // Lets the page take keyboard focus, which SystemBackTest gives it before sending the back
    // keys.
    page->setFocusPolicy(Qt::StrongFocus);
    return page;
}

// The name is captured by value because the returned factory outlives this call and runs when
// Navigate invokes it.
Frame::PageFactory Page(const QString& name) {
    return [name](Frame* frame) { return NamedPage(frame, name); };
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<Frame>();
        frame->resize(400, 300);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    // Deferred deletions are asked for by event type, since a plain processEvents outside a
    // running event loop does not carry them out.
    static void DeliverDeferredDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Frame> frame;
};

TEST_F(FrameTest, NavigatingKeepsThePagesLeftAndGoingBackShowsThemAgainAsTheyWere) {
    QSignalSpy navigated(frame.get(), &Frame::Navigated);
    QWidget* home = frame->Navigate(Page("Home"));
    EXPECT_FALSE(frame->CanGoBack());
    // The QPointer turns null when the page is destroyed, which is how the test later sees that
    // going back disposed of it.
    QPointer<QWidget> about = frame->Navigate(Page("About"));
    ASSERT_TRUE(about);
    // The bare address is kept only for comparison: by the time the signal's arguments are checked
    // the QPointer is null, and this address must not be dereferenced.
    const QWidget* const shownSecond = about.data();
    EXPECT_EQ(frame->Content(), about.data());
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(about->parentWidget(), frame.get());
    EXPECT_EQ(frame->BackStackDepth(), 1);
    // A mark on the widget itself: finding 7 again after GoBack shows that the same object came
    // back and was not rebuilt by its factory.
    home->setProperty("left", 7);

    ASSERT_TRUE(frame->GoBack());
    EXPECT_EQ(frame->Content(), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->property("left").toInt(), 7);
    EXPECT_FALSE(frame->CanGoBack());
    // The page left goes once its own handlers have returned.
    DeliverDeferredDeletes();
    EXPECT_TRUE(about.isNull());

    ASSERT_EQ(navigated.size(), 3);
    EXPECT_EQ(navigated[0][0].value<QWidget*>(), home);
    EXPECT_EQ(navigated[1][0].value<QWidget*>(), shownSecond);
    EXPECT_EQ(navigated[0][1].value<NavigationMode>(), NavigationMode::New);
    EXPECT_EQ(navigated[1][1].value<NavigationMode>(), NavigationMode::New);
    EXPECT_EQ(navigated[2][0].value<QWidget*>(), home);
    EXPECT_EQ(navigated[2][1].value<NavigationMode>(), NavigationMode::Back);
}

TEST_F(FrameTest, NothingToGoBackToOrNoPageMadeChangesNothing) {
    EXPECT_FALSE(frame->GoBack());
    QWidget* home = frame->Navigate(Page("Home"));
    // Created after the first navigation, so its count covers only the attempts that must fail.
    QSignalSpy navigated(frame.get(), &Frame::Navigated);
    EXPECT_FALSE(frame->GoBack());
    EXPECT_EQ(frame->Navigate([](Frame*) -> QWidget* { return nullptr; }), nullptr);
    // An empty std::function throws when called, so this case is distinct from a factory that runs
    // and returns null; both leave Home showing.
    EXPECT_EQ(frame->Navigate(Frame::PageFactory{}), nullptr);
    EXPECT_EQ(frame->Content(), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(navigated.size(), 0);
}

TEST_F(FrameTest, APageDeletedElsewhereLeavesTheStack) {
    QWidget* home = frame->Navigate(Page("Home"));
    QWidget* middle = frame->Navigate(Page("Middle"));
    frame->Navigate(Page("Top"));
    // Middle lies beneath Top, so its deletion shortens the back stack from two entries to one and
    // GoBack lands on Home instead of a dangling page.
    delete middle;
    EXPECT_EQ(frame->BackStackDepth(), 1);
    ASSERT_TRUE(frame->GoBack());
    EXPECT_EQ(frame->Content(), home);
}

enum class BackInput { AltLeft, BackKey, MouseBackButton };

class SystemBackTest : public FrameTest, public ::testing::WithParamInterface<BackInput> {};

TEST_P(SystemBackTest, BackInputAnywhereInTheFrameIsOneBackRequestAndNothingMore) {
    frame->Navigate(Page("Home"));
    QWidget* about = frame->Navigate(Page("About"));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // Focus is on the page and not on the frame, so the request has to come from input that a
    // child widget receives.
    about->setFocus(Qt::OtherFocusReason);

    QList<bool> seenHandled;
    // The arguments are passed by reference and direct connections run in the order they were
    // made, so this handler's answer is visible to the next one.
    QObject::connect(frame.get(), &Frame::BackRequested, frame.get(), [&](BackRequestedEventArgs& e) {
        seenHandled.append(e.Handled);
        e.Handled = true;
    });
    QObject::connect(frame.get(), &Frame::BackRequested, frame.get(),
                     [&](BackRequestedEventArgs& e) { seenHandled.append(e.Handled); });

    switch (GetParam()) {
    case BackInput::AltLeft:
        QTest::keyClick(about, Qt::Key_Left, Qt::AltModifier);
        break;
    case BackInput::BackKey:
        QTest::keyClick(about, Qt::Key_Back);
        break;
    case BackInput::MouseBackButton:
        QTest::mouseClick(about, Qt::BackButton);
        break;
    }
    // Lets anything still queued arrive, so that a second request for the same input would show up
    // as extra entries in the list.
    QCoreApplication::processEvents();

    // The second subscriber sees the first one's answer.
    EXPECT_EQ(seenHandled, (QList<bool>{false, true}));
    // The frame itself does not go back.
    EXPECT_EQ(frame->Content(), about);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SystemBackTest,
                         ::testing::Values(BackInput::AltLeft, BackInput::BackKey, BackInput::MouseBackButton),
                         [](const auto& info) {
                             switch (info.param) {
                             case BackInput::AltLeft:
                                 return std::string("AltLeft");
                             case BackInput::BackKey:
                                 return std::string("BackKey");
                             case BackInput::MouseBackButton:
                                 // Leaves the switch for the return below it, so every path yields
                                 // a name.
                                 break;
                             }
                             return std::string("MouseBackButton");
                         });

// The result is the Handled flag after the subscribers have run: false with none connected, true
// once one sets it.
TEST_F(FrameTest, ABackRequestNobodyHandlesIsReportedUnhandled) {
    EXPECT_FALSE(frame->RequestBack());
    QObject::connect(frame.get(), &Frame::BackRequested, frame.get(),
                     [](BackRequestedEventArgs& e) { e.Handled = true; });
    EXPECT_TRUE(frame->RequestBack());
}

TEST(CustomTitleBarTest, TheBackButtonShowsOnlyWhenAskedAndItsClickIsReported) {
    CustomTitleBar bar;
    bar.SetTitle(QStringLiteral("Pages"));
    // isVisible is true only when the ancestors are shown too, so the bar must be on screen before
    // the button's state can be read.
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(bar.TitleTextBlock->text(), "Pages");
    EXPECT_FALSE(bar.BackButton->isVisible());

    bar.SetIsBackButtonVisible(true);
    EXPECT_TRUE(bar.BackButton->isVisible());
    QSignalSpy clicks(&bar, &CustomTitleBar::BackButtonClick);
    QTest::mouseClick(bar.BackButton, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);

    bar.SetIsBackButtonVisible(false);
    EXPECT_FALSE(bar.BackButton->isVisible());
}

} // namespace
} // namespace mq::platform
