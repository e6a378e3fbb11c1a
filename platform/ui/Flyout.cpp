/*
 * Positions a popup beside its anchor in global coordinates and shows it from a zero-delay timer.
 * Measuring waits for that later turn of the event loop too, so the place fits the sizes of that
 * moment.
 */
#include "platform/ui/Flyout.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace mq::platform {

namespace {

QPoint Place(QWidget* flyout, QWidget* anchor, FlyoutPlacement placement) {
    flyout->adjustSize();
    const QSize size = flyout->sizeHint();
    QPoint at;
    if (placement == FlyoutPlacement::Above) {
        const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
        at = QPoint(top.x() - size.width() / 2, top.y() - size.height());
    } else {
        at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    }
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // When the popup is wider than the screen, the inner max keeps the upper bound from
        // falling below the lower one, which std::clamp forbids.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        if (placement == FlyoutPlacement::Below && at.y() + size.height() > area.bottom())
            at.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - size.height()));
        if (placement == FlyoutPlacement::Above && at.y() < area.top())
            at.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    }
    return at;
}

} // namespace

void ShowAttachedFlyout(QWidget* flyout, QWidget* anchor, FlyoutPlacement placement) {
    if (!flyout || !anchor)
        return;
    // With the flyout as the timer's context, its destruction drops the call; the anchor can go
    // separately, hence its own guard.
    QTimer::singleShot(0, flyout, [flyout, anchor = QPointer<QWidget>(anchor), placement] {
        if (!anchor || !anchor->isVisible())
            return;
        flyout->move(Place(flyout, anchor, placement));
        flyout->show();
    });
}

} // namespace mq::platform
