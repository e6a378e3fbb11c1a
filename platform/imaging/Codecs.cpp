#include "platform/imaging/Codecs.h"

#include "platform/imaging/Bitmap.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace mq::platform {

namespace {

constexpr int JpegQuality = 90;
// Qt turns a PNG "quality" into a zlib level, (100 - q) * 9 / 91: 70 gives
// level 2, some three times faster than the default on photographs for files
// a little larger. Placing a photo waits for its picture file.
constexpr int PngQuality = 70;
constexpr double MetresPerInch = 0.0254;

bool AcceptableSize(QSize size) {
    return size.width() >= 1 && size.height() >= 1 && size.width() <= MaxImageSide && size.height() <= MaxImageSide;
}

const char* FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Bmp:
        return "bmp";
    case ImageFormat::Jpeg:
        return "jpeg";
    }
    return nullptr;
}

// Bounds-checked big- and little-endian readers over the raw file bytes;
// every declared length is checked against what is really there.
class ByteReader {
public:
    explicit ByteReader(QByteArrayView bytes) : _bytes(bytes) {}
    qsizetype Size() const { return _bytes.size(); }
    bool Has(qsizetype offset, qsizetype count) const {
        return offset >= 0 && count >= 0 && offset <= _bytes.size() && count <= _bytes.size() - offset;
    }
    bool Matches(qsizetype offset, const char* text, qsizetype count) const {
        return Has(offset, count) && std::memcmp(_bytes.data() + offset, text, size_t(count)) == 0;
    }
    quint8 U8(qsizetype offset) const { return quint8(_bytes[offset]); }
    quint16 U16BE(qsizetype offset) const { return qFromBigEndian<quint16>(_bytes.data() + offset); }
    quint32 U32BE(qsizetype offset) const { return qFromBigEndian<quint32>(_bytes.data() + offset); }
    qint32 I32LE(qsizetype offset) const { return qFromLittleEndian<qint32>(_bytes.data() + offset); }

private:
    QByteArrayView _bytes;
};

// PNG: the pHYs chunk, which must come before the first IDAT. Unit 1 is the
// metre; unit 0 only gives an aspect ratio, so no resolution.
double PngDpi(const ByteReader& in) {
    qsizetype at = 8;
    while (in.Has(at, 8)) {
        const quint32 length = in.U32BE(at);
        const qsizetype data = at + 8;
        if (length > 0x7fffffffu || !in.Has(data, qsizetype(length) + 4))
            return 0;
        if (in.Matches(at + 4, "IDAT", 4) || in.Matches(at + 4, "IEND", 4))
            return 0;
        if (in.Matches(at + 4, "pHYs", 4)) {
            if (length != 9 || in.U8(data + 8) != 1)
                return 0;
            return in.U32BE(data) * MetresPerInch;
        }
        at = data + qsizetype(length) + 4;
    }
    return 0;
}

// JPEG: the JFIF APP0 density. Unit 1 is dots per inch, 2 dots per cm, 0 an
// aspect ratio only.
double JpegDpi(const ByteReader& in) {
    qsizetype at = 2;
    while (in.Has(at, 4) && in.U8(at) == 0xFF) {
        const quint8 marker = in.U8(at + 1);
        if (marker == 0xDA || marker == 0xD9)
            return 0;
        const qsizetype length = in.U16BE(at + 2);
        if (length < 2 || !in.Has(at + 2, length))
            return 0;
        if (marker == 0xE0 && length >= 14 && in.Matches(at + 4, "JFIF\0", 5)) {
            const quint8 unit = in.U8(at + 11);
            const double density = in.U16BE(at + 12);
            if (unit == 1)
                return density;
            if (unit == 2)
                return density * 2.54;
            return 0;
        }
        at += 2 + length;
    }
    return 0;
}

// BMP: biXPelsPerMeter of a BITMAPINFOHEADER or later header; 0 means none.
double BmpDpi(const ByteReader& in) {
    constexpr qsizetype InfoHeader = 14;
    if (!in.Has(InfoHeader, 40) || in.I32LE(InfoHeader) < 40)
        return 0;
    const qint32 pixelsPerMetre = in.I32LE(InfoHeader + 24);
    return pixelsPerMetre > 0 ? pixelsPerMetre * MetresPerInch : 0;
}

} // namespace

QImage DecodeImage(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    // The reader only reads, so the bytes are wrapped, not copied.
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};

    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // Not every format declares its size up front; those are checked after
    // reading, with the allocation limit guarding the read itself.
    const QSize declared = reader.size();
    if (declared.isValid() && !AcceptableSize(declared))
        return {};

    QImage image;
    if (!reader.read(&image) || image.isNull() || !AcceptableSize(image.size()))
        return {};
    return ToBitmap(image);
}

QByteArray EncodeImage(const QImage& image, ImageFormat format, double dpi) {
    const char* name = FormatName(format);
    if (image.isNull() || name == nullptr)
        return {};

    QImage output = image;
    // A resolution that cannot be written leaves the image's own.
    if (std::isfinite(dpi) && dpi > 0 && dpi / MetresPerInch < 1e9) {
        const int dotsPerMetre = int(std::lround(dpi / MetresPerInch));
        output.setDotsPerMeterX(dotsPerMetre);
        output.setDotsPerMeterY(dotsPerMetre);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, name);
    if (format == ImageFormat::Jpeg)
        writer.setQuality(JpegQuality);
    else if (format == ImageFormat::Png)
        writer.setQuality(PngQuality);
    if (!writer.write(output))
        return {};
    buffer.close();
    return bytes;
}

double DecodedDpi(QByteArrayView bytes) {
    const ByteReader in(bytes);
    if (in.Matches(0, "\x89PNG\r\n\x1a\n", 8))
        return PngDpi(in);
    if (in.Matches(0, "\xFF\xD8", 2))
        return JpegDpi(in);
    if (in.Matches(0, "BM", 2))
        return BmpDpi(in);
    // Other formats have no resolution field we read: none is declared.
    return 0;
}

} // namespace mq::platform
