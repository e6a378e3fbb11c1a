#pragma once

#include "platform/ink/InkStroke.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace mq::platform {

// The ink file ("InkStrokes.gif"): a valid GIF89a holding one transparent
// pixel, so any image tool opens it, whose strokes travel in an application
// extension as a versioned little-endian payload. Pure functions, safe on
// any thread.
namespace InkFile {

inline constexpr int MaxStrokes = 1'000'000;
inline constexpr int MaxPointsPerStroke = 1'000'000;

// Whether the reader would take the stroke back: finite values, an affine
// transform, at most MaxPointsPerStroke points.
bool IsWritable(const InkStroke& stroke);
// Every writable stroke, in order; the others are left out and counted in
// leftOut when given. Fails only when more than MaxStrokes remain.
QByteArray Write(const QList<InkStrokePtr>& strokes, int* leftOut = nullptr);
// Every count is checked against the bytes that remain; any damage throws
// Failure. Empty input is no strokes.
QList<InkStrokePtr> Read(QByteArrayView bytes);

} // namespace InkFile

} // namespace mq::platform
