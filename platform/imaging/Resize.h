#pragma once

#include <QImage>

namespace mq::platform {

enum class BitmapInterpolationMode { NearestNeighbor, Linear, Cubic, Fant };

// The source resampled to width x height in BitmapFormat: nearest neighbour,
// bilinear, bicubic, or Fant (area averaging, the right choice for shrinking).
// Null for a null source or a size below 1.
QImage ResizeBitmap(const QImage& source, int width, int height, BitmapInterpolationMode mode);

} // namespace mq::platform
