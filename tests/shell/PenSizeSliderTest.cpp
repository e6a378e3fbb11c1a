/*
 * These tests send mouse, touch and keyboard input to a pen size slider in a real window and
 * record each announced size and the number of completed choices. A change of size is announced at
 * once, while completion waits for a release or for the pointer to leave, and comes only if the
 * user changed the size since the last one. Pointer positions are worked out from the style's own
 * slider geometry, so a test can aim at a value instead of a pixel.
 */
#include "shell/Controls/PenSizeSlider.h"

#include "tests/platform/PageViewTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mq {
namespace {

using platform::testing::TestTouchScreen;

// A shown slider in a window with room beside it, listened to.
class PenSizeSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(600, 200);
        slider = new PenSizeSlider(host.get());
        // Covers y from 40 to 99 in a host 200 high, which leaves the point (300, 170) used by
        // MouseOutside clear below it.
        slider->setGeometry(40, 40, 400, 60);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // Connected after construction, so the log starts empty and the initial size 3 is not in
        // it.
        QObject::connect(slider, &PenSizeSlider::PenSizeChanged,
                         [this](QObject* sender, const PenSizeChangedEventArgs& e) {
                             EXPECT_EQ(sender, slider);
                             sizes.push_back(e.Size);
                         });
        QObject::connect(slider, &PenSizeSlider::SelectionComplete, [this](QObject* sender) {
            EXPECT_EQ(sender, slider);
            ++completed;
        });
    }

    QSlider* Inner() const { return slider->Slider(); }
    QWindow* Window() const { return host->windowHandle(); }
    QPoint InWindow(QPoint sliderPoint) const { return Inner()->mapTo(host.get(), sliderPoint); }

    // Where to put the pointer so that the handle's centre is at a value, in
    // the inner slider's coordinates: the groove less the handle is the span
    // the values share out, as the slider itself reckons it.
    QPoint HandleAt(int value) const {
        QStyleOptionSlider option;
        option.initFrom(Inner());
        option.orientation = Inner()->orientation();
        option.minimum = Inner()->minimum();
        option.maximum = Inner()->maximum();
        // The current value only shifts the handle sideways. The handle's width and height, which
        // are all that is used below, stay the same, so the result does not depend on where the
        // slider stands.
        option.sliderPosition = Inner()->value();
        option.sliderValue = Inner()->value();
        option.subControls = QStyle::SC_All;
        QStyle* style = Inner()->style();
        const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, Inner());
        const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, Inner());
        // With a groove from x = 0 to 399 and a handle 20 wide, the span is 399 - 20 + 1 - 0 =
        // 380, the distance the handle's left edge can travel.
        const int span = groove.right() - handle.width() + 1 - groove.x();
        // The style gives the offset of the handle's left edge, so half the handle is added to
        // reach its centre. In the same example the minimum lies at 0 + 9 = 9 and the maximum at
        // 380 + 9 = 389.
        const int x = groove.x() + QStyle::sliderPositionFromValue(option.minimum, option.maximum, value, span) +
                      (handle.center() - handle.topLeft()).x();
        return {x, handle.center().y()};
    }

    void MousePress(QPoint at) { QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(at)); }
    void MouseMove(QPoint at) { QTest::mouseMove(Window(), InWindow(at)); }
    void MouseRelease(QPoint at) { QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow(at)); }
    void MouseOutside() { QTest::mouseMove(Window(), QPoint(300, 170)); }

    std::unique_ptr<QWidget> host;
    PenSizeSlider* slider = nullptr;
    // Holds the sizes in the order announced, including those caused by SetPenSize and not just by
    // the user.
    std::vector<double> sizes;
    int completed = 0;
};

TEST_F(PenSizeSliderTest, StartsAtThreeWithinThePenSizesOffered) {
    EXPECT_EQ(slider->PenSize(), 3.0);
    EXPECT_EQ(Inner()->value(), 3);
    EXPECT_EQ(Inner()->minimum(), PenSizeSlider::MinimumSize);
    EXPECT_EQ(Inner()->maximum(), PenSizeSlider::MaximumSize);
    EXPECT_EQ(Inner()->singleStep(), PenSizeSlider::SizeStep);
    EXPECT_EQ(slider->SizeText()->text(), "3");
    EXPECT_EQ(slider->CurrentSizeIdx(), 1);
    // Large enough to grab with a finger.
    EXPECT_GE(Inner()->height(), 44);
    EXPECT_TRUE(sizes.empty());
}

TEST_F(PenSizeSliderTest, CurrentSizeIdxIsAPlainBindableValue) {
    QSignalSpy changed(slider, &PenSizeSlider::CurrentSizeIdxChanged);
    // Goes through the property system by name, which succeeds only for a declared property that
    // accepts the value.
    EXPECT_TRUE(slider->setProperty("CurrentSizeIdx", 4));
    EXPECT_EQ(slider->CurrentSizeIdx(), 4);
    // The same value again must not signal, hence the single change below.
    slider->SetCurrentSizeIdx(4);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 4);
    EXPECT_EQ(slider->PenSize(), 3.0);
    EXPECT_TRUE(sizes.empty());
}

// The stored size may have a fraction, the shown one is the slider's whole step, and announced
// tells whether that step differs from the starting 3.
struct SetCase {
    const char* name;
    double set;
    double stored;
    int shown;
    bool announced;
};

class PenSizeSliderSet : public PenSizeSliderTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(PenSizeSliderSet, SettingTheSizeMovesTheSliderAndAnnouncesOnlyARealMove) {
    const SetCase& c = GetParam();
    slider->SetPenSize(c.set);
    EXPECT_EQ(slider->PenSize(), c.stored);
    EXPECT_EQ(Inner()->value(), c.shown);
    // What counts is whether the slider moves: 3.4 stays on step 3 and is silent, while 5.5 goes
    // to step 6 and is announced as 5.5, not 6.
    if (c.announced)
        EXPECT_EQ(sizes, std::vector<double>{c.stored});
    else
        EXPECT_TRUE(sizes.empty());
    // The text follows the default locale, including its decimal sign, with up to three
    // significant digits.
    EXPECT_EQ(slider->SizeText()->text(), QLocale().toString(c.stored, 'g', 3));
}

// Finite sizes outside the range are clamped to its ends, but NaN and infinity are ignored and
// leave 3 in place, so infinity does not become the maximum.
INSTANTIATE_TEST_SUITE_P(
    PenSizeSlider, PenSizeSliderSet,
    ::testing::Values(SetCase{"Larger", 8, 8, 8, true}, SetCase{"Same", 3, 3, 3, false},
                      // The slider only shows whole steps; the size keeps its fraction.
                      SetCase{"FractionOnTheSameStep", 3.4, 3.4, 3, false},
                      SetCase{"FractionOnAnotherStep", 5.5, 5.5, 6, true},
                      SetCase{"AboveTheRange", 100, PenSizeSlider::MaximumSize, PenSizeSlider::MaximumSize, true},
                      SetCase{"Zero", 0, PenSizeSlider::MinimumSize, PenSizeSlider::MinimumSize, true},
                      SetCase{"Negative", -4, PenSizeSlider::MinimumSize, PenSizeSlider::MinimumSize, true},
                      SetCase{"NotANumber", std::nan(""), 3, 3, false}, SetCase{"Infinite", INFINITY, 3, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenSizeSliderTest, DraggingAnnouncesEachSizeAndTheReleaseCompletesOnce) {
    // Pressing the handle where it already stands changes nothing; the drag starts from there.
    MousePress(HandleAt(3));
    EXPECT_TRUE(sizes.empty());
    MouseMove(HandleAt(7));
    MouseMove(HandleAt(12));
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), 12.0);
    EXPECT_EQ(slider->PenSize(), 12.0);
    EXPECT_EQ(slider->SizeText()->text(), "12");
    EXPECT_EQ(completed, 0);
    MouseRelease(HandleAt(12));
    EXPECT_EQ(completed, 1);

    // Leaving afterwards does not complete the same choice again.
    MouseOutside();
    EXPECT_EQ(completed, 1);
}

TEST_F(PenSizeSliderTest, APressAndReleaseWithoutAMoveCompletesNothing) {
    MousePress(HandleAt(3));
    MouseRelease(HandleAt(3));
    // Both ways of ending a choice are tried, the release and the exit, and neither may complete
    // without a change.
    MouseOutside();
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(completed, 0);
}

TEST_F(PenSizeSliderTest, ATapOnTheGroovePutsTheHandleThereAndCompletes) {
    // The press takes the handle straight from 3 to 20, with no page steps in between, so exactly
    // one size is announced before the release.
    MousePress(HandleAt(20));
    EXPECT_EQ(Inner()->value(), 20);
    EXPECT_EQ(sizes, std::vector<double>{20});
    MouseRelease(HandleAt(20));
    EXPECT_EQ(completed, 1);
}

TEST_F(PenSizeSliderTest, AFingerDragAnnouncesAndCompletes) {
    QTest::touchEvent(Window(), TestTouchScreen()).press(0, InWindow(HandleAt(3)));
    QTest::touchEvent(Window(), TestTouchScreen()).move(0, InWindow(HandleAt(9)));
    QTest::touchEvent(Window(), TestTouchScreen()).move(0, InWindow(HandleAt(16)));
    // The finger is still down, so the choice is open although the size has moved.
    EXPECT_EQ(completed, 0);
    QTest::touchEvent(Window(), TestTouchScreen()).release(0, InWindow(HandleAt(16)));
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), 16.0);
    EXPECT_EQ(completed, 1);
}

TEST_F(PenSizeSliderTest, AKeyboardChangeCompletesWhenThePointerLeaves) {
    // The pointer must be over the slider first, or moving it outside later would be no exit.
    MouseMove(HandleAt(10));
    Inner()->setFocus();
    // One step up from 3 gives 4. No mouse release follows a key, so the choice stays open until
    // the pointer leaves.
    QTest::keyClick(Inner(), Qt::Key_Right);
    EXPECT_EQ(sizes, std::vector<double>{4});
    EXPECT_EQ(completed, 0);
    MouseOutside();
    EXPECT_EQ(completed, 1);
    // The first exit ended the keyboard choice, so a second one with no new change has nothing to
    // complete.
    MouseMove(HandleAt(10));
    MouseOutside();
    EXPECT_EQ(completed, 1);
}

// A size given from outside is not the user's choice: the next release or
// exit must not end a choice the user has not made.
TEST_F(PenSizeSliderTest, ASizeSetFromOutsideDoesNotCompleteAtTheNextReleaseOrExit) {
    // The move from 3 to 10 is announced like any other, but it must not be remembered as a choice
    // waiting for completion.
    slider->SetPenSize(10);
    EXPECT_EQ(sizes, std::vector<double>{10});
    MouseMove(HandleAt(10));
    MouseOutside();
    // The handle now stands at 10, so this press hits it squarely and does not change the size.
    MousePress(HandleAt(10));
    MouseRelease(HandleAt(10));
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(slider->PenSize(), 10.0);
}

} // namespace
} // namespace mq
