/*
 * Drives LaserPointer with synthetic mouse, pen and touch input on a shown page and checks what
 * the user would see: the dot, the cursor and the absence of ink. Make builds the two canvases,
 * the window and the laser; a test then selects a tool, sends contacts or hovers at page points
 * and reads the dot and the cursor back. The layout decides which canvas the pointer hits, and the
 * parameterised fixtures repeat their checks for both layouts.
 */
#include "canvas/Tools/LaserPointer.h"

#include "platform/ui/CoreWindow.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mq {
namespace {

using platform::Canvas;
using platform::CoreInputDeviceTypes;
using platform::CoreWindow;
using platform::InkCanvas;
using platform::InkStrokePtr;
using platform::Visibility;

using platform::testing::Device;
using platform::testing::SendContact;
using platform::testing::Step;

// Which element under the pointer gets the contact: the tool canvas laid
// over the whole ink canvas, or the ink canvas itself when the tool canvas
// has no area of its own and only holds the dot.
enum class Layout { OverlayCoversInk, InkCanvasTakesPointer };

// A shown page with an ink canvas and the tool canvas above it; drawing is
// switched off as the pen tool does for the laser, for every device.
class LaserPointerTest : public platform::testing::PageViewTest {
protected:
    // Outside lies 50 beyond the right and bottom edges of this area, so a hover there is off the
    // ink canvas and off a tool canvas of the same size.
    static constexpr QRectF InkArea{0, 0, 700, 500};
    static constexpr QPointF Outside{750, 550};

    void SetUp() override { Make(Layout::InkCanvasTakesPointer); }

    // Runs the base SetUp itself, so a derived fixture overrides SetUp to call Make once with its
    // own layout and does not call this class's SetUp as well.
    void Make(Layout layout) {
        PageViewTest::SetUp();
        inkCanvas = Add<InkCanvas>(QStringLiteral("ink"), InkArea);
        toolCanvas =
            Add<Canvas>(QStringLiteral("tool"), layout == Layout::OverlayCoversInk ? InkArea : QRectF(0, 0, 0, 0));
        // Off from the start, so a test that finds hit testing on after selecting the laser knows
        // that the laser switched it on.
        toolCanvas->SetIsHitTestVisible(false);
        Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::Mouse | CoreInputDeviceTypes::Pen |
                                        CoreInputDeviceTypes::Touch);
        Presenter().InputProcessingConfiguration().Mode = platform::InkInputProcessingMode::None;
        QObject::connect(
            &Presenter(), &platform::InkPresenter::StrokesCollected,
            [this](platform::InkPresenter*, const QList<InkStrokePtr>& strokes) { collected += strokes.size(); });
        // A shape other than the default arrow: a cursor put back by the laser can be told from
        // one that was merely reset. It has to be set before the laser starts and hides it.
        Viewport()->setCursor(Qt::CrossCursor);
        window = std::make_unique<CoreWindow>(Viewport());
        laser = std::make_unique<LaserPointer>(inkCanvas, toolCanvas, window.get());
    }

    // The laser was given plain pointers to both canvases and the window, so it goes first, while
    // they still exist.
    void TearDown() override { laser.reset(); }

    platform::InkPresenter& Presenter() const { return inkCanvas->InkPresenter(); }
    platform::Image& Dot() const { return *laser->LaserImage; }
    // Visibility and opacity must agree. DotShown and DotHidden are not opposites: a visible dot
    // with opacity 0 fails both, so a half-finished change is caught whichever one a test expects.
    bool DotShown() const { return Dot().Visibility() == Visibility::Visible && Dot().Opacity() == 1; }
    bool DotHidden() const { return Dot().Visibility() == Visibility::Collapsed && Dot().Opacity() == 0; }
    Qt::CursorShape Cursor() const { return Viewport()->cursor().shape(); }

    // Sends the event straight to the viewport, and sendEvent returns once it is handled, so the
    // result can be checked on the next line. The pressure follows the held buttons: 0.5 with one
    // down, 0 for a hover.
    void Tablet(QEvent::Type type, QPointF pagePoint, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at = view->PageToViewport(pagePoint);
        QTabletEvent event(type, &platform::testing::TestStylus(), at, Viewport()->mapToGlobal(at), buttons ? 0.5 : 0,
                           0, 0, 0, 0, 0, Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(Viewport(), &event);
    }
    void PenHover(QPointF pagePoint) { Tablet(QEvent::TabletMove, pagePoint, Qt::NoButton, Qt::NoButton); }
    // Goes to the application object and not to the viewport, because that is where Qt delivers
    // proximity events.
    void PenEntersProximity(QPointF pagePoint) {
        const QPointF at = view->PageToViewport(pagePoint);
        QTabletEvent event(QEvent::TabletEnterProximity, &platform::testing::TestStylus(), at,
                           Viewport()->mapToGlobal(at), 0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
        QCoreApplication::sendEvent(qApp, &event);
    }
    void MouseHover(QPointF pagePoint) {
        const QPointF at = view->PageToViewport(pagePoint);
        QMouseEvent move(QEvent::MouseMove, at, Viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &move);
    }

    void Press(Device device, QPointF pagePoint) { SendContact(Viewport(), device, Step::Press, At(pagePoint)); }
    void Move(Device device, QPointF pagePoint) { SendContact(Viewport(), device, Step::Move, At(pagePoint)); }
    void Release(Device device, QPointF pagePoint) { SendContact(Viewport(), device, Step::Release, At(pagePoint)); }
    // Passes through the midpoint, so there are two moves between press and release: from {200,
    // 300} to {260, 320} the first one goes to {230, 310}.
    void Drag(Device device, QPointF from, QPointF to) {
        Press(device, from);
        Move(device, (from + to) / 2);
        Move(device, to);
        Release(device, to);
    }

    // The dot stands centred over the point, its bottom one dot height above it.
    void ExpectDotAbove(QPointF pagePoint) const {
        // The dot is 40 by 40, so its left edge is 20 left of the point, and its top is 80 above:
        // 40 for the gap and 40 for the dot itself. For {340, 320} that gives left 320, top 240
        // and bottom 280.
        EXPECT_TRUE(DotShown());
        EXPECT_NEAR(Dot().CanvasLeft(), pagePoint.x() - 20, 1);
        EXPECT_NEAR(Dot().CanvasTop(), pagePoint.y() - 80, 1);
    }

    InkCanvas* inkCanvas = nullptr;
    Canvas* toolCanvas = nullptr;
    std::unique_ptr<CoreWindow> window;
    std::unique_ptr<LaserPointer> laser;
    int collected = 0;
};

TEST_F(LaserPointerTest, StartsHiddenWithTheDotOnTheToolCanvas) {
    EXPECT_FALSE(laser->IsActive);
    EXPECT_TRUE(toolCanvas->Children().contains(laser->LaserImage.data()));
    EXPECT_EQ(Dot().Width(), 40);
    EXPECT_EQ(Dot().Height(), 40);
    EXPECT_FALSE(Dot().Source().isNull());
    EXPECT_TRUE(DotHidden());
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
}

// Walks the numeric ids from 0 to PageManipulationMode, so a tool with a higher id would not be
// visited. Selecting the laser twice matters for the cursor: if the second start saved the blank
// cursor as the one to restore, the check for the cross would fail.
TEST_F(LaserPointerTest, LaserTwiceAndRulerKeepItOnAndEveryOtherIdTurnsItOffAndRestoresTheCursor) {
    for (int id = 0; id <= static_cast<int>(Tools::PageManipulationMode); ++id) {
        const auto other = static_cast<Tools>(id);
        if (other == Tools::Laser || other == Tools::Ruler)
            continue;
        SCOPED_TRACE(static_cast<int>(other));
        laser->ToolSelected(Tools::Laser, {});
        laser->ToolSelected(Tools::Laser, {});
        laser->ToolSelected(Tools::Ruler, {});
        EXPECT_TRUE(laser->IsActive);
        EXPECT_TRUE(laser->IsVisible());
        EXPECT_EQ(Cursor(), Qt::BlankCursor);
        EXPECT_TRUE(toolCanvas->IsHitTestVisible());

        laser->ToolSelected(other, {});
        EXPECT_FALSE(laser->IsActive);
        EXPECT_EQ(Cursor(), Qt::CrossCursor);
        EXPECT_TRUE(DotHidden());
    }
}

TEST_F(LaserPointerTest, IsVisibleStartsAndStopsTheLaser) {
    laser->SetIsVisible(true);
    EXPECT_TRUE(laser->IsActive);
    EXPECT_EQ(Cursor(), Qt::BlankCursor);
    laser->SetIsVisible(true);
    laser->SetIsVisible(false);
    EXPECT_FALSE(laser->IsActive);
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
}

// Attaches the handlers a second time while the laser runs. One left behind after the stop would
// show the dot or blank the cursor during the drag or the pen hover.
TEST_F(LaserPointerTest, HandlersAttachedAgainAllGoWhenTheLaserStops) {
    laser->ToolSelected(Tools::Laser, {});
    laser->AttachEvents();
    laser->ToolSelected(Tools::Pen, {});
    Drag(Device::Mouse, {200, 300}, {260, 320});
    PenHover({300, 300});
    EXPECT_TRUE(DotHidden());
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
}

// The name becomes the suffix of the generated test name, so it must be unique and hold just
// letters, digits or underscores.
struct ContactCase {
    const char* name;
    Layout layout;
    Device device;
};

class LaserPointerContact : public LaserPointerTest, public ::testing::WithParamInterface<ContactCase> {
protected:
    void SetUp() override { Make(GetParam().layout); }
};

TEST_P(LaserPointerContact, AMovingContactShowsTheDotCentredTwoHeightsAbove) {
    laser->ToolSelected(Tools::Laser, {});
    const Device device = GetParam().device;
    Press(device, {300, 300});
    Move(device, {340, 320});
    ExpectDotAbove({340, 320});
    Move(device, {400, 350});
    ExpectDotAbove({400, 350});
    EXPECT_EQ(Cursor(), Qt::BlankCursor);
    Release(device, {400, 350});
    // Nothing is drawn.
    EXPECT_EQ(collected, 0);
    // Wet strokes are checked too, since ink that was begun but not finished would not show up in
    // the collected count.
    EXPECT_TRUE(Presenter().WetStrokesForTesting().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(LaserPointer, LaserPointerContact,
                         ::testing::Values(ContactCase{"InkMouse", Layout::InkCanvasTakesPointer, Device::Mouse},
                                           ContactCase{"InkPen", Layout::InkCanvasTakesPointer, Device::Pen},
                                           ContactCase{"InkTouch", Layout::InkCanvasTakesPointer, Device::Touch},
                                           ContactCase{"OverlayMouse", Layout::OverlayCoversInk, Device::Mouse},
                                           ContactCase{"OverlayPen", Layout::OverlayCoversInk, Device::Pen},
                                           ContactCase{"OverlayTouch", Layout::OverlayCoversInk, Device::Touch}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whichever element takes the pointer, the dot and the cursor behave alike.
class LaserPointerOnEitherPath : public LaserPointerTest, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override { Make(GetParam()); }
};

// The three devices take turns within one run of the laser, so each contact starts from the hidden
// state the previous one left. The dot is asserted to be shown first; otherwise a dot that never
// appeared would pass.
TEST_P(LaserPointerOnEitherPath, LiftingTheContactHidesTheDot) {
    laser->ToolSelected(Tools::Laser, {});
    for (Device device : {Device::Mouse, Device::Pen, Device::Touch}) {
        SCOPED_TRACE(static_cast<int>(device));
        Press(device, {300, 300});
        Move(device, {320, 310});
        ASSERT_TRUE(DotShown());
        Release(device, {320, 310});
        EXPECT_TRUE(DotHidden());
    }
}

// The mouse goes first, while the dot has not been shown yet: its hover blanks the cursor but must
// leave the dot hidden.
TEST_P(LaserPointerOnEitherPath, AHoveringPenShowsTheDotAndAHoveringMouseDoesNot) {
    laser->ToolSelected(Tools::Laser, {});
    MouseHover({200, 200});
    MouseHover({240, 220});
    EXPECT_TRUE(DotHidden());
    EXPECT_EQ(Cursor(), Qt::BlankCursor);

    PenEntersProximity({300, 300});
    PenHover({300, 300});
    ExpectDotAbove({300, 300});
    PenHover({330, 280});
    ExpectDotAbove({330, 280});
    EXPECT_EQ(Cursor(), Qt::BlankCursor);
}

TEST_P(LaserPointerOnEitherPath, AHoveringPenRunningUpIntoTheDotStaysOnTheInkCanvas) {
    laser->ToolSelected(Tools::Laser, {});
    // With the pen at {300, 300} the dot covers x 280 to 320 and y 220 to 260, so the next hover
    // at {300, 250} lands inside it. If the dot took the pointer, the ink canvas would be left and
    // the cursor would come back.
    PenHover({300, 300});
    ExpectDotAbove({300, 300});
    // Where the dot is now: the pointer must not leave the ink canvas for it.
    PenHover({300, 250});
    ExpectDotAbove({300, 250});
    EXPECT_EQ(Cursor(), Qt::BlankCursor);
}

TEST_P(LaserPointerOnEitherPath, LeavingTheInkCanvasRestoresTheCursorAndReenteringHidesIt) {
    laser->ToolSelected(Tools::Laser, {});
    PenHover({300, 300});
    ASSERT_TRUE(DotShown());
    PenHover(Outside);
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
    EXPECT_TRUE(DotHidden());
    // Leaving the canvas is not stopping: the laser stays active, which is why coming back hides
    // the cursor again without a new tool selection.
    EXPECT_TRUE(laser->IsActive);
    PenHover({300, 300});
    EXPECT_EQ(Cursor(), Qt::BlankCursor);

    Tablet(QEvent::TabletLeaveProximity, {300, 300}, Qt::NoButton, Qt::NoButton);
    MouseHover({200, 200});
    EXPECT_EQ(Cursor(), Qt::BlankCursor);
    MouseHover(Outside);
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
    MouseHover({200, 200});
    EXPECT_EQ(Cursor(), Qt::BlankCursor);

    // Stops the laser while the mouse is over the ink, so the cursor must return without a move.
    // Going out and in again then shows that no enter handler is left to blank it.
    laser->ToolSelected(Tools::Pen, {});
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
    MouseHover(Outside);
    MouseHover({200, 200});
    EXPECT_EQ(Cursor(), Qt::CrossCursor);
}

INSTANTIATE_TEST_SUITE_P(LaserPointer, LaserPointerOnEitherPath,
                         ::testing::Values(Layout::InkCanvasTakesPointer, Layout::OverlayCoversInk),
                         [](const auto& info) {
                             return std::string(info.param == Layout::OverlayCoversInk ? "Overlay" : "InkCanvas");
                         });

class LaserPointerOverlay : public LaserPointerTest {
protected:
    void SetUp() override { Make(Layout::OverlayCoversInk); }
};

TEST_F(LaserPointerOverlay, OnceTheLaserStopsTheInkBeneathTheToolCanvasTakesContactsAgain) {
    laser->ToolSelected(Tools::Laser, {});
    Drag(Device::Mouse, {200, 300}, {260, 320});
    EXPECT_EQ(collected, 0);
    laser->ToolSelected(Tools::Pen, {});
    // Drawing back on, as the pen tool does for a colour or a size.
    Presenter().InputProcessingConfiguration().Mode = platform::InkInputProcessingMode::Inking;

    EXPECT_FALSE(toolCanvas->IsHitTestVisible());
    EXPECT_FALSE(toolCanvas->Background().has_value());
    EXPECT_TRUE(inkCanvas->IsHitTestVisible());
    for (Device device : {Device::Mouse, Device::Pen, Device::Touch}) {
        SCOPED_TRACE(static_cast<int>(device));
        // Counted afresh for each device, so a device that fails to ink does not spoil the result
        // of the next one.
        const int before = collected;
        Drag(device, {200, 300}, {260, 320});
        EXPECT_EQ(collected, before + 1);
    }
    EXPECT_TRUE(DotHidden());
}

TEST_F(LaserPointerOverlay, TheToolCanvasKeepsTheVisibilityItHadBeforeTheLaser) {
    toolCanvas->SetVisibility(Visibility::Collapsed);
    laser->ToolSelected(Tools::Laser, {});
    EXPECT_EQ(toolCanvas->Visibility(), Visibility::Visible);
    EXPECT_EQ(toolCanvas->Background(), PageViewTest::Transparent());
    laser->ToolSelected(Tools::Lasso, {});
    EXPECT_EQ(toolCanvas->Visibility(), Visibility::Collapsed);

    // The second round starts from the other visibility. A value remembered from the first start
    // would collapse the canvas here, so it has to be read again at each start.
    toolCanvas->SetVisibility(Visibility::Visible);
    laser->ToolSelected(Tools::Laser, {});
    laser->ToolSelected(Tools::Lasso, {});
    EXPECT_EQ(toolCanvas->Visibility(), Visibility::Visible);
}

} // namespace
} // namespace mq
