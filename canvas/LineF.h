#pragma once

#include "canvas/RectangleF.h"

#include <QList>
#include <QPointF>
#include <optional>

namespace mq {

// A segment from (X1, Y1) to (X2, Y2).
class LineF {
public:
    LineF(QPointF from, QPointF to) : X1(from.x()), Y1(from.y()), X2(to.x()), Y2(to.y()) {}

    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;

    // Where the two segments cross; an end point lying on the other segment's
    // line counts. Parallel and collinear segments never cross.
    std::optional<QPointF> Intersection(const LineF& other) const;
    // The crossings with the rectangle's left, top, right and bottom edges, in that order.
    QList<QPointF> Intersects(const RectangleF& rectangle) const;
};

} // namespace mq
