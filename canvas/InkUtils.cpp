/*
 * Copies strokes, spaces points along a line and paints strokes into an off-screen target. The
 * functions share no state and can be called in any order. RenderManager uses the stroke copy to
 * settle moved or pasted ink, and the spaced points to build the outlines of recognised polygons.
 */
#include "canvas/InkUtils.h"

#include "book/BuildInfo.h"
#include "platform/ink/InkStrokeBuilder.h"

namespace mq::InkUtils {

platform::InkStrokePtr CreateNewStroke(const platform::InkStroke& stroke) {
    const QTransform& t = stroke.PointTransform();
    const QPointF offset(t.dx(), t.dy());
    const bool positionAndPressureOnly = BuildInfo::Build() == Build::Anniversary;
    // Nothing to move and nothing to drop: the copy's points would be these
    // very ones, so it shares them, and with them the outline the page has
    // built already (ending a selection that did not move redraws at once).
    if (t.isIdentity() && !positionAndPressureOnly)
        return stroke.Clone();
    QList<platform::InkPoint> points;
    points.reserve(static_cast<qsizetype>(stroke.GetInkPoints().size()));
    for (const platform::InkPoint& p : stroke.GetInkPoints()) {
        platform::InkPoint moved;
        // With a translation of (5, -3), a point at (10, 20) is stored as (15, 17).
        moved.Position = p.Position + offset;
        moved.Pressure = p.Pressure;
        if (!positionAndPressureOnly) {
            moved.TiltX = p.TiltX;
            moved.TiltY = p.TiltY;
            moved.Timestamp = p.Timestamp;
        }
        points.append(moved);
    }
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(stroke.DrawingAttributes());
    // The offset is already in the points, so passing the stroke's own transform here would move
    // the ink twice.
    return builder.CreateStrokeFromInkPoints(points, QTransform());
}

QList<platform::InkStrokePtr> CreateNewStrokes(const QList<platform::InkStrokePtr>& strokes) {
    QList<platform::InkStrokePtr> copies;
    copies.reserve(strokes.size());
    for (const auto& stroke : strokes)
        copies.append(stroke->Clone());
    return copies;
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range land beyond the ends.
QPointF WayPoint(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

QList<QPointF> GetPointsBetween(QPointF a, QPointF b) {
    QList<QPointF> points;
    // Steps are shares of the length: from (0, 0) to (100, 0) the points lie 5 apart, starting at
    // x = 10. Callers add the ends themselves, as AddInkPolygon does.
    for (double t = 0.1; t < 1.0; t += 0.05)
        points.append(WayPoint(a, b, t));
    return points;
}

std::unique_ptr<platform::CanvasRenderTarget> ConvertInkCanvasToRenderTarget(
    const QList<platform::InkStrokePtr>& strokes, int width, int height, QColor background, int dpi) {
    auto target = std::make_unique<platform::CanvasRenderTarget>(width, height, dpi);
    target->Clear(background);
    if (!strokes.isEmpty())
        target->DrawInk(strokes);
    return target;
}

std::unique_ptr<platform::CanvasRenderTarget>
ConvertInkCanvasToRenderTarget(const QList<platform::InkStrokePtr>& strokes, int width, int height, int dpi) {
    return ConvertInkCanvasToRenderTarget(strokes, width, height, Qt::transparent, dpi);
}

// Nothing is awaited and a QCoro task starts at once, so target is read before the call returns;
// with a co_await added before that read, target would have to outlive the suspension.
QCoro::Task<platform::WriteableBitmap> RenderTargetToWriteableBitmapAsync(const platform::CanvasRenderTarget& target) {
    if (target.Bitmap().isNull())
        co_return platform::WriteableBitmap();
    co_return platform::Clone(target.Bitmap());
}

} // namespace mq::InkUtils
