#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStrokeSnapshot.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace mq::PageExport {

// What one page of the book is exported from: its strokes frozen and its
// rendered background, copies that nothing changes while the export runs.
struct PageSource {
    platform::InkStrokeSnapshot Strokes;
    platform::WriteableBitmap Background;
};

// The page's combined picture: the rendered background with the ink over it
// (drawn at 150 dpi and scaled down bilinear) on white, 1920 x 1080, opaque.
// A failed ink picture leaves the background alone. Drawn in bands on
// several cores of the shared pool; the calling thread draws too, so it may
// be a pool thread itself. Pure: any thread.
platform::WriteableBitmap CombinedPicture(const platform::InkStrokeSnapshot& strokes,
                                          const platform::WriteableBitmap& background);
// The combined picture as a PNG at 96 dpi; empty when it cannot be encoded.
QByteArray CombinedPng(const platform::InkStrokeSnapshot& strokes, const platform::WriteableBitmap& background);

// The book as a PDF document in memory: one 1920 x 1080 point page per book
// page, landscape, no margins, each filled by its combined picture stored
// losslessly, in the order given. The pictures are made and compressed band
// by band on every core but one, a few pages ahead of the writing; each
// worker holds the pictures of one band at a time. progress(n) runs on the
// calling thread just before page n (1-based) is written, n rising one by
// one. Blocking: call it off the UI thread. Fails with Failure.
QByteArray WritePdfDocument(const std::vector<PageSource>& pages, const std::function<void(int)>& progress);

// How many threads make the pictures of a PDF.
int PictureWorkers();

} // namespace mq::PageExport
