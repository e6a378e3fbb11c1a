#pragma once

#include "platform/imaging/Bitmap.h"

#include <QString>

namespace mq::ImageUtils {

// Pixels per module of a shared address's QR code.
constexpr int QrPixelsPerModule = 20;
// Light modules around the code, as the standard asks.
constexpr int QrQuietZoneModules = 4;

// The QR code (ISO/IEC 18004) of the text in UTF-8 at error correction level
// H, the smallest version that holds it: black modules on white, the quiet
// zone included, QrPixelsPerModule pixels a module. Null when the text does
// not fit in a QR code.
platform::WriteableBitmap GetQrCode(const QString& text);

} // namespace mq::ImageUtils
