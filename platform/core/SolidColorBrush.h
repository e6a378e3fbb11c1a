#pragma once

#include <QColor>

namespace mq::platform {

// A brush is a colour with an opacity, as the design's solid colour brushes.
struct SolidColorBrush {
    QColor Color = Qt::transparent;
    double Opacity = 1.0;

    friend bool operator==(const SolidColorBrush&, const SolidColorBrush&) = default;
};

} // namespace mq::platform
