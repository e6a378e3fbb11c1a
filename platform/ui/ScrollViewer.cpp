/*
 * Turns the two scroll bars of a scroll area into offsets counted from zero, and their signals
 * into view-change reports. Movement, whether from a glide, a direct jump or outside code, goes
 * through the bars' setValue, whose valueChanged signal leads to OffsetChanged, so reporting has a
 * single path. The offsets are read back from the bars and never stored here. Two flags shape the
 * reports: one marks steps made by the animation itself, the other a pan in progress.
 */
#include "platform/ui/ScrollViewer.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QPointF>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace mq::platform {

// The constructor parents the viewer to the area, which is how a later call finds it here. The
// search stays with direct children, so the viewer of a scroll area nested inside this one is not
// returned by mistake.
ScrollViewer* ScrollViewer::Of(QAbstractScrollArea* area) {
    if (!area)
        return nullptr;
    if (auto* existing = area->findChild<ScrollViewer*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ScrollViewer(area);
}

ScrollViewer::ScrollViewer(QAbstractScrollArea* area) : QObject(area), _area(area) {
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ScrollViewer::OffsetChanged);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollViewer::OffsetChanged);
    // A longer or shorter content changes what the view shows of it, at the same offsets.
    connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollViewer::ExtentChanged);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollViewer::ExtentChanged);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(AnimationDurationMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!_area)
            return;
        const QPointF offset = value.toPointF();
        // setValue emits valueChanged synchronously, so OffsetChanged runs while this flag is set;
        // without it the animation's first step would look like foreign scrolling and stop the
        // glide.
        _stepping = true;
        _area->horizontalScrollBar()->setValue(_area->horizontalScrollBar()->minimum() +
                                               static_cast<int>(std::lround(offset.x())));
        _area->verticalScrollBar()->setValue(_area->verticalScrollBar()->minimum() +
                                             static_cast<int>(std::lround(offset.y())));
        _stepping = false;
    });
    // The last step still arrives while the animation is running and is reported as intermediate,
    // so the end needs its own final report. Stopping a glide early does not emit finished.
    connect(_animation, &QVariantAnimation::finished, this, &ScrollViewer::ReportFinal);
}

// Measured from the bar's minimum: a value of 30 with a minimum of 10 gives 20. Without an area
// the result is 0.
double ScrollViewer::HorizontalOffset() const {
    return _area ? _area->horizontalScrollBar()->value() - _area->horizontalScrollBar()->minimum() : 0.0;
}

double ScrollViewer::VerticalOffset() const {
    return _area ? _area->verticalScrollBar()->value() - _area->verticalScrollBar()->minimum() : 0.0;
}

double ScrollViewer::ViewportWidth() const {
    return _area ? _area->viewport()->width() : 0.0;
}

double ScrollViewer::ViewportHeight() const {
    return _area ? _area->viewport()->height() : 0.0;
}

double ScrollViewer::ScrollableWidth() const {
    return _area ? _area->horizontalScrollBar()->maximum() - _area->horizontalScrollBar()->minimum() : 0.0;
}

double ScrollViewer::ScrollableHeight() const {
    return _area ? _area->verticalScrollBar()->maximum() - _area->verticalScrollBar()->minimum() : 0.0;
}

bool ScrollViewer::ChangeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset,
                              std::optional<float>, bool disableAnimation) {
    // Checked before the glide is stopped, so a refused call leaves it running. A NaN would pass
    // through std::clamp unchanged.
    if ((horizontalOffset && !std::isfinite(*horizontalOffset)) || (verticalOffset && !std::isfinite(*verticalOffset)))
        return false;
    if (!_area)
        return false;
    const QPointF from(HorizontalOffset(), VerticalOffset());
    // With a scrollable height of 400, a request for 1000 ends at 400 and one for -5 at 0.
    const QPointF to(std::clamp(horizontalOffset.value_or(from.x()), 0.0, ScrollableWidth()),
                     std::clamp(verticalOffset.value_or(from.y()), 0.0, ScrollableHeight()));
    _animation->stop();
    if (disableAnimation || from == to) {
        _area->horizontalScrollBar()->setValue(_area->horizontalScrollBar()->minimum() +
                                               static_cast<int>(std::lround(to.x())));
        _area->verticalScrollBar()->setValue(_area->verticalScrollBar()->minimum() +
                                             static_cast<int>(std::lround(to.y())));
        return true;
    }
    _animation->setStartValue(from);
    _animation->setEndValue(to);
    _animation->start();
    return true;
}

bool ScrollViewer::IsAnimating() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void ScrollViewer::SetIsManipulating(bool manipulating) {
    // Repeating the current value must not send a second final report.
    if (manipulating == _manipulating)
        return;
    _manipulating = manipulating;
    if (manipulating)
        _animation->stop();
    else
        ReportFinal();
}

void ScrollViewer::OffsetChanged() {
    // Someone else scrolled (a pan, the wheel): the glide gives way.
    if (!_stepping && IsAnimating())
        _animation->stop();
    emit ViewChanging();
    emit ViewChanged(IsAnimating() || _manipulating);
}

// The offsets have not moved here, so ViewChanging is not emitted.
void ScrollViewer::ExtentChanged() {
    emit ViewChanged(IsAnimating() || _manipulating);
}

void ScrollViewer::ReportFinal() {
    emit ViewChanged(false);
}

} // namespace mq::platform
