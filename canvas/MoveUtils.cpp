/*
 * Undoes the page's turn by swapping or negating dx and dy: at 90 with RotatedPageScale 2, a drag
 * of (0, 10) becomes (5, 0).
 */
#include "canvas/MoveUtils.h"

#include "shell/Global.h"

namespace mq::MoveUtils {

QPointF AdjustForRotation(double dx, double dy) {
    const double s = Global::PageScale;
    const double q = Global::RotatedPageScale;
    switch (Global::PageRotation) {
    case 0:
        return {dx / s, dy / s};
    case 90:
        return {dy / q, -dx / q};
    case 180:
        return {-dx / s, -dy / s};
    case 270:
        return {-dy / q, dx / q};
    default:
        return {0, 0};
    }
}

} // namespace mq::MoveUtils
