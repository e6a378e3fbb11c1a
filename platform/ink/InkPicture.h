#pragma once

#include "platform/ink/GifWriter.h"
#include "platform/ink/InkStroke.h"

#include <QList>
#include <QSize>
#include <QSizeF>

namespace mq::platform {

// The picture an ink file shows any image viewer: the page's ink in its own
// colours on a see-through page. Safe on any thread; the strokes are drawn
// in runs side by side on the global thread pool, so a page of thousands of
// strokes is drawn in a fraction of one thread's time.
namespace InkPicture {

// The page, in page units, and the picture of it: half its size each way,
// enough to see what a page holds and quick to draw beside the page write.
inline constexpr QSizeF PageSize{1920, 1080};
inline constexpr QSize Size{960, 540};
// The see-through index; its colour is white, for a viewer that shows none.
inline constexpr int TransparentIndex = 0;

// A GIF pixel is ink or nothing, in one of at most 255 colours: each ink
// colour as it shows on a white page (a highlighter at half its opacity),
// the most used ones when there are more, pen ink over highlighter ink as
// on screen. Strokes drawn as nothing (of no alpha) are left out.
GifWriter::IndexedImage Draw(const QList<InkStrokePtr>& strokes);

} // namespace InkPicture

} // namespace mq::platform
