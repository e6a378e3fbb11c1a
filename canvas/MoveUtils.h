#pragma once

#include <QPointF>

namespace mq::MoveUtils {

// A drag measured on the screen, in page units under the page's quarter-turn
// rotation and display scale; (0, 0) for a rotation that is no quarter turn.
QPointF AdjustForRotation(double dx, double dy);

} // namespace mq::MoveUtils
