/*
 * Holds one pointer input in viewport coordinates and converts it to an element's coordinates only
 * when a handler asks, so the same object can serve every element on its route.
 */
#include "platform/ui/PointerRoutedEventArgs.h"

#include "platform/ui/PageView.h"
#include "platform/ui/UIElement.h"

namespace mq::platform {

PointerRoutedEventArgs::PointerRoutedEventArgs(const PointerInput& input, const PageView* view,
                                               UIElement* originalSource)
    : KeyModifiers(input.Modifiers), _viewportPoint(input.Point), _kind(input.Kind), _view(view),
      _originalSource(originalSource) {
    Pointer.PointerId = input.Point.PointerId;
    Pointer.PointerDeviceType = input.Point.DeviceType;
    Pointer.IsInContact = input.Point.IsInContact;
    Pointer.IsInRange = input.Kind != PointerEventKind::Left && input.Kind != PointerEventKind::Canceled;
}

PointerPoint PointerRoutedEventArgs::GetCurrentPoint(const UIElement* relativeTo) const {
    // The view is a guarded pointer: once it is destroyed, the point comes back unconverted,
    // whatever relativeTo is.
    if (!_view)
        return _viewportPoint;
    return _view->PointRelativeTo(_viewportPoint, relativeTo);
}

} // namespace mq::platform
