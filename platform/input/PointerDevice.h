#pragma once

// PointerDeviceType and the per-pointer PointerDevice live with the pointer points.
#include "platform/input/PointerPoint.h"

#include <QList>
#include <QString>
#include <optional>

namespace mq::platform {

// A pointing device the system knows of.
struct PointerDeviceInfo {
    PointerDeviceType Type = PointerDeviceType::Mouse;
    QString Name;

    friend bool operator==(const PointerDeviceInfo&, const PointerDeviceInfo&) = default;
};

// Touch screens (not touch pads), pens and airbrushes, and mice; other
// devices are not listed.
QList<PointerDeviceInfo> GetPointerDevices();
// Lists these instead of the real devices; none brings the real ones back.
void SetPointerDevicesForTesting(std::optional<QList<PointerDeviceInfo>> devices);

} // namespace mq::platform
