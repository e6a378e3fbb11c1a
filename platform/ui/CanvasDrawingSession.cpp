#include "platform/ui/CanvasDrawingSession.h"

#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ui/CanvasVirtualControl.h"

namespace mq::platform {

CanvasDrawingSession::CanvasDrawingSession(CanvasVirtualControl* control, QRect pixelRect, double scale, quint64 grid)
    : _control(control), _pixelRect(pixelRect), _grid(grid) {
    // An empty region still hands out a working painter; its pixels go nowhere.
    _pixels = CreateBitmap(std::max(1, pixelRect.width()), std::max(1, pixelRect.height()), Qt::transparent);
    _painter.begin(&_pixels);
    _painter.setRenderHint(QPainter::Antialiasing);
    _painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The buffer is exactly the region, so its edges are the clip; the
    // explicit clip keeps anything that asks the painter honest.
    _painter.setClipRect(_pixels.rect());
    _painter.translate(-pixelRect.topLeft());
    _painter.scale(scale, scale);
}

CanvasDrawingSession::~CanvasDrawingSession() {
    _painter.end();
    if (_control && !_pixelRect.isEmpty())
        _control->TakeSession(_pixels, _pixelRect, _grid);
}

void CanvasDrawingSession::SetStartPixels(const QImage& pixels) {
    _painter.save();
    _painter.resetTransform();
    _painter.setClipping(false);
    _painter.setCompositionMode(QPainter::CompositionMode_Source);
    _painter.drawImage(0, 0, pixels);
    _painter.restore();
}

void CanvasDrawingSession::Clear(QColor color) {
    _painter.save();
    _painter.resetTransform();
    _painter.setCompositionMode(QPainter::CompositionMode_Source);
    _painter.fillRect(_pixels.rect(), color);
    _painter.restore();
}

void CanvasDrawingSession::DrawInk(const QList<InkStrokePtr>& strokes) {
    if (!strokes.isEmpty())
        InkRenderer::DrawInk(_painter, strokes);
}

void CanvasDrawingSession::DrawImage(const QImage& image, QPointF topLeft) {
    if (image.isNull())
        return;
    // The source rectangle is in pixels, so the image's own device pixel ratio plays no part.
    _painter.drawImage(QRectF(topLeft, QSizeF(image.size())), image, QRectF(image.rect()));
}

} // namespace mq::platform
