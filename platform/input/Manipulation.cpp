/*
 * Turns two sets of point positions into one step of pan, zoom and turn, and folds steps into a
 * running total. DeltaBetween pans by the shift of the centroid of all points but takes zoom and
 * turn from the line between the first two, so both lists must keep the same points in the same
 * order. No state is kept between calls; the caller carries the total.
 */
#include "platform/input/Manipulation.h"

#include <QLineF>
#include <cmath>

namespace mq::platform {

namespace {
// Spans shorter than this carry no usable angle or scale (two fingers on one spot).
constexpr double MinimumSpan = 1.0;

bool Finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}
} // namespace

QPointF Centroid(const QList<QPointF>& points) {
    if (points.isEmpty())
        return {};
    QPointF sum;
    for (const QPointF& p : points)
        sum += p;
    return sum / static_cast<double>(points.size());
}

ManipulationDelta DeltaBetween(const QList<QPointF>& before, const QList<QPointF>& after, ManipulationModes modes) {
    ManipulationDelta delta;
    if (before.isEmpty() || before.size() != after.size())
        return delta;
    const QPointF move = Centroid(after) - Centroid(before);
    if (Finite(move)) {
        delta.Translation = {modes.testFlag(ManipulationMode::TranslateX) ? move.x() : 0.0,
                             modes.testFlag(ManipulationMode::TranslateY) ? move.y() : 0.0};
    }
    if (before.size() < 2)
        return delta;
    const QLineF spanBefore(before[0], before[1]);
    const QLineF spanAfter(after[0], after[1]);
    const double lengthBefore = spanBefore.length();
    const double lengthAfter = spanAfter.length();
    // The negated comparisons also reject NaN lengths. The translation set above is still
    // returned.
    if (!(lengthBefore >= MinimumSpan) || !(lengthAfter >= MinimumSpan) || !std::isfinite(lengthBefore) ||
        !std::isfinite(lengthAfter))
        return delta;
    // Fingers going from 100 to 150 apart give Scale 1.5 and Expansion 50.
    if (modes.testFlag(ManipulationMode::Scale)) {
        const double scale = lengthAfter / lengthBefore;
        if (std::isfinite(scale) && scale > 0) {
            delta.Scale = static_cast<float>(scale);
            delta.Expansion = static_cast<float>(lengthAfter - lengthBefore);
        }
    }
    if (modes.testFlag(ManipulationMode::Rotate)) {
        // QLineF angles grow anticlockwise with y up; on screen (y down) that is
        // clockwise turning as a negative change, hence the sign.
        double turn = -spanBefore.angleTo(spanAfter);
        // angleTo gives 0 to 360, so turn starts at or below zero; -350 becomes 10, and a half
        // turn comes out as +180.
        if (turn <= -180)
            turn += 360;
        else if (turn > 180)
            turn -= 360;
        if (std::isfinite(turn))
            delta.Rotation = static_cast<float>(turn);
    }
    return delta;
}

ManipulationDelta Accumulate(const ManipulationDelta& total, const ManipulationDelta& step) {
    ManipulationDelta sum;
    sum.Translation = total.Translation + step.Translation;
    const float scale = total.Scale * step.Scale;
    // Scales multiply while the other parts add. A product that overflows or underflows to zero
    // keeps the previous total, so later steps still have a usable factor.
    sum.Scale = std::isfinite(scale) && scale > 0 ? scale : total.Scale;
    sum.Rotation = total.Rotation + step.Rotation;
    sum.Expansion = total.Expansion + step.Expansion;
    return sum;
}

} // namespace mq::platform
