#include "canvas/Tools/PointEraser.h"

namespace mq {

PointEraser::PointEraser(platform::InkStrokeContainer& inkContainer, QObject* parent)
    : QObject(parent), InkContainer(&inkContainer) {}

} // namespace mq
