/*
 * Paints an image over the element's background, scaled to the element's size. A new source only
 * schedules a repaint and leaves the size alone.
 */
#include "platform/ui/Image.h"

#include <QPainter>

namespace mq::platform {

Image::Image(QGraphicsItem* parent) : UIElement(parent) {}

void Image::SetSource(const QImage& source) {
    _source = source;
    update();
}

void Image::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    PaintBackground(painter);
    if (_source.isNull() || Width() <= 0 || Height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, Width(), Height()), _source);
}

bool Image::HitTestCore(QPointF localPosition) const {
    // The base test goes first, so whatever it accepts stays hit even without a source.
    if (UIElement::HitTestCore(localPosition))
        return true;
    return !_source.isNull() && QRectF(0, 0, Width(), Height()).contains(localPosition);
}

} // namespace mq::platform
