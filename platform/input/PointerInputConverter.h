#pragma once

#include "platform/input/PointerPoint.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

class QEventPoint;
class QMouseEvent;
class QPointingDevice;
class QTabletEvent;
class QTouchEvent;
class QWheelEvent;

namespace mq::platform {

enum class PointerEventKind {
    Pressed,
    Moved,
    Released,
    Canceled,
    WheelChanged,
    // The pointer left the view or the pen left proximity.
    Left,
};

// One pointer sample with what happened to it: the neutral input every
// consumer sees, so nothing above the view reads a Qt event.
struct PointerInput {
    PointerEventKind Kind = PointerEventKind::Moved;
    PointerPoint Point;
    Qt::KeyboardModifiers Modifiers;
};

// Turns Qt's tablet, touch and mouse events into pointer inputs. Positions
// stay in the coordinates of the widget the event was delivered to. Keeps the
// little state the conversion needs: which pens and fingers are down and the
// pen ids handed out, so a stylus keeps its id for the life of the converter.
class PointerInputConverter {
public:
    PointerInputConverter();

    std::optional<PointerInput> FromTablet(const QTabletEvent& event);
    // One input per touch point that changed; stationary points are left out.
    std::vector<PointerInput> FromTouch(const QTouchEvent& event);
    // Nothing for mouse events synthesised from touch or pen: those arrive on their own.
    std::optional<PointerInput> FromMouse(const QMouseEvent& event);
    std::optional<PointerInput> FromWheel(const QWheelEvent& event);
    // The mouse leaving the view.
    PointerInput MouseLeft() const;

    static bool IsSynthesized(const QMouseEvent& event);

    // Qt offers no way to give a synthetic touch point a contact size, so
    // tests tell it here; without one each point's ellipseDiameters count.
    using ContactSizeSource = std::function<QSizeF(const QEventPoint& point)>;
    static void SetContactSizeSourceForTesting(ContactSizeSource source);

private:
    quint32 PenId(const QPointingDevice* device);
    std::uint64_t Timestamp(quint64 eventMilliseconds) const;

    QElapsedTimer _clock;
    QHash<qint64, quint32> _penIds;
    quint32 _nextPenId = PenPointerIdBase;
    QSet<quint32> _pensInContact;
    QSet<quint32> _touchesDown;
};

} // namespace mq::platform
