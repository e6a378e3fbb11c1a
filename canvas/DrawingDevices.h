#pragma once

namespace mq {

// The pointer devices found at start.
enum class DrawingDevices { Pen = 0, Touch = 1, PenAndTouch = 2 };

} // namespace mq
