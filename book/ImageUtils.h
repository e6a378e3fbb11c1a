#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStroke.h"
#include "platform/storage/StorageItems.h"

#include <QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace mq::ImageUtils {

// Picture files larger than this are not read.
inline constexpr qint64 MaxPictureFileBytes = 256 * 1024 * 1024;
// The resolution page and item pictures are written with.
inline constexpr double SavedPictureDpi = 150;

// The decoded picture; null for an empty file or any failure. Decodes off the UI thread.
QCoro::Task<platform::WriteableBitmap> LoadWritableBitmapAsync(platform::StorageFile file);
// Writes the bitmap as PNG at 150 dpi, replacing the file atomically. False
// when either is missing or on any failure. Encodes off the UI thread.
QCoro::Task<bool> SaveWritableBitmapAsync(platform::StorageFile file, platform::WriteableBitmap bitmap);
// The same two, synchronous, for code already running on a worker.
platform::WriteableBitmap LoadWritableBitmap(const platform::StorageFile& file);
bool SaveWritableBitmap(const platform::StorageFile& file, const platform::WriteableBitmap& bitmap);

// The page strip's picture of a page: the background on white with the
// strokes over it, 0.3 of the page size (576 x 324). Drawn off the UI thread
// from copies of the strokes; null when the final resize fails.
QCoro::Task<platform::WriteableBitmap> CreateThumbnailFast(QList<platform::InkStrokePtr> strokes,
                                                           platform::WriteableBitmap background);
// A copy of bottom with top blended over it at the origin (cut to bottom's
// size); the copy of whichever is there when one is missing; the blank page
// when both are.
QCoro::Task<platform::WriteableBitmap> CombineImages(platform::WriteableBitmap bottom, platform::WriteableBitmap top);

// 1 when the image fits the page, else the factor that makes it fit.
float GetImageScale(int width, int height);
// The screen in raw pixels, larger side first in landscape. Fails without a screen.
QSizeF GetCurrentDisplaySize();
// Page width over the screen width.
float GetDisplayScale();
// The display's resolution scale, 1.0 for 100 %.
double GetResolutionScale();
// The four quarters and the middle third across the whole height.
std::array<QRectF, 5> GetParts(const QRectF& r);

} // namespace mq::ImageUtils
