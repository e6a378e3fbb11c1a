#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace mq::platform {

// A bitmap is a QImage in Format_ARGB32_Premultiplied (BGRA premultiplied in
// memory on little-endian machines). A null QImage is "no bitmap". QImage is
// implicitly shared: copies share pixels until one is written.
using WriteableBitmap = QImage;

inline constexpr QImage::Format BitmapFormat = QImage::Format_ARGB32_Premultiplied;

// The image in the bitmap format (converted when needed); null stays null.
QImage ToBitmap(const QImage& image);
// A new bitmap of that size filled with colour; null for an empty size.
QImage CreateBitmap(int width, int height, QColor fill = Qt::transparent);
// A pixel copy that shares nothing with the source.
QImage Clone(const QImage& source);
// Blends srcRect of source over destRect of dest (source-over, scaled when the
// two rectangles differ in size); parts outside dest are cut off.
void Blit(QImage& dest, const QRect& destRect, const QImage& source, const QRect& srcRect);

} // namespace mq::platform
