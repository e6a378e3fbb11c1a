/*
 * Maps points step by step relative to the centre and derives the equivalent matrix from that same
 * mapping.
 */
#include "platform/core/CompositeTransform.h"

#include <cmath>
#include <numbers>

namespace mq::platform {

namespace {
double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}
} // namespace

QPointF CompositeTransform::Transform(QPointF point) const {
    const double x0 = point.x() - CenterX;
    const double y0 = point.y() - CenterY;
    const double x1 = x0 * ScaleX;
    const double y1 = y0 * ScaleY;
    // Both skews start from the scaled x1 and y1, so neither feeds into the other.
    const double x2 = x1 + y1 * std::tan(Radians(SkewX));
    const double y2 = y1 + x1 * std::tan(Radians(SkewY));
    const double c = std::cos(Radians(Rotation));
    const double s = std::sin(Radians(Rotation));
    // With Rotation 90 about the origin, (1, 0) goes to (0, 1), which is downwards on screen.
    const double x3 = x2 * c - y2 * s;
    const double y3 = x2 * s + y2 * c;
    return {x3 + CenterX + TranslateX, y3 + CenterY + TranslateY};
}

QTransform CompositeTransform::ToQTransform() const {
    // The mapping is affine: read it off the images of the origin and the unit vectors.
    const QPointF o = Transform({0, 0});
    const QPointF ex = Transform({1, 0}) - o;
    const QPointF ey = Transform({0, 1}) - o;
    // QTransform multiplies row vectors, so the image of each unit vector fills a row, not a
    // column.
    return QTransform(ex.x(), ex.y(), ey.x(), ey.y(), o.x(), o.y());
}

} // namespace mq::platform
