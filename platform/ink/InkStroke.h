#pragma once

#include "platform/ink/InkDrawingAttributes.h"
#include "platform/ink/InkPoint.h"

#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <vector>

namespace mq::platform {

using InkPointList = std::vector<InkPoint>;

class InkStroke;
using InkStrokePtr = std::shared_ptr<InkStroke>;

// One stroke. Its points are immutable and shared: clones and copies of a
// stroke cost no copy of the points. The point transform (an affine 3x2
// matrix) maps the stored points to the page.
class InkStroke {
public:
    InkStroke(std::shared_ptr<const InkPointList> points, InkDrawingAttributes attributes,
              QTransform pointTransform = QTransform());

    // Unique for the life of the process; a clone gets a new one.
    std::uint32_t Id() const { return _id; }

    bool Selected() const { return _selected; }
    void SetSelected(bool selected) { _selected = selected; }

    const QTransform& PointTransform() const { return _pointTransform; }
    void SetPointTransform(const QTransform& transform) { _pointTransform = transform; }

    const InkDrawingAttributes& DrawingAttributes() const { return _attributes; }
    void SetDrawingAttributes(const InkDrawingAttributes& attributes) { _attributes = attributes; }

    const InkPointList& GetInkPoints() const { return *_points; }
    const std::shared_ptr<const InkPointList>& PointData() const { return _points; }

    // The transformed points' bounds, widened by half the pen size on each side.
    QRectF BoundingRect() const;

    // Points (shared), attributes and transform; not the selection.
    InkStrokePtr Clone() const;

private:
    std::uint32_t _id;
    bool _selected = false;
    std::shared_ptr<const InkPointList> _points;
    InkDrawingAttributes _attributes;
    QTransform _pointTransform;
};

} // namespace mq::platform
