#include "platform/ink/InkStroke.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace mq::platform {

namespace {
std::uint32_t NextId() {
    // Strokes are created on the UI thread and, when files load, on workers.
    static std::atomic<std::uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const std::shared_ptr<const InkPointList>& NoPoints() {
    static const auto none = std::make_shared<const InkPointList>();
    return none;
}
} // namespace

InkStroke::InkStroke(std::shared_ptr<const InkPointList> points, InkDrawingAttributes attributes,
                     QTransform pointTransform)
    : _id(NextId()), _points(points ? std::move(points) : NoPoints()), _attributes(std::move(attributes)),
      _pointTransform(pointTransform) {}

InkStroke& InkStroke::operator=(const InkStroke& other) {
    if (this == &other)
        return *this;
    _id = other._id;
    _selected = other._selected;
    _points = other._points;
    _attributes = other._attributes;
    _pointTransform = other._pointTransform;
    Changed();
    return *this;
}

QRectF InkStroke::BoundingRect() const {
    if (_points->empty())
        return {};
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
    const double margin = std::max({_attributes.Size.width(), _attributes.Size.height(), 0.0}) / 2;
    return QRectF(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin));
}

InkStrokePtr InkStroke::Clone() const {
    return std::make_shared<InkStroke>(_points, _attributes, _pointTransform);
}

} // namespace mq::platform
