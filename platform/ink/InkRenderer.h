#pragma once

#include "platform/ink/InkStroke.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <cstddef>
#include <cstdint>

namespace mq::platform {

// The one stroke renderer: the screen, page pictures, thumbnails and the PDF
// all draw ink through it.
namespace InkRenderer {

// The filled outline of a stroke in page coordinates (its point transform
// applied): pressure-aware unless pressure is ignored, tilt-aware unless tilt
// is ignored, circle or rectangle tip, smoothed when fit-to-curve is set.
// Cached on the stroke's shared point data, so clones share it.
QPainterPath StrokeOutline(const InkStroke& stroke);

// Whether a drawing keeps the outlines it builds. The screen's drawings do,
// so the shown page stays warm; pictures of other pages (thumbnails, page
// pictures, the PDF) use what is cached and keep nothing new, so the rest of
// the book stays cold.
enum class OutlineCaching { Keep, UseOnly };

// Draws the strokes in order onto the painter (whose transform maps page
// coordinates to its device). Highlighter strokes go into a layer of their
// own, where each covers what is under it, and the layer is composited
// translucently under the pen strokes, so overlapping highlighter never
// darkens. Highlighter opacity is half its colour's alpha.
void DrawInk(QPainter& painter, const QList<InkStrokePtr>& strokes, OutlineCaching caching = OutlineCaching::Keep);

// Drops the cached outlines of every stroke whose points are not among
// these: the page shown now keeps its outlines, the page shown before loses
// them.
void KeepOutlinesOnly(const QList<InkStrokePtr>& strokes);
// Whether the outline the stroke draws with now is cached.
bool HasCachedOutline(const InkStroke& stroke);

// For tests of the outline cache: how many outlines have been built since the
// process started, and how many point lists the cache holds outlines for.
std::uint64_t OutlinesBuilt();
std::size_t OutlineCacheSize();

} // namespace InkRenderer

} // namespace mq::platform
