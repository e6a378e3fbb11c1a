/*
 * Turns single Qt events into neutral pointer inputs, each with an event kind, an id from the
 * range of its device and a filled-in pointer point. Mouse and wheel events are converted from the
 * event alone. Pen and touch also depend on the sets of contacts that are down, which earlier
 * events filled, so events must pass through the same converter in the order they arrive. Mouse
 * events derived from another device are dropped, because the pen and touch paths already report
 * that contact.
 */
#include "platform/input/PointerInputConverter.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

namespace mq::platform {

namespace {
// What a contact weighs when its device cannot tell: the platform's default.
constexpr float UnknownPressure = 0.5f;

bool HasCapability(const QPointingDevice* device, QInputDevice::Capability capability) {
    return device && device->hasCapability(capability);
}

// A diameter a driver leaves unknown (negative or not a number) is none.
double Diameter(double reported) {
    return std::isfinite(reported) && reported > 0 ? reported : 0.0;
}

// Cleans each dimension by itself, so one unknown diameter does not discard the other. Centre
// (100, 50) with size (20, 10) gives the rectangle (90, 45, 20, 10); with width -1 it becomes
// (100, 45, 0, 10).
QRectF RectAround(QPointF centre, QSizeF size) {
    const double width = Diameter(size.width());
    const double height = Diameter(size.height());
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

// One source shared by all converters. It starts out as an empty function, which FromTouch takes
// as "use the diameters Qt reports".
PointerInputConverter::ContactSizeSource& ContactSizeForTesting() {
    static PointerInputConverter::ContactSizeSource source;
    return source;
}
} // namespace

// The clock has to run before the first conversion, since Timestamp reads its elapsed time
// whenever an event carries none.
PointerInputConverter::PointerInputConverter() {
    _clock.start();
}

std::uint64_t PointerInputConverter::Timestamp(quint64 eventMilliseconds) const {
    // Hand-made events carry no time; the converter's own clock keeps them ordered.
    const quint64 ms = eventMilliseconds != 0 ? eventMilliseconds : static_cast<quint64>(_clock.elapsed());
    // Pointer points count in microseconds: an event at 250 ms becomes 250000.
    return static_cast<std::uint64_t>(ms) * 1000;
}

quint32 PointerInputConverter::PenId(const QPointingDevice* device) {
    // A stylus with a serial number keeps its id across both of its ends and
    // across reconnection; otherwise the tablet's device id stands for it.
    qint64 key = -1;
    // Events without a device all share the key -1 and therefore one pen id.
    if (device) {
        key = device->uniqueId().isValid() ? device->uniqueId().numericId() : device->systemId();
    }
    // An id is handed out the first time a key is seen and its entry is never removed, so later
    // events from the same pen find it again.
    auto it = _penIds.find(key);
    if (it == _penIds.end()) {
        it = _penIds.insert(key, _nextPenId++);
        // Pen ids must stay below the touch range. Once 0xFFFF has been handed out the counter
        // reaches 0x10000, the first touch id, and starts again at 2.
        if (_nextPenId >= TouchPointerIdBase)
            _nextPenId = PenPointerIdBase;
    }
    return it.value();
}

// Derives the kind by comparing the tip's state now with the state remembered in _pensInContact,
// not from the event type alone. Tip down gives Pressed, a move with the tip down Moved, tip up
// Released, and leaving proximity after that Left.
std::optional<PointerInput> PointerInputConverter::FromTablet(const QTabletEvent& event) {
    const QPointingDevice* device = event.pointingDevice();
    PointerInput input;
    input.Modifiers = event.modifiers();
    PointerPoint& p = input.Point;
    p.PointerId = PenId(device);
    p.DeviceType = PointerDeviceType::Pen;
    p.Position = event.position();
    p.Timestamp = Timestamp(event.timestamp());

    const Qt::MouseButtons buttons = event.buttons();
    // Only the tip, reported as the left button, ends the contact. Letting go of a barrel button
    // while the tip is down leaves the pen in contact and comes out as Moved.
    const bool releasing = event.type() == QEvent::TabletRelease && event.button() == Qt::LeftButton;
    const bool leaving = event.type() == QEvent::TabletLeaveProximity;
    p.IsInContact = !releasing && !leaving && buttons.testFlag(Qt::LeftButton);

    PointerPointProperties& props = p.Properties;
    props.IsInContact = p.IsInContact;
    // A hovering pen keeps the default pressure of 0, whatever the device reports.
    if (p.IsInContact)
        props.Pressure =
            HasCapability(device, QInputDevice::Capability::Pressure) ? float(event.pressure()) : UnknownPressure;
    if (HasCapability(device, QInputDevice::Capability::XTilt))
        props.XTilt = event.xTilt();
    if (HasCapability(device, QInputDevice::Capability::YTilt))
        props.YTilt = event.yTilt();
    props.IsLeftButtonPressed = p.IsInContact;
    // Stylus side buttons come as the middle or right button; the platform
    // reports the barrel as the pen's secondary (right) button as well.
    props.IsBarrelButtonPressed = (buttons & (Qt::RightButton | Qt::MiddleButton)) != 0;
    props.IsRightButtonPressed = props.IsBarrelButtonPressed;
    props.IsEraser = event.pointerType() == QPointingDevice::PointerType::Eraser;
    props.IsInverted = props.IsEraser;
    props.ContactRect = QRectF(p.Position, QSizeF(0, 0));

    // Read before the branches below change the set, as each of them depends on the previous
    // state.
    const bool wasInContact = _pensInContact.contains(p.PointerId);
    if (leaving) {
        _pensInContact.remove(p.PointerId);
        // A pen that disappears with its tip down never sends a release, so its contact is ended
        // as Canceled; a hovering pen has simply left.
        input.Kind = wasInContact ? PointerEventKind::Canceled : PointerEventKind::Left;
    } else if (p.IsInContact && !wasInContact) {
        _pensInContact.insert(p.PointerId);
        input.Kind = PointerEventKind::Pressed;
    } else if (!p.IsInContact && wasInContact) {
        _pensInContact.remove(p.PointerId);
        input.Kind = PointerEventKind::Released;
    } else {
        // Hover in proximity, a drag, or a barrel button change.
        input.Kind = PointerEventKind::Moved;
    }
    return input;
}

std::vector<PointerInput> PointerInputConverter::FromTouch(const QTouchEvent& event) {
    std::vector<PointerInput> inputs;
    if (event.type() == QEvent::TouchCancel) {
        // The inputs are built from the remembered contacts, not from the event's points, so each
        // finger still down gets exactly one Canceled. Position stays at the default (0, 0), so
        // consumers should go by the id.
        for (quint32 id : std::as_const(_touchesDown)) {
            PointerInput input;
            input.Kind = PointerEventKind::Canceled;
            input.Modifiers = event.modifiers();
            input.Point.PointerId = id;
            input.Point.DeviceType = PointerDeviceType::Touch;
            input.Point.Timestamp = Timestamp(event.timestamp());
            inputs.push_back(input);
        }
        // Forgetting the contacts keeps a second cancel from reporting them again.
        _touchesDown.clear();
        return inputs;
    }
    const QPointingDevice* device = event.pointingDevice();
    for (const QEventPoint& point : event.points()) {
        PointerInput input;
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            input.Kind = PointerEventKind::Pressed;
            break;
        case QEventPoint::State::Updated:
            input.Kind = PointerEventKind::Moved;
            break;
        case QEventPoint::State::Released:
            input.Kind = PointerEventKind::Released;
            break;
        default:
            continue;
        }
        input.Modifiers = event.modifiers();
        PointerPoint& p = input.Point;
        // Masking to 16 bits keeps touch ids between 0x10000 and 0x1FFFF, clear of the mouse and
        // the pens: point id 3 becomes 0x10003.
        p.PointerId = TouchPointerIdBase + (static_cast<quint32>(point.id()) & 0xFFFF);
        p.DeviceType = PointerDeviceType::Touch;
        p.Position = point.position();
        // The point's own time is preferred, then the event's, and if both are 0 Timestamp falls
        // back to the clock.
        p.Timestamp = Timestamp(point.timestamp() != 0 ? point.timestamp() : event.timestamp());
        p.IsInContact = input.Kind != PointerEventKind::Released;
        p.Properties.IsInContact = p.IsInContact;
        p.Properties.IsLeftButtonPressed = p.IsInContact;
        if (p.IsInContact)
            p.Properties.Pressure =
                HasCapability(device, QInputDevice::Capability::Pressure) ? float(point.pressure()) : UnknownPressure;
        // A screen that reports no contact size gives an empty rectangle at the point.
        const ContactSizeSource& testSize = ContactSizeForTesting();
        p.Properties.ContactRect = RectAround(p.Position, testSize ? testSize(point) : point.ellipseDiameters());

        // This record is what a later TouchCancel is answered from, so it has to follow each press
        // and release.
        if (input.Kind == PointerEventKind::Pressed)
            _touchesDown.insert(p.PointerId);
        else if (input.Kind == PointerEventKind::Released)
            _touchesDown.remove(p.PointerId);
        inputs.push_back(input);
    }
    return inputs;
}

void PointerInputConverter::SetContactSizeSourceForTesting(ContactSizeSource source) {
    ContactSizeForTesting() = std::move(source);
}

// Checks two signs: the source Qt marks on the event, and a device that is neither a mouse nor a
// touch pad, such as a touch screen. An event with no device passes as genuine if its source does.
bool PointerInputConverter::IsSynthesized(const QMouseEvent& event) {
    if (event.source() != Qt::MouseEventNotSynthesized)
        return true;
    const QPointingDevice* device = event.pointingDevice();
    return device && device->type() != QInputDevice::DeviceType::Mouse &&
           device->type() != QInputDevice::DeviceType::TouchPad;
}

std::optional<PointerInput> PointerInputConverter::FromMouse(const QMouseEvent& event) {
    if (IsSynthesized(event))
        return std::nullopt;
    PointerInput input;
    input.Modifiers = event.modifiers();
    PointerPoint& p = input.Point;
    p.PointerId = MousePointerId;
    p.DeviceType = PointerDeviceType::Mouse;
    p.Position = event.position();
    p.Timestamp = Timestamp(event.timestamp());

    // Qt reports the buttons as they are after the event: a press includes the new button, a
    // release no longer does.
    const Qt::MouseButtons buttons = event.buttons();
    // The mouse is in contact while any button is down, as on the platform.
    p.IsInContact = buttons != Qt::NoButton;
    p.Properties.IsInContact = p.IsInContact;
    p.Properties.IsLeftButtonPressed = buttons.testFlag(Qt::LeftButton);
    p.Properties.IsRightButtonPressed = buttons.testFlag(Qt::RightButton);
    p.Properties.Pressure = p.IsInContact ? UnknownPressure : 0;
    p.Properties.ContactRect = QRectF(p.Position, QSizeF(0, 0));

    switch (event.type()) {
    // Qt sends a double click in place of the second press, so both are handled alike. Left down
    // alone leaves no other button and gives Pressed; adding right while left is held leaves left
    // over and gives Moved.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A second button going down is a change of the same contact.
        input.Kind = (buttons & ~event.button()) == Qt::NoButton ? PointerEventKind::Pressed : PointerEventKind::Moved;
        break;
    case QEvent::MouseButtonRelease:
        // The contact ends with the last button. Releasing left while right is still held gives
        // Moved, and releasing right afterwards gives Released.
        input.Kind = buttons == Qt::NoButton ? PointerEventKind::Released : PointerEventKind::Moved;
        if (input.Kind == PointerEventKind::Released) {
            // The released button is still reported, so handlers can tell a right click.
            p.Properties.IsLeftButtonPressed = event.button() == Qt::LeftButton;
            // On this final release a button flag can be true although IsInContact is already
            // false.
            p.Properties.IsRightButtonPressed = event.button() == Qt::RightButton;
        }
        break;
    case QEvent::MouseMove:
        input.Kind = PointerEventKind::Moved;
        break;
    default:
        return std::nullopt;
    }
    return input;
}

std::optional<PointerInput> PointerInputConverter::FromWheel(const QWheelEvent& event) {
    PointerInput input;
    input.Kind = PointerEventKind::WheelChanged;
    input.Modifiers = event.modifiers();
    PointerPoint& p = input.Point;
    p.PointerId = MousePointerId;
    p.DeviceType = PointerDeviceType::Mouse;
    p.Position = event.position();
    p.Timestamp = Timestamp(event.timestamp());
    p.IsInContact = event.buttons() != Qt::NoButton;
    p.Properties.IsInContact = p.IsInContact;
    p.Properties.IsLeftButtonPressed = event.buttons().testFlag(Qt::LeftButton);
    p.Properties.IsRightButtonPressed = event.buttons().testFlag(Qt::RightButton);
    const QPoint delta = event.angleDelta();
    // The vertical turn wins and the horizontal one counts only when there is none: (30, -120)
    // gives -120, (120, 0) gives 120.
    p.Properties.MouseWheelDelta = delta.y() != 0 ? delta.y() : delta.x();
    p.Properties.ContactRect = QRectF(p.Position, QSizeF(0, 0));
    return input;
}

// There is no event to read here, so the time comes from the converter's clock, and the position,
// buttons and modifiers keep their defaults.
PointerInput PointerInputConverter::MouseLeft() const {
    PointerInput input;
    input.Kind = PointerEventKind::Left;
    input.Point.PointerId = MousePointerId;
    input.Point.DeviceType = PointerDeviceType::Mouse;
    input.Point.Timestamp = Timestamp(0);
    return input;
}

} // namespace mq::platform
