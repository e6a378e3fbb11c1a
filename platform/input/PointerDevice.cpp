/*
 * Lists the pointing devices by running each of Qt's input devices through a type mapping and
 * dropping those that map to nothing. A list set for testing sits in a function-local static and
 * replaces the real one until it is reset.
 */
#include "platform/input/PointerDevice.h"

#include <QInputDevice>

namespace mq::platform {

namespace {

std::optional<QList<PointerDeviceInfo>>& TestDevices() {
    static std::optional<QList<PointerDeviceInfo>> devices;
    return devices;
}

std::optional<PointerDeviceType> TypeOf(QInputDevice::DeviceType type) {
    switch (type) {
    case QInputDevice::DeviceType::TouchScreen:
        return PointerDeviceType::Touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return PointerDeviceType::Pen;
    case QInputDevice::DeviceType::Mouse:
        return PointerDeviceType::Mouse;
    default:
        // A touch pad moves the cursor as a mouse does, but it is no touch digitiser.
        return std::nullopt;
    }
}

} // namespace

QList<PointerDeviceInfo> GetPointerDevices() {
    // This tests whether a list was set, not whether it holds anything: an empty list also counts,
    // so a test can pretend there are no devices.
    if (const auto& devices = TestDevices())
        return *devices;
    QList<PointerDeviceInfo> devices;
    for (const QInputDevice* device : QInputDevice::devices()) {
        if (const auto type = TypeOf(device->type()))
            devices.append({*type, device->name()});
    }
    return devices;
}

void SetPointerDevicesForTesting(std::optional<QList<PointerDeviceInfo>> devices) {
    TestDevices() = std::move(devices);
}

} // namespace mq::platform
