#pragma once

#include "platform/ink/InkStroke.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace mq::platform {

// The ink file ("InkStrokes.gif"): a GIF89a whose picture is the page's ink
// (the 1920 x 1080 page at half size, in the ink's colours on a see-through
// page), so any image viewer shows what the page holds, and whose strokes
// travel in an application extension as a versioned little-endian payload.
// A page without strokes is one see-through pixel. The reader takes only the
// strokes and skips every picture, so files of any age read alike. Pure
// functions, safe on any thread; drawing the picture takes some milliseconds,
// so page writes call Write off the UI thread.
namespace InkFile {

inline constexpr int MaxStrokes = 1'000'000;
inline constexpr int MaxPointsPerStroke = 1'000'000;

// Whether the reader would take the stroke back: finite values, an affine
// transform, at most MaxPointsPerStroke points.
bool IsWritable(const InkStroke& stroke);
// What the GIF's image shows: the ink, or (for ink nobody looks at as a
// picture, such as the clipboard's) the one see-through pixel, which costs
// no drawing.
enum class Picture { OfTheInk, None };

// Every writable stroke, in order; the others are left out and counted in
// leftOut when given. Fails only when more than MaxStrokes remain.
QByteArray Write(const QList<InkStrokePtr>& strokes, int* leftOut = nullptr, Picture picture = Picture::OfTheInk);
// Every count is checked against the bytes that remain; any damage to the
// file's blocks or to the stroke data throws Failure (the picture's pixels
// are not read, so damage there costs no stroke). Empty input is no strokes.
QList<InkStrokePtr> Read(QByteArrayView bytes);

} // namespace InkFile

} // namespace mq::platform
