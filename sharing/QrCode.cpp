/*
 * Makes a QR code picture from text: libqrencode computes the modules, and the dark ones are
 * painted as black squares on a bitmap that starts out white.
 */
#include "sharing/QrCode.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace mq::ImageUtils {

namespace {
// The library allocates the code, so its own function must free it, whichever way GetQrCode
// returns.
struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
} // namespace

platform::WriteableBitmap GetQrCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, QrCodeDeleter> code(QRcode_encodeData(
        static_cast<int>(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_H));
    if (!code || code->width <= 0)
        return {};
    // A code 21 modules wide gives 21 + 2 * 4 = 29 modules, so a picture 29 * 20 = 580 pixels
    // wide.
    const int modules = code->width + 2 * QrQuietZoneModules;
    platform::WriteableBitmap picture =
        platform::CreateBitmap(modules * QrPixelsPerModule, modules * QrPixelsPerModule, Qt::white);
    QPainter painter(&picture);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            // The lowest bit of each module says whether it is dark.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + QrQuietZoneModules) * QrPixelsPerModule,
                                 (y + QrQuietZoneModules) * QrPixelsPerModule, QrPixelsPerModule, QrPixelsPerModule,
                                 Qt::black);
    return picture;
}

} // namespace mq::ImageUtils
