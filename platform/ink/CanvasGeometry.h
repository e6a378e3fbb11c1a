#pragma once

#include "platform/ink/InkStroke.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <optional>

namespace mq::platform {

// A filled area in page coordinates that can be drawn, filled or outlined.
// One thread at a time: the whole path is made on demand.
class CanvasGeometry {
public:
    // How far, in page units, an outline may stray from the true boundary.
    static constexpr double DefaultFlatteningTolerance = 0.25;

    CanvasGeometry() = default;
    explicit CanvasGeometry(QPainterPath path);

    // The area the strokes' ink covers, exactly as the stroke renderer fills
    // it: each stroke's outline with its point transform applied, all under
    // one winding fill, so overlapping strokes make one area.
    static CanvasGeometry CreateInk(const QList<InkStrokePtr>& strokes);

    // The area's boundary alone, as closed polygons: one edge wherever filled
    // and unfilled meet, none inside the area, none crossing another. Within
    // the tolerance of the true boundary; an area too large to trace that
    // finely in bounded time is traced more coarsely, and parts less than
    // about twice the tolerance across may be left out.
    CanvasGeometry Outline(double flatteningTolerance = DefaultFlatteningTolerance) const;

    // The whole area as one path, made when first asked for.
    const QPainterPath& Path() const;
    bool IsEmpty() const { return Pieces().isEmpty(); }
    QRectF ComputeBounds() const;

private:
    const QList<QPainterPath>& Pieces() const;

    // Ink keeps its strokes, drawn in one opaque colour: the renderer fills
    // their cached outlines far faster than paths made of them, so the paths
    // are made only when asked for.
    QList<InkStrokePtr> _ink;
    // The area is the union of these, each filled by its own rule: filling
    // many small paths costs far less than filling them all as one.
    mutable std::optional<QList<QPainterPath>> _pieces;
    mutable std::optional<QPainterPath> _path;
};

} // namespace mq::platform
