#pragma once

#include "platform/ink/InkStroke.h"

#include <QList>
#include <QPointF>

namespace mq::platform {

class InkStrokeBuilder {
public:
    void SetDefaultDrawingAttributes(const InkDrawingAttributes& attributes) { _attributes = attributes; }
    const InkDrawingAttributes& DefaultDrawingAttributes() const { return _attributes; }

    // A stroke through the positions, each with the default pressure 0.5.
    InkStrokePtr CreateStroke(const QList<QPointF>& points) const;
    InkStrokePtr CreateStrokeFromInkPoints(const QList<InkPoint>& points, const QTransform& transform) const;

private:
    InkDrawingAttributes _attributes;
};

} // namespace mq::platform
