#pragma once

#include <optional>

namespace mq::platform {

enum class DisplayOrientations { None, Landscape, Portrait, LandscapeFlipped, PortraitFlipped };

// What the current view's display reports. Qt already lays out in
// device-independent units, so only the raw screen size and the
// resolution scale come from here; nothing is scaled twice.
struct DisplayInformation {
    int ScreenWidthInRawPixels = 0;
    int ScreenHeightInRawPixels = 0;
    DisplayOrientations CurrentOrientation = DisplayOrientations::None;
    // Percent, as the platform reports it: 100, 125, 150, ...
    int ResolutionScale = 100;

    // The primary screen, or the override set for tests. Without a screen
    // (no GUI application) every field keeps its default.
    static DisplayInformation GetForCurrentView();
    static void SetOverrideForTesting(std::optional<DisplayInformation> info);
};

} // namespace mq::platform
