/*
 * Wraps an already deflated stream of picture rows in the PNG container. FromDeflatedRows appends
 * the signature, the header, an optional resolution, one data chunk and the end chunk in that
 * order, and AppendChunk frames each chunk with its length and checksum. The stream is not
 * compared with the pixel size, so the caller must pass rows that match it.
 */
#include "sharing/PngFile.h"

#include "platform/core/Failure.h"

#include <cmath>
#include <zlib.h>

namespace mq::PngFile {

namespace {

constexpr double MetresPerInch = 0.0254;

// Most significant byte first, as PNG stores its integers: 1920 (0x780) becomes 00 00 07 80.
void AppendUint32(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// A chunk: its length, type and data, and the CRC of type and data.
void AppendChunk(QByteArray& out, const char (&type)[5], const QByteArray& data) {
    AppendUint32(out, static_cast<quint32>(data.size()));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out.append(data);
    // Type and data now lie side by side in out, so one pass from typeAt covers both without a
    // joined copy.
    const uLong crc =
        crc32_z(0, reinterpret_cast<const Bytef*>(out.constData() + typeAt), static_cast<z_size_t>(4 + data.size()));
    AppendUint32(out, static_cast<quint32>(crc));
}

} // namespace

QByteArray FromDeflatedRows(QSize pixels, double dpi, const QByteArray& deflatedRows) {
    // All rows go into a single chunk, and PNG limits a chunk's length to 2^31 - 1.
    if (pixels.isEmpty() || deflatedRows.isEmpty() || deflatedRows.size() > qsizetype(0x7FFFFFFF))
        throw platform::Failure(QStringLiteral("The picture cannot be written as PNG."));
    QByteArray png;
    png.reserve(deflatedRows.size() + 64);
    png.append("\x89PNG\r\n\x1a\n", 8);

    QByteArray header;
    AppendUint32(header, static_cast<quint32>(pixels.width()));
    AppendUint32(header, static_cast<quint32>(pixels.height()));
    // 8 bits, truecolour, deflate, adaptive filtering, no interlace.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    AppendChunk(png, "IHDR", header);

    // 96 dpi is 96 / 0.0254 = 3779.5, written as 3780. The upper bound keeps the result within 32
    // bits; a value outside the range only leaves this chunk out.
    if (std::isfinite(dpi) && dpi > 0 && dpi / MetresPerInch < 1e9) {
        const auto dotsPerMetre = static_cast<quint32>(std::lround(dpi / MetresPerInch));
        QByteArray resolution;
        AppendUint32(resolution, dotsPerMetre);
        AppendUint32(resolution, dotsPerMetre);
        // Unit: the metre.
        resolution.append(char(1));
        AppendChunk(png, "pHYs", resolution);
    }

    AppendChunk(png, "IDAT", deflatedRows);
    AppendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace mq::PngFile
