#include "platform/imaging/Bitmap.h"

#include <QPainter>

namespace mq::platform {

QImage ToBitmap(const QImage& image) {
    if (image.isNull())
        return {};
    if (image.format() == BitmapFormat)
        return image;
    return image.convertToFormat(BitmapFormat);
}

QImage CreateBitmap(int width, int height, QColor fill) {
    if (width < 1 || height < 1)
        return {};
    QImage bitmap(width, height, BitmapFormat);
    // QImage gives a null image when the pixels cannot be allocated.
    if (bitmap.isNull())
        return {};
    bitmap.fill(fill);
    return bitmap;
}

QImage Clone(const QImage& source) {
    if (source.isNull())
        return {};
    // convertToFormat() returns a shared copy when the format already matches,
    // so the same-format case needs an explicit copy().
    if (source.format() == BitmapFormat)
        return source.copy();
    return source.convertToFormat(BitmapFormat);
}

void Blit(QImage& dest, const QRect& destRect, const QImage& source, const QRect& srcRect) {
    if (dest.isNull() || source.isNull() || destRect.isEmpty() || srcRect.isEmpty())
        return;

    // Only the part of srcRect inside the source has pixels; shrink the target
    // by the same proportion so the visible part keeps its place and scale.
    const QRect clippedSrc = srcRect.intersected(source.rect());
    if (clippedSrc.isEmpty())
        return;
    const double scaleX = double(destRect.width()) / srcRect.width();
    const double scaleY = double(destRect.height()) / srcRect.height();
    const QRectF target(destRect.x() + (clippedSrc.x() - srcRect.x()) * scaleX,
                        destRect.y() + (clippedSrc.y() - srcRect.y()) * scaleY, clippedSrc.width() * scaleX,
                        clippedSrc.height() * scaleY);

    // Holding a reference of our own makes the painter detach dest when the two
    // share pixels (including a blit of an image onto itself), so the source is
    // read unchanged while dest is written.
    const QImage src = source;
    QPainter painter(&dest);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (scaleX != 1.0 || scaleY != 1.0)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, src, QRectF(clippedSrc));
}

} // namespace mq::platform
