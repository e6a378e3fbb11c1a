/*
 * Drives a page view with synthetic touch, mouse, pen and wheel input and checks how it zooms,
 * scrolls and hands out taps. The tests share one fixture that fixes the viewport at 800 x 600,
 * and the expected numbers follow mostly from that size and the page box. A typical test sets the
 * box first, then the zoom factor and offsets through ChangeView, then switches panning and
 * zooming on. Signal spies are attached after that setup, so they count what the step under test
 * causes. The parameterised tests read their input and expected results from case structs.
 */
#include "platform/ui/PointerRoutedEventArgs.h"
#include "platform/ui/UIElement.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QSignalSpy>
#include <QWheelEvent>
#include <cmath>
#include <limits>

using namespace mq::platform;
using namespace mq::platform::testing;

namespace {

// The view of the fixture is 800 x 600. A box of 800 x 450 shows the page at
// 800 / 1920 of its size: it fits at zoom factor 1 and is 1600 x 900 at 2.
constexpr QSizeF WideBox(800, 450);

// Adds the fixed viewport and the input helpers to the base fixture. The helpers send events to
// the viewport widget, not to the view itself, and take viewport pixels.
class ScrollViewer : public PageViewTest {
protected:
    // The base has to run first, because the next lines already use view.
    void SetUp() override {
        PageViewTest::SetUp();
        // Without the frame the viewport is the whole 800 x 600.
        view->setFrameShape(QFrame::NoFrame);
        // A fatal failure in SetUp keeps the test body from running, so a wrong viewport size
        // shows up here once and not as a row of odd scroll offsets.
        ASSERT_EQ(Viewport()->size(), QSize(800, 600));
    }
    // Switches user input on or off for each kind of movement. ChangeView works without it: the
    // clamping tests never call this and still zoom and scroll.
    void EnableScrollViewer(bool zoom = true, bool horizontal = true, bool vertical = true) {
        view->SetIsZoomEnabled(zoom);
        view->SetIsHorizontalScrollEnabled(horizontal);
        view->SetIsVerticalScrollEnabled(vertical);
    }
    // One contact from one viewport point to another, in a few steps.
    void Drag(Device device, QPoint from, QPoint to, int touchId = 0) {
        SendContact(Viewport(), device, Step::Press, from, touchId);
        // Multiplying before dividing makes the fourth step land exactly on the end point, so the
        // release that follows adds no travel of its own.
        for (int i = 1; i <= 4; ++i)
            SendContact(Viewport(), device, Step::Move, from + (to - from) * i / 4, touchId);
        SendContact(Viewport(), device, Step::Release, to, touchId);
    }
    // Press and release at one point with no move between them, which is what separates a tap from
    // Drag.
    void Tap(Device device, QPoint at) {
        SendContact(Viewport(), device, Step::Press, at);
        SendContact(Viewport(), device, Step::Release, at);
    }
    void Wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = {}) {
        // The delta goes in as the vertical angle, where 120 is one notch of a common mouse wheel.
        // The pixel delta stays empty, so the view has just the angle to work with.
        QWheelEvent event(QPointF(at), Viewport()->mapToGlobal(QPointF(at)), {}, {0, delta}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so a test can check the view on its next line.
        QCoreApplication::sendEvent(Viewport(), &event);
    }
    // Compares each axis by itself and labels it, so a failure tells which of the two is off.
    static void ExpectNear(QPointF actual, QPointF expected, double tolerance) {
        EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
        EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    }
};

// Where the page's corners land for a box, its margin and the page's turn.
struct BoxCase {
    const char* name;
    QSizeF box;
    QMarginsF margin;
    int quarterTurns;
    // Used in the turned case alone; with no quarter turns the test leaves the grid's transform as
    // it is.
    double gridScale;
    // In viewport pixels, as is expectedPage.
    QPointF expectedCentre;
    QSizeF expectedPage;
};

class BoxLayout : public ScrollViewer, public ::testing::WithParamInterface<BoxCase> {};

// Checks position and size through the two mapped page corners, so the box, margin, turn and grid
// scale are all tested by where the page ends up.
TEST_P(BoxLayout, CentresTheBoxInTheViewportLessItsMargin) {
    const BoxCase& c = GetParam();
    if (c.quarterTurns) {
        view->SetRotationQuarterTurns(c.quarterTurns);
        CompositeTransform transform = Grid().RenderTransform();
        // At a box scale of 640 / 1920 the turned page would measure 360 x 640 and stick out of
        // its 640 x 360 box. Scaled by 0.5625 it becomes 202.5 x 360 and fits again.
        transform.ScaleX = transform.ScaleY = c.gridScale;
        Grid().SetRenderTransform(transform);
    }
    view->SetPageBoxMargin(c.margin);
    view->SetPageBoxSize(c.box);
    EXPECT_EQ(view->PageBoxSize(), c.box);
    // The width alone gives the scale: a box 640 wide gives 640 / 1920, one third.
    EXPECT_DOUBLE_EQ(view->PageBoxScale(), c.box.width() / PageView::PageWidth);
    // After a quarter turn the mapped corners are no longer top left and bottom right, so the
    // rectangle would have a negative side without normalized().
    const QRectF onScreen =
        QRectF(view->PageToViewport({0, 0}), view->PageToViewport({PageView::PageWidth, PageView::PageHeight}))
            .normalized();
    // The scroll bars place the page on whole pixels.
    ExpectNear(onScreen.center(), c.expectedCentre, 1);
    // The size has a far tighter tolerance than the centre, because rounding to whole pixels moves
    // the page but does not scale it.
    EXPECT_NEAR(onScreen.width(), c.expectedPage.width(), 1e-6);
    EXPECT_NEAR(onScreen.height(), c.expectedPage.height(), 1e-6);
    // Each of these boxes fits the viewport, so nothing may be scrolled; the margin must show in
    // the centre, not in an offset.
    EXPECT_EQ(view->HorizontalOffset(), 0);
    EXPECT_EQ(view->VerticalOffset(), 0);
}

// Margins run left, top, right, bottom. A bottom margin of 60 leaves 540 of height, so the centre
// is at y 270. A left margin of 40 and a top margin of 20 put it at 40 + 760 / 2 = 420 and 20 +
// 580 / 2 = 310.
INSTANTIATE_TEST_SUITE_P(
    ScrollViewer, BoxLayout,
    ::testing::Values(BoxCase{"SmallerThanTheViewport", {640, 360}, {}, 0, 1, {400, 300}, {640, 360}},
                      BoxCase{"AboveAButtonRow", {640, 360}, {0, 0, 0, 60}, 0, 1, {400, 270}, {640, 360}},
                      BoxCase{"WithMarginsOnEverySide", {640, 360}, {40, 20, 0, 0}, 0, 1, {420, 310}, {640, 360}},
                      // The turned page is laid out unturned: it stays in the middle of its box.
                      BoxCase{"TurnedAQuarter", {640, 360}, {}, 1, 0.5625, {400, 300}, {202.5, 360}},
                      BoxCase{"FullWidth", WideBox, {}, 0, 1, {400, 300}, WideBox}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad box must leave the previous one in force. NaN has its own case because every ordered
// comparison with it is false, so a plain test for zero or less would let it through.
TEST_F(ScrollViewer, IgnoresABoxThatIsNotFiniteAndPositive) {
    view->SetPageBoxSize({960, 540});
    for (QSizeF bad :
         {QSizeF(0, 540), QSizeF(-960, 540), QSizeF(960, 0), QSizeF(std::numeric_limits<double>::quiet_NaN(), 540),
          QSizeF(std::numeric_limits<double>::infinity(), 540)}) {
        view->SetPageBoxSize(bad);
        EXPECT_EQ(view->PageBoxSize(), QSizeF(960, 540));
        // 960 / 1920 at zoom factor 1. A bad width that reached the scale would show up here.
        EXPECT_DOUBLE_EQ(view->Zoom(), 0.5);
    }
}

// Follows one view through a chain of changes, so each step depends on the state the one before it
// left. Zoom() is the total scale, PageBoxScale() the part from the box, and ZoomFactor() the
// user's part.
TEST_F(ScrollViewer, ZoomIsTheBoxScaleTimesTheZoomFactor) {
    // Without a box the zoom factor is the whole scale.
    view->SetZoom(2);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
    EXPECT_DOUBLE_EQ(view->PageBoxScale(), 1);

    // The box scale becomes 960 / 1920 = 0.5. The factor stays 2, so the total falls from 2 to 1.
    view->SetPageBoxSize({960, 540});
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
    EXPECT_DOUBLE_EQ(view->Zoom(), 1);

    // Empty offsets mean that just the zoom is asked for. The total is now 0.5 x 3 = 1.5.
    ASSERT_TRUE(view->ChangeView(std::nullopt, std::nullopt, 3.0f, true));
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 3);
    EXPECT_DOUBLE_EQ(view->Zoom(), 1.5);
    // A new box keeps the zoom factor.
    view->SetPageBoxSize({480, 270});
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 3);
    EXPECT_DOUBLE_EQ(view->Zoom(), 0.75);

    // SetZoom takes the total scale, not the factor. With a box scale of 480 / 1920 = 0.25, a
    // total of 0.5 means a factor of 0.5 / 0.25 = 2.
    view->SetZoom(0.5);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
    // The page on screen follows the total scale.
    EXPECT_NEAR(view->PageToViewport({100, 0}).x() - view->PageToViewport({0, 0}).x(), 50, 1e-9);
}

struct ChangeViewCase {
    const char* name;
    // An empty optional leaves that value as it is, though an offset may still be clamped to the
    // range that a new zoom factor brings.
    std::optional<double> horizontal;
    std::optional<double> vertical;
    std::optional<float> zoom;
    float expectedZoom;
    double expectedHorizontal;
    double expectedVertical;
};

class ChangeViewClamping : public ScrollViewer, public ::testing::WithParamInterface<ChangeViewCase> {};

// Each case starts at zoom factor 2 on the wide box, scrolled to (100, 50):
// 1600 x 900 in an 800 x 600 viewport, so 800 x 300 can be scrolled.
TEST_P(ChangeViewClamping, ClampsAndAnnouncesTheView) {
    const ChangeViewCase& c = GetParam();
    view->SetPageBoxSize(WideBox);
    // Offsets and zoom go in together. The offsets are accepted although they would be out of
    // range at factor 1, so they are clamped against the new zoom factor and not the old one.
    ASSERT_TRUE(view->ChangeView(100, 50, 2.0f, true));
    // 1600 - 800 and 900 - 600. The expected offsets in the cases rest on these two ranges.
    ASSERT_EQ(view->ScrollableWidth(), 800);
    ASSERT_EQ(view->ScrollableHeight(), 300);
    // Attached after the setup call, so its signal is not counted.
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    // True means the values were accepted, not that the view moved: the case that changes nothing
    // returns true as well.
    EXPECT_TRUE(view->ChangeView(c.horizontal, c.vertical, c.zoom, true));
    EXPECT_FLOAT_EQ(view->ZoomFactor(), c.expectedZoom);
    EXPECT_EQ(view->HorizontalOffset(), c.expectedHorizontal);
    EXPECT_EQ(view->VerticalOffset(), c.expectedVertical);
    // However many of the three values change, one call gives one signal. A call that ends where
    // it started gives none.
    const bool moved = c.expectedZoom != 2 || c.expectedHorizontal != 100 || c.expectedVertical != 50;
    EXPECT_EQ(changed.count(), moved ? 1 : 0);
}

// Offsets of 5000 and 301 stop at 800 and 300. At factor 4 the page is 3200 x 1800 and the offsets
// stay at 100 and 50, so a plain zoom is not centred on anything. A factor of 0.1 stops at 0.5,
// where the page is 400 x 225, fits, and has to go back to offset 0.
INSTANTIATE_TEST_SUITE_P(
    ScrollViewer, ChangeViewClamping,
    ::testing::Values(ChangeViewCase{"OffsetsInRange", 300, 200, std::nullopt, 2, 300, 200},
                      ChangeViewCase{"OffsetsBeyondTheEnd", 5000, 301, std::nullopt, 2, 800, 300},
                      ChangeViewCase{"NegativeOffsets", -1, -50, std::nullopt, 2, 0, 0},
                      ChangeViewCase{"OnlyOneOffset", std::nullopt, 120, std::nullopt, 2, 100, 120},
                      ChangeViewCase{"NothingChanges", 100, 50, 2.0f, 2, 100, 50},
                      ChangeViewCase{"ZoomKeepsTheOffsets", std::nullopt, std::nullopt, 4.0f, 4, 100, 50},
                      ChangeViewCase{"ZoomBelowTheMinimum", std::nullopt, std::nullopt, 0.1f, 0.5f, 0, 0},
                      ChangeViewCase{"ZoomAboveTheMaximum", 0, 0, 25.0f, 10, 0, 0},
                      // Fitting: back to factor 1, where the page fits and nothing scrolls.
                      ChangeViewCase{"Fit", std::nullopt, std::nullopt, 1.0f, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal covers the whole call: the valid 10 beside a bad value is not applied either, and no
// signal is sent.
TEST_F(ScrollViewer, ChangeViewRefusesValuesThatAreNotFinite) {
    view->SetPageBoxSize(WideBox);
    ASSERT_TRUE(view->ChangeView(100, 50, 2.0f, true));
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(view->ChangeView(nan, 10, std::nullopt, true));
    EXPECT_FALSE(view->ChangeView(10, std::numeric_limits<double>::infinity(), std::nullopt, true));
    EXPECT_FALSE(view->ChangeView(10, 10, std::numeric_limits<float>::quiet_NaN(), true));
    // Zero is refused, while a small positive factor such as 0.1 is accepted and raised to the
    // minimum.
    EXPECT_FALSE(view->ChangeView(10, 10, 0.0f, true));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
    EXPECT_EQ(view->HorizontalOffset(), 100);
    EXPECT_EQ(view->VerticalOffset(), 50);
}

TEST_F(ScrollViewer, TheZoomFactorRangeStaysOrdered) {
    EXPECT_FLOAT_EQ(view->MinZoomFactor(), 0.5f);
    EXPECT_FLOAT_EQ(view->MaxZoomFactor(), 10);
    view->SetMaxZoomFactor(4);
    // A minimum above the maximum takes the maximum up with it, so both become 6.
    view->SetMinZoomFactor(6);
    EXPECT_FLOAT_EQ(view->MinZoomFactor(), 6);
    EXPECT_FLOAT_EQ(view->MaxZoomFactor(), 6);
    // The other way round the minimum does not give way: asking for a maximum of 2 leaves it at 6.
    view->SetMaxZoomFactor(2);
    EXPECT_FLOAT_EQ(view->MaxZoomFactor(), 6);
    // Negative and infinite limits change nothing.
    view->SetMinZoomFactor(-1);
    view->SetMaxZoomFactor(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(view->MinZoomFactor(), 6);
    EXPECT_FLOAT_EQ(view->MaxZoomFactor(), 6);
}

// A drag on an empty page, zoomed by zoomFactor in the box of boxWidth.
struct PanCase {
    const char* name;
    Device device;
    double boxWidth;
    float zoomFactor;
    bool horizontal;
    bool vertical;
    // The offsets after the drag, starting from 0, not the travel of the contact.
    QPointF expectedScroll;
};

class Pan : public ScrollViewer, public ::testing::WithParamInterface<PanCase> {};

// The page follows the contact, so the offsets grow by the opposite of its travel, axis by axis,
// and just where that axis has room and is switched on.
TEST_P(Pan, MovesThePageWithTheContactOnlyWhereItIsLargerThanTheViewport) {
    const PanCase& c = GetParam();
    // 0.5625 is 1080 / 1920, so the box keeps the shape of the page.
    view->SetPageBoxSize({c.boxWidth, c.boxWidth * 0.5625});
    ASSERT_TRUE(view->ChangeView(0, 0, c.zoomFactor, true));
    EnableScrollViewer(true, c.horizontal, c.vertical);
    // 100 to the left and 50 up, so a page that can follow ends at offsets 100 and 50. Both are
    // well inside the 800 x 300 range, so no clamping blurs the result.
    const QPoint from(500, 400), to(400, 350);
    // Taken before the drag, as the mapping changes with the offsets.
    const QPointF pageUnder = view->ViewportToPage(from);
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    Drag(c.device, from, to);
    EXPECT_EQ(view->HorizontalOffset(), c.expectedScroll.x());
    EXPECT_EQ(view->VerticalOffset(), c.expectedScroll.y());
    EXPECT_FLOAT_EQ(view->ZoomFactor(), c.zoomFactor);
    // A contact that moves nothing must not announce a change either.
    EXPECT_EQ(changed.isEmpty(), c.expectedScroll.isNull());
    // The page point under the contact stayed under it wherever the page could follow.
    const QPointF landed = view->PageToViewport(pageUnder);
    // An axis that could not follow leaves the page point behind, so each axis is checked only
    // when its full travel was expected.
    if (c.expectedScroll.x() == 100) {
        EXPECT_NEAR(landed.x(), to.x(), 1);
    }
    if (c.expectedScroll.y() == 50) {
        EXPECT_NEAR(landed.y(), to.y(), 1);
    }
}

// The box 1000 wide leaves 1000 - 800 = 200 to scroll sideways, but 562.5 of height fits into 600,
// so the vertical part of the drag is lost. With only zoom on, a drag does nothing at all.
INSTANTIATE_TEST_SUITE_P(
    ScrollViewer, Pan,
    ::testing::Values(PanCase{"Finger", Device::Touch, 800, 2, true, true, {100, 50}},
                      PanCase{"Mouse", Device::Mouse, 800, 2, true, true, {100, 50}},
                      PanCase{"Pen", Device::Pen, 800, 2, true, true, {100, 50}},
                      PanCase{"FittingPageStays", Device::Touch, 800, 1, true, true, {0, 0}},
                      // 1000 x 562.5: wider than the viewport, not taller.
                      PanCase{"WideOnly", Device::Touch, 1000, 1, true, true, {100, 0}},
                      PanCase{"HorizontalScrollingOff", Device::Touch, 800, 2, false, true, {0, 50}},
                      PanCase{"VerticalScrollingOff", Device::Touch, 800, 2, true, false, {100, 0}},
                      PanCase{"OnlyZoomOn", Device::Mouse, 800, 2, false, false, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The page starts away from its edges on purpose: this drag goes right and down, which at offset 0
// would be clamped to 0 and hide a wrong pan.
TEST_F(ScrollViewer, ASmallWobbleDoesNotPan) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(100, 100, 2.0f, true);
    EnableScrollViewer();
    Drag(Device::Touch, {400, 300}, {402, 301});
    EXPECT_EQ(view->HorizontalOffset(), 100);
    EXPECT_EQ(view->VerticalOffset(), 100);
}

// Two fingers on an empty page, spread from a span of 100 to spread x 100 about (400, 300).
struct PinchCase {
    const char* name;
    // The ratio of the final finger distance to the first; the zoom factor is multiplied by it and
    // then limited.
    double spread;
    float startFactor;
    float expectedFactor;
};

class Pinch : public ScrollViewer, public ::testing::WithParamInterface<PinchCase> {};

TEST_P(Pinch, ZoomsAboutTheFingersCentre) {
    const PinchCase& c = GetParam();
    view->SetPageBoxSize(WideBox);
    // Brings the limit within reach of a pinch: 2 x 3 = 6 has to stop at 4.
    view->SetMaxZoomFactor(4);
    // The zoom needs a call of its own, because the scroll ranges read next depend on it. At
    // factor 3 they are 1600 and 750, so the centred offsets are 800 and 375.
    ASSERT_TRUE(view->ChangeView(std::nullopt, std::nullopt, c.startFactor, true));
    // Centre the page point (960, 540) in the viewport.
    view->ChangeView(view->ScrollableWidth() / 2, view->ScrollableHeight() / 2, std::nullopt, true);
    EnableScrollViewer();
    const QPoint centre(400, 300);
    const QPointF pageAtCentre = view->ViewportToPage(centre);
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    // Each touchEvent statement sends one event when its temporary ends, so both fingers go down
    // together.
    QTest::touchEvent(Viewport(), TestTouchScreen()).press(0, centre - QPoint(50, 0)).press(1, centre + QPoint(50, 0));
    for (int i = 1; i <= 5; ++i) {
        // For a spread of 2 the half distance runs 60, 70, 80, 90, 100. Whole pixels are needed,
        // so a spread of 0.25 ends at 13 and not at 12.5, which still asks for less than the
        // minimum.
        const int half = static_cast<int>(std::lround(50 + (c.spread * 50 - 50) * i / 5));
        QTest::touchEvent(Viewport(), TestTouchScreen())
            .move(0, centre - QPoint(half, 0))
            .move(1, centre + QPoint(half, 0));
    }
    // The same distance as the last move, so lifting the fingers changes nothing.
    const int half = static_cast<int>(std::lround(c.spread * 50));
    QTest::touchEvent(Viewport(), TestTouchScreen())
        .release(0, centre - QPoint(half, 0))
        .release(1, centre + QPoint(half, 0));
    EXPECT_NEAR(view->ZoomFactor(), c.expectedFactor, 1e-3);
    EXPECT_NEAR(view->Zoom(), view->PageBoxScale() * c.expectedFactor, 1e-3);
    EXPECT_FALSE(changed.isEmpty());
    // The page point between the fingers stays there while the page is larger than the viewport.
    if (c.expectedFactor >= 2)
        ExpectNear(view->PageToViewport(pageAtCentre), centre, 1.5);
}

// 1 x 2 = 2 and 3 x 0.5 = 1.5 lie inside the range. The last two cases ask for 6 and 0.25 and end
// at the limits 4 and 0.5.
INSTANTIATE_TEST_SUITE_P(ScrollViewer, Pinch,
                         ::testing::Values(PinchCase{"SpreadDoubles", 2, 1, 2}, PinchCase{"PinchHalves", 0.5, 3, 1.5},
                                           PinchCase{"StopsAtTheMaximum", 3, 2, 4},
                                           PinchCase{"StopsAtTheMinimum", 0.25, 1, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fingers go from 100 to 200 apart, which would take the factor from 2 to 4 if zooming were
// on. Scrolling stays on, so that switch alone must not let a pinch zoom.
TEST_F(ScrollViewer, PinchDoesNotZoomWhileZoomIsOff) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(std::nullopt, std::nullopt, 2.0f, true);
    EnableScrollViewer(false, true, true);
    QTest::touchEvent(Viewport(), TestTouchScreen()).press(0, {350, 300}).press(1, {450, 300});
    QTest::touchEvent(Viewport(), TestTouchScreen()).move(0, {300, 300}).move(1, {500, 300});
    QTest::touchEvent(Viewport(), TestTouchScreen()).release(0, {300, 300}).release(1, {500, 300});
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
}

// A drag that starts beside an element and crosses it.
class Crossing : public ScrollViewer, public ::testing::WithParamInterface<bool> {};

// Where the contact starts decides who gets it. Begun on nothing, it belongs to the scroll viewer
// if that is on; otherwise the element sees it pass.
TEST_P(Crossing, ReachesTheElementOnlyWhileTheScrollViewerIsOff) {
    const bool enabled = GetParam();
    view->SetPageBoxSize(WideBox);
    view->ChangeView(400, 0, 2.0f, true);
    EnableScrollViewer(enabled, enabled, enabled);
    // Page x 480 to 1440 is in sight.
    auto* item = Add<UIElement>("item", {800, 100, 200, 200});
    item->SetBackground(Transparent());
    QStringList log;
    for (auto [signal, name] : {std::pair{&UIElement::PointerEntered, "enter"},
                                {&UIElement::PointerMoved, "move"},
                                {&UIElement::PointerPressed, "press"},
                                {&UIElement::PointerReleased, "release"}}) {
        QObject::connect(item, signal, [&log, name = QString::fromLatin1(name)](PointerRoutedEventArgs&) {
            // A drag sends several moves in a row. Logging a name only when it differs from the
            // last keeps the expected list independent of their number.
            if (log.isEmpty() || log.last() != name)
                log << name;
        });
    }
    const QPoint from = At({600, 200}), to = At({900, 200});
    // Without these two checks the test could pass for the wrong reason, with a drag that begins
    // on the element or misses it.
    ASSERT_EQ(view->HitTest(from), nullptr);
    ASSERT_EQ(view->HitTest(to), item);
    Drag(Device::Touch, from, to);
    if (enabled) {
        EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
        // 300 page units are 250 pixels at this zoom, so the drag to the right takes the offset
        // from 400 to 150.
        EXPECT_EQ(view->HorizontalOffset(), 400 - (to.x() - from.x()));
    } else {
        // There is no press in the list, because the contact went down beside the element and
        // reached it already pressed.
        EXPECT_EQ(log, (QStringList{"enter", "move", "release"}));
        EXPECT_EQ(view->HorizontalOffset(), 400);
    }
}

INSTANTIATE_TEST_SUITE_P(ScrollViewer, Crossing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Enabled" : "Disabled"; });

// The counterpart of Crossing: here the contact starts on the element, which keeps it even though
// panning is on and the page has room to move.
TEST_F(ScrollViewer, AHitTestableElementKeepsItsContactAndThePageStays) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(100, 100, 2.0f, true);
    EnableScrollViewer();
    auto* item = Add<UIElement>("item", {500, 300, 600, 400});
    item->SetBackground(Transparent());
    QStringList log;
    QObject::connect(item, &UIElement::PointerPressed, [&](PointerRoutedEventArgs&) { log << "press"; });
    QObject::connect(item, &UIElement::PointerReleased, [&](PointerRoutedEventArgs&) { log << "release"; });
    // The element covers the start and the end of the drag, so the release is logged as well.
    const QPoint from = At({700, 500});
    Drag(Device::Touch, from, from - QPoint(80, 60));
    EXPECT_EQ(log, (QStringList{"press", "release"}));
    EXPECT_EQ(view->HorizontalOffset(), 100);
    EXPECT_EQ(view->VerticalOffset(), 100);
    // Not hit-testable, it lets the same drag pan.
    item->SetIsHitTestVisible(false);
    Drag(Device::Touch, from, from - QPoint(80, 60));
    // Still the two entries of the first drag: the element saw nothing of the second, which went
    // to the page and moved it by 80 and 60.
    EXPECT_EQ(log.size(), 2);
    EXPECT_EQ(view->HorizontalOffset(), 180);
    EXPECT_EQ(view->VerticalOffset(), 160);
}

// A second tap on the page, with what is under it and how the view is set.
enum class Under { Nothing, ElementThatHandles, ElementThatIgnores };
struct DoubleTapCase {
    const char* name;
    Device device;
    bool scrollViewerOn;
    bool doubleTapEnabled;
    Under under;
    // In viewport pixels, added to the point of the first tap.
    QPoint secondTapShift;
    int expectedSignals;
};

class DoubleTap : public ScrollViewer, public ::testing::WithParamInterface<DoubleTapCase> {};

// Checks that the view raises its own signal as the last resort, after the elements under the tap
// have had their chance to handle it.
TEST_P(DoubleTap, IsRaisedWhenNoElementHandlesIt) {
    const DoubleTapCase& c = GetParam();
    view->SetPageBoxSize(WideBox);
    view->ChangeView(0, 0, 2.0f, true);
    EnableScrollViewer(c.scrollViewerOn, c.scrollViewerOn, c.scrollViewerOn);
    view->SetIsDoubleTapEnabled(c.doubleTapEnabled);
    if (c.under != Under::Nothing) {
        // The tap lands on the child, while the handler sits on the parent, so the event has to
        // bubble for the handled case to work. With no handler it passes the parent too and ends
        // as the view's signal.
        auto* parent = Add<Canvas>("parent", {0, 0, 1920, 1080});
        auto* item = Add<UIElement>("item", {100, 100, 400, 400}, parent);
        item->SetBackground(Transparent());
        if (c.under == Under::ElementThatHandles)
            QObject::connect(parent, &UIElement::DoubleTapped, [](PointerRoutedEventArgs& e) { e.Handled = true; });
    }
    QSignalSpy doubleTapped(view.get(), &PageView::DoubleTapped);
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    const QPoint at = At({300, 300});
    Tap(c.device, at);
    Tap(c.device, at + c.secondTapShift);
    // Fatal on a mismatch, because the next lines read the first recorded signal.
    ASSERT_EQ(doubleTapped.count(), c.expectedSignals);
    if (c.expectedSignals) {
        // The signal carries the place of the second tap in viewport coordinates, not that of the
        // first.
        EXPECT_EQ(doubleTapped.first().first().toPointF(), QPointF(at + c.secondTapShift));
    }
    // The view leaves fitting to whoever listens.
    EXPECT_TRUE(changed.isEmpty());
}

// A shift of 3 pixels each way is still a double tap, one of 40 is not. That limit is tried with
// the scroll viewer on and off, since it must hold in both states.
INSTANTIATE_TEST_SUITE_P(
    ScrollViewer, DoubleTap,
    ::testing::Values(
        DoubleTapCase{"FingerOnNothing", Device::Touch, true, true, Under::Nothing, {}, 1},
        DoubleTapCase{"MouseOnNothing", Device::Mouse, true, true, Under::Nothing, {}, 1},
        DoubleTapCase{"PenOnNothing", Device::Pen, true, true, Under::Nothing, {3, 3}, 1},
        DoubleTapCase{"OnNothingWhileTheScrollViewerIsOff", Device::Touch, false, true, Under::Nothing, {}, 1},
        DoubleTapCase{"BubbledPastTheRoot", Device::Touch, true, true, Under::ElementThatIgnores, {}, 1},
        DoubleTapCase{"HandledByAnElement", Device::Touch, true, true, Under::ElementThatHandles, {}, 0},
        DoubleTapCase{"DoubleTapsOff", Device::Touch, true, false, Under::Nothing, {}, 0},
        DoubleTapCase{"DoubleTapsOffOverAnElement", Device::Mouse, false, false, Under::ElementThatIgnores, {}, 0},
        DoubleTapCase{"TapsTooFarApart", Device::Touch, true, true, Under::Nothing, {40, 0}, 0},
        DoubleTapCase{"TapsTooFarApartWhileOff", Device::Touch, false, true, Under::Nothing, {40, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewer, APanIsNoTapOfADoubleTap) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(0, 0, 2.0f, true);
    EnableScrollViewer();
    QSignalSpy doubleTapped(view.get(), &PageView::DoubleTapped);
    // The view is at offset 0, so the page cannot follow this downward drag. The contact must
    // count as a pan all the same, and not as the first tap.
    Drag(Device::Touch, {300, 300}, {300, 320});
    Tap(Device::Touch, {300, 320});
    EXPECT_TRUE(doubleTapped.isEmpty());
    // Three taps make one double tap, not two.
    Tap(Device::Touch, {300, 320});
    // The tap after the pan and the one before this line already made the double tap, so this
    // third one starts a new count.
    Tap(Device::Touch, {300, 320});
    EXPECT_EQ(doubleTapped.count(), 1);
}

TEST_F(ScrollViewer, ControlWheelZoomsAboutTheCursor) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(0, 0, 2.0f, true);
    const QPoint cursor(600, 200);
    const QPointF pageUnder = view->ViewportToPage(cursor);
    // The scroll viewer has not been switched on yet, and the wheel must not zoom.
    Wheel(cursor, 120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2) << "zoom is off";
    EnableScrollViewer();
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    // One notch multiplies the factor by 1.1. The point under the cursor moves from 600 to 660 in
    // the scaled page, so the offset has to grow by 60 to hold it in place.
    Wheel(cursor, 120, Qt::ControlModifier);
    EXPECT_NEAR(view->ZoomFactor(), 2.2, 1e-6);
    ExpectNear(view->PageToViewport(pageUnder), cursor, 1);
    // Two notches back in one event divide by 1.1 twice, which is 1.21. Being one event, it adds
    // one signal.
    Wheel(cursor, -240, Qt::ControlModifier);
    EXPECT_NEAR(view->ZoomFactor(), 2.2 / 1.21, 1e-6);
    EXPECT_EQ(changed.count(), 2);
    // 40 notches would multiply the factor by about 45, far beyond the maximum of 10.
    for (int i = 0; i < 40; ++i)
        Wheel(cursor, 120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 10);
}

TEST_F(ScrollViewer, WheelScrollsOnlyWhenVerticalScrollingIsOn) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(0, 100, 2.0f, true);
    EnableScrollViewer(true, true, false);
    Wheel({400, 300}, -120);
    EXPECT_EQ(view->VerticalOffset(), 100);
    EnableScrollViewer(true, true, true);
    Wheel({400, 300}, -120);
    // Just the direction is checked, since the distance of one notch is not set here.
    EXPECT_GT(view->VerticalOffset(), 100);
    // Twenty notches up in one event go past the top and must stop at 0.
    Wheel({400, 300}, 120 * 20);
    EXPECT_EQ(view->VerticalOffset(), 0);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
}

// The handler counts the events without marking them handled, and even so neither the plain wheel
// nor the one with Control reaches the page.
TEST_F(ScrollViewer, AWheelOverAnElementIsTheElements) {
    view->SetPageBoxSize(WideBox);
    view->ChangeView(0, 100, 2.0f, true);
    EnableScrollViewer();
    auto* item = Add<UIElement>("item", {0, 0, 1920, 1080});
    item->SetBackground(Transparent());
    int wheels = 0;
    QObject::connect(item, &UIElement::PointerWheelChanged, [&](PointerRoutedEventArgs&) { ++wheels; });
    Wheel({400, 300}, -120);
    Wheel({400, 300}, 120, Qt::ControlModifier);
    EXPECT_EQ(wheels, 2);
    EXPECT_EQ(view->VerticalOffset(), 100);
    EXPECT_FLOAT_EQ(view->ZoomFactor(), 2);
}

TEST_F(ScrollViewer, ResizingAnnouncesMovedOffsets) {
    view->SetPageBoxSize(WideBox);
    // Scrolled to the very end, so that any larger viewport makes these offsets invalid.
    view->ChangeView(800, 300, 2.0f, true);
    QSignalSpy changed(view.get(), &PageView::ViewChanged);
    view->resize(1000, 700);
    QCoreApplication::processEvents();
    // In a viewport 1000 wide 1600 - 1000 = 600 can be scrolled, so the offset of 800 has to come
    // back to 600, and listeners have to hear of it.
    EXPECT_EQ(view->HorizontalOffset(), view->ScrollableWidth());
    EXPECT_FALSE(changed.isEmpty());
}

} // namespace
