/*
 * Drives the about and tutorial pages inside a shown frame, and the page rotation control on its
 * own, with clicks, keys and back requests. The fixture navigates to a plain widget first, so a
 * page opened after it has something to go back to. A test sees that the frame went back when its
 * content is that first widget again, or is no longer the page under test. The rotation tests use
 * no frame: they click one button and read the angle from the raised signal.
 */
#include "book/FileUtils.h"
#include "platform/ui/CustomTitleBar.h"
#include "platform/ui/Frame.h"
#include "shell/Controls/PageRotateControl.h"
#include "shell/Pages/AboutPage.h"
#include "shell/Pages/TutorialPage.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

// A frame in a shown window, with a first page to go back to.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<platform::Frame>();
        frame->resize(800, 600);
        // Kept as a bare pointer and later compared by address, so the tests expect going back to
        // bring this very widget, not a new one.
        home = frame->Navigate([](platform::Frame* f) { return new QWidget(f); });
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    std::unique_ptr<platform::Frame> frame;
    QWidget* home = nullptr;
};

TEST_F(PagesTest, TheAboutPageShowsTheVersionAndItsTitleBarGoesBack) {
    auto* about = frame->Navigate<AboutPage>();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->Frame(), frame.get());
    EXPECT_EQ(about->VersionTextBlock->text(), QStringLiteral("Version ") + FileUtils::GetAppVersion());
    ASSERT_TRUE(about->TitleBar->BackButton->isVisible());
    QTest::mouseClick(about->TitleBar->BackButton, Qt::LeftButton);
    EXPECT_EQ(frame->Content(), home);
}

// One row of the back request table: the two middle flags set the scene, the last two are the
// expected results. The name becomes part of the test's name, so it must be unique and without
// spaces.
struct BackRequestCase {
    const char* name;
    bool aboutIsFirstPage;
    bool handledBefore;
    bool handledAfter;
    bool wentBack;
};

class AboutBackRequestTest : public PagesTest, public ::testing::WithParamInterface<BackRequestCase> {};

TEST_P(AboutBackRequestTest, TheSystemBackRequestGoesBackOnlyWhenItCanAndNobodyTookIt) {
    const BackRequestCase c = GetParam();
    platform::Frame* host = frame.get();
    std::unique_ptr<platform::Frame> alone;
    if (c.aboutIsFirstPage) {
        // This second frame never gets a first page, so the about page is its only content and a
        // back request has nowhere to go.
        alone = std::make_unique<platform::Frame>();
        host = alone.get();
    }
    // An earlier subscriber may take the request first.
    if (c.handledBefore)
        QObject::connect(host, &platform::Frame::BackRequested, host,
                         [](platform::BackRequestedEventArgs& e) { e.Handled = true; });
    // Created after the handler above is connected: Qt calls slots in connection order, so that
    // handler sees the request before anything the page connects.
    auto* about = host->Navigate<AboutPage>();
    ASSERT_TRUE(about);
    EXPECT_EQ(host->RequestBack(), c.handledAfter);
    // The page is only compared by address here, since going back may have destroyed it.
    EXPECT_EQ(host->Content() != about, c.wentBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, AboutBackRequestTest,
                         ::testing::Values(BackRequestCase{"CanGoBack", false, false, true, true},
                                           BackRequestCase{"AlreadyHandled", false, true, true, false},
                                           BackRequestCase{"NothingToGoBackTo", true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagesTest, AltLeftOnTheAboutPageGoesBack) {
    auto* about = frame->Navigate<AboutPage>();
    frame->activateWindow();
    // Keyboard focus needs an active window, so this wait comes before setFocus and the key press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    about->TitleBar->BackButton->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(about->TitleBar->BackButton, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(frame->Content(), home);
}

class TutorialBackTest : public PagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TutorialBackTest, TheReturnButtonAndTheTitleBarsBackButtonGoBack) {
    auto* tutorial = frame->Navigate<TutorialPage>();
    ASSERT_TRUE(tutorial);
    EXPECT_TRUE(tutorial->Images.isEmpty());
    EXPECT_EQ(tutorial->TutorialFlipView->count(), 0);
    // Both arms are cast to the shared base because a conditional expression needs one type.
    QAbstractButton* button = GetParam() ? static_cast<QAbstractButton*>(tutorial->ReturnButton)
                                         : static_cast<QAbstractButton*>(tutorial->TitleBar->BackButton);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(frame->Content(), home);
}

INSTANTIATE_TEST_SUITE_P(Buttons, TutorialBackTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Return" : "TitleBarBack"); });

class RotationButtonTest : public ::testing::TestWithParam<std::pair<int, double>> {};

TEST_P(RotationButtonTest, EachButtonRaisesItsQuarterTurn) {
    const auto [button, angle] = GetParam();
    PageRotateControl control;
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    ASSERT_EQ(control.RotationButtons.size(), 4);
    QPushButton* pressed = control.RotationButtons[button];
    EXPECT_EQ(pressed->property("Tag").typeId(), QMetaType::Double);
    EXPECT_EQ(pressed->property("Tag").toDouble(), angle);

    QList<std::pair<QObject*, PageRotationEventArgs>> raised;
    QObject::connect(&control, &PageRotateControl::RotationSelected, &control,
                     [&raised](QObject* sender, const PageRotationEventArgs& e) {
                         raised.append({sender, e});
                     });
    QTest::mouseClick(pressed, Qt::LeftButton);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0].first, &control);
    EXPECT_EQ(raised[0].second.Angle, angle);
}

// The cast to int gives names such as Degrees90; to_string on the double would add a decimal
// point, which a test name must not contain.
INSTANTIATE_TEST_SUITE_P(Angles, RotationButtonTest,
                         ::testing::Values(std::pair{0, 0.0}, std::pair{1, 90.0}, std::pair{2, 180.0},
                                           std::pair{3, 270.0}),
                         [](const auto& info) { return "Degrees" + std::to_string(int(info.param.second)); });

} // namespace
} // namespace mq
