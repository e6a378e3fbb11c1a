/*
 * Turns plain positions or full ink points into strokes that carry the builder's current default
 * attributes, copying the caller's list into a new shared one.
 */
#include "platform/ink/InkStrokeBuilder.h"

namespace mq::platform {

InkStrokePtr InkStrokeBuilder::CreateStroke(const QList<QPointF>& points) const {
    auto inkPoints = std::make_shared<InkPointList>();
    inkPoints->reserve(points.size());
    for (const QPointF& position : points)
        inkPoints->push_back(InkPoint{position, 0.5f, 0, 0, 0});
    return std::make_shared<InkStroke>(std::move(inkPoints), _attributes);
}

// The transform is stored with the stroke, not applied: the points keep the coordinates they came
// with.
InkStrokePtr InkStrokeBuilder::CreateStrokeFromInkPoints(const QList<InkPoint>& points,
                                                         const QTransform& transform) const {
    auto inkPoints = std::make_shared<InkPointList>(points.begin(), points.end());
    return std::make_shared<InkStroke>(std::move(inkPoints), _attributes, transform);
}

} // namespace mq::platform
