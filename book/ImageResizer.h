#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Resize.h"
#include "platform/storage/StorageItems.h"

#include <QCoroTask>

namespace mq::ImageResizer {

enum class ImageEncoderType { PNG = 0, BMP = 1, JPG = 2 };

// The source resampled to width x height, off the UI thread. With BMP or JPG
// the result also passes through that codec, as the caller asked. Null for
// no source, a zero size or any failure; the source is never touched.
QCoro::Task<platform::WriteableBitmap> ResizeImage(platform::WriteableBitmap source, int width, int height,
                                                   platform::BitmapInterpolationMode mode,
                                                   ImageEncoderType encoderType);
// The picture file decoded at width x height with Fant sampling; null on any failure.
QCoro::Task<platform::WriteableBitmap> ResizeBitmapFile(platform::StorageFile file, unsigned width, unsigned height);

} // namespace mq::ImageResizer
