/*
 * Builds a fresh snapshot of the primary screen on each call, unless an override is set, which is
 * then returned as it is.
 */
#include "platform/core/DisplayInformation.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace mq::platform {

namespace {
// A static inside a function is created at first use, so it doesn't depend on the initialisation
// order of other files.
std::optional<DisplayInformation>& Override() {
    static std::optional<DisplayInformation> value;
    return value;
}

DisplayOrientations FromQt(Qt::ScreenOrientation o) {
    switch (o) {
    case Qt::LandscapeOrientation:
        return DisplayOrientations::Landscape;
    case Qt::PortraitOrientation:
        return DisplayOrientations::Portrait;
    case Qt::InvertedLandscapeOrientation:
        return DisplayOrientations::LandscapeFlipped;
    case Qt::InvertedPortraitOrientation:
        return DisplayOrientations::PortraitFlipped;
    default:
        // Qt's PrimaryOrientation also ends up here.
        return DisplayOrientations::None;
    }
}
} // namespace

DisplayInformation DisplayInformation::GetForCurrentView() {
    if (Override())
        return *Override();
    DisplayInformation info;
    QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return info;
    // Qt's geometry is in device-independent units. A width of 1536 at ratio 1.25 gives 1920 raw
    // pixels and a scale of 125; rounding keeps a product just below a whole number from losing a
    // pixel.
    const double dpr = screen->devicePixelRatio();
    info.ScreenWidthInRawPixels = static_cast<int>(std::lround(screen->geometry().width() * dpr));
    info.ScreenHeightInRawPixels = static_cast<int>(std::lround(screen->geometry().height() * dpr));
    info.CurrentOrientation = FromQt(screen->orientation());
    info.ResolutionScale = static_cast<int>(std::lround(dpr * 100.0));
    return info;
}

void DisplayInformation::SetOverrideForTesting(std::optional<DisplayInformation> info) {
    Override() = info;
}

} // namespace mq::platform
