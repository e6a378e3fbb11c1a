/*
 * Checks that the pointer device list follows the devices registered with Qt, and that a pretended
 * list can take its place. The parameterised test counts every kind, registers one device, expects
 * only the matching count to rise, then deletes the device and expects the old counts. Working
 * from counts taken beforehand lets it run on a machine that has pointer devices of its own.
 */
#include "platform/input/PointerDevice.h"

#include <QInputDevice>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace mq::platform {
namespace {

// Asks for the list anew on each call, so calls made before and after a device is added can
// differ.
qsizetype Count(PointerDeviceType type) {
    qsizetype count = 0;
    for (const PointerDeviceInfo& device : GetPointerDevices())
        count += device.Type == type ? 1 : 0;
    return count;
}

struct DeviceCase {
    const char* name;
    QInputDevice::DeviceType registered;
    // Empty for a device that Qt registers but that must count as none of the three kinds.
    std::optional<PointerDeviceType> listedAs;
};

class PointerDeviceKinds : public ::testing::TestWithParam<DeviceCase> {};

// Each case adds one real device to the system's list and sees which kind it counts as.
TEST_P(PointerDeviceKinds, ListsTheSystemsDeviceAsItsKind) {
    const qsizetype touch = Count(PointerDeviceType::Touch);
    const qsizetype pen = Count(PointerDeviceType::Pen);
    const qsizetype mouse = Count(PointerDeviceType::Mouse);
    // The caller owns the device; deleting it takes it off the system's list again.
    auto device = std::unique_ptr<QPointingDevice>(QTest::createTouchDevice(GetParam().registered));
    // Without this check, the cases that expect no change would also pass if nothing had been
    // registered.
    ASSERT_TRUE(QInputDevice::devices().contains(device.get()));

    // An empty optional equals no kind, so a touch pad leaves all three counts as they were. For a
    // stylus with one pen present before, the pen count must be 1 + 1 = 2 and the others
    // unchanged.
    const auto expected = [&](PointerDeviceType type, qsizetype before) {
        return before + (GetParam().listedAs == type ? 1 : 0);
    };
    EXPECT_EQ(Count(PointerDeviceType::Touch), expected(PointerDeviceType::Touch, touch));
    EXPECT_EQ(Count(PointerDeviceType::Pen), expected(PointerDeviceType::Pen, pen));
    EXPECT_EQ(Count(PointerDeviceType::Mouse), expected(PointerDeviceType::Mouse, mouse));
    if (GetParam().listedAs) {
        // The entry must also carry the name Qt holds for the device, not just its kind.
        EXPECT_TRUE(GetPointerDevices().contains(PointerDeviceInfo{*GetParam().listedAs, device->name()}));
    }

    // The list is read afresh: a device that went away is no longer counted.
    device.reset();
    EXPECT_EQ(Count(PointerDeviceType::Touch), touch);
    EXPECT_EQ(Count(PointerDeviceType::Pen), pen);
    EXPECT_EQ(Count(PointerDeviceType::Mouse), mouse);
}

INSTANTIATE_TEST_SUITE_P(
    PointerDevice, PointerDeviceKinds,
    ::testing::Values(DeviceCase{"TouchScreen", QInputDevice::DeviceType::TouchScreen, PointerDeviceType::Touch},
                      // A touch pad steers the cursor; it is no touch digitiser.
                      DeviceCase{"TouchPad", QInputDevice::DeviceType::TouchPad, std::nullopt},
                      DeviceCase{"Stylus", QInputDevice::DeviceType::Stylus, PointerDeviceType::Pen},
                      DeviceCase{"Airbrush", QInputDevice::DeviceType::Airbrush, PointerDeviceType::Pen},
                      DeviceCase{"Mouse", QInputDevice::DeviceType::Mouse, PointerDeviceType::Mouse},
                      DeviceCase{"Puck", QInputDevice::DeviceType::Puck, std::nullopt},
                      DeviceCase{"Keyboard", QInputDevice::DeviceType::Keyboard, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointerDevice, TestDevicesStandInForTheSystemsUntilCleared) {
    const QList<PointerDeviceInfo> real = GetPointerDevices();
    const QList<PointerDeviceInfo> pretended{{PointerDeviceType::Pen, "pen"}, {PointerDeviceType::Touch, "screen"}};
    SetPointerDevicesForTesting(pretended);
    EXPECT_EQ(GetPointerDevices(), pretended);
    // An empty list is still a pretended one and means no devices at all; it doesn't bring back
    // the real list.
    SetPointerDevicesForTesting(QList<PointerDeviceInfo>());
    EXPECT_TRUE(GetPointerDevices().isEmpty());
    // Only nullopt ends the pretence. It must come last, or later tests would go on seeing the
    // pretended devices.
    SetPointerDevicesForTesting(std::nullopt);
    EXPECT_EQ(GetPointerDevices(), real);
}

} // namespace
} // namespace mq::platform
