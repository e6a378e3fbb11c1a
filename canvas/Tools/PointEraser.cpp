#include "canvas/Tools/PointEraser.h"

namespace mq {

PointEraser::PointEraser(platform::InkCanvas* inkCanvas, platform::InkStrokeContainer& inkContainer,
                         platform::Ellipse* eraserEllipse, QObject* parent)
    : QObject(parent), InkCanvas(inkCanvas), InkContainer(&inkContainer), EraserEllipse(eraserEllipse) {}

} // namespace mq
