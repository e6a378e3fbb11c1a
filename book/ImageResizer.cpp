/*
 * Resamples bitmaps and picture files on the Qt thread pool and returns the result through a
 * coroutine. Both entry points turn away missing input and zero sizes before any work is queued.
 * The bitmap path may add an encode and decode round trip, while the file path decodes first and
 * then scales.
 */
#include "book/ImageResizer.h"

#include "book/ImageUtils.h"
#include "platform/imaging/Codecs.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace mq::ImageResizer {

namespace {
platform::WriteableBitmap Resize(const platform::WriteableBitmap& source, int width, int height,
                                 platform::BitmapInterpolationMode mode, ImageEncoderType encoderType) {
    platform::WriteableBitmap result = platform::ResizeBitmap(source, width, height, mode);
    if (result.isNull() || encoderType == ImageEncoderType::PNG)
        return result; // PNG is lossless: the round trip would change nothing
    // Whatever is neither PNG nor BMP takes the JPEG path, so the returned pixels carry that
    // codec's losses.
    const auto format = encoderType == ImageEncoderType::BMP ? platform::ImageFormat::Bmp : platform::ImageFormat::Jpeg;
    return platform::DecodeImage(platform::EncodeImage(result, format, 96));
}
} // namespace

QCoro::Task<platform::WriteableBitmap> ResizeImage(platform::WriteableBitmap source, int width, int height,
                                                   platform::BitmapInterpolationMode mode,
                                                   ImageEncoderType encoderType) {
    if (source.isNull() || width <= 0 || height <= 0)
        co_return platform::WriteableBitmap();
    // Captures are values, so the worker does not depend on the coroutine's own variables.
    auto resize = [source, width, height, mode, encoderType] {
        return Resize(source, width, height, mode, encoderType);
    };
    co_return co_await QtConcurrent::run(std::move(resize));
}

QCoro::Task<platform::WriteableBitmap> ResizeBitmapFile(platform::StorageFile file, unsigned width, unsigned height) {
    if (file.IsEmpty() || width == 0 || height == 0)
        co_return platform::WriteableBitmap();
    auto load = [file, width, height] {
        // The loader reports a failed read as a null bitmap, not as an exception.
        return platform::ResizeBitmap(ImageUtils::LoadWritableBitmap(file), static_cast<int>(width),
                                      static_cast<int>(height), platform::BitmapInterpolationMode::Fant);
    };
    co_return co_await QtConcurrent::run(std::move(load));
}

} // namespace mq::ImageResizer
