#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/ink/CanvasRenderTarget.h"
#include "platform/ink/InkStroke.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <memory>

namespace mq::InkUtils {

// A new stroke whose points carry the translation of the stroke's point
// transform (any scale or rotation is dropped), with an identity transform.
// On the 1607 build only position and pressure are kept.
platform::InkStrokePtr CreateNewStroke(const platform::InkStroke& stroke);
QList<platform::InkStrokePtr> CreateNewStrokes(const QList<platform::InkStrokePtr>& strokes);

QPointF WayPoint(QPointF a, QPointF b, double t);
// The 18 points at t = 0.10, 0.15, ... 0.95 between a and b, neither end among them.
QList<QPointF> GetPointsBetween(QPointF a, QPointF b);

// A width x height target at dpi, cleared to the background, with the strokes drawn.
std::unique_ptr<platform::CanvasRenderTarget> ConvertInkCanvasToRenderTarget(
    const QList<platform::InkStrokePtr>& strokes, int width, int height, QColor background, int dpi);
std::unique_ptr<platform::CanvasRenderTarget>
ConvertInkCanvasToRenderTarget(const QList<platform::InkStrokePtr>& strokes, int width, int height, int dpi);

// The target's pixels as a bitmap; none when the target has no pixels.
QCoro::Task<platform::WriteableBitmap> RenderTargetToWriteableBitmapAsync(const platform::CanvasRenderTarget& target);

} // namespace mq::InkUtils
