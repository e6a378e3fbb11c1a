#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Renderable.h"
#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeSnapshot.h"

#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <cstdint>

namespace mq::PageImageGenerator {

// The page's background and item layer as displayed, 1920 x 1080 on
// transparent. Renders on the calling (UI) thread; the caller keeps the
// element alive until the task ends.
QCoro::Task<platform::WriteableBitmap> GetBackgroundBitmap(const platform::IRenderable& element);
// The strokes drawn at 150 dpi and scaled to 1920 x 1080 on transparent; null on any failure.
QCoro::Task<platform::WriteableBitmap> GetInkBitmap(QList<platform::InkStrokePtr> strokes);
// The ink over the background on white as a 1920 x 1080 PNG at 96 dpi.
// True when the picture was written; false, with the failure logged, otherwise.
QCoro::Task<bool> WriteCombinedImagesToStream(platform::WriteableBitmap ink, platform::WriteableBitmap background,
                                              QIODevice& stream);
// The page strip's picture of a page: the background on white with the
// strokes over it, drawn straight at 0.3 of the page size (576 x 324) on the
// calling thread. Only reads the snapshot, so any thread may draw from one.
platform::WriteableBitmap DrawThumbnail(const platform::InkStrokeSnapshot& strokes,
                                        const platform::WriteableBitmap& background);
// The same, drawn off the UI thread.
QCoro::Task<platform::WriteableBitmap> CreateThumbnail(platform::InkStrokeSnapshot strokes,
                                                       platform::WriteableBitmap background);
// For tests: how many thumbnails DrawThumbnail has drawn since the process started.
std::uint64_t ThumbnailsDrawn();
// The bitmap flattened on white, scaled to 1920 x 1080 (Fant) and written as
// PNG at dpi. Failures reach the caller.
QCoro::Task<void> WriteBitmapHd(platform::WriteableBitmap bitmap, QIODevice& stream, int dpi);

} // namespace mq::PageImageGenerator
