#pragma once

// Pointer meanings that Qt widgets do not give directly, for any widget that
// needs them (toolbar buttons, the pen and colour selector):
//  - Entered with IsInContact set when a pen, finger or held mouse slides onto
//    the widget, or a pen or finger lands on it (Qt keeps delivering to the
//    widget the contact started on, so nobody else hears of it);
//  - Pressed and Released whether or not a child widget handled the event;
//  - Exited with the device type of the pointer that left;
//  - Canceled when a contact the widget saw pressed ends without a release
//    reaching it (touch cancel, grab lost, window left).
// Usage: `auto* t = new PointerTracker(widget);` then connect to its signals.
// The tracker is owned by the widget and reads the application's raw pointer
// events (mouse, tablet, touch) through one shared application event filter;
// mouse events that Qt synthesises from touch or pen are not counted twice.

#include "platform/input/PointerPoint.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace mq {

// One pointer as a tracker reports it.
struct TrackedPointer {
    // Mouse 1, pens and touch contacts as the input layer numbers them.
    quint32 PointerId = platform::MousePointerId;
    platform::PointerDeviceType DeviceType = platform::PointerDeviceType::Mouse;
    // A mouse with a button held, a pen touching, a finger down.
    bool IsInContact = false;
    // In the tracked widget's coordinates.
    QPointF Position;
    QPointF GlobalPosition;
};

class PointerTracker : public QObject {
    Q_OBJECT
public:
    // Tracks target for as long as both live; the tracker is target's child.
    explicit PointerTracker(QWidget* target);
    ~PointerTracker() override;

    QWidget* Target() const { return _target; }
    // Pointers currently over the target.
    int PointersOver() const;
    // Whether any pointer over the target is in contact.
    bool AnyInContact() const;

signals:
    void Entered(const mq::TrackedPointer& pointer);
    void Moved(const mq::TrackedPointer& pointer);
    void Exited(const mq::TrackedPointer& pointer);
    // A contact that starts while over the target.
    void Pressed(const mq::TrackedPointer& pointer);
    // A contact that ends over the target, or that started over it, wherever it ends.
    void Released(const mq::TrackedPointer& pointer);
    // A contact the target saw start that ended without a release.
    void Canceled(const mq::TrackedPointer& pointer);

private:
    friend class PointerTrackerHub;
    QPointer<QWidget> _target;
};

} // namespace mq
