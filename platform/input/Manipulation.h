#pragma once

#include "platform/input/PointerPoint.h"

#include <QFlags>
#include <QList>
#include <QPointF>

namespace mq::platform {

class UIElement;

enum class ManipulationMode : unsigned {
    None = 0,
    TranslateX = 0x1,
    TranslateY = 0x2,
    Rotate = 0x10,
    Scale = 0x20,
    All = 0xFFFF,
};
Q_DECLARE_FLAGS(ManipulationModes, ManipulationMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(ManipulationModes)

// One step of a manipulation. Translation is in viewport (unturned screen)
// units; Scale is a factor and Rotation degrees clockwise, both relative to
// the step before. Always finite, Scale always above 0.
struct ManipulationDelta {
    QPointF Translation;
    float Scale = 1;
    float Rotation = 0;
    float Expansion = 0;

    friend bool operator==(const ManipulationDelta&, const ManipulationDelta&) = default;
};

// The step between two sets of the same contacts (same order, viewport
// coordinates): the centroid's move, and for two or more contacts the change
// of the first two contacts' span and angle. Modes not asked for stay neutral.
ManipulationDelta DeltaBetween(const QList<QPointF>& before, const QList<QPointF>& after, ManipulationModes modes);
// The sum of two steps, as Cumulative adds them up.
ManipulationDelta Accumulate(const ManipulationDelta& total, const ManipulationDelta& step);
QPointF Centroid(const QList<QPointF>& points);

class ManipulationEventArgsBase {
public:
    bool Handled = false;
    platform::PointerDeviceType PointerDeviceType = platform::PointerDeviceType::Touch;
    // In the container's coordinates: the manipulated element's parent, or
    // the viewport when it has none.
    QPointF Position;
    UIElement* Container = nullptr;
    ManipulationDelta Cumulative;

    // Ends the manipulation after this event; ManipulationCompleted follows.
    void Complete() { _completeRequested = true; }
    bool CompleteRequested() const { return _completeRequested; }

private:
    bool _completeRequested = false;
};

class ManipulationStartedRoutedEventArgs : public ManipulationEventArgsBase {};

class ManipulationDeltaRoutedEventArgs : public ManipulationEventArgsBase {
public:
    ManipulationDelta Delta;
    bool IsInertial = false;
};

class ManipulationCompletedRoutedEventArgs : public ManipulationEventArgsBase {
public:
    bool IsInertial = false;
};

} // namespace mq::platform
