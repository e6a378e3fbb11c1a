#pragma once

#include <QPointF>
#include <QTransform>

namespace mq::platform {

// The platform's composite transform as a value. Points are mapped in the
// platform's order: scale, then skew, then rotation, all about the centre,
// then the translation. Angles are in degrees; y grows downwards, so a
// positive rotation turns clockwise on screen.
struct CompositeTransform {
    double CenterX = 0;
    double CenterY = 0;
    double ScaleX = 1;
    double ScaleY = 1;
    double SkewX = 0;
    double SkewY = 0;
    double Rotation = 0;
    double TranslateX = 0;
    double TranslateY = 0;

    QPointF Transform(QPointF point) const;
    // The same mapping as a QTransform, for painters and graphics items.
    QTransform ToQTransform() const;

    friend bool operator==(const CompositeTransform&, const CompositeTransform&) = default;
};

} // namespace mq::platform
