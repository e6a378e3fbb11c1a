#pragma once

#include <QPointF>
#include <QRectF>
#include <QtGlobal>
#include <cstdint>

namespace mq::platform {

enum class PointerDeviceType { Touch, Pen, Mouse };

// The device a pointer comes from, as the platform's PointerDevice.
struct PointerDevice {
    platform::PointerDeviceType PointerDeviceType = platform::PointerDeviceType::Mouse;
};

struct PointerPointProperties {
    // 0..1; 0.5 for a contact whose device reports no pressure, 0 when not in contact.
    float Pressure = 0;
    // Degrees, as the pen reports them; 0 for touch and mouse.
    float XTilt = 0;
    float YTilt = 0;
    bool IsInContact = false;
    bool IsRightButtonPressed = false;
    bool IsLeftButtonPressed = false;
    bool IsBarrelButtonPressed = false;
    bool IsEraser = false;
    bool IsInverted = false;
    // Where the contact touches, in the same coordinates as the point's Position.
    QRectF ContactRect;
    int MouseWheelDelta = 0;

    friend bool operator==(const PointerPointProperties&, const PointerPointProperties&) = default;
};

// The pointer ranges: the mouse is 1, pens count up from PenPointerIdBase, and
// touch contacts are offset by TouchPointerIdBase, so ids never collide.
inline constexpr quint32 MousePointerId = 1;
inline constexpr quint32 PenPointerIdBase = 2;
inline constexpr quint32 TouchPointerIdBase = 0x10000;

// One sample of a pointer. Position is in the coordinates of whoever asked for
// it (the view's viewport when it comes from the input layer).
struct PointerPoint {
    quint32 PointerId = MousePointerId;
    PointerDeviceType DeviceType = PointerDeviceType::Mouse;
    QPointF Position;
    // Microseconds.
    std::uint64_t Timestamp = 0;
    bool IsInContact = false;
    PointerPointProperties Properties;

    platform::PointerDevice PointerDevice() const { return {DeviceType}; }

    friend bool operator==(const PointerPoint&, const PointerPoint&) = default;
};

} // namespace mq::platform
