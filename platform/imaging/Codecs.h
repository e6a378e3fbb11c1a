#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace mq::platform {

// Larger pictures are refused from the header alone, before any pixel is
// decoded; the reader's allocation limit still applies below this.
inline constexpr int MaxImageSide = 16384;

enum class ImageFormat { Png, Bmp, Jpeg };

// Decodes PNG, BMP, JPEG (and whatever else Qt's readers take) into a bitmap
// in BitmapFormat. Damaged or oversized input gives a null image; Qt's
// allocation limit stays on.
QImage DecodeImage(QByteArrayView bytes);
// Encodes with the resolution written into the file (PNG pHYs, JPEG JFIF
// density, BMP header). Empty on failure.
QByteArray EncodeImage(const QImage& image, ImageFormat format, double dpi);
// The resolution a file declares, in dots per inch (0 when it declares none).
double DecodedDpi(QByteArrayView bytes);

} // namespace mq::platform
