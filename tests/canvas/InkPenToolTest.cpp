/*
 * Checks the ink pen tool by what it leaves on the canvas's presenter: drawing attributes,
 * processing mode and accepted devices, and by the ruler and protractor it shows. Most tests send
 * a tool id with a parameter through ToolSelected, or call the tool's methods directly, and then
 * read the presenter back. The touch drawing flag and the inking sub-mode are global and outlive a
 * tool, so the fixture resets them around each test and some loops do so for each case. One test
 * sends tablet events through the page view to see ink follow the ruler.
 */
#include "canvas/Tools/InkPenTool.h"

#include "book/BuildInfo.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/InkPresenterProtractor.h"
#include "platform/ui/InkPresenterRuler.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QImage>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::CoreInputDeviceTypes;
using platform::InkCanvas;
using platform::InkDrawingAttributes;
using platform::InkInputProcessingMode;
using platform::PenTipShape;

// Expected while touch drawing is on, and also the set a new tool remembers before any device is
// set up.
constexpr CoreInputDeviceTypes All =
    CoreInputDeviceTypes::Touch | CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse;
// Expected while touch drawing is off: fingers do not ink, but pen and mouse still do.
constexpr CoreInputDeviceTypes PenMouse = CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse;

// Turns the flag set into an int, so that a failed comparison prints a plain number and a trace
// can show it.
int Bits(CoreInputDeviceTypes types) {
    return static_cast<int>(types);
}

// Holds one canvas and the current tool. The helpers read whichever canvas inkCanvas points to, so
// a test may replace it and go on using them.
class InkPenToolTest : public platform::testing::PageViewTest {
protected:
    void SetUp() override {
        PageViewTest::SetUp();
        Global::ResetForTesting();
        inkCanvas = Add<InkCanvas>(QStringLiteral("ink"), {0, 0, 1920, 1080});
    }

    void TearDown() override {
        // The tool goes first, while the canvas it was built on still exists. Clearing the build
        // override keeps a build chosen by one test from reaching the next.
        tool.reset();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
    }

    InkPenTool& Make() {
        // The new tool is built before the assignment destroys the old one, so for a moment both
        // are on the same canvas; loops call tool.reset() first to avoid that. A reference from an
        // earlier Make() dangles after this line.
        tool = std::make_unique<InkPenTool>(inkCanvas, nullptr);
        return *tool;
    }

    platform::InkPresenter& Presenter() const { return inkCanvas->InkPresenter(); }
    // A copy: changing it has no effect until it is handed back through
    // UpdateDefaultDrawingAttributes.
    InkDrawingAttributes Attributes() const { return Presenter().CopyDefaultDrawingAttributes(); }
    InkInputProcessingMode Mode() const { return Presenter().InputProcessingConfiguration().Mode; }

    InkCanvas* inkCanvas = nullptr;
    std::unique_ptr<InkPenTool> tool;
};

TEST_F(InkPenToolTest, InitializeSetsABlackRoundPenOfThreeAndLeavesRightDragsUnprocessed) {
    // The start is the opposite of what Initialize should set, here and in the attributes below.
    // From default values, a setting it failed to write could go unnoticed.
    Presenter().InputProcessingConfiguration() = {InkInputProcessingMode::None,
                                                  platform::InkInputRightDragAction::AllowProcessing};
    InkDrawingAttributes odd;
    odd.Color = Qt::green;
    odd.PenTip = PenTipShape::Rectangle;
    odd.DrawAsHighlighter = true;
    odd.IgnorePressure = true;
    Presenter().UpdateDefaultDrawingAttributes(odd);

    Make().Initialize();

    const InkDrawingAttributes a = Attributes();
    EXPECT_EQ(a.Color, QColor(Qt::black));
    EXPECT_EQ(a.Size, QSizeF(3, 3));
    EXPECT_EQ(a.PenTip, PenTipShape::Circle);
    EXPECT_FALSE(a.FitToCurve);
    EXPECT_FALSE(a.IgnoreTilt);
    EXPECT_FALSE(a.DrawAsHighlighter);
    EXPECT_FALSE(a.IgnorePressure);
    EXPECT_EQ(Mode(), InkInputProcessingMode::Inking);
    EXPECT_EQ(Presenter().InputProcessingConfiguration().RightDragAction,
              platform::InkInputRightDragAction::LeaveUnprocessed);
}

TEST_F(InkPenToolTest, PenSizeGivesTouchTheSizeAndThePenOneLessButNeverBelowAHalf) {
    // x is the requested size; touch gets x itself and pen gets x - 1, but at least 0.5. So 10
    // gives 10 and 9, while 1 would give a pen size of 0 and is raised to 0.5.
    struct Case {
        double x;
        QSizeF touch;
        QSizeF pen;
    };
    const std::vector<Case> cases = {
        {3, {3, 3}, {2, 2}},     {10, {10, 10}, {9, 9}},        {1.5, {1.5, 1.5}, {0.5, 0.5}},
        {1, {1, 1}, {0.5, 0.5}}, {0.5, {0.5, 0.5}, {0.5, 0.5}},
    };
    InkPenTool& pen = Make();
    pen.Initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        pen.SetPenSize(c.x);
        EXPECT_EQ(pen.SizeForTouch, c.touch);
        EXPECT_EQ(pen.SizeForPen, c.pen);
        // SetPenSize puts the touch size into the presenter at once. The pen size only waits in
        // SizeForPen until ChangePenSize applies it.
        EXPECT_EQ(Attributes().Size, c.touch);
        pen.ChangePenSize(pen.SizeForPen);
        EXPECT_EQ(Attributes().Size, c.pen);
        EXPECT_EQ(Attributes().Color, QColor(Qt::black)) << "a size leaves the colour";
    }
}

// Each tool id from a known state: touch drawing off (pen and mouse draw), a
// rectangular pen tip that only a colour change resets, drawing on or off.
TEST_F(InkPenToolTest, ToolIdsSetThePresenterAsTheToolbarExpects) {
    // A row holds the start, the call and the state expected afterwards. What a tool should leave
    // alone is listed with its start value, so an unwanted side effect fails the row as well.
    struct Case {
        std::string name;
        // Switches drawing off beforehand. A row that starts so and expects None shows that its
        // tool does not switch drawing on.
        bool startOff;
        Tools tool;
        ToolParam param;
        InkInputProcessingMode mode;
        CoreInputDeviceTypes devices;
        QColor color;
        QSizeF size;
        bool highlighter;
        PenTipShape tip;
        bool touchDrawing = false;
    };
    const auto Inking = InkInputProcessingMode::Inking;
    const auto None = InkInputProcessingMode::None;
    const QColor black(Qt::black), red(Qt::red), yellow(Qt::yellow);
    const QSizeF three(3, 3);
    const auto Rect = PenTipShape::Rectangle;
    const auto Round = PenTipShape::Circle;
    const ButtonActionEventArgs clickedOn{DualStateButtonAction::ClickedOn};
    const ButtonActionEventArgs clickedOff{DualStateButtonAction::ClickedOff};
    const ButtonActionEventArgs alreadyOn{DualStateButtonAction::ClickedAlreadyOn};
    // The blue is there to be ignored: PenSize takes the 8 and the pen stays black. For
    // ColorPicker these settings contain no picked colour, so drawing goes on and the colour
    // stays; PageManipulationMode does nothing with them.
    const PenSettingsEventArgs eight{Qt::blue, 8, QStringLiteral("blue")};
    const ColorPickerEventArgs picked{Qt::red, QStringLiteral("red")};

    // Where a parameter does not suit the tool, the row expects the start value of whatever it
    // would have set. Pen runs with drawing off and with drawing on, because only both rows
    // together show that it leaves the mode alone.
    const std::vector<Case> cases = {
        {"highlighter draws again, yellow 12",
         true,
         Tools::Highlighter,
         {},
         Inking,
         PenMouse,
         yellow,
         {12, 12},
         true,
         Rect},
        {"size switches drawing on", true, Tools::PenSize, eight, Inking, PenMouse, black, {8, 8}, false, Rect},
        {"size without settings keeps the size", true, Tools::PenSize, true, Inking, PenMouse, black, three, false,
         Rect},
        {"stroke eraser switches drawing off",
         false,
         Tools::StrokeEraser,
         {},
         None,
         PenMouse,
         black,
         three,
         false,
         Rect},
        {"laser switches drawing off", false, Tools::Laser, {}, None, PenMouse, black, three, false, Rect},
        {"lasso switches drawing off", false, Tools::Lasso, {}, None, PenMouse, black, three, false, Rect},
        {"colour switches drawing on", true, Tools::ColorPicker, picked, Inking, PenMouse, red, three, false, Round},
        {"colour without a colour keeps it", true, Tools::ColorPicker, eight, Inking, PenMouse, black, three, false,
         Rect},
        {"page manipulation on", false, Tools::PageManipulationMode, true, None, PenMouse, black, three, false, Rect},
        {"page manipulation off", true, Tools::PageManipulationMode, false, Inking, PenMouse, black, three, false,
         Rect},
        {"page manipulation pressed on", false, Tools::PageManipulationMode, clickedOn, None, PenMouse, black, three,
         false, Rect},
        {"page manipulation pressed off", true, Tools::PageManipulationMode, clickedOff, Inking, PenMouse, black, three,
         false, Rect},
        {"page manipulation already on says nothing", true, Tools::PageManipulationMode, alreadyOn, None, PenMouse,
         black, three, false, Rect},
        {"page manipulation with settings is ignored", false, Tools::PageManipulationMode, eight, Inking, PenMouse,
         black, three, false, Rect},
        {"touch drawing on", false, Tools::TouchDrawing, true, Inking, All, black, three, false, Rect, true},
        {"touch drawing pressed on", false, Tools::TouchDrawing, clickedOn, Inking, All, black, three, false, Rect,
         true},
        {"touch drawing with a colour is ignored", false, Tools::TouchDrawing, picked, Inking, PenMouse, black, three,
         false, Rect},
        {"touch drawing with nothing is ignored",
         false,
         Tools::TouchDrawing,
         {},
         Inking,
         PenMouse,
         black,
         three,
         false,
         Rect},
        {"pen leaves drawing off", true, Tools::Pen, {}, None, PenMouse, black, three, false, Rect},
        {"pen leaves drawing on", false, Tools::Pen, {}, Inking, PenMouse, black, three, false, Rect},
        {"erase all", true, Tools::EraseAll, {}, None, PenMouse, black, three, false, Rect},
        {"background image", false, Tools::BackgroundImage,
         PageBackgroundImageEvent{QImage(4, 4, QImage::Format_ARGB32_Premultiplied)}, Inking, PenMouse, black, three,
         false, Rect},
        {"undo", false, Tools::Undo, {}, Inking, PenMouse, black, three, false, Rect},
        {"no tool", true, Tools::None, {}, None, PenMouse, black, three, false, Rect},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Global state is cleared and the old tool destroyed before the new one is made on the
        // same canvas, so a row cannot inherit the result of the row above.
        Global::ResetForTesting();
        tool.reset();
        InkPenTool& pen = Make();
        pen.Initialize();
        pen.AddTouchDrawing(false);
        InkDrawingAttributes start = Attributes();
        start.PenTip = PenTipShape::Rectangle;
        Presenter().UpdateDefaultDrawingAttributes(start);
        // Comes last, so that nothing in the preparation above can switch drawing on again.
        if (c.startOff)
            pen.AllowDrawing(false);

        pen.ToolSelected(c.tool, c.param);

        const InkDrawingAttributes a = Attributes();
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(c.devices));
        EXPECT_EQ(a.Color, c.color);
        EXPECT_EQ(a.Size, c.size);
        EXPECT_EQ(a.DrawAsHighlighter, c.highlighter);
        EXPECT_EQ(a.PenTip, c.tip);
        EXPECT_EQ(Global::TouchDrawingEnabled, c.touchDrawing);
    }
}

// One tool runs through the cases, alternately off and on, so each later case has to change what
// the one before it set.
TEST_F(InkPenToolTest, TouchDrawingSetsTheDevicesAndTheInkingSubMode) {
    struct Case {
        ToolParam param;
        bool enabled;
        InkingSubMode subMode;
        CoreInputDeviceTypes devices;
    };
    const std::vector<Case> cases = {
        {false, false, InkingSubMode::TouchDisabled, PenMouse},
        {true, true, InkingSubMode::AllDevices, All},
        {ButtonActionEventArgs{DualStateButtonAction::ClickedOff}, false, InkingSubMode::TouchDisabled, PenMouse},
        {ButtonActionEventArgs{DualStateButtonAction::ClickedOn}, true, InkingSubMode::AllDevices, All},
    };
    InkPenTool& pen = Make();
    pen.Initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(Bits(c.devices));
        pen.ToolSelected(Tools::TouchDrawing, c.param);
        EXPECT_EQ(Global::TouchDrawingEnabled, c.enabled);
        EXPECT_EQ(Global::InkingSubMode, c.subMode);
        EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(c.devices));
        // The tool must remember the same set, because switching drawing back on restores
        // LastInputDeviceTypes and not what the presenter holds at that moment.
        EXPECT_EQ(Bits(pen.LastInputDeviceTypes), Bits(c.devices));
    }
}

// While drawing is off, the presenter's devices follow the touch drawing flag alone: every device
// if it is on, pen and mouse if not. Switching on restores the remembered set. With touch drawing
// on, a pen-only machine thus goes from pen to every device and back to pen.
TEST_F(InkPenToolTest, SwitchingDrawingOffAndOnRestoresTheDeviceSet) {
    struct Case {
        std::string name;
        bool touchDrawing;
        CoreInputDeviceTypes drawing; // as the main page set the devices up
        CoreInputDeviceTypes whileOff;
    };
    const std::vector<Case> cases = {
        {"touch drawing off", false, PenMouse, PenMouse},
        {"touch drawing on", true, All, All},
        {"a pen-only machine, all devices reported while off", true, CoreInputDeviceTypes::Pen, All},
        {"a pen-only machine without touch drawing", false, CoreInputDeviceTypes::Pen, PenMouse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Global::ResetForTesting();
        tool.reset();
        InkPenTool& pen = Make();
        pen.Initialize();
        pen.AddTouchDrawing(c.touchDrawing);
        // AddTouchDrawing has just set the devices from the flag, so the machine's own set goes in
        // afterwards, both in the presenter and in the tool's memory. Without the latter,
        // switching on would restore the wrong set.
        Presenter().SetInputDeviceTypes(c.drawing);
        pen.LastInputDeviceTypes = c.drawing;

        pen.AllowDrawing(false);
        EXPECT_EQ(Mode(), InkInputProcessingMode::None);
        EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(c.whileOff));

        // A palm's stop may come twice.
        pen.AllowDrawing(true);
        pen.AllowDrawing(true);
        EXPECT_EQ(Mode(), InkInputProcessingMode::Inking);
        EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(c.drawing));
    }
}

TEST_F(InkPenToolTest, DrawingSwitchedOnBeforeAnyDeviceSetUpEnablesEveryDevice) {
    Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::None);
    InkPenTool& pen = Make();
    // Holds without Initialize. Starting from an empty set, the first switching on would let no
    // device draw.
    EXPECT_EQ(Bits(pen.LastInputDeviceTypes), Bits(All));

    pen.ToolSelected(Tools::ColorPicker, ColorPickerEventArgs{Qt::red, QStringLiteral("red")});
    EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(All));

    Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::None);
    // A fresh tool on an emptied presenter, so the devices can only come from ShowHighlighter
    // itself.
    Make().ShowHighlighter();
    EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(All));
}

TEST_F(InkPenToolTest, HighlighterKeepsItsSizeUntilThePenIsBack) {
    InkPenTool& pen = Make();
    pen.Initialize();
    pen.ToolSelected(Tools::Highlighter, {});

    // The main page's size refresh at each press.
    pen.ChangePenSize(pen.SizeForPen);
    EXPECT_EQ(Attributes().Size, QSizeF(12, 12));
    pen.ChangePenSize(pen.SizeForTouch);
    EXPECT_EQ(Attributes().Size, QSizeF(12, 12));

    // Picking a colour ends the highlighter. The size refresh that follows must leave the new blue
    // alone.
    pen.ToolSelected(Tools::ColorPicker, ColorPickerEventArgs{Qt::blue, QStringLiteral("blue")});
    EXPECT_FALSE(Attributes().DrawAsHighlighter);
    pen.ChangePenSize(pen.SizeForPen);
    EXPECT_EQ(Attributes().Color, QColor(Qt::blue));
}

// Choosing the pen is announced as its size with the pen's settings: after the
// highlighter the pen is back with its colour and looks, not a yellow marker.
TEST_F(InkPenToolTest, ThePenChosenAfterTheHighlighterIsThePenAgain) {
    InkPenTool& pen = Make();
    pen.Initialize();
    // Red, because Initialize sets black: a pen that came back black would look the same whether
    // restored or merely reset.
    pen.ToolSelected(Tools::ColorPicker, ColorPickerEventArgs{Qt::red, QStringLiteral("red")});
    const platform::InkDrawingAttributes penLooks = Attributes();
    pen.ToolSelected(Tools::Highlighter, {});
    ASSERT_TRUE(Attributes().DrawAsHighlighter);

    for (const QColor announced : {QColor(Qt::red), QColor(Qt::transparent)}) {
        // In the first pass the highlighter is already active. Choosing it twice in a row must not
        // save the yellow marker as the pen's looks, or the pen size below would bring that back.
        pen.ToolSelected(Tools::Highlighter, {});
        pen.ToolSelected(Tools::PenSize, PenSettingsEventArgs{announced, 6, QStringLiteral("red")});
        EXPECT_FALSE(Attributes().DrawAsHighlighter);
        EXPECT_EQ(Attributes().Color, QColor(Qt::red)) << "no colour announced keeps the pen's own";
        EXPECT_EQ(Attributes().PenTip, penLooks.PenTip);
        EXPECT_EQ(Attributes().IgnorePressure, penLooks.IgnorePressure);
        EXPECT_EQ(Attributes().Size, QSizeF(6, 6));
    }
}

TEST_F(InkPenToolTest, RulerAndProtractorStartHiddenAndExcludeEachOther) {
    struct Case {
        std::string name;
        // Sent in this order. A stencil's own id toggles it, and showing one stencil hides the
        // other.
        std::vector<Tools> presses;
        bool ruler;
        bool protractor;
    };
    const std::vector<Case> cases = {
        {"nothing pressed", {}, false, false},
        {"ruler", {Tools::Ruler}, true, false},
        {"ruler again hides it", {Tools::Ruler, Tools::Ruler}, false, false},
        {"protractor", {Tools::Protractor}, false, true},
        {"protractor again hides it", {Tools::Protractor, Tools::Protractor}, false, false},
        {"protractor hides the ruler", {Tools::Ruler, Tools::Protractor}, false, true},
        {"ruler hides the protractor", {Tools::Protractor, Tools::Ruler}, true, false},
        {"other tools leave them", {Tools::Ruler, Tools::Pen, Tools::Laser, Tools::Highlighter}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tool is destroyed before its canvas is replaced. With a new canvas for each case, no
        // stencil is left over from the case before.
        tool.reset();
        inkCanvas = Add<InkCanvas>(QStringLiteral("ink"), {0, 0, 1920, 1080});
        InkPenTool& pen = Make();
        ASSERT_TRUE(pen.Ruler);
        ASSERT_TRUE(pen.Protractor);
        for (Tools press : c.presses)
            pen.ToolSelected(press, {});
        EXPECT_EQ(pen.Ruler->IsVisible(), c.ruler);
        EXPECT_EQ(pen.Protractor->IsVisible(), c.protractor);
    }
}

TEST_F(InkPenToolTest, StencilsArePlacedWhenShown) {
    // Placement depends on the page size alone, not on a scale still unset.
    Global::PageScale = 0;
    Global::DisplayScale = 0;
    InkPenTool& pen = Make();

    pen.ShowRuler(true, 50, 20);
    // The angle is a float widened to double. An exact 25 degrees would differ by about 3e-7
    // radians, or 3e-5 at 100 units, which is more than the 1e-9 allowed below.
    const double angle = static_cast<double>(0.43633198738098145f);
    const QPointF end = pen.Ruler->Transform().map(QPointF(100, 0));
    // The ruler's origin lands on the given point and its edge runs from there at 25 degrees, so
    // (100, 0) maps to about (140.6, 62.3).
    EXPECT_EQ(pen.Ruler->Transform().map(QPointF(0, 0)), QPointF(50, 20));
    EXPECT_NEAR(end.x(), 50 + 100 * std::cos(angle), 1e-9);
    EXPECT_NEAR(end.y(), 20 + 100 * std::sin(angle), 1e-9);
    EXPECT_NEAR(std::atan2(end.y() - 20, end.x() - 50) * 180 / std::numbers::pi, 25, 1e-4);

    pen.ToolSelected(Tools::Protractor, {});
    EXPECT_EQ(pen.Protractor->Transform(), QTransform::fromTranslate(640, 270));
    EXPECT_EQ(pen.Protractor->Center(), QPointF(640, 270));

    // Hiding leaves the last placement.
    const QTransform placed = pen.Ruler->Transform();
    pen.ShowRuler(false, 300, 300);
    EXPECT_EQ(pen.Ruler->Transform(), placed);
    EXPECT_FALSE(pen.Ruler->IsVisible());
}

// The ruler button shows the ruler from the page's top-left corner onto the
// page, where a pen stroke started along its marked edge follows that edge.
TEST_F(InkPenToolTest, TheRulerButtonShowsTheRulerOnThePageWherePenInkFollowsItsEdge) {
    InkPenTool& pen = Make();
    pen.Initialize();
    pen.ToolSelected(Tools::Ruler, {});
    ASSERT_TRUE(pen.Ruler->IsVisible());
    const double angle = static_cast<double>(0.43633198738098145f);
    const QPointF along(std::cos(angle), std::sin(angle));
    // Perpendicular to the unit vector along the edge and pointing away from the ruler's body.
    // Page y grows downwards, so at 25 degrees this is about (0.42, -0.91), up and to the right.
    const QPointF outward(along.y(), -along.x());
    const QRectF page(0, 0, 1920, 1080);
    EXPECT_TRUE(page.contains(pen.Ruler->MarkPosition(0)));
    EXPECT_TRUE(page.contains(pen.Ruler->Transform().map(QPointF(pen.Ruler->Length(), pen.Ruler->Width()))));

    std::vector<platform::InkStrokePtr> collected;
    QObject::connect(&Presenter(), &platform::InkPresenter::StrokesCollected,
                     [&](platform::InkPresenter*, const QList<platform::InkStrokePtr>& strokes) {
                         collected.insert(collected.end(), strokes.begin(), strokes.end());
                     });
    // Started just outside the edge, then wandering off and across it.
    const std::vector<QPointF> path = {along * 300 + outward * 8, along * 360 + outward * 30,
                                       along * 420 - outward * 15, along * 480 + outward * 5};
    // The path runs from 300 to 480 along the edge, with 390 as its middle. Centring there comes
    // before the points are converted, because viewport positions depend on the scroll position.
    view->centerOn(Grid().mapToScene(along * 390));
    // A stylus with a pen pointer, so the input counts as pen. It is static so that it outlives
    // the events that point to it.
    static const QPointingDevice stylus(QStringLiteral("ruler test stylus"), 191, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 3);
    // Of the four points the first becomes the press, the last the release and the two between
    // them moves, which together make a single stroke.
    for (std::size_t i = 0; i < path.size(); ++i) {
        const QEvent::Type type = i == 0                 ? QEvent::TabletPress
                                  : i + 1 == path.size() ? QEvent::TabletRelease
                                                         : QEvent::TabletMove;
        const QPointF at = view->PageToViewport(path[i]);
        QTabletEvent event(type, &stylus, at, Viewport()->mapToGlobal(at), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                           Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(Viewport(), &event);
    }

    ASSERT_EQ(collected.size(), 1u);
    const platform::InkPointList& points = collected[0]->GetInkPoints();
    ASSERT_EQ(points.size(), path.size());
    // The value checked below is the point's distance from the line through (0, 0) along the edge,
    // since along has length 1. The sideways offsets of 8, 30, -15 and 5 units must be gone.
    for (const platform::InkPoint& point : points) {
        const QPointF p = collected[0]->PointTransform().map(point.Position);
        // On the line of the marked edge, which runs from the page's corner.
        EXPECT_NEAR(p.x() * along.y() - p.y() * along.x(), 0, 1e-6);
    }
    // Only the sideways part is taken away: the last point was sent 480 along and 5 outside, and
    // the 480 remains, within one unit.
    EXPECT_NEAR(QPointF::dotProduct(collected[0]->PointTransform().map(points.back().Position), along), 480, 1);
}

TEST_F(InkPenToolTest, OnAnniversaryThereIsNoProtractorAndItsIdDoesNothing) {
    // Chosen before Make(), because the tool already has its stencils once it is constructed.
    BuildInfo::SetBuildForTesting(Build::Anniversary);
    InkPenTool& pen = Make();
    pen.Initialize();
    ASSERT_TRUE(pen.Ruler);
    EXPECT_FALSE(pen.Protractor);

    pen.ToolSelected(Tools::Ruler, {});
    const InkDrawingAttributes before = Attributes();
    const CoreInputDeviceTypes devices = Presenter().InputDeviceTypes();

    // Tried by id and by direct call. Protractor is null here, so neither way may use it, and
    // neither may hide the ruler or alter the presenter.
    pen.ToolSelected(Tools::Protractor, {});
    pen.ShowProtractor(true);

    EXPECT_TRUE(pen.Ruler->IsVisible());
    EXPECT_EQ(Attributes(), before);
    EXPECT_EQ(Bits(Presenter().InputDeviceTypes()), Bits(devices));
    EXPECT_EQ(Mode(), InkInputProcessingMode::Inking);

    // The ruler still toggles alone.
    pen.ToolSelected(Tools::Ruler, {});
    EXPECT_FALSE(pen.Ruler->IsVisible());
}

} // namespace
} // namespace mq
