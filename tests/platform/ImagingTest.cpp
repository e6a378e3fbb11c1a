/*
 * Checks encoding and decoding, resizing, bitmap creation and copying, blitting and the reading of
 * package assets. Most tests build a small image with the helpers below, run one operation and
 * compare the stored, premultiplied pixels with values worked out by hand or by a slower reference
 * calculation. The PNG helpers take a file apart into chunks and put it together again, which
 * makes files that the encoder would not write. Everything random comes from fixed seeds, and the
 * tests share only constants, so they can run in any order.
 */
#include "platform/core/Failure.h"
#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Codecs.h"
#include "platform/imaging/PackageAssets.h"
#include "platform/imaging/Resize.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace mq::platform {
namespace {

using Mode = BitmapInterpolationMode;

const Mode AllModes[] = {Mode::NearestNeighbor, Mode::Linear, Mode::Cubic, Mode::Fant};

// Gives the names used in generated test names, which may hold only letters, digits and
// underscores.
std::string ModeName(Mode mode) {
    switch (mode) {
    case Mode::NearestNeighbor:
        return "NearestNeighbor";
    case Mode::Linear:
        return "Linear";
    case Mode::Cubic:
        return "Cubic";
    case Mode::Fant:
        return "Fant";
    }
    return "Unknown";
}

// A premultiplied pixel given by its stored (already premultiplied) channels.
QRgb Stored(int r, int g, int b, int a) {
    // qRgba only packs the four bytes and does no premultiplying, so the caller must keep each
    // colour at or below alpha.
    return qRgba(r, g, b, a);
}

QImage Filled(int width, int height, QRgb pixel) {
    QImage image(width, height, BitmapFormat);
    // With an integer argument, fill() writes the value as it is, so the pixel must already be in
    // stored form.
    image.fill(pixel);
    return image;
}

// Deterministic valid premultiplied noise, the same on every machine.
QImage Noise(int width, int height, std::uint32_t seed) {
    QImage image(width, height, BitmapFormat);
    std::uint32_t state = seed;
    auto next = [&state] {
        // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return int(state >> 24);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Alpha is drawn first because it bounds the colours: with alpha 100, a drawn 200 is
            // stored as 200 * 100 / 255 = 78, which cannot exceed alpha.
            const int a = next();
            image.setPixel(x, y, Stored(next() * a / 255, next() * a / 255, next() * a / 255, a));
        }
    return image;
}

// QImage::pixel() unpremultiplies; tests compare the stored values.
QRgb StoredAt(const QImage& image, int x, int y) {
    // Reads four bytes per pixel without conversion, so the image must have a 32-bit format and
    // the position must lie inside it.
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// Walks the left image's area and reads the right one at the same positions, so callers must make
// sure that the sizes match first. Zero means that all compared pixels are identical.
int MaxChannelDifference(const QImage& left, const QImage& right) {
    int worst = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb l = StoredAt(left, x, y);
            const QRgb r = StoredAt(right, x, y);
            worst = std::max({worst, std::abs(qRed(l) - qRed(r)), std::abs(qGreen(l) - qGreen(r)),
                              std::abs(qBlue(l) - qBlue(r)), std::abs(qAlpha(l) - qAlpha(r))});
        }
    return worst;
}

// Premultiplied colour can never exceed its alpha; a pixel that breaks this would turn out too
// bright when blended. An image without pixels counts as valid.
bool IsValidPremultiplied(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = StoredAt(image, x, y);
            if (qRed(p) > qAlpha(p) || qGreen(p) > qAlpha(p) || qBlue(p) > qAlpha(p))
                return false;
        }
    return true;
}

// Holds neither length nor checksum, since both are worked out again on writing; a test can
// therefore change or drop chunks freely.
struct PngChunk {
    QByteArray type;
    QByteArray data;
};

std::vector<PngChunk> ReadPngChunks(const QByteArray& png) {
    std::vector<PngChunk> chunks;
    // The chunks start after the eight signature bytes.
    qsizetype at = 8;
    // Twelve bytes is the smallest chunk: length, type and checksum, four each, with no data.
    while (at + 12 <= png.size()) {
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        chunks.push_back({png.mid(at + 4, 4), png.mid(at + 8, length)});
        // The length counts only the data. For the 13 bytes of IHDR, the position moves from 8 to
        // 33.
        at += 12 + length;
    }
    return chunks;
}

QByteArray PngChunkBytes(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    // The checksum covers type and data but not the length field.
    const QByteArray covered = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(covered.constData()), uInt(covered.size()))),
                          crc.data());
    return chunk + crc;
}

const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);

// Reverses ReadPngChunks, with fresh lengths and checksums.
QByteArray WritePng(const std::vector<PngChunk>& chunks) {
    QByteArray png = PngSignature;
    for (const auto& chunk : chunks)
        png += PngChunkBytes(chunk.type, chunk.data);
    return png;
}

// A well-formed PNG whose header declares width x height but whose data is a
// single compressed row of nothing.
QByteArray PngDeclaring(quint32 width, quint32 height) {
    // The three bytes left at zero are compression, filter and interlace: the standard methods,
    // not interlaced.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    // qCompress puts a four-byte length before the zlib stream. PNG wants the bare stream, so
    // those bytes are cut off.
    return WritePng({{"IHDR", header}, {"IDAT", qCompress(QByteArray(8, '\0')).mid(4)}, {"IEND", {}}});
}

// A picture with every premultiplied pair of colour and alpha: x is the
// colour level, y the alpha.
QImage AllPremultipliedLevels() {
    // Clamping to alpha keeps each pixel valid: level 200 at alpha 100 is stored as 100, 55, 100.
    // PNG holds colours that are not premultiplied, so a lossless round trip needs each of these
    // levels to survive the division by alpha and the multiplication back.
    QImage image(256, 256, BitmapFormat);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            image.setPixel(c, a, Stored(std::min(c, a), std::min(255 - c, a), std::min(c / 2, a), a));
    return image;
}

// The factors keep the channels within a byte: red ends at 252, green at 235, and blue falls from
// 255 to 129. The picture is opaque because JPEG has no alpha, and smooth so that its loss stays
// small.
QImage OpaqueGradient() {
    QImage image(64, 48, BitmapFormat);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 2));
    return image;
}

// Codecs

struct RoundTripCase {
    // The image comes from a function pointer, so it is built when the test runs and not when the
    // tests are registered. The tolerance is the largest difference allowed in one channel.
    const char* name;
    ImageFormat format;
    QImage (*make)();
    int tolerance;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, DecodesWhatWasEncoded) {
    const QImage original = GetParam().make();
    const QByteArray bytes = EncodeImage(original, GetParam().format, 96);
    ASSERT_FALSE(bytes.isEmpty());
    const QImage decoded = DecodeImage(bytes);
    // Stops the test on a wrong size, because the comparison below reads both images at the same
    // positions.
    ASSERT_EQ(decoded.size(), original.size());
    EXPECT_EQ(decoded.format(), BitmapFormat);
    EXPECT_LE(MaxChannelDifference(decoded, original), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Imaging, CodecRoundTrip,
                         ::testing::Values(RoundTripCase{"PngTranslucentLossless", ImageFormat::Png,
                                                         AllPremultipliedLevels, 0},
                                           RoundTripCase{"BmpOpaqueLossless", ImageFormat::Bmp, OpaqueGradient, 0},
                                           RoundTripCase{"JpegOpaqueClose", ImageFormat::Jpeg, OpaqueGradient, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImagingCodecs, NullImageEncodesToNothing) {
    for (const auto format : {ImageFormat::Png, ImageFormat::Bmp, ImageFormat::Jpeg})
        EXPECT_TRUE(EncodeImage(QImage(), format, 96).isEmpty());
}

TEST(ImagingCodecs, PngCarriesTheResolutionInItsPhysChunk) {
    const QByteArray png = EncodeImage(Filled(3, 2, qRgb(10, 20, 30)), ImageFormat::Png, 150);

    const auto chunks = ReadPngChunks(png);
    // Looks in the file itself, so a resolution kept only in the decoded image would not pass.
    const auto phys = std::find_if(chunks.begin(), chunks.end(), [](const auto& c) { return c.type == "pHYs"; });
    ASSERT_NE(phys, chunks.end());
    ASSERT_EQ(phys->data.size(), 9);
    // 150 dpi is 5905.5 dots per metre, rounded to 5906; unit 1 is the metre.
    EXPECT_EQ(qFromBigEndian<quint32>(phys->data.constData()), 5906u);
    EXPECT_EQ(qFromBigEndian<quint32>(phys->data.constData() + 4), 5906u);
    EXPECT_EQ(phys->data[8], 1);

    // Whole dots per metre cannot hold 150 dpi exactly: 5906 * 0.0254 gives 150.0124.
    EXPECT_NEAR(DecodedDpi(png), 150.0, 0.02);
    EXPECT_EQ(DecodeImage(png).dotsPerMeterX(), 5906);
}

struct DpiCase {
    const char* name;
    ImageFormat format;
    double dpi;
};

class CodecDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(CodecDpi, ResolutionReadsBackAsWritten) {
    const QByteArray bytes = EncodeImage(OpaqueGradient(), GetParam().format, GetParam().dpi);
    ASSERT_FALSE(bytes.isEmpty());
    // Rounding to whole dots per metre shifts the value by at most half a dot, about 0.0127 dpi,
    // which the tolerance allows.
    EXPECT_NEAR(DecodedDpi(bytes), GetParam().dpi, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Imaging, CodecDpi,
                         ::testing::Values(DpiCase{"Png150", ImageFormat::Png, 150},
                                           DpiCase{"Png300", ImageFormat::Png, 300},
                                           DpiCase{"Bmp150", ImageFormat::Bmp, 150},
                                           DpiCase{"Jpeg150", ImageFormat::Jpeg, 150},
                                           DpiCase{"Jpeg72", ImageFormat::Jpeg, 72}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImagingCodecs, DpiIsZeroWhenTheFileDeclaresNone) {
    auto chunks = ReadPngChunks(EncodeImage(Filled(2, 2, qRgb(1, 2, 3)), ImageFormat::Png, 150));
    // Drops the only chunk that declares the resolution.
    std::erase_if(chunks, [](const auto& c) { return c.type == "pHYs"; });
    const QByteArray withoutPhys = WritePng(chunks);
    // Shows that the rebuilt file is still readable, so the zero below comes from the absent chunk
    // and not from a broken file.
    ASSERT_FALSE(DecodeImage(withoutPhys).isNull());
    EXPECT_EQ(DecodedDpi(withoutPhys), 0.0);

    EXPECT_EQ(DecodedDpi(QByteArray()), 0.0);
    EXPECT_EQ(DecodedDpi(QByteArray("not an image at all")), 0.0);
}

// An EXIF block whose only tag is Orientation 6: turn a quarter clockwise to show.
QByteArray ExifRotatedClockwise() {
    // The length is given because the data is full of zero bytes, at which a plain string would
    // end: 8 for the header, 2 for the count, 12 for the entry and 4 for the end make 26.
    const QByteArray tiff("II\x2a\0\x08\0\0\0"                 // little-endian TIFF, first IFD at 8
                          "\x01\0"                             // one entry
                          "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" // Orientation, SHORT, 1, value 6
                          "\0\0\0\0",                          // no next IFD
                          26);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1\0\0", 4);
    // A JPEG segment's length counts its own two bytes but not the marker: 2 + 6 + 26 = 34. It is
    // big-endian, although the TIFF block inside is little-endian.
    qToBigEndian<quint16>(quint16(payload.size() + 2), segment.data() + 2);
    return segment + payload;
}

TEST(ImagingCodecs, DecodingFollowsTheExifOrientation) {
    // Block-aligned areas, so the JPEG's chroma subsampling keeps them apart.
    QImage wide = Filled(32, 16, qRgb(200, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            wide.setPixel(x, y, qRgb(0, 0, 200));
    QByteArray jpeg = EncodeImage(wide, ImageFormat::Jpeg, 96);
    // The file must open with the start marker and a JFIF segment, because the next step reads
    // that segment's length at offset 4.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF\xE0"));
    // Four bytes of markers, then a length that includes itself, so a segment length of 16 gives
    // offset 20, where the next segment starts.
    const qsizetype afterJfif = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    jpeg.insert(afterJfif, ExifRotatedClockwise());

    // The pixels stay stored unrotated; only the tag asks for the turn.
    QBuffer raw(&jpeg);
    raw.open(QIODevice::ReadOnly);
    QImageReader plain(&raw);
    plain.setAutoTransform(false);
    // Shows that the turned size below comes from DecodeImage following the tag, not from the
    // stored pixels.
    ASSERT_EQ(plain.read().size(), QSize(32, 16));

    const QImage decoded = DecodeImage(jpeg);
    ASSERT_EQ(decoded.size(), QSize(16, 32));
    // A quarter turn clockwise brings the top-left corner to the top right.
    EXPECT_GT(qBlue(decoded.pixel(12, 4)), 150);
    // The 8 x 8 blue block now covers columns 8 to 15 of the top rows, so this point lies in the
    // red area. The wide limits leave room for JPEG loss.
    EXPECT_LT(qBlue(decoded.pixel(4, 4)), 50);
}

struct CorruptCase {
    const char* name;
    QByteArray (*make)();
};

class CodecCorruptInput : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CodecCorruptInput, GivesNoImage) {
    const QByteArray bytes = GetParam().make();
    // A partly decoded picture is not accepted either: damaged input must give a null image.
    EXPECT_TRUE(DecodeImage(bytes).isNull());
}

QByteArray ValidPng() {
    // Noise hardly compresses, so pixel data makes up most of the file and the cuts and changes
    // below fall inside it.
    return EncodeImage(Noise(40, 30, 7), ImageFormat::Png, 96);
}

// The lambdas capture nothing, so they convert to the plain function pointers of CorruptCase. The
// last two cases declare 40 GB and 8 MB of pixels while their compressed data unpacks to eight
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Imaging, CodecCorruptInput,
    ::testing::Values(CorruptCase{"Empty", [] { return QByteArray(); }},
                      CorruptCase{"SignatureOnly", [] { return PngSignature; }},
                      CorruptCase{"TruncatedPng",
                                  [] {
                                      const QByteArray png = ValidPng();
                                      return png.left(png.size() / 2);
                                  }},
                      CorruptCase{"PngWithDamagedPixelData",
                                  [] {
                                      QByteArray png = ValidPng();
                                      const qsizetype idat = png.indexOf("IDAT");
                                      // Starting ten bytes after the chunk's name position leaves
                                      // the type, the zlib header and the first data bytes whole.
                                      // The XOR changes each byte it touches, the file keeps its
                                      // length, and the checksum no longer fits.
                                      for (qsizetype i = idat + 10; i < idat + 40 && i < png.size(); ++i)
                                          png[i] = char(png[i] ^ 0x5A);
                                      return png;
                                  }},
                      CorruptCase{"RandomBytes",
                                  [] {
                                      QByteArray bytes(4096, '\0');
                                      // A fixed start value gives the same bytes in each run.
                                      std::uint32_t state = 12345;
                                      for (auto& b : bytes) {
                                          state = state * 1664525u + 1013904223u;
                                          b = char(state >> 24);
                                      }
                                      return bytes;
                                  }},
                      CorruptCase{"PngDeclaring100000Square", [] { return PngDeclaring(100000, 100000); }},
                      CorruptCase{"PngDeclaringOneEndlessRow", [] { return PngDeclaring(2000000, 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Resizing

struct SizeCase {
    QSize from;
    QSize to;
};

// Covers shrinking and enlarging, both directions at once (9 x 4 to 2 x 13 narrows and heightens),
// a single pixel on either side, and an unchanged size. Seven pairs with four modes make 28 runs
// of each test.
const SizeCase SizeCases[] = {
    {{1920, 108}, {576, 32}}, {{7, 5}, {3, 2}}, {{3, 2}, {11, 9}}, {{9, 4}, {2, 13}},
    {{5, 5}, {1, 1}},         {{1, 1}, {6, 4}}, {{8, 8}, {8, 8}},
};

class ResizeEveryMode : public ::testing::TestWithParam<std::tuple<Mode, SizeCase>> {
protected:
    Mode CurrentMode() const { return std::get<0>(GetParam()); }
    SizeCase Sizes() const { return std::get<1>(GetParam()); }
};

TEST_P(ResizeEveryMode, GivesTheRequestedSizeInTheBitmapFormat) {
    const QImage result = ResizeBitmap(Noise(Sizes().from.width(), Sizes().from.height(), 3), Sizes().to.width(),
                                       Sizes().to.height(), CurrentMode());
    EXPECT_EQ(result.size(), Sizes().to);
    EXPECT_EQ(result.format(), BitmapFormat);
}

// Holds only if the filter weights add up to exactly one after rounding. With a slightly smaller
// sum, 120 could come out as 119.
TEST_P(ResizeEveryMode, KeepsAUniformColourExactly) {
    const QRgb colour = Stored(120, 64, 7, 130);
    const QImage result = ResizeBitmap(Filled(Sizes().from.width(), Sizes().from.height(), colour), Sizes().to.width(),
                                       Sizes().to.height(), CurrentMode());
    ASSERT_EQ(result.size(), Sizes().to);
    EXPECT_TRUE(result == Filled(Sizes().to.width(), Sizes().to.height(), colour));
}

TEST_P(ResizeEveryMode, KeepsPixelsValidPremultiplied) {
    const QImage result = ResizeBitmap(Noise(Sizes().from.width(), Sizes().from.height(), 11), Sizes().to.width(),
                                       Sizes().to.height(), CurrentMode());
    // The channels are filtered and rounded separately, so nothing but the resizer's own care
    // keeps a colour from ending above alpha.
    EXPECT_TRUE(IsValidPremultiplied(result));
}

INSTANTIATE_TEST_SUITE_P(Imaging, ResizeEveryMode,
                         ::testing::Combine(::testing::ValuesIn(AllModes), ::testing::ValuesIn(SizeCases)),
                         [](const auto& info) {
                             const SizeCase& s = std::get<1>(info.param);
                             // Gives names such as Cubic_9x4_to_2x13.
                             return ModeName(std::get<0>(info.param)) + "_" + std::to_string(s.from.width()) + "x" +
                                    std::to_string(s.from.height()) + "_to_" + std::to_string(s.to.width()) + "x" +
                                    std::to_string(s.to.height());
                         });

class ResizeMode : public ::testing::TestWithParam<Mode> {};

TEST_P(ResizeMode, SameSizeIsAnExactCopy) {
    const QImage source = Noise(13, 9, 5);
    // Applies to the smoothing modes too: at equal size no pixel may be blended with its
    // neighbours.
    EXPECT_TRUE(ResizeBitmap(source, 13, 9, GetParam()) == source);
}

TEST_P(ResizeMode, NullSourceOrEmptySizeGivesNull) {
    const QImage source = Noise(4, 4, 1);
    EXPECT_TRUE(ResizeBitmap(QImage(), 4, 4, GetParam()).isNull());
    EXPECT_TRUE(ResizeBitmap(source, 0, 4, GetParam()).isNull());
    EXPECT_TRUE(ResizeBitmap(source, 4, 0, GetParam()).isNull());
    EXPECT_TRUE(ResizeBitmap(source, -3, 2, GetParam()).isNull());
}

TEST_P(ResizeMode, ConvertsOtherFormatsFirst) {
    QImage straight(2, 1, QImage::Format_ARGB32);
    // Not premultiplied: 200 at alpha 128 is stored as about 100 after conversion. The picture has
    // one colour, so any pixel of the result can be compared with the converted source.
    straight.fill(qRgba(200, 100, 50, 128));
    const QImage result = ResizeBitmap(straight, 4, 2, GetParam());
    ASSERT_EQ(result.format(), BitmapFormat);
    EXPECT_EQ(StoredAt(result, 3, 1), StoredAt(ToBitmap(straight), 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Imaging, ResizeMode, ::testing::ValuesIn(AllModes),
                         [](const auto& info) { return ModeName(info.param); });

TEST(ImagingResize, CubicShrinkingFiltersFineStripesToEvenGrey) {
    // One-pixel black and white columns at a scale of 3.2: a kernel that is
    // not widened samples a few columns and leaves a beat of dark and light.
    QImage stripes(64, 16, BitmapFormat);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage result = ResizeBitmap(stripes, 20, 5, Mode::Cubic);
    // The edge columns see the clamped border, so only the inner ones are even.
    for (int y = 0; y < result.height(); ++y)
        for (int x = 1; x < result.width() - 1; ++x)
            EXPECT_NEAR(qRed(result.pixel(x, y)), 127.5, 2) << x << "," << y;
}

TEST(ImagingResize, FantOfACheckerboardIsTheExactAverage) {
    QImage board(2, 2, BitmapFormat);
    board.setPixel(0, 0, Stored(0, 0, 0, 0));
    board.setPixel(1, 1, Stored(0, 0, 0, 0));
    board.setPixel(1, 0, Stored(200, 120, 40, 240));
    board.setPixel(0, 1, Stored(200, 120, 40, 240));
    const QImage result = ResizeBitmap(board, 1, 1, Mode::Fant);
    ASSERT_EQ(result.size(), QSize(1, 1));
    // Two clear pixels and two coloured ones: red is (200 + 200) / 4 = 100 and alpha is (240 +
    // 240) / 4 = 120. The mean is taken over stored values.
    EXPECT_EQ(StoredAt(result, 0, 0), Stored(100, 60, 20, 120));
}

TEST(ImagingResize, FantWeighsPartlyCoveredPixelsByTheirCoverage) {
    // Three columns into two: each destination pixel covers one and a half.
    QImage row(3, 1, BitmapFormat);
    row.setPixel(0, 0, qRgb(0, 0, 0));
    row.setPixel(1, 0, qRgb(90, 90, 90));
    row.setPixel(2, 0, qRgb(180, 180, 180));
    const QImage result = ResizeBitmap(row, 2, 1, Mode::Fant);
    // The first pixel covers column 0 and half of column 1: (0 + 90 * 0.5) / 1.5 = 30. The second
    // covers the other half and column 2: (45 + 180) / 1.5 = 150.
    EXPECT_EQ(StoredAt(result, 0, 0), qRgb(30, 30, 30));
    EXPECT_EQ(StoredAt(result, 1, 0), qRgb(150, 150, 150));
}

TEST(ImagingResize, FantMatchesTheAreaMeanOfEveryDestinationPixel) {
    const QImage source = Noise(37, 23, 9);
    const int width = 10;
    const int height = 7;
    const QImage result = ResizeBitmap(source, width, height, Mode::Fant);
    ASSERT_EQ(result.size(), QSize(width, height));

    // Source columns per destination column, here 3.7. Destination column 1 spans 3.7 to 7.4, so
    // it takes 0.3 of column 3, all of 4 to 6 and 0.4 of column 7.
    const double sx = double(source.width()) / width;
    const double sy = double(source.height()) / height;
    auto overlap = [](double a0, double a1, double b0, double b1) {
        // Intervals that do not meet would give a negative length, hence the lower limit of zero.
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sums[4] = {0, 0, 0, 0};
            for (int j = 0; j < source.height(); ++j)
                for (int i = 0; i < source.width(); ++i) {
                    // Works out the mean directly, visiting each source pixel for each destination
                    // pixel; slow, but independent of how the resizer goes about it.
                    const double area =
                        overlap(x * sx, (x + 1) * sx, i, i + 1) * overlap(y * sy, (y + 1) * sy, j, j + 1);
                    const QRgb p = StoredAt(source, i, j);
                    sums[0] += area * qRed(p);
                    sums[1] += area * qGreen(p);
                    sums[2] += area * qBlue(p);
                    sums[3] += area * qAlpha(p);
                }
            const QRgb got = StoredAt(result, x, y);
            const double area = sx * sy;
            // Rounding to a whole level may move the value by 0.5; the rest allows for
            // floating-point error.
            EXPECT_NEAR(qRed(got), sums[0] / area, 0.51) << x << "," << y;
            EXPECT_NEAR(qGreen(got), sums[1] / area, 0.51) << x << "," << y;
            EXPECT_NEAR(qBlue(got), sums[2] / area, 0.51) << x << "," << y;
            EXPECT_NEAR(qAlpha(got), sums[3] / area, 0.51) << x << "," << y;
        }
}

struct NearestCase {
    const char* name;
    int from;
    int to;
    // For each destination pixel, the index of the source pixel expected there.
    std::vector<int> picked;
};

class ResizeNearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(ResizeNearest, PicksThePixelUnderEachCentre) {
    const NearestCase& c = GetParam();
    QImage row(c.from, 1, BitmapFormat);
    // Writes the column index into red, so the result shows which column was picked.
    for (int x = 0; x < c.from; ++x)
        row.setPixel(x, 0, qRgb(x * 10, 0, 0));
    const QImage result = ResizeBitmap(row, c.to, 1, Mode::NearestNeighbor);
    ASSERT_EQ(result.width(), c.to);
    for (int x = 0; x < c.to; ++x)
        EXPECT_EQ(qRed(result.pixel(x, 0)), c.picked[size_t(x)] * 10) << "destination pixel " << x;
}

// The source index is (x + 0.5) * from / to, rounded down. For 3 to 2 this gives 0.75 and 2.25, so
// columns 0 and 2. For 2 to 3, the middle centre falls exactly on 1.0 and takes column 1.
INSTANTIATE_TEST_SUITE_P(Imaging, ResizeNearest,
                         ::testing::Values(NearestCase{"HalveEven", 4, 2, {1, 3}},
                                           NearestCase{"ThreeToTwo", 3, 2, {0, 2}},
                                           NearestCase{"Double", 2, 4, {0, 0, 1, 1}},
                                           NearestCase{"TwoToThree", 2, 3, {0, 1, 1}},
                                           NearestCase{"FiveToOne", 5, 1, {2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImagingResize, NearestEnlargesEachPixelIntoABlock) {
    const QImage source = Noise(2, 2, 4);
    const QImage result = ResizeBitmap(source, 6, 4, Mode::NearestNeighbor);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(StoredAt(result, x, y), StoredAt(source, x / 3, y / 2)) << x << "," << y;
}

TEST(ImagingResize, LinearInterpolatesBetweenPixelCentres) {
    QImage row(2, 1, BitmapFormat);
    row.setPixel(0, 0, qRgb(0, 0, 0));
    row.setPixel(1, 0, qRgb(200, 200, 200));
    // Centres at -0.25 and 1.25 clamp to the edges; 0.25 and 0.75 blend.
    const QImage result = ResizeBitmap(row, 4, 1, Mode::Linear);
    // At 0.25 the blend is 0.75 * 0 + 0.25 * 200 = 50, and at 0.75 it is 150.
    const int expected[] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(qRed(result.pixel(x, 0)), expected[x]) << x;
}

TEST(ImagingResize, LinearCentreOfFourPixelsIsTheirMean) {
    QImage square(2, 2, BitmapFormat);
    square.setPixel(0, 0, Stored(0, 0, 0, 0));
    square.setPixel(1, 0, Stored(40, 40, 40, 40));
    square.setPixel(0, 1, Stored(80, 0, 80, 80));
    square.setPixel(1, 1, Stored(120, 120, 0, 120));
    const QImage result = ResizeBitmap(square, 3, 3, Mode::Linear);
    // Destination pixel 1 has its centre at 1.5 * 2 / 3 - 0.5 = 0.5 in both directions, midway
    // between all four. Red is (0 + 40 + 80 + 120) / 4 = 60.
    EXPECT_EQ(StoredAt(result, 1, 1), Stored(60, 40, 30, 60));
    // The corners fall outside the source centres and keep the corner pixels.
    EXPECT_EQ(StoredAt(result, 0, 0), StoredAt(square, 0, 0));
    EXPECT_EQ(StoredAt(result, 2, 2), StoredAt(square, 1, 1));
    // Edge middles blend only along the edge.
    EXPECT_EQ(StoredAt(result, 1, 0), Stored(20, 20, 20, 20));
}

TEST(ImagingResize, CubicClampsOvershootAtHardEdges) {
    // A hard black-to-white edge: the kernel's negative lobes overshoot on
    // both sides, which must clamp to black and white, never wrap around.
    QImage step(8, 1, BitmapFormat);
    for (int x = 0; x < 8; ++x)
        step.setPixel(x, 0, x < 4 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QImage result = ResizeBitmap(step, 32, 1, Mode::Cubic);
    EXPECT_EQ(qRed(result.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(result.pixel(31, 0)), 255);
    // The levels may never fall from left to right. An overshoot to 260 that wrapped in a byte
    // would show up as 4 and break this.
    for (int x = 1; x < 32; ++x)
        EXPECT_GE(qRed(result.pixel(x, 0)), qRed(result.pixel(x - 1, 0))) << x;
}

TEST(ImagingResize, CubicKeepsColourWithinAlphaAtTranslucentEdges) {
    // Opaque black beside half-transparent white: at the edge colour rises
    // while alpha falls, so their overshoots would put colour above alpha.
    QImage edge(8, 8, BitmapFormat);
    // Blocks of four by four alternate, so there are vertical and horizontal edges and a corner
    // where they meet.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            edge.setPixel(x, y, (x < 4) != (y < 4) ? Stored(128, 128, 128, 128) : Stored(0, 0, 0, 255));
    // Enlarges both directions, then widens while flattening, then shrinks both.
    for (const QSize size : {QSize(32, 32), QSize(27, 5), QSize(3, 3)})
        EXPECT_TRUE(IsValidPremultiplied(ResizeBitmap(edge, size.width(), size.height(), Mode::Cubic)))
            << size.width() << "x" << size.height();
}

// Bitmaps

TEST(ImagingBitmap, ToBitmapPremultipliesAndKeepsNull) {
    QImage straight(1, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 128, 0, 128));
    const QImage bitmap = ToBitmap(straight);
    EXPECT_EQ(bitmap.format(), BitmapFormat);
    // Each colour is scaled by 128 / 255: 255 becomes 128, and 128 becomes 64.25, stored as 64.
    EXPECT_EQ(StoredAt(bitmap, 0, 0), Stored(128, 64, 0, 128));
    EXPECT_TRUE(ToBitmap(QImage()).isNull());
}

TEST(ImagingBitmap, CreateBitmapFillsWithThePremultipliedColour) {
    const QImage bitmap = CreateBitmap(3, 2, QColor(255, 0, 0, 128));
    ASSERT_EQ(bitmap.size(), QSize(3, 2));
    EXPECT_EQ(bitmap.format(), BitmapFormat);
    EXPECT_TRUE(bitmap == Filled(3, 2, Stored(128, 0, 0, 128)));
    // Without a colour argument the bitmap starts fully transparent, with all four bytes zero.
    EXPECT_EQ(StoredAt(CreateBitmap(1, 1), 0, 0), 0u);
}

TEST(ImagingBitmap, CreateBitmapOfAnEmptySizeIsNull) {
    for (const QSize size : {QSize(0, 5), QSize(5, 0), QSize(-1, 3), QSize(0, 0)})
        EXPECT_TRUE(CreateBitmap(size.width(), size.height(), Qt::red).isNull())
            << size.width() << "x" << size.height();
}

TEST(ImagingBitmap, CloneSharesNothingWithTheSource) {
    const QImage source = Noise(5, 4, 2);
    QImage clone = Clone(source);
    ASSERT_TRUE(clone == source);
    // QImage copies share their pixels until one is written to, so equal content proves nothing;
    // the addresses must differ. constBits() is used because bits() would itself separate the two.
    EXPECT_NE(clone.constBits(), source.constBits());
    EXPECT_NE(clone.cacheKey(), source.cacheKey());

    // A deep copy, so that it cannot change along with the source.
    const QImage before = source.copy();
    clone.setPixel(0, 0, Stored(1, 2, 3, 4));
    EXPECT_TRUE(source == before);
    EXPECT_TRUE(Clone(QImage()).isNull());
}

TEST(ImagingBitmap, CloneOfAnotherFormatIsABitmap) {
    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(qRgb(10, 20, 30));
    const QImage clone = Clone(rgb);
    EXPECT_EQ(clone.format(), BitmapFormat);
    // The format without alpha must come out fully opaque.
    EXPECT_TRUE(clone == Filled(2, 2, qRgb(10, 20, 30)));
}

TEST(ImagingBlit, TranslucentSourceBlendsSourceOver) {
    QImage dest = Filled(2, 1, qRgb(0, 0, 255));
    dest.setPixel(1, 0, Stored(0, 0, 128, 128));
    const QImage source = Filled(2, 1, Stored(128, 0, 0, 128));
    Blit(dest, QRect(0, 0, 2, 1), source, QRect(0, 0, 2, 1));
    // result = source + dest * (1 - source alpha)
    EXPECT_LE(MaxChannelDifference(dest.copy(0, 0, 1, 1), Filled(1, 1, Stored(128, 0, 127, 255))), 1);
    const QRgb over = StoredAt(dest, 1, 0);
    // With source alpha 128, 127 / 255 of the destination remains: blue 128 becomes about 64, and
    // alpha is 128 + 64 = 192. One level is allowed for rounding.
    EXPECT_NEAR(qRed(over), 128, 1);
    EXPECT_NEAR(qBlue(over), 64, 1);
    EXPECT_NEAR(qAlpha(over), 192, 1);
}

TEST(ImagingBlit, CutsOffWhatFallsOutsideTheDestination) {
    const QRgb background = Stored(0, 0, 0, 0);
    const QRgb ink = qRgb(0, 200, 0);
    QImage dest = Filled(4, 4, background);
    // The rectangle spans columns 2 to 6 and rows -1 to 1, of which only columns 2 and 3 and rows
    // 0 and 1 exist in the destination.
    Blit(dest, QRect(2, -1, 5, 3), Filled(5, 3, ink), QRect(0, 0, 5, 3));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(StoredAt(dest, x, y), (x >= 2 && y <= 1) ? ink : background) << x << "," << y;

    const QImage untouched = dest.copy();
    // Lies wholly outside, so it must do nothing.
    Blit(dest, QRect(10, 10, 3, 3), Filled(3, 3, ink), QRect(0, 0, 3, 3));
    EXPECT_TRUE(dest == untouched);
}

TEST(ImagingBlit, TakesOnlyTheSourceRectangle) {
    QImage source = Filled(4, 4, qRgb(255, 0, 0));
    source.setPixel(2, 1, qRgb(0, 0, 255));
    QImage dest = Filled(3, 3, qRgb(0, 0, 0));
    // Source and destination rectangles start at different positions, so mixing them up would copy
    // a red pixel.
    Blit(dest, QRect(1, 1, 1, 1), source, QRect(2, 1, 1, 1));
    EXPECT_EQ(StoredAt(dest, 1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(StoredAt(dest, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(StoredAt(dest, 2, 2), qRgb(0, 0, 0));
}

TEST(ImagingBlit, ScalesTheSourceOntoTheDestinationRectangle) {
    QImage dest = Filled(8, 8, Stored(0, 0, 0, 0));
    Blit(dest, QRect(2, 2, 4, 3), Filled(2, 2, qRgb(255, 255, 0)), QRect(0, 0, 2, 2));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The 2 x 2 source is stretched to 4 x 3, with right and bottom limits exclusive.
            // Pixels just outside must stay clear, so the scaling may not bleed over the edge.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(StoredAt(dest, x, y), inside ? qRgb(255, 255, 0) : Stored(0, 0, 0, 0)) << x << "," << y;
        }
}

TEST(ImagingBlit, OntoItselfReadsTheOriginalPixels) {
    QImage image = Filled(4, 1, qRgb(0, 0, 0));
    image.setPixel(0, 0, qRgb(10, 0, 0));
    image.setPixel(1, 0, qRgb(20, 0, 0));
    // Shifts three pixels right within the same row: 10, 20, 0, 0 must become 10, 10, 20, 0.
    // Reading pixels already overwritten would smear the 10 along the row.
    Blit(image, QRect(1, 0, 3, 1), image, QRect(0, 0, 3, 1));
    EXPECT_EQ(qRed(image.pixel(1, 0)), 10);
    EXPECT_EQ(qRed(image.pixel(2, 0)), 20);
    EXPECT_EQ(qRed(image.pixel(3, 0)), 0);
}

// Package assets

TEST(ImagingPackageAssets, EmptyPageIsAPagePicture) {
    // Goes through the decoder, so the asset must be a readable picture and not merely be present.
    const QImage page = DecodeImage(ReadPackageAsset(QStringLiteral("Images/EmptyPage.png")));
    EXPECT_EQ(page.size(), QSize(1920, 1080));
}

TEST(ImagingPackageAssets, MissingAssetThrowsWithItsName) {
    try {
        ReadPackageAsset(QStringLiteral("Images/NoSuchPicture.png"));
        // Reached only when nothing was thrown. A try block is used here because the message is
        // checked as well as the type.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Message(), QStringLiteral("Package asset not found: Images/NoSuchPicture.png"));
    }
    // A name that is only the folder part of an asset path counts as a failure too, not as empty
    // content.
    EXPECT_THROW(ReadPackageAsset(QStringLiteral("Images")), Failure);
}

} // namespace
} // namespace mq::platform
