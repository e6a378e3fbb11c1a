#pragma once

#include <QPointF>
#include <cstdint>

namespace mq::platform {

struct InkPoint {
    QPointF Position;
    float Pressure = 0.5f;
    float TiltX = 0;
    float TiltY = 0;
    // Microseconds, as the input layer reports them; 0 when unknown.
    std::uint64_t Timestamp = 0;

    friend bool operator==(const InkPoint&, const InkPoint&) = default;
};

} // namespace mq::platform
