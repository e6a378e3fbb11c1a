/*
 * Checks that InkFile writes strokes into a GIF which holds the ink and also shows it as a
 * picture, and that Read gives the strokes back or throws Failure. Some tests go through Write and
 * Read; others build the bytes by hand, where OneStrokePayload and CompactPayload make version 1
 * and version 2 data, InkExtension cuts it into sub-blocks, and Gif adds header and trailer. Field
 * damage is applied before the checksum is computed, so Read has to refuse the field itself. The
 * sample stroke lists have to stay equal to the committed fixture files. The last tests decode the
 * picture with Qt and look at its pixels and palette.
 */
#include "platform/ink/InkFile.h"

#include "platform/core/Failure.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineF>
#include <QMap>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <zlib.h>

namespace {

using namespace mq::platform;

// Raw bit patterns, so -0.0 differs from 0.0 and a changed last bit shows.
quint64 Bits(double value) {
    return std::bit_cast<quint64>(value);
}
// A separate overload keeps a float in its own 32 bits instead of widening it to double. The
// payload builders rely on this too, because the type decides how many bytes they write.
quint32 Bits(float value) {
    return std::bit_cast<quint32>(value);
}

void ExpectSameStroke(const InkStroke& expected, const InkStroke& actual) {
    const InkDrawingAttributes& e = expected.DrawingAttributes();
    const InkDrawingAttributes& a = actual.DrawingAttributes();
    EXPECT_EQ(e.Color.rgba(), a.Color.rgba());
    EXPECT_EQ(Bits(e.Size.width()), Bits(a.Size.width()));
    EXPECT_EQ(Bits(e.Size.height()), Bits(a.Size.height()));
    EXPECT_EQ(e.PenTip, a.PenTip);
    EXPECT_EQ(e.IgnorePressure, a.IgnorePressure);
    EXPECT_EQ(e.IgnoreTilt, a.IgnoreTilt);
    EXPECT_EQ(e.FitToCurve, a.FitToCurve);
    EXPECT_EQ(e.DrawAsHighlighter, a.DrawAsHighlighter);

    const QTransform& et = expected.PointTransform();
    const QTransform& at = actual.PointTransform();
    // Only six matrix entries are compared, as only six are stored, and they describe the whole
    // transform just as long as it is affine.
    EXPECT_TRUE(at.isAffine());
    EXPECT_EQ(Bits(et.m11()), Bits(at.m11()));
    EXPECT_EQ(Bits(et.m12()), Bits(at.m12()));
    EXPECT_EQ(Bits(et.m21()), Bits(at.m21()));
    EXPECT_EQ(Bits(et.m22()), Bits(at.m22()));
    EXPECT_EQ(Bits(et.dx()), Bits(at.dx()));
    EXPECT_EQ(Bits(et.dy()), Bits(at.dy()));

    const InkPointList& ep = expected.GetInkPoints();
    const InkPointList& ap = actual.GetInkPoints();
    // The loop below indexes both lists by the expected size, so unequal counts have to end the
    // comparison here.
    ASSERT_EQ(ep.size(), ap.size());
    for (std::size_t i = 0; i < ep.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "point " << i);
        EXPECT_EQ(Bits(ep[i].Position.x()), Bits(ap[i].Position.x()));
        EXPECT_EQ(Bits(ep[i].Position.y()), Bits(ap[i].Position.y()));
        EXPECT_EQ(Bits(ep[i].Pressure), Bits(ap[i].Pressure));
        EXPECT_EQ(Bits(ep[i].TiltX), Bits(ap[i].TiltX));
        EXPECT_EQ(Bits(ep[i].TiltY), Bits(ap[i].TiltY));
        EXPECT_EQ(ep[i].Timestamp, ap[i].Timestamp);
        // Stops after the first differing point, so a stroke of 20,000 points does not print
        // thousands of messages. HasFailure covers the whole test so far, so an earlier mismatch
        // in the attributes also ends the loop, after point 0.
        if (::testing::Test::HasFailure())
            return;
    }
}

void ExpectSameStrokes(const QList<InkStrokePtr>& expected, const QList<InkStrokePtr>& actual) {
    // A failed ASSERT leaves only this function; the calling test carries on with its next
    // statement.
    ASSERT_EQ(expected.size(), actual.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "stroke " << i);
        ExpectSameStroke(*expected[i], *actual[i]);
    }
}

InkStrokePtr MakeStroke(InkPointList points, InkDrawingAttributes attributes = {}, QTransform transform = {}) {
    // The points are moved into a shared const list that the stroke refers to. A transform that is
    // left out is the identity.
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(points)), attributes, transform);
}

// The four switches come in the order of the file's flag bits 0x01, 0x02, 0x04 and 0x08.
InkDrawingAttributes Attributes(QRgb argb, QSizeF size, PenTipShape tip, bool ignorePressure, bool ignoreTilt,
                                bool fitToCurve, bool highlighter) {
    InkDrawingAttributes a;
    // fromRgba keeps the alpha byte, which building a QColor directly from a QRgb would replace
    // with full opacity.
    a.Color = QColor::fromRgba(argb);
    a.Size = size;
    a.PenTip = tip;
    a.IgnorePressure = ignorePressure;
    a.IgnoreTilt = ignoreTilt;
    a.FitToCurve = fitToCurve;
    a.DrawAsHighlighter = highlighter;
    return a;
}

// The container as this test states it, independently of the writer: GIF89a,
// 1x1 screen, two-colour table, then the given blocks and the trailer.
QByteArray Gif(const QList<QByteArray>& blocks) {
    // The length is passed because the literal holds zero bytes, at which a plain C string would
    // end: 6 bytes of signature, 7 of screen descriptor and 2 * 3 of colours make 19.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    for (const QByteArray& block : blocks)
        gif += block;
    return gif + '\x3B';
}

// Cuts data into a chain of length byte plus bytes, ended by a zero length: 600 bytes at 255
// become blocks of 255, 255 and 90. Empty data gives just the terminator. blockSize has to lie
// between 1 and 255, since 0 would not advance the loop and more does not fit the length byte.
QByteArray SubBlocks(QByteArrayView data, qsizetype blockSize = 255) {
    QByteArray out;
    for (qsizetype pos = 0; pos < data.size(); pos += blockSize) {
        const QByteArrayView block = data.sliced(pos, std::min(blockSize, data.size() - pos));
        out += char(block.size());
        out += block;
    }
    return out + '\0';
}

// The length byte is taken from the identifier as given, not fixed at the usual 11, so a test can
// also write an extension with a shorter name.
QByteArray ApplicationExtension(QByteArrayView identifierAndCode, QByteArrayView data, qsizetype blockSize = 255) {
    return QByteArray("\x21\xFF") + char(identifierAndCode.size()) + identifierAndCode.toByteArray() +
           SubBlocks(data, blockSize);
}

QByteArray InkExtension(QByteArrayView payload, qsizetype blockSize = 255) {
    return ApplicationExtension("MQINKSTR1.0", payload, blockSize);
}

QByteArray TransparentPixel() {
    // One literal each for the graphic control extension, the image descriptor and the image data:
    // 8 + 10 + 5 = 23 bytes.
    return QByteArray("\x21\xF9\x04\x01\x00\x00\x00\x00"
                      "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                      "\x02\x02\x44\x01\x00",
                      23);
}

QByteArray InkGif(QByteArrayView payload) {
    // The order matters: the file that Write makes for an empty page is compared with this result
    // byte for byte.
    return Gif({InkExtension(payload), TransparentPixel()});
}

// One stroke of one point, field by field in file order, so a case can set
// any field to a value the writer would never produce.
struct OneStrokePayload {
    quint32 version = 1;
    // Bytes writes one stroke whatever this says, so 2 promises a stroke that is not there. The
    // same holds for pointCount and the one point.
    quint32 strokeCount = 1;
    quint32 argb = 0x80FF8000;
    double width = 3;
    double height = 5;
    quint8 tip = 1;
    // 0x01 and 0x04 together: pressure ignored and curve fitting on, tilt and highlighter off.
    quint8 flags = 0x05;
    // Order is m11, m12, m21, m22, dx, dy. All six values differ, so two that trade places show.
    double transform[6] = {2, 0.5, -0.25, 4, 10, -20};
    quint32 pointCount = 1;
    double x = 1.5;
    double y = -2.5;
    float pressure = 0.75f;
    float tiltX = -30;
    float tiltY = 45;
    quint64 timestamp = 123456789;
    // Placed after the last point and before the checksum, which therefore covers it; the leftover
    // bytes alone are wrong.
    QByteArray extra;
    // Added to the correct checksum, so 1 spoils it while the payload stays valid.
    qint64 crcDelta = 0;

    // The layout is 8 bytes of version and stroke count, 74 for the stroke header (4 + 8 + 8 + 1 +
    // 1 + 48 + 4), 36 for the point (8 + 8 + 4 + 4 + 4 + 8) and 4 of checksum, 122 in all with the
    // defaults. Other tests use the sizes 74 and 36 as plain numbers.
    QByteArray Bytes() const {
        QByteArray out;
        // Writes as many bytes as the argument's type has, lowest first, so the type of each value
        // is part of the format. A quint8 passed on as int would take four bytes.
        const auto raw = [&out](auto value) {
            const auto le = qToLittleEndian(value);
            out.append(reinterpret_cast<const char*>(&le), sizeof le);
        };
        raw(version);
        raw(strokeCount);
        raw(argb);
        raw(Bits(width));
        raw(Bits(height));
        raw(tip);
        raw(flags);
        for (double m : transform)
            raw(Bits(m));
        raw(pointCount);
        raw(Bits(x));
        raw(Bits(y));
        raw(Bits(pressure));
        raw(Bits(tiltX));
        raw(Bits(tiltY));
        raw(timestamp);
        out += extra;
        // Has to come last, because it covers all bytes written before it.
        raw(quint32(crc32(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) + crcDelta));
        return out;
    }
};

QList<InkStrokePtr> UnusualStrokes() {
    using D = std::numeric_limits<double>;
    using F = std::numeric_limits<float>;
    QList<InkStrokePtr> strokes;

    // Negative zeros, denormals and the largest finite values show any detour through another
    // number type. The timestamps with the top bit set show any signed arithmetic that loses a
    // bit.
    strokes.push_back(MakeStroke(
        {
            {{-0.0, 0.0}, -0.0f, -0.0f, 0.0f, 0},
            {{D::denorm_min(), -D::denorm_min()}, F::denorm_min(), F::max(), F::lowest(), ~quint64(0)},
            {{D::max(), D::lowest()}, F::min(), -F::denorm_min(), F::epsilon(), quint64(1) << 63},
            {{D::min(), 1 + D::epsilon()}, 1e-30f, -1e30f, 0.1f, 1},
        },
        Attributes(0x12345678, QSizeF(-0.0, D::max()), PenTipShape::Rectangle, true, true, true, true),
        QTransform(-0.0, 1e-300, -1e300, D::denorm_min(), -0.0, 1e308)));

    // A stroke without points and without alpha still has to keep its place in the list.
    strokes.push_back(
        MakeStroke({}, Attributes(0x00000000, QSizeF(0, 0), PenTipShape::Circle, false, false, false, false)));

    // Each flag alone, so two flags that trade places show.
    strokes.push_back(
        MakeStroke({{{1, 1}}}, Attributes(0xFF000001, {1, 2}, PenTipShape::Circle, true, false, false, false)));
    strokes.push_back(
        MakeStroke({{{2, 2}}}, Attributes(0xFF000002, {1, 2}, PenTipShape::Circle, false, true, false, false)));
    strokes.push_back(
        MakeStroke({{{3, 3}}}, Attributes(0xFF000003, {1, 2}, PenTipShape::Circle, false, false, true, false)));
    strokes.push_back(
        MakeStroke({{{4, 4}}}, Attributes(0xFF000004, {1, 2}, PenTipShape::Circle, false, false, false, true)));

    // Many points of arbitrary finite bit patterns: spans many sub-blocks and
    // every exponent range.
    std::mt19937_64 random(20240611);
    // Draws again on infinity or NaN, which Read refuses. That happens for about one pattern in
    // 2048 here and one in 256 for floats.
    const auto finiteDouble = [&random] {
        for (;;) {
            const double value = std::bit_cast<double>(random());
            if (std::isfinite(value))
                return value;
        }
    };
    const auto finiteFloat = [&random] {
        for (;;) {
            const float value = std::bit_cast<float>(static_cast<quint32>(random()));
            if (std::isfinite(value))
                return value;
        }
    };
    InkPointList many;
    for (int i = 0; i < 20'000; ++i)
        many.push_back({{finiteDouble(), finiteDouble()}, finiteFloat(), finiteFloat(), finiteFloat(), random()});
    strokes.push_back(MakeStroke(
        std::move(many),
        Attributes(0xFEDCBA98, {finiteDouble(), finiteDouble()}, PenTipShape::Rectangle, false, true, true, false),
        QTransform(finiteDouble(), finiteDouble(), finiteDouble(), finiteDouble(), finiteDouble(), finiteDouble())));
    return strokes;
}

// The content of tests/data/ink-v1.gif. Values are exact in binary, so the
// comparison is bit for bit.
QList<InkStrokePtr> Version1SampleStrokes() {
    QList<InkStrokePtr> strokes;
    strokes.push_back(MakeStroke({{{100, 100}, 0.25f, 0, 0, 1000},
                                  {{150, 125}, 0.5f, 0, 0, 9000},
                                  {{200, 150}, 0.75f, 0, 0, 17000},
                                  {{250, 150}, 1.0f, 0, 0, 25000}},
                                 Attributes(0xFF000000, {2, 2}, PenTipShape::Circle, false, true, true, false)));
    // The transform turns the stroke by a quarter: x becomes 900 - y and y becomes 50 + x, so (0,
    // 300) lands on (600, 50). The last point gives only a position, so its other values are
    // InkPoint's defaults, and changing those would break the comparison with the fixture.
    strokes.push_back(MakeStroke({{{0, 0}, 0.5f, 0, 0, 40000}, {{0, 300}, 0.5f, 0, 0, 48000}, {{40, 300}}},
                                 Attributes(0x80FFFF00, {12, 4}, PenTipShape::Rectangle, true, true, false, true),
                                 QTransform(0, 1, -1, 0, 900, 50)));
    // Scaled by 1.5 and then moved, so (10, 10) lands on (615, 415).
    strokes.push_back(MakeStroke({{{10, 10}, 0.125f, -22.5f, 10.5f, 60000},
                                  {{20, 15}, 0.375f, -20, 12, 61000},
                                  {{30, 25}, 0.625f, -17.5f, 13.5f, 62000},
                                  {{35, 40}, 0.875f, -15, 15, 63000},
                                  {{37.5, 60}, 1, -12.5f, 16.5f, 64000}},
                                 Attributes(0xFF1E90FF, {3.5, 3.5}, PenTipShape::Circle, false, false, true, false),
                                 QTransform(1.5, 0, 0, 1.5, 600, 400)));
    return strokes;
}

// Made by the writer, so the truncation and bit-flip tests damage a file in the current form. It
// stays small because they call Read once per byte or once per bit. The second stroke relies on
// default attributes and pressures.
QByteArray RealFile() {
    return InkFile::Write({MakeStroke({{{1, 2}, 0.5f, 3, 4, 5}, {{6, 7}, 0.25f, -1, -2, 8}},
                                      Attributes(0xFF102030, {2, 3}, PenTipShape::Circle, true, false, true, false),
                                      QTransform(1, 0, 0, 1, 5, 6)),
                           MakeStroke({{{10, 20}}, {{30, 40}}, {{50, 60}}})});
}

TEST(InkFile, RoundTripKeepsEveryFieldBitExact) {
    // Bit equality can be asked for because the positions here are either whole numbers, which the
    // 1/256 grid keeps, or lie far outside the grid, where the writer falls back to exact doubles.
    // Positions in between may move by up to 1/512.
    const QList<InkStrokePtr> strokes = UnusualStrokes();
    ExpectSameStrokes(strokes, InkFile::Read(InkFile::Write(strokes)));
}

TEST(InkFile, EmptyInputAndEmptyPageAreNoStrokes) {
    // Zero bytes mean a page without ink, not a damaged file. That is why the truncation test
    // below starts at one byte.
    EXPECT_TRUE(InkFile::Read(QByteArrayView()).isEmpty());
    EXPECT_TRUE(InkFile::Read(InkFile::Write({})).isEmpty());
}

// The stroke data of a file: the sub-blocks of its ink extension, joined.
QByteArray InkData(QByteArrayView gif) {
    // Finds the extension by its identifier alone, without walking the GIF blocks. A file without
    // it gives empty data.
    qsizetype at = gif.indexOf(QByteArrayView("MQINKSTR1.0"));
    if (at < 0)
        return {};
    QByteArray data;
    // Starts on the first length byte, 11 characters after the identifier begins, and each step
    // skips that byte and the bytes it counts. The cast is needed because char may be signed,
    // which would turn a length of 255 into -1.
    for (at += 11; at < gif.size() && gif[at] != 0; at += 1 + static_cast<quint8>(gif[at]))
        data += gif.sliced(at + 1, static_cast<quint8>(gif[at]));
    return data;
}

QImage Decoded(const QByteArray& bytes) {
    // If decoding fails the image is null, so callers assert the size before they read pixels.
    return QImage::fromData(bytes, "GIF").convertToFormat(QImage::Format_ARGB32);
}

TEST(InkFile, APageWithoutStrokesKeepsItsOneTransparentPixel) {
    QByteArray emptyPayload(8, '\0');
    // Only the version is set; the stroke count in the second four bytes stays 0.
    qToLittleEndian<quint32>(2, emptyPayload.data());
    QByteArray crc(4, '\0');
    qToLittleEndian<quint32>(crc32(0, reinterpret_cast<const Bytef*>(emptyPayload.data()), 8), crc.data());
    const QByteArray bytes = InkFile::Write({});
    EXPECT_EQ(bytes, InkGif(emptyPayload + crc));

    const QImage image = Decoded(bytes);
    ASSERT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(InkFile, OpensInQtAsAPictureOfThePage) {
    const QByteArray bytes = InkFile::Write(Version1SampleStrokes());

    // The logical screen, as every viewer and file manager reads it first.
    ASSERT_GT(bytes.size(), 10);
    // The width follows the 6-byte signature, the height comes two bytes later. The picture is
    // half the page in each direction, 960 x 540 for 1920 x 1080.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 6), 960);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 8), 540);

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("gif"));
    EXPECT_EQ(reader.size(), QSize(960, 540));

    const QImage image = Decoded(bytes);
    ASSERT_EQ(image.size(), QSize(960, 540));
    int inkPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inkPixels += qAlpha(image.pixel(x, y)) != 0;
    EXPECT_GT(inkPixels, 100);
    // Pixel (900, 500) is page point (1800, 1000), far from all three strokes, so the background
    // has to be see-through.
    EXPECT_EQ(qAlpha(image.pixel(900, 500)), 0);
}

TEST(InkFile, ReadsTheFieldsInTheirFileOrder) {
    // Hand-built version 1 data. The writer now makes version 2, so a round trip would no longer
    // cover this layout.
    const QList<InkStrokePtr> strokes = InkFile::Read(InkGif(OneStrokePayload().Bytes()));
    ExpectSameStrokes({MakeStroke({{{1.5, -2.5}, 0.75f, -30, 45, 123456789}},
                                  Attributes(0x80FF8000, {3, 5}, PenTipShape::Rectangle, true, false, true, false),
                                  QTransform(2, 0.5, -0.25, 4, 10, -20))},
                      strokes);
}

TEST(InkFile, FlagBitsEachSetTheirOwnAttribute) {
    struct Case {
        quint8 flags;
        bool ignorePressure, ignoreTilt, fitToCurve, highlighter;
    };
    // Each bit is tried alone and then all together, so neither swapped bits nor bits that hide
    // each other get through.
    for (const Case& c : {Case{0x00, false, false, false, false}, Case{0x01, true, false, false, false},
                          Case{0x02, false, true, false, false}, Case{0x04, false, false, true, false},
                          Case{0x08, false, false, false, true}, Case{0x0F, true, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "flags " << int(c.flags));
        OneStrokePayload payload;
        payload.flags = c.flags;
        const QList<InkStrokePtr> strokes = InkFile::Read(InkGif(payload.Bytes()));
        ASSERT_EQ(strokes.size(), 1);
        const InkDrawingAttributes& a = strokes[0]->DrawingAttributes();
        EXPECT_EQ(a.IgnorePressure, c.ignorePressure);
        EXPECT_EQ(a.IgnoreTilt, c.ignoreTilt);
        EXPECT_EQ(a.FitToCurve, c.fitToCurve);
        EXPECT_EQ(a.DrawAsHighlighter, c.highlighter);
    }
}

TEST(InkFile, SkipsBlocksOfOtherWriters) {
    const QByteArray payload = OneStrokePayload().Bytes();
    // This image has its own table of 4 * 3 = 12 colour bytes between descriptor and image data,
    // 10 + 12 + 5 = 27 bytes in all. A reader that does not skip the table takes colours for block
    // lengths and loses its place.
    const QByteArray localTableImage("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x81"
                                     "\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99"
                                     "\x02\x02\x44\x01\x00",
                                     27);
    const QByteArray comment = QByteArray("\x21\xFE") + SubBlocks("made elsewhere");
    // The 12 after the label is the size of a fixed header that has to be skipped before the
    // sub-blocks start.
    const QByteArray plainText = QByteArray("\x21\x01\x0C", 3) + QByteArray(12, '\0') + SubBlocks("hi");
    const QByteArray loop = ApplicationExtension("NETSCAPE2.0", QByteArrayView("\x01\x00\x00", 3));
    // A valid payload under only the first 8 of the 11 identifier characters. If a prefix were
    // enough, the reader would find two ink extensions, which it refuses.
    const QByteArray almostOurs = ApplicationExtension("MQINKSTR", payload);

    const QByteArray gif =
        Gif({comment, loop, localTableImage, almostOurs, InkExtension(payload, 7), plainText, TransparentPixel()});

    EXPECT_EQ(InkFile::Read(gif).size(), 1);
}

// The bytes come from a function, so a file is built when its test runs and not while the static
// table is set up.
struct DamageCase {
    const char* name;
    std::function<QByteArray()> bytes;
};

QByteArray Damaged(const std::function<void(OneStrokePayload&)>& damage) {
    OneStrokePayload payload;
    damage(payload);
    return InkGif(payload.Bytes());
}

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class InkFileDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(InkFileDamage, ThrowsFailure) {
    // Built outside the try block, so a Failure thrown while making the file does not count as
    // Read refusing it.
    const QByteArray bytes = GetParam().bytes();
    try {
        InkFile::Read(bytes);
        // Reached only if Read returned. An exception of another type also fails the test, because
        // only Failure is caught.
        ADD_FAILURE() << "read a damaged file";
    } catch (const Failure& failure) {
        EXPECT_FALSE(failure.Message().isEmpty());
    }
}

// NaN makes ordered comparisons false, so a check like x > limit alone lets it through. This is
// why NaN and infinity have separate cases below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float Inff = std::numeric_limits<float>::infinity();

// The first cases break the container, the later ones a single field. The smallest payload is 4
// bytes each of version, stroke count and checksum, so 11 bytes are one short of it. Counts of
// 0xFFFFFFFF have to be refused before they are multiplied or used to reserve memory; counts of 2
// are plausible but promise bytes that do not follow.
const DamageCase DamageCases[] = {
    {"Gif87aSignature", [] { return QByteArray(RealFile()).replace(0, 6, "GIF87a"); }},
    {"PngSignature", [] { return QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16); }},
    {"ShorterThanAHeader", [] { return QByteArray("GIF8"); }},
    {"TrailerReplaced", [] { return RealFile().chopped(1) + '\0'; }},
    {"BytesAfterTrailer", [] { return RealFile() + '\0'; }},
    {"UnknownBlockIntroducer",
     [] {
         // The ink after the unknown block is valid, so Read must not skip a block it does not
         // know and go on.
         return Gif({QByteArray("\x99"), InkExtension(OneStrokePayload().Bytes())});
     }},
    {"ZeroLzwCodeSize",
     [] {
         // The image part of TransparentPixel with a code size of 0 where that one has 2.
         return Gif({InkExtension(OneStrokePayload().Bytes()),
                     QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x00\x02\x44\x01\x00", 15)});
     }},
    {"NoInkExtension", [] { return Gif({TransparentPixel()}); }},
    {"TwoInkExtensions",
     [] {
         // Each extension is valid by itself; having two is the error, because nothing says which
         // one holds the page.
         const QByteArray ink = InkExtension(OneStrokePayload().Bytes());
         return Gif({ink, ink, TransparentPixel()});
     }},
    {"EmptyInkExtension", [] { return InkGif({}); }},
    {"PayloadShorterThanItsFrame", [] { return InkGif(QByteArray(11, '\0')); }},
    {"BadCrc", [] { return Damaged([](auto& p) { p.crcDelta = 1; }); }},
    {"VersionZero", [] { return Damaged([](auto& p) { p.version = 0; }); }},
    {"VersionTwo", [] { return Damaged([](auto& p) { p.version = 2; }); }},
    {"HugeStrokeCount", [] { return Damaged([](auto& p) { p.strokeCount = 0xFFFFFFFF; }); }},
    {"StrokeCountBeyondTheBytes", [] { return Damaged([](auto& p) { p.strokeCount = 2; }); }},
    {"HugePointCount", [] { return Damaged([](auto& p) { p.pointCount = 0xFFFFFFFF; }); }},
    {"PointCountBeyondTheBytes", [] { return Damaged([](auto& p) { p.pointCount = 2; }); }},
    {"BytesLeftOverInPayload", [] { return Damaged([](auto& p) { p.extra = QByteArray(1, '\0'); }); }},
    {"UnknownPenTip", [] { return Damaged([](auto& p) { p.tip = 2; }); }},
    {"UnknownFlagBit4", [] { return Damaged([](auto& p) { p.flags |= 0x10; }); }},
    {"UnknownFlagBit7", [] { return Damaged([](auto& p) { p.flags |= 0x80; }); }},
    {"NaNX", [] { return Damaged([](auto& p) { p.x = NaN; }); }},
    {"InfiniteY", [] { return Damaged([](auto& p) { p.y = -Inf; }); }},
    {"NaNPressure", [] { return Damaged([](auto& p) { p.pressure = NaNf; }); }},
    {"InfiniteTiltX", [] { return Damaged([](auto& p) { p.tiltX = Inff; }); }},
    {"NaNTiltY", [] { return Damaged([](auto& p) { p.tiltY = -NaNf; }); }},
    {"InfiniteWidth", [] { return Damaged([](auto& p) { p.width = Inf; }); }},
    {"NaNHeight", [] { return Damaged([](auto& p) { p.height = NaN; }); }},
    {"NaNTransformM11", [] { return Damaged([](auto& p) { p.transform[0] = NaN; }); }},
    {"InfiniteTransformDy", [] { return Damaged([](auto& p) { p.transform[5] = Inf; }); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, InkFileDamage, ::testing::ValuesIn(DamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkFile, EveryTruncationThrowsFailure) {
    const QByteArray bytes = RealFile();
    // Starts at 1, because empty input is a valid page, and stops before the full size, which
    // would be read.
    for (qsizetype size = 1; size < bytes.size(); ++size) {
        SCOPED_TRACE(::testing::Message() << "truncated to " << size);
        EXPECT_THROW(InkFile::Read(bytes.first(size)), Failure);
    }
}

TEST(InkFile, EveryBitFlipInTheInkDataThrowsFailure) {
    const QByteArray bytes = RealFile();
    // From the first data sub-block to the extension's terminator.
    const qsizetype begin = bytes.indexOf("MQINKSTR1.0") + 11;
    // indexOf gives -1 for a missing identifier, which makes begin 10, so this also catches that
    // case before the loops index the bytes.
    ASSERT_GT(begin, 11);
    qsizetype end = begin;
    while (bytes[end] != 0)
        end += 1 + static_cast<quint8>(bytes[end]);
    // The range includes the length bytes and the terminator, so flips hit the block structure as
    // well as the data. A flip inside the data changes a single bit, which a CRC-32 always
    // detects.
    for (qsizetype i = begin; i <= end; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(::testing::Message() << "byte " << i << " bit " << bit);
            QByteArray damaged = bytes;
            damaged[i] = char(damaged[i] ^ (1 << bit));
            EXPECT_THROW(InkFile::Read(damaged), Failure);
        }
    }
}

TEST(InkFile, CountsAboveTheCapsFailEvenWhenTheBytesArePresent) {
    // The zeros mean different things: with points at 0 they are whole stroke headers of 74 bytes,
    // otherwise they are the points of the one header written here, 36 bytes each.
    const auto payload = [](quint32 strokes, quint32 points, qsizetype zeros) {
        QByteArray body(8, '\0');
        qToLittleEndian<quint32>(1, body.data());
        qToLittleEndian<quint32>(strokes, body.data() + 4);
        if (points) {
            // One all-zero stroke header whose point count is the last field.
            body += QByteArray(70, '\0');
            body += QByteArray(4, '\0');
            qToLittleEndian<quint32>(points, body.data() + body.size() - 4);
        }
        body += QByteArray(zeros, '\0');
        QByteArray crc(4, '\0');
        qToLittleEndian<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()), crc.data());
        return InkGif(body + crc);
    };
    // All-zero strokes and points are otherwise valid.
    EXPECT_EQ(InkFile::Read(payload(3, 0, 3 * 74)).size(), 3);
    // These small counts have to be read, which shows that the hand-made payload is valid and that
    // the cases below fail for their size alone.
    EXPECT_EQ(InkFile::Read(payload(1, 3, 3 * 36)).front()->GetInkPoints().size(), 3u);

    // One above each cap, with all promised bytes present and a right checksum, so only the cap
    // itself can refuse them.
    EXPECT_THROW(InkFile::Read(payload(InkFile::MaxStrokes + 1, 0, qsizetype(InkFile::MaxStrokes + 1) * 74)), Failure);
    EXPECT_THROW(
        InkFile::Read(payload(1, InkFile::MaxPointsPerStroke + 1, qsizetype(InkFile::MaxPointsPerStroke + 1) * 36)),
        Failure);
}

TEST(InkFile, AStrokeTheFileCannotHoldIsLeftOutAndEveryOtherIsWritten) {
    const InkStrokePtr first = MakeStroke({{{1, 1}}});
    // One point over the cap, with all points at their defaults, so nothing but the length makes
    // it unwritable.
    const InkStrokePtr tooLong = MakeStroke(InkPointList(InkFile::MaxPointsPerStroke + 1));
    const InkStrokePtr last = MakeStroke({{{2, 2}, 0.7f}, {{3, 3}, 0.2f}});
    ASSERT_FALSE(InkFile::IsWritable(*tooLong));
    // Starts at -1, so a Write that leaves the count unset does not pass.
    int leftOut = -1;
    // Two of the four entries are absent from the file, yet the count is 1: the null entry is
    // skipped without being counted as lost ink.
    const QByteArray bytes = InkFile::Write({first, tooLong, nullptr, last}, &leftOut);
    EXPECT_EQ(leftOut, 1);
    ExpectSameStrokes({first, last}, InkFile::Read(bytes));
}

// The content of tests/data/ink-v2.gif: positions on the 1/256 grid, so they
// come back bit for bit, pressures and tilts that are not, a timestamp that
// runs backwards, and a stroke beyond the grid that keeps the exact form.
QList<InkStrokePtr> Version2SampleStrokes() {
    QList<InkStrokePtr> strokes;
    // The last point lies a single grid step from whole numbers: -4.00390625 is -1025 / 256 and
    // 1079.99609375 is 1080 - 1/256. The third timestamp is lower than the second, so its delta is
    // negative.
    strokes.push_back(MakeStroke({{{100.5, 200.25}, 0.7f, -31.3f, 12.1f, 5000},
                                  {{101.75, 203.5}, 0.71f, -31.1f, 12.4f, 13000},
                                  {{99.125, 207.0}, 0.69f, -30.9f, 12.7f, 12000},
                                  {{-4.00390625, 1079.99609375}, 1, 0, 0, 21000}},
                                 Attributes(0xFF204060, {2.5, 2.5}, PenTipShape::Circle, false, false, true, false)));
    // The coordinate 1e12 is beyond the grid and moves the whole stroke to the exact form. Only
    // because of that do -3.3, 0.1 and 0.2, which are no multiples of 1/256, come back unchanged.
    strokes.push_back(MakeStroke({{{1e12, -3.3}, 0.3f, 0, 0, 1}, {{0.1, 0.2}, 0.4f, 1, 2, 2}},
                                 Attributes(0x80FFFF00, {12, 4}, PenTipShape::Rectangle, true, true, false, true),
                                 QTransform(0, 1, -1, 0, 900, 50)));
    strokes.push_back(MakeStroke({}, Attributes(0xFF000000, {1, 1}, PenTipShape::Circle, false, false, false, false)));
    return strokes;
}

struct SampleCase {
    const char* file;
    QList<InkStrokePtr> (*strokes)();
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.file;
}

// Every version of the ink file that was ever written, each with a committed
// sample: versions 1 and 2 are read.
class InkFileSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(InkFileSample, KeepsLoadingWithItsContent) {
    QFile file(mq::testing::FixturePath(QString::fromLatin1(GetParam().file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ExpectSameStrokes(GetParam().strokes(), InkFile::Read(file.readAll()));
}

// Tests are named by position, because the dot and dash of the file names are not allowed in test
// names. The number equals the version only while the cases stay in version order.
INSTANTIATE_TEST_SUITE_P(Versions, InkFileSample,
                         ::testing::Values(SampleCase{"ink-v1.gif", Version1SampleStrokes},
                                           SampleCase{"ink-v2.gif", Version2SampleStrokes}),
                         [](const auto& info) { return std::to_string(info.index + 1); });

TEST(InkFile, AVersion1FileIsWrittenAgainAsVersion2WithTheSameStrokes) {
    QFile file(mq::testing::FixturePath(QStringLiteral("ink-v1.gif")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray v1 = file.readAll();
    const QByteArray v2 = InkFile::Write(InkFile::Read(v1));
    // Compares the ink data alone, since the picture in the file would blur the comparison. The
    // sample's coordinates all lie on the 1/256 grid, so the smaller form loses nothing.
    EXPECT_LT(InkData(v2).size(), InkData(v1).size());
    ExpectSameStrokes(Version1SampleStrokes(), InkFile::Read(v2));
}

// Handwriting as a pen gives it: positions anywhere on the page, pressures and
// tilts of any float value, about 8 ms apart.
QList<InkStrokePtr> Handwriting(int strokes, int points) {
    // The fixed seed makes repeated calls with the same counts return the same strokes.
    std::mt19937 random(4242);
    std::uniform_real_distribution<double> unit(0, 1);
    QList<InkStrokePtr> result;
    for (int s = 0; s < strokes; ++s) {
        InkPointList list;
        QPointF at(unit(random) * 1900, unit(random) * 1060);
        double heading = unit(random) * 6.283;
        float pressure = float(unit(random));
        float tiltX = float(unit(random) * 60 - 30);
        float tiltY = float(unit(random) * 60 - 30);
        quint64 time = quint64(unit(random) * 1e12);
        for (int p = 0; p < points; ++p) {
            // Each step turns by at most 0.3 radians and moves 0.5 to 6.5 units, so neighbouring
            // points are close, as the delta columns of version 2 expect. Fully random positions
            // would make the size check meaningless.
            heading += (unit(random) - 0.5) * 0.6;
            const double speed = 0.5 + unit(random) * 6;
            at += QPointF(std::cos(heading) * speed, std::sin(heading) * speed);
            pressure = std::clamp(pressure + float(unit(random) - 0.5) * 0.05f, 0.0f, 1.0f);
            // Adds 7000 to 8999, about 8 ms when counted in microseconds.
            time += 7000 + quint64(unit(random) * 2000);
            tiltX = std::clamp(tiltX + float(unit(random) - 0.5f), -60.0f, 60.0f);
            tiltY = std::clamp(tiltY + float(unit(random) - 0.5f), -60.0f, 60.0f);
            list.push_back({at, pressure, tiltX, tiltY, time});
        }
        // OR with 0xFF000000 makes the random colour opaque.
        result.push_back(MakeStroke(std::move(list),
                                    Attributes(0xFF000000 | random(), {1 + unit(random) * 9, 1 + unit(random) * 9},
                                               PenTipShape::Circle, false, false, true, false),
                                    QTransform(1, 0, 0, 1, unit(random) * 10, unit(random) * 10)));
    }
    return result;
}

TEST(InkFile, HandwritingIsStoredCompactlyWithinItsPrecision) {
    // 5000 points. At 18 bytes each the bound below is 90,000 bytes, stroke headers included,
    // against 180,000 for the points alone in version 1.
    const QList<InkStrokePtr> strokes = Handwriting(50, 100);
    const QByteArray bytes = InkFile::Write(strokes);
    // Under half of the 36 bytes a point took in version 1, before the document deflates it.
    EXPECT_LT(InkData(bytes).size(), 50 * 100 * 18);

    const QList<InkStrokePtr> read = InkFile::Read(bytes);
    ASSERT_EQ(read.size(), strokes.size());
    for (qsizetype s = 0; s < strokes.size(); ++s) {
        SCOPED_TRACE(::testing::Message() << "stroke " << s);
        const InkStroke& e = *strokes[s];
        const InkStroke& a = *read[s];
        EXPECT_EQ(e.DrawingAttributes().Color.rgba(), a.DrawingAttributes().Color.rgba());
        EXPECT_EQ(Bits(e.DrawingAttributes().Size.width()), Bits(a.DrawingAttributes().Size.width()));
        EXPECT_EQ(Bits(e.PointTransform().dx()), Bits(a.PointTransform().dx()));
        // Ends the test on unequal counts, because the loop reads both lists at the same index.
        ASSERT_EQ(e.GetInkPoints().size(), a.GetInkPoints().size());
        for (std::size_t i = 0; i < e.GetInkPoints().size(); ++i) {
            const InkPoint& ep = e.GetInkPoints()[i];
            const InkPoint& ap = a.GetInkPoints()[i];
            // Positions within half a step of a 1/256 page-unit grid; the rest exactly.
            ASSERT_LE(std::abs(ep.Position.x() - ap.Position.x()), 1.0 / 512) << "point " << i;
            ASSERT_LE(std::abs(ep.Position.y() - ap.Position.y()), 1.0 / 512) << "point " << i;
            ASSERT_EQ(Bits(ep.Pressure), Bits(ap.Pressure)) << "point " << i;
            ASSERT_EQ(Bits(ep.TiltX), Bits(ap.TiltX)) << "point " << i;
            ASSERT_EQ(Bits(ep.TiltY), Bits(ap.TiltY)) << "point " << i;
            ASSERT_EQ(ep.Timestamp, ap.Timestamp) << "point " << i;
        }
    }
    // What was read is on the grid: saving it again changes no stroke data.
    EXPECT_EQ(InkData(InkFile::Write(read)), InkData(bytes));
}

// One stroke of points in the compact form, the columns given as raw bytes,
// so a case can write what the writer never would.
struct CompactPayload {
    quint32 version = 2;
    // 1 selects the column form. This byte stands between the transform and the point count and
    // does not exist in version 1.
    quint8 encoding = 1;
    // Two points give each column two deltas, the first counted from 0. A delta d is stored as 2d,
    // or as -2d - 1 when negative, in groups of 7 bits, lowest first, with the top bit set while
    // more follow. So x = 1.0 is 256 grid steps, stored as 512, which gives 80 04; y = -1.0 is
    // stored as 511, which gives FF 03; and the step from 1000 to 998 is -2, stored as 3.
    quint32 pointCount = 2;
    // x, y, pressure bits, tiltX bits, tiltY bits, timestamps: zigzag varint deltas.
    QByteArray columns = QByteArray("\x80\x04\x04"             // x: 1.0, then 1.0078125
                                    "\xFF\x03\x01"             // y: -1.0, then -1.00390625
                                    "\x80\x80\x80\xF0\x07\x00" // pressure 0.5f twice
                                    "\x00\x00"                 // tilt x 0
                                    "\x00\x00"                 // tilt y 0
                                    "\xD0\x0F\x03",            // timestamps 1000, 998
                                    19);
    QByteArray Bytes() const {
        QByteArray out;
        const auto raw = [&out](auto value) {
            const auto le = qToLittleEndian(value);
            out.append(reinterpret_cast<const char*>(&le), sizeof le);
        };
        raw(version);
        raw(quint32(1));
        raw(quint32(0xFF000000));
        raw(Bits(2.0));
        raw(Bits(2.0));
        // Tip 0 is the circle, and no flag is set.
        raw(quint8(0));
        raw(quint8(0));
        for (double m : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0})
            raw(Bits(m));
        raw(encoding);
        raw(pointCount);
        out += columns;
        // Computed over the columns as a case left them, so damaged columns still arrive with a
        // matching checksum.
        raw(quint32(crc32(0, reinterpret_cast<const Bytef*>(out.data()), out.size())));
        return out;
    }
};

TEST(InkFile, ReadsTheCompactColumnsInTheirFileOrder) {
    ExpectSameStrokes({MakeStroke({{{1.0, -1.0}, 0.5f, 0, 0, 1000}, {{1.0078125, -1.00390625}, 0.5f, 0, 0, 998}},
                                  Attributes(0xFF000000, {2, 2}, PenTipShape::Circle, false, false, false, false))},
                      InkFile::Read(InkGif(CompactPayload().Bytes())));
}

QByteArray DamagedCompact(const std::function<void(CompactPayload&)>& damage) {
    CompactPayload payload;
    damage(payload);
    return InkGif(payload.Bytes());
}

// In columns, x takes bytes 0 to 2, y 3 to 5, and the first pressure starts at 6 with 5 bytes; the
// replace calls depend on these offsets. Four points need at least 4 * 6 = 24 bytes where only 19
// exist. Ten continuation bytes carry 70 bits, more than a 64-bit value holds. The single byte 01
// stands for -1, which is no 32-bit pattern of a float.
const DamageCase CompactDamageCases[] = {
    {"VersionThree", [] { return DamagedCompact([](auto& p) { p.version = 3; }); }},
    {"UnknownPointEncoding", [] { return DamagedCompact([](auto& p) { p.encoding = 2; }); }},
    {"PointCountBeyondTheBytes", [] { return DamagedCompact([](auto& p) { p.pointCount = 4; }); }},
    {"HugePointCount", [] { return DamagedCompact([](auto& p) { p.pointCount = 0xFFFFFFFF; }); }},
    {"ColumnsCutShort", [] { return DamagedCompact([](auto& p) { p.columns.chop(1); }); }},
    {"BytesLeftOver", [] { return DamagedCompact([](auto& p) { p.columns += '\0'; }); }},
    {"VarintLongerThan64Bits",
     [] { return DamagedCompact([](auto& p) { p.columns = QByteArray(10, '\xFF') + '\x01' + p.columns.mid(2); }); }},
    {"PositionBeyondTheGrid",
     [] {
         // x delta 2^41 grid steps, far beyond 2^31 page units.
         return DamagedCompact([](auto& p) { p.columns.replace(0, 2, QByteArray("\x80\x80\x80\x80\x80\x80\x01", 7)); });
     }},
    {"PressureOfNegativeBits",
     [] { return DamagedCompact([](auto& p) { p.columns.replace(6, 5, QByteArray("\x01", 1)); }); }},
    {"InfinitePressure",
     [] {
         // 0x7F800000 as a zigzag varint.
         return DamagedCompact([](auto& p) { p.columns.replace(6, 5, QByteArray("\x80\x80\x80\xF8\x0F", 5)); });
     }},
};

// Uses the fixture of the version 1 cases, so the same ThrowsFailure body runs for both tables.
INSTANTIATE_TEST_SUITE_P(Compact, InkFileDamage, ::testing::ValuesIn(CompactDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rewrites the committed sample of the current version; run by hand with
// --gtest_also_run_disabled_tests only when the sample is to be made again.
TEST(InkFile, DISABLED_RewriteVersion2Sample) {
    QFile file(mq::testing::FixturePath(QStringLiteral("ink-v2.gif")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = InkFile::Write(Version2SampleStrokes());
    // Also catches a partial write, which would leave a cut-off sample behind.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A straight stroke of even width from `from` to `to`, a point every page unit.
InkStrokePtr Line(QPointF from, QPointF to, QRgb argb, double size, bool highlighter = false,
                  QTransform transform = {}) {
    InkPointList points;
    // The length is cut to whole steps, and at least 1 keeps the division below from dividing by
    // zero. A line from (100, 100) to (900, 100) has 800 steps and so 801 points, both ends
    // included.
    const int steps = static_cast<int>(std::max(1.0, QLineF(from, to).length()));
    for (int i = 0; i <= steps; ++i)
        points.push_back({from + (to - from) * (double(i) / steps), 0.5f});
    return MakeStroke(std::move(points),
                      Attributes(argb, {size, size}, highlighter ? PenTipShape::Rectangle : PenTipShape::Circle, true,
                                 true, false, highlighter),
                      transform);
}

// The page every probe looks at.
QList<InkStrokePtr> ProbedPage() {
    // The strokes meet only at (500, 400), where the highlighter and the blue pen cross, so
    // elsewhere a probe sees a single ink. The last stroke lies wholly to the right of the
    // 1920-unit page and must not widen the picture.
    return {
        Line({100, 100}, {900, 100}, 0xFF000000, 6),
        Line({100, 400}, {900, 400}, 0xFFFFE600, 40, true),
        Line({500, 300}, {500, 500}, 0xFF0000FF, 8),
        Line({100, 700}, {900, 700}, 0x80FF0000, 10),
        Line({100, 900}, {900, 900}, 0x00000000, 20),
        Line({0, 0}, {200, 0}, 0xFF008000, 8, false, QTransform(2, 0, 0, 2, 1200, 200)),
        Line({2100, 500}, {2500, 500}, 0xFF000000, 8),
    };
}

struct ProbeCase {
    const char* name;
    QPointF onPage;
    // Opaque in this colour, each channel within one step; none: see-through.
    std::optional<QRgb> shows;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class InkPicture : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(InkPicture, ShowsTheInkAsOnAWhitePage) {
    // Static, so the page is written and decoded once and then shared by the probes of one run.
    static const QImage picture = Decoded(InkFile::Write(ProbedPage()));
    ASSERT_EQ(picture.size(), QSize(960, 540));
    // The picture has half the page's scale: page point (500, 100) is pixel (250, 50).
    const QPoint pixel = (GetParam().onPage / 2).toPoint();
    const QRgb seen = picture.pixel(pixel);
    if (!GetParam().shows) {
        EXPECT_EQ(qAlpha(seen), 0) << std::hex << seen;
        return;
    }
    const QRgb expected = *GetParam().shows;
    EXPECT_EQ(qAlpha(seen), 255);
    // One step of tolerance covers rounding. Half of yellow 0xFFE600 over white is 242.5 in green
    // and 127.5 in blue, so either neighbour is right.
    EXPECT_LE(std::abs(qRed(seen) - qRed(expected)), 1) << std::hex << seen;
    EXPECT_LE(std::abs(qGreen(seen) - qGreen(expected)), 1) << std::hex << seen;
    EXPECT_LE(std::abs(qBlue(seen) - qBlue(expected)), 1) << std::hex << seen;
}

// The two transform probes belong together: the middle of the green line is (100, 0) in its own
// points and 2 * 100 + 1200 = 1400, 200 after the transform. Ink may show only at the second
// place.
INSTANTIATE_TEST_SUITE_P(Probes, InkPicture,
                         ::testing::Values(ProbeCase{"PenInk", {500, 100}, qRgb(0, 0, 0)},
                                           ProbeCase{"BesideThePen", {500, 120}, std::nullopt},
                                           // Half as opaque as its colour, over white.
                                           ProbeCase{"Highlighter", {300, 400}, qRgb(255, 242, 128)},
                                           ProbeCase{"PenOverHighlighter", {500, 400}, qRgb(0, 0, 255)},
                                           ProbeCase{"TranslucentPen", {500, 700}, qRgb(255, 127, 127)},
                                           ProbeCase{"InkOfNoAlpha", {500, 900}, std::nullopt},
                                           ProbeCase{"WhereTheTransformPutsIt", {1400, 200}, qRgb(0, 128, 0)},
                                           ProbeCase{"WhereThePointsWouldBe", {100, 0}, std::nullopt},
                                           ProbeCase{"EmptyCorner", {1900, 1070}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Palette colours of the file's global table; its size from the screen descriptor.
QList<QRgb> Palette(const QByteArray& gif) {
    // The low three bits of the packed byte give the size: 1 means 2 << 1 = 4 colours, 7 means
    // 256. The table starts at offset 13, after 6 bytes of signature and 7 of screen descriptor.
    const int entries = 2 << (static_cast<quint8>(gif[10]) & 0x07);
    QList<QRgb> palette;
    for (int i = 0; i < entries; ++i)
        palette.append(qRgb(static_cast<quint8>(gif[13 + 3 * i]), static_cast<quint8>(gif[14 + 3 * i]),
                            static_cast<quint8>(gif[15 + 3 * i])));
    return palette;
}

TEST(InkFile, ThePictureIsInTheInksColoursOnly) {
    // Curved, pressure-sensitive strokes, so the drawing is full of edges that
    // blend their colour with nothing.
    QList<InkStrokePtr> strokes = Handwriting(60, 100);
    // All three are opaque and each goes to 20 of the 60 strokes. With translucent ink, crossings
    // could produce further colours.
    const QRgb colors[] = {0xFF000000, 0xFFD02020, 0xFF2040C0};
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        InkDrawingAttributes a = strokes[i]->DrawingAttributes();
        a.Color = QColor::fromRgba(colors[i % 3]);
        // Builds a new stroke with the same points and transform, since the attributes are changed
        // in a copy.
        strokes[i] = MakeStroke(strokes[i]->GetInkPoints(), a, strokes[i]->PointTransform());
    }
    // Table sizes are powers of two, so three inks and the see-through entry fill exactly 4.
    const QByteArray bytes = InkFile::Write(strokes);
    // See-through white and the three inks, in the smallest table that holds them.
    EXPECT_EQ(Palette(bytes),
              (QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0xD0, 0x20, 0x20), qRgb(0x20, 0x40, 0xC0)}));

    const QImage picture = Decoded(bytes);
    ASSERT_EQ(picture.size(), QSize(960, 540));
    QMap<QRgb, int> seen;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0)
                ++seen[picture.pixel(x, y)];
    // A single blended edge pixel would add a fourth key, so this covers the whole picture and not
    // just samples of it.
    ASSERT_EQ(seen.size(), 3);
    for (QRgb color : colors)
        EXPECT_GT(seen.value(color), 500) << std::hex << color;
}

TEST(InkFile, InkOfMoreColoursThanAPaletteHoldsStillShows) {
    // 400 short strokes of 400 colours, and a long one whose colour covers the most.
    QList<InkStrokePtr> strokes;
    for (int i = 0; i < 400; ++i) {
        // Twenty strokes to a row, 90 units apart, with rows 48 apart. At 40 long and 8 wide they
        // do not touch, and the last row at y = 972 stays clear of the long line at 1050.
        const QPointF at(60 + (i % 20) * 90, 60 + (i / 20) * 48);
        strokes.push_back(Line(at, at + QPointF(40, 0), qRgb(i % 256, (i * 7) % 256, 100 + i / 4), 8));
    }
    // Covers about 1880 * 12 = 22,560 square units against 320 for a short stroke, so its colour
    // has the strongest claim to a palette entry.
    strokes.push_back(Line({20, 1050}, {1900, 1050}, 0xFF123456, 12));
    const QByteArray bytes = InkFile::Write(strokes);
    EXPECT_EQ(Palette(bytes).size(), 256);

    const QImage picture = Decoded(bytes);
    ASSERT_EQ(picture.size(), QSize(960, 540));
    // Pixel (480, 525) is page point (960, 1050), on the long line, whose colour has to survive
    // unchanged.
    EXPECT_EQ(picture.pixel(480, 525), qRgb(0x12, 0x34, 0x56));
    for (int i = 0; i < 400; ++i) {
        const QPoint middle = ((QPointF(60 + (i % 20) * 90, 60 + (i / 20) * 48) + QPointF(20, 0)) / 2).toPoint();
        // Only opacity is checked, because 400 colours cannot all have an entry among 256; a short
        // stroke may show in another colour but must not vanish.
        ASSERT_EQ(qAlpha(picture.pixel(middle)), 255) << "stroke " << i;
    }
    // The palette limits only the picture: all 400 short strokes and the long one are still in the
    // ink data.
    EXPECT_EQ(InkFile::Read(bytes).size(), 401);
}

} // namespace
