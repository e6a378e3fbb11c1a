#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace mq::platform {

enum class InkAnalysisDrawingKind {
    Drawing,
    Circle,
    Ellipse,
    Triangle,
    IsoscelesTriangle,
    EquilateralTriangle,
    RightTriangle,
    Quadrilateral,
    Rectangle,
    Square,
    Diamond,
    Trapezoid,
    Parallelogram,
    Pentagon,
    Hexagon
};

// What one stroke looks like. Polygons carry their corners in order around
// the outline (clockwise on screen); circles and ellipses carry the ends of
// their axes in order around the outline, so a rotated ellipse can be
// redrawn from them. A Drawing carries no points.
struct RecognizedShape {
    InkAnalysisDrawingKind Kind = InkAnalysisDrawingKind::Drawing;
    QList<QPointF> Points;
    QPointF Center;
    QRectF BoundingRect;
};

// Recognises a single closed stroke, given in page coordinates, as one of
// the shapes above; anything else is a Drawing. Pure geometry, fast enough
// to run inline while strokes are collected.
RecognizedShape RecognizeShape(const std::vector<QPointF>& points);

} // namespace mq::platform
