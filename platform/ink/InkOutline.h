#pragma once

#include "platform/ink/InkDrawingAttributes.h"
#include "platform/ink/InkStroke.h"

#include <QPainterPath>

namespace mq::platform::InkOutline {

// Pressure 0 draws half the pen size, 0.5 (what a mouse reports) the pen
// size, 1 one and a half times it.
double PressureFactor(float pressure);
// A pen held upright draws its size; tilted all the way it draws half as
// wide again. Tilts are in degrees from upright, as the input layer gives them.
double TiltFactor(float tiltX, float tiltY);

// The filled outline of the points drawn with the attributes, in the points'
// own space (no point transform). Winding fill: every part of a stroke that
// crosses itself fills solid.
QPainterPath Build(const InkPointList& points, const InkDrawingAttributes& attributes);

} // namespace mq::platform::InkOutline
