/*
 * Holds a stroke's data in a checked state, so that code reading it need not test for null lists
 * or numbers that are not finite. The constructor passes points, attributes and transform through
 * the helpers below, and the setters repeat the check for what they replace. Point bounds are
 * measured once, on construction, and BoundingRect derives the placed, nib-widened rectangle from
 * them on each call. Assignment and cloning take over values that were already checked; they
 * differ in whose id the result carries.
 */
#include "platform/ink/InkStroke.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace mq::platform {

namespace {
std::uint32_t NextId() {
    // Strokes are created on the UI thread and, when files load, on workers.
    static std::atomic<std::uint32_t> next{1};
    // Relaxed order is enough: the addition is atomic, so two threads cannot draw the same number,
    // and no other data is published through the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Stands in for a null list, so the constructor and BoundingRect can dereference _points without a
// test.
const std::shared_ptr<const InkPointList>& NoPoints() {
    static const auto none = std::make_shared<const InkPointList>();
    return none;
}

bool IsUsable(const InkPoint& point) {
    return std::isfinite(point.Position.x()) && std::isfinite(point.Position.y()) && std::isfinite(point.Pressure) &&
           std::isfinite(point.TiltX) && std::isfinite(point.TiltY);
}

// A point without a place is dropped; a pressure or tilt that is no number
// is read as the device's "unknown". Points are copied only when one needs it.
std::shared_ptr<const InkPointList> UsablePoints(std::shared_ptr<const InkPointList> points) {
    if (!points)
        return NoPoints();
    // Handing back the same list, not a copy, matters to the renderer's outline cache, which is
    // keyed by the list's address.
    if (std::all_of(points->begin(), points->end(), IsUsable))
        return points;
    auto usable = std::make_shared<InkPointList>();
    usable->reserve(points->size());
    const InkPoint unknown;
    // Taken by value because the source list is const and may be shared. A point at (10, 20) with
    // a NaN pressure stays with pressure 0.5; one with a NaN x is skipped, so the result can be
    // shorter, even empty.
    for (InkPoint point : *points) {
        if (!std::isfinite(point.Position.x()) || !std::isfinite(point.Position.y()))
            continue;
        if (!std::isfinite(point.Pressure))
            point.Pressure = unknown.Pressure;
        if (!std::isfinite(point.TiltX))
            point.TiltX = unknown.TiltX;
        if (!std::isfinite(point.TiltY))
            point.TiltY = unknown.TiltY;
        usable->push_back(point);
    }
    return usable;
}

// Width and height are replaced separately, and only when not finite; a zero or negative size
// passes through.
InkDrawingAttributes UsableAttributes(InkDrawingAttributes attributes) {
    const QSizeF standard = InkDrawingAttributes{}.Size;
    if (!std::isfinite(attributes.Size.width()))
        attributes.Size.setWidth(standard.width());
    if (!std::isfinite(attributes.Size.height()))
        attributes.Size.setHeight(standard.height());
    return attributes;
}

QRectF BoundsOf(const InkPointList& points) {
    if (points.empty())
        return {};
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const InkPoint& point : points) {
        left = std::min(left, point.Position.x());
        top = std::min(top, point.Position.y());
        right = std::max(right, point.Position.x());
        bottom = std::max(bottom, point.Position.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
} // namespace

// Perspective is refused, but a transform without an inverse, such as a scale of 0, is accepted.
bool InkStroke::IsUsableTransform(const QTransform& transform) {
    if (!transform.isAffine())
        return false;
    for (double m :
         {transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(), transform.dy()})
        if (!std::isfinite(m))
            return false;
    return true;
}

// _pointBounds reads *_points, so _points has to be declared before it in the class. An unusable
// transform becomes the identity here, whereas SetPointTransform keeps the previous one.
InkStroke::InkStroke(std::shared_ptr<const InkPointList> points, InkDrawingAttributes attributes,
                     QTransform pointTransform)
    : _id(NextId()), _points(UsablePoints(std::move(points))), _pointBounds(BoundsOf(*_points)),
      _attributes(UsableAttributes(std::move(attributes))),
      _pointTransform(IsUsableTransform(pointTransform) ? pointTransform : QTransform()) {}

void InkStroke::SetPointTransform(const QTransform& transform) {
    if (!IsUsableTransform(transform))
        return;
    _pointTransform = transform;
    Changed();
}

void InkStroke::SetDrawingAttributes(const InkDrawingAttributes& attributes) {
    _attributes = UsableAttributes(attributes);
    Changed();
}

InkStroke& InkStroke::operator=(const InkStroke& other) {
    if (this == &other)
        return *this;
    // The target takes on the other stroke's id, so both then answer to the same one; Clone draws
    // a fresh id instead.
    _id = other._id;
    _selected = other._selected;
    _points = other._points;
    _pointBounds = other._pointBounds;
    _attributes = other._attributes;
    _pointTransform = other._pointTransform;
    Changed();
    return *this;
}

QRectF InkStroke::BoundingRect() const {
    if (_points->empty())
        return {};
    QRectF points;
    // Moved and scaled, the stored bounds map exactly; turned or sheared they
    // would grow, so the points are mapped one by one.
    if (_pointTransform.type() <= QTransform::TxScale) {
        points = _pointTransform.mapRect(_pointBounds);
    } else {
        double left = std::numeric_limits<double>::infinity();
        double top = left;
        double right = -left;
        double bottom = -left;
        for (const InkPoint& point : *_points) {
            const QPointF p = _pointTransform.map(point.Position);
            left = std::min(left, p.x());
            top = std::min(top, p.y());
            right = std::max(right, p.x());
            bottom = std::max(bottom, p.y());
        }
        points = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    // Half the larger nib side: a 4 by 10 nib widens the rectangle by 5 on each side. The 0.0
    // keeps a negative size from shrinking it.
    const double margin = std::max({_attributes.Size.width(), _attributes.Size.height(), 0.0}) / 2;
    return points.adjusted(-margin, -margin, margin, margin);
}

InkStrokePtr InkStroke::Clone() const {
    // Everything here was checked when this stroke was made: a selection of
    // thousands of strokes clones them all, so the points are not looked at again.
    auto clone = std::make_shared<InkStroke>(*this);
    clone->_id = NextId();
    clone->_selected = false;
    clone->_version = 0;
    return clone;
}

} // namespace mq::platform
