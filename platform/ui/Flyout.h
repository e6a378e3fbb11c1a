#pragma once

class QWidget;

namespace mq::platform {

// Where a flyout opens against the element it is attached to.
enum class FlyoutPlacement {
    Below, // under the element, its left edge at the element's; above it where the screen ends
    Above, // centred over the element
};

// Opens a popup attached to an element. The popup opens once the event that
// asked for it is over: a button that acts on its press would otherwise
// hand that same press to the new popup, which takes it for a press outside
// itself and closes at once. Returns at once.
void ShowAttachedFlyout(QWidget* flyout, QWidget* anchor, FlyoutPlacement placement);

} // namespace mq::platform
