/*
 * Sends tablet, touch, mouse and wheel events to a shown page view and checks the pointer points
 * its drawing grid is told of. The fixture connects to four of the grid's pointer signals and
 * appends each one raised to a shared record, which the tests read in order of arrival. Events are
 * sent synchronously, so the record is complete as soon as the sending call returns. The cases
 * cover pen properties, the separate id ranges of mouse, pen and touch, wheel turns, and mouse
 * events that must be dropped because they repeat another device's contact.
 */
#include "platform/input/PointerInputConverter.h"
#include "platform/ui/PointerRouter.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <vector>

namespace mq::platform {
namespace {

using testing::PageViewTest;

// One signal as it arrived. The point is stored by value, because the event arguments are only
// lent to the handler.
struct Seen {
    RoutedEvent event;
    PointerPoint point;
};

// Records what the drawing grid (hit everywhere) is told, in viewport coordinates.
class PointerInputViewTest : public PageViewTest {
protected:
    // The base SetUp has to run first, since Grid() dereferences the view created there.
    void SetUp() override {
        PageViewTest::SetUp();
        Grid().SetBackground(Transparent());
        const std::pair<RoutedEvent, void (UIElement::*)(PointerRoutedEventArgs&)> events[] = {
            {RoutedEvent::PointerPressed, &UIElement::PointerPressed},
            {RoutedEvent::PointerMoved, &UIElement::PointerMoved},
            {RoutedEvent::PointerReleased, &UIElement::PointerReleased},
            {RoutedEvent::PointerWheelChanged, &UIElement::PointerWheelChanged},
        };
        for (const auto& [event, signal] : events) {
            // A structured binding can't be captured by a lambda before C++20, so the kind is
            // copied to a plain variable. The signal's arguments are not asked for the kind; it
            // comes from this table.
            const RoutedEvent kind = event;
            QObject::connect(&Grid(), signal, [this, kind](PointerRoutedEventArgs& e) {
                // Passing no element gives the position in viewport coordinates, the same ones the
                // tests send.
                seen.push_back({kind, e.GetCurrentPoint(nullptr)});
            });
        }
    }

    // The button is the one that changed with this event, and the buttons are those held after it:
    // a release passes the left button and then none.
    void SendTablet(const QPointingDevice& device, QEvent::Type type, QPointF pos, double pressure, float xTilt,
                    float yTilt, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QTabletEvent event(type, &device, pos, Viewport()->mapToGlobal(pos), pressure, xTilt, yTilt, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(Viewport(), &event);
    }

    std::vector<Seen> seen;
};

constexpr auto PenCapabilities = QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                 QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt |
                                 QInputDevice::Capability::Hover;

// Every stylus gets the same name and system id 70, so two of them differ only in serial number,
// end and capabilities. A QObject can be neither copied nor moved, so the device must be built in
// the return statement itself.
QPointingDevice Stylus(QPointingDevice::PointerType end, qint64 serial,
                       QInputDevice::Capabilities caps = PenCapabilities) {
    return QPointingDevice(QStringLiteral("stylus"), 70, QInputDevice::DeviceType::Stylus, end, caps, 1, 3, QString(),
                           QPointingDeviceUniqueId::fromNumericId(serial));
}

struct TabletCase {
    const char* name;
    QPointingDevice::PointerType end;
    QInputDevice::Capabilities caps;
    // The event to send, with its changed button and held buttons; the fields from the expected
    // event onwards are what must come out.
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    RoutedEvent expectedEvent;
    bool inContact;
    // The pressure expected at the element. The event itself carries 0.7 in every case.
    float pressure;
    // Expected of both the eraser and the inverted property.
    bool eraser;
    // True in the cases that hold the middle or the right button.
    bool barrel;
};

// The base is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second fixture base.
class TabletConversion : public PointerInputViewTest, public ::testing::WithParamInterface<TabletCase> {};

TEST_P(TabletConversion, ReachesTheElementAsAPenPoint) {
    const TabletCase& c = GetParam();
    const QPointingDevice pen = Stylus(c.end, 5001, c.caps);
    // The fractional position shows that nothing is rounded on the way, and the tilts of opposite
    // sign that the axes are neither swapped nor stripped of their sign.
    SendTablet(pen, c.type, QPointF(120.5, 80.25), 0.7, 30, -15, c.button, c.buttons);

    // One tablet event must raise exactly one signal. The assertion also guards the access to the
    // first entry below.
    ASSERT_EQ(seen.size(), 1u);
    const PointerPoint& p = seen[0].point;
    EXPECT_EQ(seen[0].event, c.expectedEvent);
    EXPECT_EQ(p.DeviceType, PointerDeviceType::Pen);
    EXPECT_EQ(p.PointerDevice().PointerDeviceType, PointerDeviceType::Pen);
    EXPECT_EQ(p.Position, QPointF(120.5, 80.25));
    EXPECT_EQ(p.IsInContact, c.inContact);
    EXPECT_EQ(p.Properties.IsInContact, c.inContact);
    EXPECT_FLOAT_EQ(p.Properties.Pressure, c.pressure);
    EXPECT_FLOAT_EQ(p.Properties.XTilt, 30);
    EXPECT_FLOAT_EQ(p.Properties.YTilt, -15);
    EXPECT_EQ(p.Properties.IsEraser, c.eraser);
    EXPECT_EQ(p.Properties.IsInverted, c.eraser);
    EXPECT_EQ(p.Properties.IsBarrelButtonPressed, c.barrel);
}

// Clears the pressure flag alone, leaving position, tilt and hover as they are.
const auto NoPressure = PenCapabilities & ~QInputDevice::Capabilities(QInputDevice::Capability::Pressure);

// The sent pressure of 0.7 arrives as 0.7 when the tip or eraser is down, as 0 while hovering, and
// as 0.5 when the device has no pressure capability. A held right button while hovering counts as
// the barrel button but not as contact: contact is expected only where the left button is held.
INSTANTIATE_TEST_SUITE_P(
    PointerInput, TabletConversion,
    ::testing::Values(
        TabletCase{"TipDown", QPointingDevice::PointerType::Pen, PenCapabilities, QEvent::TabletPress, Qt::LeftButton,
                   Qt::LeftButton, RoutedEvent::PointerPressed, true, 0.7f, false, false},
        TabletCase{"EraserEnd", QPointingDevice::PointerType::Eraser, PenCapabilities, QEvent::TabletPress,
                   Qt::LeftButton, Qt::LeftButton, RoutedEvent::PointerPressed, true, 0.7f, true, false},
        TabletCase{"BarrelHeldOnTheTip", QPointingDevice::PointerType::Pen, PenCapabilities, QEvent::TabletPress,
                   Qt::LeftButton, Qt::LeftButton | Qt::MiddleButton, RoutedEvent::PointerPressed, true, 0.7f, false,
                   true},
        TabletCase{"HoverInProximity", QPointingDevice::PointerType::Pen, PenCapabilities, QEvent::TabletMove,
                   Qt::NoButton, Qt::NoButton, RoutedEvent::PointerMoved, false, 0.0f, false, false},
        TabletCase{"BarrelWhileHovering", QPointingDevice::PointerType::Pen, PenCapabilities, QEvent::TabletMove,
                   Qt::NoButton, Qt::RightButton, RoutedEvent::PointerMoved, false, 0.0f, false, true},
        TabletCase{"TabletWithoutPressure", QPointingDevice::PointerType::Pen, NoPressure, QEvent::TabletPress,
                   Qt::LeftButton, Qt::LeftButton, RoutedEvent::PointerPressed, true, 0.5f, false, false}),
    [](const ::testing::TestParamInfo<TabletCase>& info) { return std::string(info.param.name); });

TEST_F(PointerInputViewTest, APenKeepsItsIdAcrossContactsAndEndsAndAnotherPenGetsItsOwn) {
    const QPointingDevice tip = Stylus(QPointingDevice::PointerType::Pen, 11);
    const QPointingDevice eraser = Stylus(QPointingDevice::PointerType::Eraser, 11);
    const QPointingDevice otherPen = Stylus(QPointingDevice::PointerType::Pen, 12);
    // The order matters for the indexes below: presses 0, 1 and 2 are the tip, the eraser and the
    // tip again, all with serial 11, and press 3 is the pen with serial 12.
    for (const QPointingDevice* device : {&tip, &eraser, &tip, &otherPen}) {
        SendTablet(*device, QEvent::TabletPress, {50, 50}, 0.5, 0, 0, Qt::LeftButton, Qt::LeftButton);
        SendTablet(*device, QEvent::TabletRelease, {50, 50}, 0, 0, 0, Qt::LeftButton, Qt::NoButton);
    }
    // Four contacts of one press and one release each.
    ASSERT_EQ(seen.size(), 8u);
    std::vector<quint32> pressIds;
    for (const Seen& s : seen) {
        if (s.event == RoutedEvent::PointerPressed)
            pressIds.push_back(s.point.PointerId);
        else
            EXPECT_EQ(s.event, RoutedEvent::PointerReleased);
    }
    // Turning the pen round or lifting it between contacts must not change its id; only another
    // serial does.
    EXPECT_EQ(pressIds[0], pressIds[1]);
    EXPECT_EQ(pressIds[0], pressIds[2]);
    EXPECT_NE(pressIds[0], pressIds[3]);
    // Pen ids fill the range from their own base up to, but not including, the touch base, so an
    // id alone tells the two kinds apart.
    for (quint32 id : pressIds) {
        EXPECT_GE(id, PenPointerIdBase);
        EXPECT_LT(id, TouchPointerIdBase);
    }
    // The second entry is the release of the first contact.
    EXPECT_FALSE(seen[1].point.IsInContact);
}

TEST_F(PointerInputViewTest, EveryFingerIsItsOwnTouchPointerOutsideTheMouseAndPenIds) {
    // Static, so the touch screen is registered once and stays registered after the test ends.
    static QPointingDevice* touchScreen = QTest::createTouchDevice();
    // A touch sequence is sent when the temporary object dies at the end of the statement, so each
    // of these lines delivers one touch event that holds both fingers.
    QTest::touchEvent(Viewport(), touchScreen).press(0, {100, 100}, Viewport()).press(1, {300, 200}, Viewport());
    QTest::touchEvent(Viewport(), touchScreen).stationary(0).move(1, {310, 205}, Viewport());
    QTest::touchEvent(Viewport(), touchScreen).release(0, {100, 100}, Viewport()).release(1, {310, 205}, Viewport());

    std::vector<RoutedEvent> events;
    for (const Seen& s : seen)
        events.push_back(s.event);
    // The stationary finger raises nothing.
    EXPECT_EQ(events, (std::vector<RoutedEvent>{RoutedEvent::PointerPressed, RoutedEvent::PointerPressed,
                                                RoutedEvent::PointerMoved, RoutedEvent::PointerReleased,
                                                RoutedEvent::PointerReleased}));
    // The comparison above doesn't stop the test when it fails, so the size is asserted before
    // entries are read by index.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_NE(seen[0].point.PointerId, seen[1].point.PointerId);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.point.DeviceType, PointerDeviceType::Touch);
        EXPECT_GE(s.point.PointerId, TouchPointerIdBase);
        // The contact area must lie around the reported position, wherever the finger is.
        EXPECT_EQ(s.point.Properties.ContactRect.center(), s.point.Position);
    }
    // Entries 1 and 2 are the second finger's press at (300, 200) and its move to (310, 205); both
    // must carry the same id.
    EXPECT_EQ(seen[1].point.Position, QPointF(300, 200));
    EXPECT_EQ(seen[2].point.Position, QPointF(310, 205));
    EXPECT_EQ(seen[2].point.PointerId, seen[1].point.PointerId);
    EXPECT_TRUE(seen[2].point.IsInContact);
    EXPECT_FALSE(seen[4].point.IsInContact);
}

TEST_F(PointerInputViewTest, MouseButtonsBecomeOneMousePointer) {
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, {40, 60});
    QTest::mouseMove(Viewport(), {45, 62});
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, {45, 62});
    // The right button goes down 25 pixels away from the last release with no move sent in
    // between, so the five events give exactly five entries.
    QTest::mousePress(Viewport(), Qt::RightButton, {}, {70, 80});
    QTest::mouseRelease(Viewport(), Qt::RightButton, {}, {70, 80});

    ASSERT_EQ(seen.size(), 5u);
    // The id stays the same whichever button is down; the buttons show only in the properties.
    for (const Seen& s : seen) {
        EXPECT_EQ(s.point.PointerId, MousePointerId);
        EXPECT_EQ(s.point.DeviceType, PointerDeviceType::Mouse);
    }
    EXPECT_EQ(seen[0].event, RoutedEvent::PointerPressed);
    EXPECT_TRUE(seen[0].point.IsInContact);
    EXPECT_TRUE(seen[0].point.Properties.IsLeftButtonPressed);
    EXPECT_FALSE(seen[0].point.Properties.IsRightButtonPressed);
    EXPECT_EQ(seen[1].event, RoutedEvent::PointerMoved);
    EXPECT_EQ(seen[1].point.Position, QPointF(45, 62));
    EXPECT_EQ(seen[2].event, RoutedEvent::PointerReleased);
    EXPECT_FALSE(seen[2].point.IsInContact);
    // Entry 3 is the right press. The left button was released before it and must no longer be
    // reported as held.
    EXPECT_TRUE(seen[3].point.Properties.IsRightButtonPressed);
    EXPECT_FALSE(seen[3].point.Properties.IsLeftButtonPressed);
}

TEST_F(PointerInputViewTest, WheelTurnsReachTheElementUnderTheMouse) {
    // The empty braces are the pixel delta, and the angle delta follows. Qt counts angles in
    // eighths of a degree, so -120 is 15 degrees, one notch of a common wheel, and it must arrive
    // with its sign.
    QWheelEvent wheel({200, 100}, Viewport()->mapToGlobal(QPointF(200, 100)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Viewport(), &wheel);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, RoutedEvent::PointerWheelChanged);
    EXPECT_EQ(seen[0].point.Properties.MouseWheelDelta, -120);
    EXPECT_EQ(seen[0].point.Position, QPointF(200, 100));
}

// Mouse events Qt makes from touch or pen repeat a contact that was routed already.
struct SynthesizedCase {
    const char* name;
    QInputDevice::DeviceType deviceType;
    QPointingDevice::PointerType pointerType;
    // True when the event itself is marked as made by the system; otherwise only its device tells
    // where it came from.
    bool bySystem;
};

class SynthesizedMouse : public PointerInputViewTest, public ::testing::WithParamInterface<SynthesizedCase> {};

TEST_P(SynthesizedMouse, IsDropped) {
    const SynthesizedCase& c = GetParam();
    const QPointingDevice device(QStringLiteral("source"), 90, c.deviceType, c.pointerType,
                                 QInputDevice::Capability::Position, 1, 1);
    const QPointF pos(100, 100);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QMouseEvent press =
        c.bySystem ? QMouseEvent(QEvent::MouseButtonPress, pos, pos, Viewport()->mapToGlobal(pos), Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier, Qt::MouseEventSynthesizedBySystem, &device)
                   : QMouseEvent(QEvent::MouseButtonPress, pos, Viewport()->mapToGlobal(pos), Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier, &device);
    QT_WARNING_POP
    EXPECT_EQ(PointerInputConverter::IsSynthesized(press), true);
    // Beyond the converter's own verdict, the event is sent through the view to show that the grid
    // hears nothing of it.
    QCoreApplication::sendEvent(Viewport(), &press);
    EXPECT_TRUE(seen.empty());
}

// The last case uses a plain mouse as its device, so nothing but the mark on the event can get it
// dropped; the first two rely on the device alone.
INSTANTIATE_TEST_SUITE_P(PointerInput, SynthesizedMouse,
                         ::testing::Values(SynthesizedCase{"FromTouchScreen", QInputDevice::DeviceType::TouchScreen,
                                                           QPointingDevice::PointerType::Finger, false},
                                           SynthesizedCase{"FromStylus", QInputDevice::DeviceType::Stylus,
                                                           QPointingDevice::PointerType::Pen, false},
                                           SynthesizedCase{"MarkedBySystem", QInputDevice::DeviceType::Mouse,
                                                           QPointingDevice::PointerType::Generic, true}),
                         [](const ::testing::TestParamInfo<SynthesizedCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace mq::platform
