#include "canvas/LineF.h"

namespace mq {

namespace {

// Both non-zero and of one sign: the two points lie strictly on one side.
bool SameSide(double a, double b) {
    return a != 0 && b != 0 && ((a > 0) == (b > 0));
}

} // namespace

std::optional<QPointF> LineF::Intersection(const LineF& other) const {
    const double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
    const double x3 = other.X1, y3 = other.Y1, x4 = other.X2, y4 = other.Y2;

    // The line through this segment, and which side of it the other's ends lie on.
    const double a1 = y2 - y1;
    const double b1 = x1 - x2;
    const double c1 = x2 * y1 - x1 * y2;
    const double r3 = a1 * x3 + b1 * y3 + c1;
    const double r4 = a1 * x4 + b1 * y4 + c1;
    if (SameSide(r3, r4))
        return std::nullopt;

    // And the other way round.
    const double a2 = y4 - y3;
    const double b2 = x3 - x4;
    const double c2 = x4 * y3 - x3 * y4;
    const double r1 = a2 * x1 + b2 * y1 + c2;
    const double r2 = a2 * x2 + b2 * y2 + c2;
    if (SameSide(r1, r2))
        return std::nullopt;

    const double denom = a1 * b2 - a2 * b1;
    if (denom == 0)
        return std::nullopt;
    return QPointF((b1 * c2 - b2 * c1) / denom, (a2 * c1 - a1 * c2) / denom);
}

QList<QPointF> LineF::Intersects(const RectangleF& rectangle) const {
    const QPointF topLeft(rectangle.Left, rectangle.Top);
    const QPointF topRight(rectangle.Right, rectangle.Top);
    const QPointF bottomLeft(rectangle.Left, rectangle.Bottom);
    const QPointF bottomRight(rectangle.Right, rectangle.Bottom);
    const LineF edges[] = {
        {topLeft, bottomLeft}, {topLeft, topRight}, {topRight, bottomRight}, {bottomLeft, bottomRight}};
    QList<QPointF> crossings;
    for (const LineF& edge : edges) {
        if (const std::optional<QPointF> crossing = Intersection(edge))
            crossings.append(*crossing);
    }
    return crossings;
}

} // namespace mq
