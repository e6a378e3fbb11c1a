#pragma once

#include "platform/input/PointerInputConverter.h"
#include "platform/input/PointerPoint.h"

#include <QPointF>
#include <QPointer>

namespace mq::platform {

class PageView;
class UIElement;

// The pointer an event is about, as the platform's Pointer.
struct Pointer {
    quint32 PointerId = MousePointerId;
    platform::PointerDeviceType PointerDeviceType = platform::PointerDeviceType::Mouse;
    bool IsInContact = false;
    bool IsInRange = true;
};

enum class HoldingState { Started, Completed, Canceled };

// Every routed pointer event of an element, and the gestures made from them.
enum class RoutedEvent {
    PointerPressed,
    PointerMoved,
    PointerReleased,
    PointerEntered,
    PointerExited,
    PointerCanceled,
    PointerCaptureLost,
    PointerWheelChanged,
    Tapped,
    DoubleTapped,
    RightTapped,
    Holding,
};

// The data of one routed pointer event. The same object travels up the
// element tree, so a handler that sets Handled stops the bubbling.
class PointerRoutedEventArgs {
public:
    PointerRoutedEventArgs(const PointerInput& input, const PageView* view, UIElement* originalSource);

    bool Handled = false;
    platform::Pointer Pointer;
    Qt::KeyboardModifiers KeyModifiers;
    // Only for Holding.
    platform::HoldingState HoldingState = platform::HoldingState::Started;

    // The deepest element hit, where the event started.
    UIElement* OriginalSource() const { return _originalSource; }
    // The point in relativeTo's coordinates; nullptr gives the view's viewport (window) coordinates.
    PointerPoint GetCurrentPoint(const UIElement* relativeTo) const;
    QPointF GetPosition(const UIElement* relativeTo) const { return GetCurrentPoint(relativeTo).Position; }

    PointerEventKind Kind() const { return _kind; }

private:
    PointerPoint _viewportPoint;
    PointerEventKind _kind;
    QPointer<const PageView> _view;
    QPointer<UIElement> _originalSource;
};

} // namespace mq::platform
