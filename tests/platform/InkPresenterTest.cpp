/*
 * Drives an InkPresenter through a shown page view with made-up mouse, tablet and touch events,
 * then checks which strokes come out, what is painted, and who else hears of the contact. The base
 * fixture turns page points into viewport events, while its signal handlers append to shared
 * records: collected strokes, an ordered log, unprocessed events and presses that fell through to
 * the element beneath. Tests set the presenter up first, send a contact and then read those
 * records; the events are delivered synchronously, so no waiting is needed. Derived fixtures add
 * parameter tables, and one of them also counts what an independent input source is told about
 * pointers entering and exiting.
 */
#include "platform/ui/InkPresenter.h"

#include "platform/ink/InkFile.h"
#include "platform/ui/CoreInkIndependentInputSource.h"
#include "platform/ui/InkCanvas.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <vector>

namespace mq::platform {
namespace {

using testing::PageViewTest;

// The function-local static gives the tests one pen that is built on first use and outlives the
// events pointing to it. Tilt is among the declared capabilities because some tests send tilt
// values with it.
QPointingDevice& Stylus() {
    static QPointingDevice device(
        QStringLiteral("stylus"), 81, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::XTilt |
            QInputDevice::Capability::YTilt | QInputDevice::Capability::Hover,
        1, 3, QString(), QPointingDeviceUniqueId::fromNumericId(81));
    return device;
}

// Same device type as Stylus(), but with the Eraser pointer type and its own ids, so input code
// can tell the two ends apart. It declares neither tilt nor hover.
QPointingDevice& EraserEnd() {
    static QPointingDevice device(QStringLiteral("stylus eraser"), 82, QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Eraser,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
                                  QString(), QPointingDeviceUniqueId::fromNumericId(82));
    return device;
}

// Creating a touch device registers it with Qt, so the pointer is kept and the touch tests share
// one registration.
QPointingDevice* TouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// MouseRight and PenBarrel are the right-drag forms of Mouse and Pen; Contact() turns them into
// button states. PenEraser differs from Pen by the device that sends the event.
enum class Device { Mouse, MouseRight, Pen, PenBarrel, PenEraser, Touch };

// A shown page with an element under an ink canvas that covers the page.
class InkPresenterTest : public PageViewTest {
protected:
    // The base SetUp has to run first, because Add() and Grid() work on the page it prepares. The
    // canvas is appended after the element beneath, which puts it on top and first in line for
    // input.
    void SetUp() override {
        PageViewTest::SetUp();
        beneath = Add<UIElement>(QStringLiteral("beneath"), {0, 0, 1920, 1080});
        beneath->SetBackground(Transparent());
        QObject::connect(beneath, &UIElement::PointerPressed, [this](PointerRoutedEventArgs&) { ++beneathPressed; });
        canvas = new InkCanvas;
        Grid().Append(canvas);
        // Connected before a test adds handlers of its own. Qt runs slots in connection order, so
        // a batch is already in collected when a test's own StrokesCollected handler runs.
        QObject::connect(&Presenter(), &InkPresenter::StrokesCollected,
                         [this](InkPresenter*, const QList<InkStrokePtr>& strokes) {
                             collected.push_back(strokes);
                             log << QStringLiteral("collected");
                         });
        // The seven signals share one signature, so a table of names and member pointers lets one
        // loop connect them all.
        const std::pair<const char*, void (InkUnprocessedInput::*)(InkUnprocessedInput*, const PointerEventArgs&)>
            events[] = {
                {"entered", &InkUnprocessedInput::PointerEntered}, {"pressed", &InkUnprocessedInput::PointerPressed},
                {"moved", &InkUnprocessedInput::PointerMoved},     {"released", &InkUnprocessedInput::PointerReleased},
                {"lost", &InkUnprocessedInput::PointerLost},       {"exited", &InkUnprocessedInput::PointerExited},
                {"hovered", &InkUnprocessedInput::PointerHovered}};
        for (const auto& [name, signal] : events) {
            const QString event = QString::fromLatin1(name);
            // The name is captured by value because the loop variable is gone when the signal
            // fires. Both lists grow together here, so an index into unprocessed also fits
            // unprocessedPoints, as long as the test adds no entries of its own to unprocessed.
            QObject::connect(Presenter().UnprocessedInput(), signal,
                             [this, event](InkUnprocessedInput*, const PointerEventArgs& args) {
                                 unprocessed << event;
                                 unprocessedPoints.push_back(args.CurrentPoint.Position);
                             });
        }
    }

    InkPresenter& Presenter() const { return canvas->InkPresenter(); }

    // Sends one tablet event with full control over pressure, buttons and tilt. The position keeps
    // its fraction, unlike the whole-pixel points that mouse and touch use in Contact(). button is
    // the one that changed with this event, buttons the set held afterwards.
    void Tablet(QPointingDevice& device, QEvent::Type type, QPointF pagePoint, double pressure, Qt::MouseButton button,
                Qt::MouseButtons buttons, float xTilt = 0, float yTilt = 0) {
        const QPointF at = view->PageToViewport(pagePoint);
        QTabletEvent event(type, &device, at, Viewport()->mapToGlobal(at), pressure, xTilt, yTilt, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(Viewport(), &event);
    }

    // Presses at the first page point, moves through the others and releases at the last.
    void Drag(Device device, const std::vector<QPointF>& pagePoints, int touchId = 0) {
        // The last point gets both a move and a release, so three points give press, move, move,
        // release. A single point gives a press and a release with no move between, and an empty
        // path sends nothing.
        for (std::size_t i = 0; i < pagePoints.size(); ++i) {
            const bool first = i == 0;
            const bool last = i + 1 == pagePoints.size();
            if (first)
                Contact(device, QEvent::TabletPress, pagePoints[i], touchId);
            if (!first)
                Contact(device, QEvent::TabletMove, pagePoints[i], touchId);
            if (last)
                Contact(device, QEvent::TabletRelease, pagePoints[i], touchId);
        }
    }

    // One step of a contact; the tablet event types stand for press, move and release of any device.
    void Contact(Device device, QEvent::Type type, QPointF pagePoint, int touchId = 0) {
        // Whole viewport pixels, so mouse and touch positions can be off by a rounding step; that
        // is why the tests compare positions with a tolerance.
        const QPoint at = At(pagePoint);
        const bool right = device == Device::MouseRight;
        const Qt::MouseButton mouseButton = right ? Qt::RightButton : Qt::LeftButton;
        switch (device) {
        case Device::Mouse:
        case Device::MouseRight:
            // A type that is neither press nor move is taken as a release, here and in the touch
            // branch.
            if (type == QEvent::TabletPress)
                QTest::mousePress(Viewport(), mouseButton, {}, at);
            else if (type == QEvent::TabletMove)
                QTest::mouseMove(Viewport(), at);
            else
                QTest::mouseRelease(Viewport(), mouseButton, {}, at);
            break;
        case Device::Pen:
        case Device::PenBarrel:
        case Device::PenEraser: {
            QPointingDevice& pen = device == Device::PenEraser ? EraserEnd() : Stylus();
            // The barrel is held with the tip down.
            const Qt::MouseButtons held =
                device == Device::PenBarrel ? Qt::LeftButton | Qt::MiddleButton : Qt::MouseButtons(Qt::LeftButton);
            // After the release no button is down. Until then the barrel shows only as the
            // additional middle button in the held set; the changed button stays the left one, the
            // tip.
            const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : held;
            // Pressure falls to 0 on release and is 0.5 otherwise. A move changes no button, so it
            // reports NoButton while the held set still tells that the tip is down.
            Tablet(pen, type, pagePoint, type == QEvent::TabletRelease ? 0 : 0.5,
                   type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton, buttons);
            break;
        }
        case Device::Touch:
            // The temporary returned by touchEvent() sends its event when it is destroyed at the
            // end of the statement, so each branch delivers exactly one touch event.
            if (type == QEvent::TabletPress)
                QTest::touchEvent(Viewport(), TouchScreen()).press(touchId, at);
            else if (type == QEvent::TabletMove)
                QTest::touchEvent(Viewport(), TouchScreen()).move(touchId, at);
            else
                QTest::touchEvent(Viewport(), TouchScreen()).release(touchId, at);
            break;
        }
    }

    // Renders the viewport afresh on each call, so the result reflects the present state with no
    // wait for a paint event. The viewport position serves directly as the image index, which fits
    // a device pixel ratio of 1.
    QColor PixelAt(QPointF pagePoint) const { return Viewport()->grab().toImage().pixelColor(At(pagePoint)); }

    // Accepts nearly pure red only. Red at half strength over white is about (255, 128, 128) and
    // fails on green and blue, so faint antialiased edges don't count as ink.
    static bool IsInk(QColor color) { return color.red() > 200 && color.green() < 80 && color.blue() < 80; }

    // Works on a copy and hands it back, since editing the local value alone would leave the
    // presenter's pen as it was. Call it before the contact that is to use it.
    void UseRedPen(double size = 8) {
        InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
        attributes.Color = Qt::red;
        attributes.Size = {size, size};
        Presenter().UpdateDefaultDrawingAttributes(attributes);
    }

    // Stands for whatever lies under the ink; a press arriving here means that the ink let the
    // contact through.
    UIElement* beneath = nullptr;
    InkCanvas* canvas = nullptr;
    int beneathPressed = 0;
    // One entry per StrokesCollected signal, each holding that signal's strokes. collected.size()
    // therefore counts signals, and collected[0].size() the strokes in the first.
    std::vector<QList<InkStrokePtr>> collected;
    // Shared by handlers of different signals, so that a test can check their order relative to
    // one another.
    QStringList log;
    // Names of the unprocessed-input events in order of arrival, with their positions in
    // unprocessedPoints.
    QStringList unprocessed;
    std::vector<QPointF> unprocessedPoints;
};

// The view's zoom factor and its rotation in steps of 90 degrees; name becomes the suffix of the
// test name.
struct ViewCase {
    const char* name;
    double zoom;
    int quarterTurns;
};

class InkPresenterUnderViewTransform : public InkPresenterTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(InkPresenterUnderViewTransform, MouseDragCollectsOneStrokeInPageUnits) {
    // Zoom and rotation come before centring, because mapping the page point to the scene and
    // scrolling to it must use the final transform. (960, 540) is the middle of the 1920 by 1080
    // area, and the path runs close to it, which keeps it in view in all four cases.
    view->SetZoom(GetParam().zoom);
    view->SetRotationQuarterTurns(GetParam().quarterTurns);
    view->centerOn(Grid().mapToScene(QPointF(960, 540)));
    Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::Mouse);
    const std::vector<QPointF> path = {{900, 500}, {940, 520}, {980, 540}, {1000, 580}};
    Drag(Device::Mouse, path);

    ASSERT_EQ(collected.size(), 1u);
    ASSERT_EQ(collected[0].size(), 1);
    const InkPointList& points = collected[0][0]->GetInkPoints();
    // Five events are sent for four path points, as the last is both moved to and released at.
    // Equal sizes show that the release adds no point of its own.
    ASSERT_EQ(points.size(), path.size());
    // One viewport pixel in page units. At zoom 2 it is 0.5, so the rounding to whole pixels is
    // allowed for and nothing more.
    const double pixel = 1 / GetParam().zoom;
    std::uint64_t lastTime = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_NEAR(points[i].Position.x(), path[i].x(), pixel) << i;
        EXPECT_NEAR(points[i].Position.y(), path[i].y(), pixel) << i;
        // A mouse has no pressure to report, and its points are expected to carry the middle value
        // 0.5.
        EXPECT_FLOAT_EQ(points[i].Pressure, 0.5f);
        // Equal timestamps are allowed, since synthetic events can follow each other within one
        // clock step; going backwards is not.
        EXPECT_GE(points[i].Timestamp, lastTime);
        lastTime = points[i].Timestamp;
    }
    // A contact that becomes ink is consumed: neither the element beneath nor the unprocessed
    // input hears of it.
    EXPECT_EQ(beneathPressed, 0);
    EXPECT_TRUE(unprocessed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(InkPresenter, InkPresenterUnderViewTransform,
                         ::testing::Values(ViewCase{"Plain", 1, 0}, ViewCase{"Zoomed", 2, 0}, ViewCase{"Turned", 1, 1},
                                           ViewCase{"ZoomedAndTurned", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkPresenterTest, PenStrokeTakesPressureAndTiltFromTheTablet) {
    InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
    // Tilt is switched on for the pen explicitly, because the checks below expect the stroke to
    // carry it.
    attributes.IgnoreTilt = false;
    Presenter().UpdateDefaultDrawingAttributes(attributes);
    Tablet(Stylus(), QEvent::TabletPress, {300, 300}, 0.25, Qt::LeftButton, Qt::LeftButton, 10, -20);
    Tablet(Stylus(), QEvent::TabletMove, {340, 310}, 0.75, Qt::NoButton, Qt::LeftButton, 30, 5);
    // Lifts where the last move ended, with pressure 0. Only two points are expected, so this 0
    // must not show up in the stroke.
    Tablet(Stylus(), QEvent::TabletRelease, {340, 310}, 0, Qt::LeftButton, Qt::NoButton, 30, 5);

    ASSERT_EQ(collected.size(), 1u);
    const InkPointList& points = collected[0][0]->GetInkPoints();
    ASSERT_EQ(points.size(), 2u);
    // Pressure gets a small tolerance for conversions between number types along the way; the
    // whole-number tilts are compared as floats.
    EXPECT_NEAR(points[0].Pressure, 0.25, 1e-3);
    EXPECT_NEAR(points[1].Pressure, 0.75, 1e-3);
    EXPECT_FLOAT_EQ(points[0].TiltX, 10);
    EXPECT_FLOAT_EQ(points[0].TiltY, -20);
    EXPECT_FLOAT_EQ(points[1].TiltX, 30);
}

TEST_F(InkPresenterTest, APenValueThatIsNoNumberCountsAsUnknownAndTheStrokeCanBeSaved) {
    InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
    attributes.IgnoreTilt = false;
    Presenter().UpdateDefaultDrawingAttributes(attributes);
    // The invalid values are spread out: pressure and X tilt on the press, Y tilt on the move.
    // Each event also has valid values, which shows that one bad value doesn't discard its
    // neighbours.
    const double nan = std::nan("");
    Tablet(Stylus(), QEvent::TabletPress, {300, 300}, nan, Qt::LeftButton, Qt::LeftButton, float(nan), 20);
    Tablet(Stylus(), QEvent::TabletMove, {340, 310}, 0.75, Qt::NoButton, Qt::LeftButton, 30, float(nan));
    Tablet(Stylus(), QEvent::TabletRelease, {340, 310}, 0, Qt::LeftButton, Qt::NoButton, 30, 5);

    ASSERT_EQ(collected.size(), 1u);
    const InkStrokePtr stroke = collected[0][0];
    const InkPointList& points = stroke->GetInkPoints();
    ASSERT_EQ(points.size(), 2u);
    // Unknown pressure becomes 0.5, the same value a mouse point gets, and unknown tilt becomes 0,
    // meaning upright. The press's Y tilt of 20 survives next to the replaced X tilt.
    EXPECT_FLOAT_EQ(points[0].Pressure, 0.5f);
    EXPECT_FLOAT_EQ(points[0].TiltX, 0);
    EXPECT_FLOAT_EQ(points[0].TiltY, 20);
    EXPECT_NEAR(points[1].Pressure, 0.75, 1e-3);
    EXPECT_FLOAT_EQ(points[1].TiltY, 0);
    // The replacement has to happen before the stroke is stored, so that what was collected can be
    // written to a file as it is.
    EXPECT_TRUE(InkFile::IsWritable(*stroke));
}

// enabled is the set of device types that may ink and device the one that draws. inputEnabled is
// the overall switch, which wins over that set: in the InputDisabled case the mouse is enabled and
// still does not ink.
struct DeviceCase {
    const char* name;
    CoreInputDeviceTypes enabled;
    Device device;
    bool inputEnabled;
    bool inked;
};

class InkPresenterDevices : public InkPresenterTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(InkPresenterDevices, InkEnabledDevicesAndPassOthersThrough) {
    const DeviceCase& c = GetParam();
    Presenter().SetInputDeviceTypes(c.enabled);
    Presenter().SetIsInputEnabled(c.inputEnabled);
    Drag(c.device, {{200, 200}, {260, 220}, {300, 260}});

    // The two counts are complementary: a drag either gives one stroke and no press beneath, or no
    // stroke and one press beneath. It must not do both or vanish.
    EXPECT_EQ(collected.size(), c.inked ? 1u : 0u);
    EXPECT_EQ(beneathPressed, c.inked ? 0 : 1);
    EXPECT_TRUE(unprocessed.isEmpty());
    // No half-finished stroke may stay behind, whether the contact was inked or passed on.
    EXPECT_TRUE(Presenter().WetStrokesForTesting().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    InkPresenter, InkPresenterDevices,
    ::testing::Values(
        DeviceCase{"PenInksByDefault", CoreInputDeviceTypes::Pen, Device::Pen, true, true},
        DeviceCase{"MouseNotEnabled", CoreInputDeviceTypes::Pen, Device::Mouse, true, false},
        DeviceCase{"TouchNotEnabled", CoreInputDeviceTypes::Pen, Device::Touch, true, false},
        DeviceCase{"PenNotEnabled", CoreInputDeviceTypes::Mouse | CoreInputDeviceTypes::Touch, Device::Pen, true,
                   false},
        DeviceCase{"TouchEnabled", CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Touch, Device::Touch, true, true},
        DeviceCase{"MouseEnabled", CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse, Device::Mouse, true, true},
        DeviceCase{"InputDisabled", CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse, Device::Mouse, false,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a processing mode and a right-drag setting with a device. inked tells whether the drag
// becomes a stroke or is reported through the unprocessed input.
struct UnprocessedCase {
    const char* name;
    InkInputProcessingMode mode;
    InkInputRightDragAction rightDrag;
    Device device;
    bool inked;
};

class InkPresenterUnprocessed : public InkPresenterTest, public ::testing::WithParamInterface<UnprocessedCase> {};

TEST_P(InkPresenterUnprocessed, LeftContactsAreReportedNotInked) {
    const UnprocessedCase& c = GetParam();
    Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse);
    // The configuration is changed in place through the returned reference, before the drag
    // starts.
    Presenter().InputProcessingConfiguration().Mode = c.mode;
    Presenter().InputProcessingConfiguration().RightDragAction = c.rightDrag;
    Drag(c.device, {{500, 400}, {540, 420}, {580, 440}});

    EXPECT_EQ(collected.size(), c.inked ? 1u : 0u);
    // Holds for both outcomes: a contact reported as unprocessed is still kept from the element
    // beneath, unlike one from a device type that is not enabled.
    EXPECT_EQ(beneathPressed, 0);
    // An inked contact may still produce events such as entering or hovering, so only the absence
    // of a press is checked.
    if (c.inked) {
        EXPECT_FALSE(unprocessed.contains(QStringLiteral("pressed")));
        return;
    }
    // Entering, hovering and exiting differ from device to device, so they are taken out of a copy
    // and only the contact itself is compared. The original list stays intact for the index lookup
    // below.
    QStringList contact = unprocessed;
    contact.removeAll(QStringLiteral("entered"));
    contact.removeAll(QStringLiteral("hovered"));
    contact.removeAll(QStringLiteral("exited"));
    // Three path points give two moves, then the release at the last point.
    EXPECT_EQ(contact, (QStringList{"pressed", "moved", "moved", "released"}));
    // Looked up in the unfiltered list, because only there do the indexes match unprocessedPoints.
    const qsizetype pressed = unprocessed.indexOf(QStringLiteral("pressed"));
    EXPECT_NEAR(unprocessedPoints[pressed].x(), 500, 1);
    EXPECT_NEAR(unprocessedPoints[pressed].y(), 400, 1);
}

INSTANTIATE_TEST_SUITE_P(
    InkPresenter, InkPresenterUnprocessed,
    ::testing::Values(UnprocessedCase{"ModeNoneMouse", InkInputProcessingMode::None,
                                      InkInputRightDragAction::AllowProcessing, Device::Mouse, false},
                      UnprocessedCase{"ModeNonePen", InkInputProcessingMode::None,
                                      InkInputRightDragAction::AllowProcessing, Device::Pen, false},
                      UnprocessedCase{"RightMouseDrag", InkInputProcessingMode::Inking,
                                      InkInputRightDragAction::LeaveUnprocessed, Device::MouseRight, false},
                      UnprocessedCase{"BarrelDrag", InkInputProcessingMode::Inking,
                                      InkInputRightDragAction::LeaveUnprocessed, Device::PenBarrel, false},
                      UnprocessedCase{"EraserEnd", InkInputProcessingMode::Inking,
                                      InkInputRightDragAction::AllowProcessing, Device::PenEraser, false},
                      UnprocessedCase{"RightDragAllowed", InkInputProcessingMode::Inking,
                                      InkInputRightDragAction::AllowProcessing, Device::MouseRight, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With custom drying the strokes are handed to the caller. The ink stays on screen as wet ink
// between BeginDry() and EndDry(), which gives the caller time to draw it itself without a gap.
TEST_F(InkPresenterTest, CustomDryingKeepsWetInkUntilEndDry) {
    UseRedPen();
    InkSynchronizer* synchronizer = Presenter().ActivateCustomDrying();
    QList<InkStrokePtr> batch;
    // BeginDry() is called inside the signal, so the stroke has to be available for drying by the
    // time it is reported.
    QObject::connect(&Presenter(), &InkPresenter::StrokesCollected,
                     [&](InkPresenter*, const QList<InkStrokePtr>&) { batch = synchronizer->BeginDry(); });
    Drag(Device::Pen, {{300, 300}, {350, 300}, {400, 300}});

    ASSERT_EQ(collected.size(), 1u);
    ASSERT_EQ(batch.size(), 1);
    // Both lists hold the same stroke object, not an equal copy.
    EXPECT_EQ(batch[0], collected[0][0]);
    // The presenter's own container stays empty, yet the next check finds the ink painted, so
    // those pixels come from the wet stroke.
    EXPECT_EQ(Presenter().StrokeContainer().Count(), 0);
    EXPECT_TRUE(IsInk(PixelAt({350, 300})));
    // A stroke is handed over once; a second call before EndDry() finds nothing new.
    EXPECT_TRUE(synchronizer->BeginDry().isEmpty());

    synchronizer->EndDry();
    // Nothing else draws the stroke in this test, so removing the wet ink leaves the spot without
    // red.
    EXPECT_FALSE(IsInk(PixelAt({350, 300})));
    EXPECT_TRUE(Presenter().WetStrokesForTesting().isEmpty());
}

// Counterpart to the custom drying test: the stroke goes straight into the presenter's container
// and is painted from there, with no wet stroke left and no call needed.
TEST_F(InkPresenterTest, WithoutCustomDryingThePresenterKeepsAndDrawsTheStroke) {
    UseRedPen();
    Drag(Device::Pen, {{300, 300}, {350, 300}, {400, 300}});

    ASSERT_EQ(collected.size(), 1u);
    ASSERT_EQ(Presenter().StrokeContainer().Count(), 1);
    EXPECT_EQ(Presenter().StrokeContainer().GetStrokes()[0], collected[0][0]);
    EXPECT_TRUE(Presenter().WetStrokesForTesting().isEmpty());
    EXPECT_TRUE(IsInk(PixelAt({350, 300})));
}

TEST_F(InkPresenterTest, InputDeviceTypesReadBackAsSet) {
    // Runs through all eight combinations of the lowest three bits, including 0, which enables no
    // device.
    for (int flags = 0; flags < 8; ++flags) {
        const auto types = static_cast<CoreInputDeviceTypes>(flags);
        Presenter().SetInputDeviceTypes(types);
        EXPECT_EQ(Presenter().InputDeviceTypes(), types);
    }
}

// Guards the cost of drawing: the area repainted for a move must depend on the new segment and not
// on the length of the stroke so far.
TEST_F(InkPresenterTest, WetInkRepaintsOnlyTheNewSegment) {
    UseRedPen(4);
    Contact(Device::Pen, QEvent::TabletPress, {100, 500});
    for (int i = 1; i <= 60; ++i) {
        const QPointF previous(100 + 10 * (i - 1), 500);
        const QPointF point(100 + 10 * i, 500);
        // Read just before the move, so the comparison shows that one move causes exactly one wet
        // repaint.
        const int before = Presenter().WetRepaintsForTesting();
        Contact(Device::Pen, QEvent::TabletMove, point);
        EXPECT_EQ(Presenter().WetRepaintsForTesting(), before + 1);
        const QRectF repainted = Presenter().LastWetRepaintForTesting();
        EXPECT_TRUE(repainted.contains(point)) << i;
        // The area has to reach back to the previous point, or the joint between old and new
        // segment could stay unpainted.
        EXPECT_TRUE(repainted.contains(previous)) << i;
        // A step is 10 units long and the pen 4 wide, so 60 leaves room for margins and smoothing,
        // while the stroke itself grows to 600.
        EXPECT_LT(repainted.width(), 60) << i;
        // Early on the start may lie within the margin, so it is excluded only after ten moves. At
        // i = 11 the segment runs from 200 to 210, already 100 units from the start.
        EXPECT_FALSE(repainted.contains(QPointF(100, 500)) && i > 10) << i;
    }
    // Sampled near both ends before the release, so this is still wet ink. Segments drawn long ago
    // must remain visible although later moves no longer repaint them.
    EXPECT_TRUE(IsInk(PixelAt({120, 500})));
    EXPECT_TRUE(IsInk(PixelAt({690, 500})));
    Contact(Device::Pen, QEvent::TabletRelease, {700, 500});
    EXPECT_EQ(collected.size(), 1u);
}

// Compares a picture taken just before the pen lifts with one taken just after. The stroke must
// not visibly change shape when it turns from wet to dry.
TEST_F(InkPresenterTest, ALongStrokeLooksTheSameWetAndDry) {
    UseRedPen(6);
    // A wave with a faster ripple on it, from x = 100 to 698.5 and within y = 200 to 400. Its
    // changing curvature would bring out differences in smoothing between the two ways of drawing.
    const auto at = [](int i) {
        return QPointF(100 + i * 1.5, 300 + 80 * std::sin(i * 0.07) + 20 * std::cos(i * 0.31));
    };
    Tablet(Stylus(), QEvent::TabletPress, at(0), 0.3, Qt::LeftButton, Qt::LeftButton);
    // Pressure swings between 0.3 and 0.9, so the comparison also covers a changing pen pressure.
    for (int i = 1; i < 400; ++i)
        Tablet(Stylus(), QEvent::TabletMove, at(i), 0.3 + 0.6 * std::abs(std::sin(i * 0.05)), Qt::NoButton,
               Qt::LeftButton);
    const QImage wet = Viewport()->grab().toImage();
    // Lifts at the last moved-to position, so the release brings no new stretch of stroke that
    // only the dry picture would show.
    Tablet(Stylus(), QEvent::TabletRelease, at(399), 0, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(collected.size(), 1u);
    ASSERT_TRUE(Presenter().WetStrokesForTesting().isEmpty());
    const QImage dry = Viewport()->grab().toImage();

    int ink = 0;
    int differing = 0;
    for (int y = 0; y < wet.height(); ++y) {
        for (int x = 0; x < wet.width(); ++x) {
            const QColor a = wet.pixelColor(x, y);
            const QColor b = dry.pixelColor(x, y);
            // Ink is counted in the dry picture and gives the scale for the number of differing
            // pixels allowed.
            ink += IsInk(b) ? 1 : 0;
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            // A pixel differs when its worst colour channel is off by more than 64 of 255. Slight
            // differences in edge smoothing stay below that.
            differing += difference > 64 ? 1 : 0;
        }
    }
    // Makes sure that a real stroke was compared; two blank pictures would also be equal.
    EXPECT_GT(ink, 2000);
    // Fewer than one differing pixel per 200 ink pixels: with 4000 ink pixels the count must stay
    // below 20. The division is a whole-number one.
    EXPECT_LT(differing, ink / 200) << differing << " of " << ink;
}

TEST_F(InkPresenterTest, IndependentInputSeesThePressBeforeTheStroke) {
    auto* source = CoreInkIndependentInputSource::Create(Presenter());
    CoreInkIndependentPointerEventArgs pressing;
    QObject::connect(source, &CoreInkIndependentInputSource::PointerPressing,
                     [&](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs& args) {
                         // Copied out, because the checks on it run after the drag, when the
                         // signal's argument is gone.
                         pressing = args;
                         log << QStringLiteral("pressing");
                         // A pen change made here applies to the contact being pressed.
                         InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
                         // The size is read from the collected stroke at the end, which proves
                         // that the press is announced before the stroke takes over its pen
                         // attributes.
                         attributes.Size = {12, 12};
                         Presenter().UpdateDefaultDrawingAttributes(attributes);
                     });
    Drag(Device::Pen, {{400, 400}, {450, 420}});

    // The fixture writes "collected" into the same log, so this compares the order of two separate
    // signals.
    EXPECT_EQ(log, (QStringList{"pressing", "collected"}));
    EXPECT_EQ(pressing.PointerDeviceType, PointerDeviceType::Pen);
    // Pen pointer ids start at PenPointerIdBase, which makes them recognisable by value.
    EXPECT_GE(pressing.PointerId, PenPointerIdBase);
    EXPECT_NEAR(pressing.CurrentPoint.Position.x(), 400, 1);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0][0]->DrawingAttributes().Size, QSizeF(12, 12));
}

// Handled takes the contact away from everyone after the sources: no stroke, no unprocessed events
// and no press beneath. It does not stop the announcement to other sources.
TEST_F(InkPresenterTest, HandledPressingKeepsTheContactFromTheInk) {
    auto* first = CoreInkIndependentInputSource::Create(Presenter());
    auto* second = CoreInkIndependentInputSource::Create(Presenter());
    int seenBySecond = 0;
    QObject::connect(
        first, &CoreInkIndependentInputSource::PointerPressing,
        [](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs& args) { args.Handled = true; });
    QObject::connect(second, &CoreInkIndependentInputSource::PointerPressing,
                     [&](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs&) { ++seenBySecond; });
    Drag(Device::Pen, {{400, 400}, {450, 420}, {500, 440}});

    // The second source still hears of the press although the first has marked it handled, and
    // hears it once for the whole contact.
    EXPECT_EQ(seenBySecond, 1);
    EXPECT_TRUE(collected.empty());
    EXPECT_TRUE(unprocessed.isEmpty());
    EXPECT_EQ(beneathPressed, 0);
    EXPECT_TRUE(Presenter().WetStrokesForTesting().isEmpty());
}

TEST_F(InkPresenterTest, AContactIsSeenFromEnteringToExiting) {
    // With the mode None the contact is reported as unprocessed input instead of becoming ink, so
    // its steps appear in the list.
    Presenter().InputProcessingConfiguration().Mode = InkInputProcessingMode::None;
    auto* source = CoreInkIndependentInputSource::Create(Presenter());
    // These three handlers write into the fixture's own list, which merges both streams and shows
    // their relative order. They add no positions, so indexes into unprocessedPoints no longer
    // match in this test.
    QObject::connect(source, &CoreInkIndependentInputSource::PointerEntering,
                     [this](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs&) {
                         unprocessed << QStringLiteral("source entering");
                     });
    QObject::connect(source, &CoreInkIndependentInputSource::PointerPressing,
                     [this](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs&) {
                         unprocessed << QStringLiteral("source pressing");
                     });
    QObject::connect(source, &CoreInkIndependentInputSource::PointerExiting,
                     [this](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs&) {
                         unprocessed << QStringLiteral("source exiting");
                     });
    // A move with no button and no pressure is a hover. It brings the pen over the canvas, so the
    // press that follows must not report a second entering.
    Tablet(Stylus(), QEvent::TabletMove, {400, 300}, 0, Qt::NoButton, Qt::NoButton);
    Drag(Device::Pen, {{400, 300}, {420, 300}});
    const QPointF at = view->PageToViewport({420, 300});
    QTabletEvent leave(QEvent::TabletLeaveProximity, &Stylus(), at, Viewport()->mapToGlobal(at), 0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    // Sent to the application object and not to the viewport, since that is where Qt delivers
    // tablet proximity events.
    QCoreApplication::sendEvent(qApp, &leave);

    // For entering, pressing and exiting alike, the independent source is told before the
    // unprocessed input.
    EXPECT_EQ(unprocessed, (QStringList{"source entering", "entered", "hovered", "source pressing", "pressed", "moved",
                                        "released", "source exiting", "exited"}));
}

// A straight edge along y = Y for strokes that start within Reach of it.
class FakeRuler : public IInkStencil {
public:
    static constexpr double Y = 300;
    static constexpr double Reach = 20;
    // Keeps x and replaces y, which projects a point vertically onto the edge however far away it
    // is.
    class Guide : public InkStencilGuide {
    public:
        QPointF Constrain(QPointF pagePoint) const override { return {pagePoint.x(), Y}; }
    };
    bool visible = true;
    bool IsStencilVisible() const override { return visible; }
    // Decides once, from the starting point alone. Null means that the stroke runs free; otherwise
    // the caller owns the guide. A start exactly Reach away still counts: 320 is guided, 321 is
    // not.
    std::unique_ptr<InkStencilGuide> BeginStroke(QPointF pageStart) const override {
        if (std::abs(pageStart.y() - Y) > Reach)
            return nullptr;
        return std::make_unique<Guide>();
    }
};

// guided is the expected outcome and needs both a visible stencil and a start close enough to its
// edge.
struct StencilCase {
    const char* name;
    bool visible;
    double startY;
    bool guided;
};

class InkPresenterStencils : public InkPresenterTest, public ::testing::WithParamInterface<StencilCase> {};

TEST_P(InkPresenterStencils, AStrokeStartedOnAStencilFollowsIt) {
    FakeRuler ruler;
    ruler.visible = GetParam().visible;
    // The presenter is given the address of a local object, so the stencil must be removed before
    // the test function ends.
    Presenter().AddStencil(&ruler);
    const double y = GetParam().startY;
    // From a start at 310 the pen goes on to 350, 280 and 380. 350 and 380 are beyond the ruler's
    // reach of 20, so a guided stroke must stay on the edge even where it could not have begun.
    Drag(Device::Pen, {{300, y}, {360, y + 40}, {420, y - 30}, {480, y + 70}});
    // Placed before the ASSERT lines, because a failing one returns at once and would leave the
    // presenter with a pointer to a destroyed ruler.
    Presenter().RemoveStencil(&ruler);

    ASSERT_EQ(collected.size(), 1u);
    const InkPointList& points = collected[0][0]->GetInkPoints();
    ASSERT_EQ(points.size(), 4u);
    bool allOnEdge = true;
    for (const InkPoint& point : points)
        allOnEdge = allOnEdge && point.Position.y() == FakeRuler::Y;
    EXPECT_EQ(allOnEdge, GetParam().guided);
    // Guided or not, x follows the pen; only y is held to the edge.
    EXPECT_NEAR(points.back().Position.x(), 480, 1);
}

INSTANTIATE_TEST_SUITE_P(InkPresenter, InkPresenterStencils,
                         ::testing::Values(StencilCase{"StartedOnTheEdge", true, 310, true},
                                           StencilCase{"StartedAwayFromIt", true, 200, false},
                                           StencilCase{"HiddenStencil", false, 310, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ruler covers x from 200 to 600 and y from 260 to 340 in the stencil layer. It shows how a
// press at one spot is divided between ink, stencil and page according to the device.
TEST_F(InkPresenterTest, StencilElementsTakeTheDevicesTheInkLeaves) {
    auto* ruler = new UIElement;
    ruler->SetWidth(400);
    ruler->SetHeight(80);
    ruler->SetCanvasLeft(200);
    ruler->SetCanvasTop(260);
    ruler->SetBackground(Transparent());
    qobject_cast<Canvas*>(Presenter().StencilLayer())->Append(ruler);
    int rulerPressed = 0;
    QObject::connect(ruler, &UIElement::PointerPressed, [&](PointerRoutedEventArgs&) { ++rulerPressed; });

    // Touch is not among the inking devices here. The first finger lands on the ruler, the second
    // at (700, 500) misses it and reaches the element beneath, and the pen inks although it starts
    // over the ruler.
    Drag(Device::Touch, {{300, 300}, {340, 300}});
    Drag(Device::Touch, {{700, 500}, {740, 500}});
    Drag(Device::Pen, {{300, 300}, {340, 300}});

    EXPECT_EQ(rulerPressed, 1);
    EXPECT_EQ(beneathPressed, 1);
    EXPECT_EQ(collected.size(), 1u);
}

// strokes is the number expected from two fingers that are down at the same time.
struct PointersCase {
    const char* name;
    InkPresenterPredefinedConfiguration configuration;
    std::size_t strokes;
};

class InkPresenterPointers : public InkPresenterTest, public ::testing::WithParamInterface<PointersCase> {};

TEST_P(InkPresenterPointers, SimultaneousContactsInkAsConfigured) {
    Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::Touch);
    Presenter().SetPredefinedConfiguration(GetParam().configuration);
    EXPECT_EQ(Presenter().PredefinedConfiguration(), GetParam().configuration);
    QTest::touchEvent(Viewport(), TouchScreen()).press(0, At({200, 200}));
    // A touch event describes all fingers that are down, so the first is sent along as stationary
    // while the second presses.
    QTest::touchEvent(Viewport(), TouchScreen()).stationary(0).press(1, At({200, 400}));
    QTest::touchEvent(Viewport(), TouchScreen()).move(0, At({300, 220})).move(1, At({300, 420}));
    QTest::touchEvent(Viewport(), TouchScreen()).release(0, At({300, 220})).release(1, At({300, 420}));

    EXPECT_EQ(collected.size(), GetParam().strokes);
    // With a single pointer configured the second finger makes no stroke, but it is not passed on
    // to the page either.
    EXPECT_EQ(beneathPressed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    InkPresenter, InkPresenterPointers,
    ::testing::Values(PointersCase{"Single", InkPresenterPredefinedConfiguration::SimpleSinglePointer, 1},
                      PointersCase{"Multiple", InkPresenterPredefinedConfiguration::SimpleMultiplePointer, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts, per pointer, what the independent input sources are told.
class InkPresenterIndependentSource : public InkPresenterTest {
protected:
    void SetUp() override {
        InkPresenterTest::SetUp();
        // Enables all three device types, so that the scenarios can use any of them without
        // further setup.
        Presenter().SetInputDeviceTypes(CoreInputDeviceTypes::Touch | CoreInputDeviceTypes::Pen |
                                        CoreInputDeviceTypes::Mouse);
        source = CoreInkIndependentInputSource::Create(Presenter());
        QObject::connect(source, &CoreInkIndependentInputSource::PointerEntering,
                         [this](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs& args) {
                             // The map creates a missing count as 0, so the first entering of a
                             // pointer makes it 1.
                             ++entering[args.PointerId];
                             entered.push_back(args);
                         });
        QObject::connect(source, &CoreInkIndependentInputSource::PointerExiting,
                         [this](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs& args) {
                             ++exiting[args.PointerId];
                         });
    }

    // The contact size source is set through a static function and would outlast the test; an
    // empty one takes it away again.
    void TearDown() override { PointerInputConverter::SetContactSizeSourceForTesting({}); }

    // The view is told the touches are cancelled; the application, which
    // knows nothing of it, is then told they were lifted (the view has
    // forgotten them by then), so later touches start afresh.
    void CancelTouches(std::initializer_list<int> touchIds) {
        QTouchEvent cancel(QEvent::TouchCancel, TouchScreen());
        QCoreApplication::sendEvent(Viewport(), &cancel);
        for (int id : touchIds)
            QTest::touchEvent(Viewport(), TouchScreen()).release(id, QPoint(1, 1));
    }

    // buttons tells whether the tip was still down when the pen went out of range, which is how a
    // stroke can end without a release.
    void LeaveProximity(QPointF pagePoint, Qt::MouseButtons buttons) {
        const QPointF at = view->PageToViewport(pagePoint);
        QTabletEvent leave(QEvent::TabletLeaveProximity, &Stylus(), at, Viewport()->mapToGlobal(at), 0, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::NoButton, buttons);
        QCoreApplication::sendEvent(qApp, &leave);
    }

    CoreInkIndependentInputSource* source = nullptr;
    // Keyed by pointer id, so that contacts of several fingers are counted separately.
    std::map<quint32, int> entering;
    std::map<quint32, int> exiting;
    std::vector<CoreInkIndependentPointerEventArgs> entered;
};

// Declared ahead because the two types need each other: the case holds a function taking the
// fixture, and the fixture takes the case as its parameter.
class InkPresenterPairing;

struct PairingCase {
    const char* name;
    // How many contacts the scenario brings over the canvas.
    std::size_t contacts;
    // A plain function pointer, so a scenario must be a lambda without captures; it reaches the
    // fixture through its argument.
    void (*scenario)(InkPresenterPairing& test);
};

// The scenarios are not members of the fixture, so the protected members they use are made public
// here. A scenario that needs another protected member needs another line.
class InkPresenterPairing : public InkPresenterIndependentSource, public ::testing::WithParamInterface<PairingCase> {
public:
    using InkPresenterIndependentSource::CancelTouches;
    using InkPresenterIndependentSource::canvas;
    using InkPresenterIndependentSource::Contact;
    using InkPresenterIndependentSource::Drag;
    using InkPresenterIndependentSource::LeaveProximity;
    using InkPresenterIndependentSource::source;
    using InkPresenterIndependentSource::Tablet;
};

TEST_P(InkPresenterPairing, EveryEnteringHasItsExiting) {
    GetParam().scenario(*this);

    EXPECT_EQ(entering.size(), GetParam().contacts);
    for (const auto& [id, count] : entering) {
        EXPECT_EQ(count, 1) << id;
        // Looking up a missing id inserts a 0, so a pointer that never exited fails here as 0
        // against 1.
        EXPECT_EQ(exiting[id], count) << id;
    }
    // After the loop exiting holds at least the ids that entered, so a difference in size means an
    // exiting for a pointer that never entered.
    EXPECT_EQ(exiting.size(), entering.size());
}

INSTANTIATE_TEST_SUITE_P(
    InkPresenter, InkPresenterPairing,
    ::testing::Values(
        PairingCase{"LiftedFinger", 1,
                    [](InkPresenterPairing& p) {
                        p.Drag(Device::Touch, {{300, 300}, {340, 320}}, 3);
                    }},
        PairingCase{"CancelledFinger", 1,
                    [](InkPresenterPairing& p) {
                        p.Contact(Device::Touch, QEvent::TabletPress, {300, 300}, 4);
                        p.Contact(Device::Touch, QEvent::TabletMove, {320, 300}, 4);
                        p.CancelTouches({4});
                    }},
        PairingCase{"TwoCancelledFingers", 2,
                    [](InkPresenterPairing& p) {
                        // Both fingers are down when the cancel arrives, and that single event has
                        // to produce an exiting for each.
                        QTest::touchEvent(p.Viewport(), TouchScreen()).press(5, p.At({300, 300}));
                        QTest::touchEvent(p.Viewport(), TouchScreen()).stationary(5).press(6, p.At({500, 300}));
                        p.CancelTouches({5, 6});
                    }},
        PairingCase{"FingerTakenByAListener", 1,
                    [](InkPresenterPairing& p) {
                        // Taking the press away from the ink must not lose the end of the contact:
                        // the source still has to hear the exiting.
                        QObject::connect(p.source, &CoreInkIndependentInputSource::PointerPressing,
                                         [](CoreInkIndependentInputSource*, CoreInkIndependentPointerEventArgs& args) {
                                             args.Handled = true;
                                         });
                        p.Drag(Device::Touch, {{300, 300}, {340, 320}}, 7);
                    }},
        PairingCase{"FingerDraggedOntoTheCanvasAndLifted", 1,
                    [](InkPresenterPairing& p) {
                        // A narrower canvas leaves part of the page uncovered, so the finger can
                        // press outside and come over it during the drag. The entering then has to
                        // arise from a move instead of a press.
                        p.canvas->SetWidth(400);
                        p.Drag(Device::Touch, {{600, 300}, {500, 300}, {300, 300}}, 8);
                    }},
        PairingCase{"PenLeavesProximityMidStroke", 1,
                    [](InkPresenterPairing& p) {
                        p.Contact(Device::Pen, QEvent::TabletPress, {300, 300});
                        p.Contact(Device::Pen, QEvent::TabletMove, {340, 300});
                        // The left button is still held and no release was sent, so leaving
                        // proximity alone has to end the contact.
                        p.LeaveProximity({340, 300}, Qt::LeftButton);
                    }},
        PairingCase{"PenStrokeThenHoversOutOfProximity", 1,
                    [](InkPresenterPairing& p) {
                        // Hovering already brings the pen over the canvas. The stroke and the
                        // hover around it count as one stay, with one entering and one exiting.
                        p.Tablet(Stylus(), QEvent::TabletMove, {280, 300}, 0, Qt::NoButton, Qt::NoButton);
                        p.Drag(Device::Pen, {{300, 300}, {340, 300}});
                        p.LeaveProximity({340, 300}, Qt::NoButton);
                    }},
        PairingCase{"MouseLeavesTheView", 1,
                    [](InkPresenterPairing& p) {
                        p.Drag(Device::Mouse, {{300, 300}, {340, 300}});
                        // Releasing the button does not take a mouse off the canvas, so its stay
                        // ends with the leave event.
                        QEvent leave(QEvent::Leave);
                        QCoreApplication::sendEvent(p.Viewport(), &leave);
                    }},
        PairingCase{"MouseWhileTheCanvasHides", 1,
                    [](InkPresenterPairing& p) {
                        // Builds a move with no button held, which is a mouse merely passing over
                        // the page.
                        const auto hover = [&p](QPointF page) {
                            const QPointF at = p.At(page);
                            QMouseEvent move(QEvent::MouseMove, at, p.Viewport()->mapToGlobal(at), Qt::NoButton,
                                             Qt::NoButton, Qt::NoModifier);
                            QCoreApplication::sendEvent(p.Viewport(), &move);
                        };
                        hover({300, 300});
                        // The mouse stays inside the view and no leave event is sent. Hiding the
                        // canvas, or the move after it, must bring the exiting.
                        p.canvas->SetVisibility(Visibility::Collapsed);
                        hover({320, 300});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// diameters are what the device reports, in viewport pixels and along the viewport's axes, so the
// expected size depends on zoom and rotation.
struct ContactSizeCase {
    const char* name;
    double zoom;
    int quarterTurns;
    QSizeF diameters;
    // In page units.
    QSizeF expected;
};

class InkPresenterContactSize : public InkPresenterIndependentSource,
                                public ::testing::WithParamInterface<ContactSizeCase> {};

TEST_P(InkPresenterContactSize, ReachesTheIndependentSourceInPageUnits) {
    const ContactSizeCase& c = GetParam();
    view->SetZoom(c.zoom);
    view->SetRotationQuarterTurns(c.quarterTurns);
    view->centerOn(Grid().mapToScene(QPointF(960, 540)));
    const QSizeF diameters = c.diameters;
    // The function is kept beyond this statement, so it captures the diameters by value. It must
    // be in place before the drag, because the size is read as the touch events come in.
    PointerInputConverter::SetContactSizeSourceForTesting([diameters](const QEventPoint&) { return diameters; });
    const QPointF page(950, 530);
    Drag(Device::Touch, {page, page + QPointF(10, 0)}, 9);

    // The whole drag gives one entering, at the press, so its rectangle is expected around the
    // first point.
    ASSERT_EQ(entered.size(), 1u);
    const QRectF rect = entered[0].ContactRect;
    EXPECT_EQ(entered[0].PointerDeviceType, PointerDeviceType::Touch);
    EXPECT_NEAR(rect.width(), c.expected.width(), 1e-6);
    EXPECT_NEAR(rect.height(), c.expected.height(), 1e-6);
    // The centre depends on the rounded touch position and gets one pixel of tolerance. Width and
    // height come from the reported diameters alone and are checked almost exactly.
    const double pixel = 1 / c.zoom;
    EXPECT_NEAR(rect.center().x(), page.x(), pixel);
    EXPECT_NEAR(rect.center().y(), page.y(), pixel);
    // The same rectangle is offered in two places of the event arguments, and they must agree.
    EXPECT_EQ(entered[0].CurrentPoint.Properties.ContactRect, rect);
}

// At zoom 2 a contact of 16 by 12 pixels covers 8 by 6 page units, and a quarter turn swaps width
// and height to 12 by 16. Negative diameters count as none, and a single known diameter is kept
// while the other stays 0.
INSTANTIATE_TEST_SUITE_P(InkPresenter, InkPresenterContactSize,
                         ::testing::Values(ContactSizeCase{"Plain", 1, 0, {16, 12}, {16, 12}},
                                           ContactSizeCase{"Zoomed", 2, 0, {16, 12}, {8, 6}},
                                           ContactSizeCase{"Turned", 1, 1, {16, 12}, {12, 16}},
                                           ContactSizeCase{"NoneReported", 2, 0, {0, 0}, {0, 0}},
                                           ContactSizeCase{"UnknownIsNone", 1, 0, {-1, -1}, {0, 0}},
                                           ContactSizeCase{"OneDiameterOnly", 1, 0, {16, 0}, {16, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq::platform
