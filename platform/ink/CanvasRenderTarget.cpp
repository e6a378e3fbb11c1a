#include "platform/ink/CanvasRenderTarget.h"

#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkRenderer.h"

#include <QPainter>
#include <cmath>

namespace mq::platform {

namespace {

// Larger than any page picture we draw; beyond it a target is a mistake, not a page.
constexpr double MaxSide = 32768;
constexpr qint64 MaxPixels = qint64(1) << 28;

// Pixels for a length in dips, rounded to the nearest; 0 when there are none to have.
long PixelsFor(double dips, double scale) {
    const double pixels = dips * scale;
    if (!(pixels >= 0.5) || pixels > MaxSide)
        return 0;
    return std::lround(pixels);
}

} // namespace

CanvasRenderTarget::CanvasRenderTarget(double width, double height, double dpi) : _dpi(dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi))
        return;
    const double scale = dpi / 96;
    const long pixelWidth = PixelsFor(width, scale);
    const long pixelHeight = PixelsFor(height, scale);
    if (pixelWidth < 1 || pixelHeight < 1 || qint64(pixelWidth) * pixelHeight > MaxPixels)
        return;
    _bitmap = CreateBitmap(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), Qt::transparent);
}

void CanvasRenderTarget::Clear(QColor color) {
    if (!_bitmap.isNull())
        _bitmap.fill(color);
}

void CanvasRenderTarget::DrawImage(const QImage& image, QPointF topLeft) {
    if (_bitmap.isNull() || image.isNull())
        return;
    QPainter painter(&_bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_units == CanvasUnits::Dips)
        painter.scale(_dpi / 96, _dpi / 96);
    // The source rectangle is in pixels, so the image's own device pixel ratio plays no part.
    painter.drawImage(QRectF(topLeft, QSizeF(image.size())), image, QRectF(image.rect()));
}

void CanvasRenderTarget::DrawInk(const QList<InkStrokePtr>& strokes) {
    if (_bitmap.isNull() || strokes.isEmpty())
        return;
    QPainter painter(&_bitmap);
    if (_units == CanvasUnits::Dips)
        painter.scale(_dpi / 96, _dpi / 96);
    InkRenderer::DrawInk(painter, strokes, InkRenderer::OutlineCaching::UseOnly);
}

} // namespace mq::platform
