#pragma once

#include "platform/ink/InkStroke.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace mq::platform {

enum class CanvasUnits { Dips, Pixels };

// An offscreen surface to draw pages on: a bitmap of width x height
// device-independent units at the given dpi (so width * dpi / 96 pixels
// wide), drawn in units (dips unless set otherwise). Pure: safe on any
// thread, one thread at a time.
class CanvasRenderTarget {
public:
    CanvasRenderTarget(double width, double height, double dpi);

    int PixelWidth() const { return _bitmap.width(); }
    int PixelHeight() const { return _bitmap.height(); }
    double Dpi() const { return _dpi; }
    CanvasUnits Units() const { return _units; }
    void SetUnits(CanvasUnits units) { _units = units; }

    void Clear(QColor color);
    // Draws the image with its top-left at the point. The image counts as
    // 96 dpi: in dips it covers its pixel size in dips, in pixels its pixel size.
    void DrawImage(const QImage& image, QPointF topLeft = QPointF());
    // Draws the strokes (page coordinates in dips) with the one stroke renderer,
    // from cached outlines where the screen has them; what it builds for
    // other strokes is not kept.
    void DrawInk(const QList<InkStrokePtr>& strokes);

    // The pixels, in the bitmap format. Empty when the target has no pixels.
    const QImage& Bitmap() const { return _bitmap; }

private:
    QImage _bitmap;
    double _dpi;
    CanvasUnits _units = CanvasUnits::Dips;
};

} // namespace mq::platform
