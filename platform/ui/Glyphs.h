#pragma once

#include <QPainterPath>

// Line glyphs for scene buttons, in a 24 x 24 box, stroked by the button.
namespace mq::platform::Glyphs {

QPainterPath Scissors();
// Two sheets, the one behind showing only where the front one leaves it.
QPainterPath Copy();
QPainterPath Trash();
// Two overlapping squares.
QPainterPath Duplicate();
// The two corner brackets of a crop frame.
QPainterPath CropFrame();
QPainterPath Check();
QPainterPath Cross();
QPainterPath Pencil();
// A quarter turn arrow.
QPainterPath Turn(bool clockwise);

} // namespace mq::platform::Glyphs
