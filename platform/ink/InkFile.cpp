#include "platform/ink/InkFile.h"

#include "platform/core/Failure.h"
#include "platform/core/Runs.h"
#include "platform/ink/GifWriter.h"
#include "platform/ink/InkPicture.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <zlib.h>

namespace mq::platform::InkFile {

namespace {

constexpr QByteArrayView GifSignature("GIF89a");
constexpr QByteArrayView ApplicationIdentifier("MQINKSTR");
constexpr QByteArrayView ApplicationAuthCode("1.0");
constexpr quint8 ExtensionIntroducer = 0x21;
constexpr quint8 ApplicationLabel = 0xFF;
constexpr quint8 ImageSeparator = 0x2C;
constexpr quint8 Trailer = 0x3B;
constexpr quint8 ColorTableFlag = 0x80;

// Version 1 held every point as raw doubles and floats; version 2 adds a
// compact point encoding per stroke. Both are read.
constexpr quint32 Version1 = 1;
constexpr quint32 Version2 = 2;
constexpr quint32 FormatVersion = Version2;
// Colour, size, tip, flags, transform and point count.
constexpr qsizetype StrokeHeaderBytes = 4 + 2 * 8 + 1 + 1 + 6 * 8 + 4;
// Version 2 adds the point encoding.
constexpr qsizetype Version2StrokeHeaderBytes = StrokeHeaderBytes + 1;
// x, y, pressure, tiltX, tiltY, timestamp.
constexpr qsizetype PointBytes = 2 * 8 + 3 * 4 + 8;
// Six varints of at least one byte each.
constexpr qsizetype CompactPointMinBytes = 6;

// Points as version 1 stored them, kept for strokes the compact grid cannot hold.
constexpr quint8 PointsExact = 0;
// Columns of zigzag varint deltas, each from the previous point (the first
// from zero): positions on a grid of 1/256 page unit, so within 1/512 of
// where they were, far below what any zoom shows; pressure and tilt as their
// float bit patterns and timestamps whole, so those come back exactly.
constexpr quint8 PointsCompact = 1;
constexpr double GridStepsPerUnit = 256;
// Keeps grid values and their differences far inside 64 bits, and exact as doubles.
constexpr double MaxGridCoordinate = double(qint64(1) << 31);
constexpr qsizetype VersionBytes = 4;
constexpr qsizetype CountBytes = 4;
constexpr qsizetype CrcBytes = 4;

// Tip and flag values are part of the file format; changing one changes the meaning of files
// already saved.
constexpr quint8 TipCircle = 0;
constexpr quint8 TipRectangle = 1;
constexpr quint8 FlagIgnorePressure = 0x01;
constexpr quint8 FlagIgnoreTilt = 0x02;
constexpr quint8 FlagFitToCurve = 0x04;
constexpr quint8 FlagDrawAsHighlighter = 0x08;
// The reader refuses bits outside this mask, so a new flag must be added here as well.
constexpr quint8 KnownFlags = FlagIgnorePressure | FlagIgnoreTilt | FlagFitToCurve | FlagDrawAsHighlighter;

[[noreturn]] void Damaged() {
    throw Failure(QStringLiteral("The ink file is damaged."));
}
[[noreturn]] void Unwritable() {
    throw Failure(QStringLiteral("The ink couldn't be saved."));
}

// zlib's call with a null buffer gives the starting value for the checksum.
quint32 Crc32(QByteArrayView bytes) {
    return static_cast<quint32>(
        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(QByteArray& out) : _out(out) {}
    void U8(quint8 value) { _out.append(static_cast<char>(value)); }
    void U16(quint16 value) { Raw(qToLittleEndian(value)); }
    void U32(quint32 value) { Raw(qToLittleEndian(value)); }
    void U64(quint64 value) { Raw(qToLittleEndian(value)); }
    void F32(float value) { U32(std::bit_cast<quint32>(value)); }
    void F64(double value) { U64(std::bit_cast<quint64>(value)); }
    void Bytes(QByteArrayView bytes) { _out.append(bytes); }
    void VarUInt(quint64 value) {
        // Gathered first: one append a value, not one a byte.
        char bytes[10];
        int count = 0;
        while (value >= 0x80) {
            bytes[count++] = static_cast<char>(static_cast<quint8>(value | 0x80));
            value >>= 7;
        }
        bytes[count++] = static_cast<char>(static_cast<quint8>(value));
        _out.append(bytes, count);
    }
    // Zigzag, so small differences of either sign take one or two bytes.
    void VarInt(qint64 value) { VarUInt((static_cast<quint64>(value) << 1) ^ static_cast<quint64>(value >> 63)); }

private:
    template <typename T> void Raw(T value) { _out.append(reinterpret_cast<const char*>(&value), sizeof value); }
    QByteArray& _out;
};

// Reads forward through untrusted bytes; running past the end is damage.
class LittleEndianReader {
public:
    explicit LittleEndianReader(QByteArrayView bytes) : _bytes(bytes) {}

    qsizetype Remaining() const { return _bytes.size() - _pos; }
    bool AtEnd() const { return Remaining() == 0; }

    // Every read passes through here, so this is the one bounds check. The result is a view into
    // the input, not a copy, and lasts only as long as those bytes do.
    QByteArrayView Bytes(qsizetype count) {
        if (count < 0 || count > Remaining())
            Damaged();
        const QByteArrayView result = _bytes.sliced(_pos, count);
        _pos += count;
        return result;
    }
    void Skip(qsizetype count) { Bytes(count); }
    quint8 U8() { return static_cast<quint8>(Bytes(1)[0]); }
    quint16 U16() { return Raw<quint16>(); }
    quint32 U32() { return Raw<quint32>(); }
    quint64 U64() { return Raw<quint64>(); }
    float FiniteF32() { return Finite(std::bit_cast<float>(U32())); }
    double FiniteF64() { return Finite(std::bit_cast<double>(U64())); }

    // Little-endian base-128; more than fits in 64 bits is damage.
    quint64 VarUInt() {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 byte = U8();
            if (shift == 63 && byte > 1)
                Damaged();
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        Damaged();
    }
    qint64 VarInt() {
        const quint64 zigzag = VarUInt();
        return static_cast<qint64>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
    }

private:
    template <typename T> T Raw() {
        T value;
        // Copied rather than cast, because a value can start at any byte offset and may not be
        // aligned for its type.
        std::memcpy(&value, Bytes(sizeof value).data(), sizeof value);
        return qFromLittleEndian(value);
    }
    template <typename T> static T Finite(T value) {
        if (!std::isfinite(value))
            Damaged();
        return value;
    }

    QByteArrayView _bytes;
    qsizetype _pos = 0;
};

bool IsFinite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

bool IsWritable(const InkStroke& stroke) {
    const InkDrawingAttributes& a = stroke.DrawingAttributes();
    const QTransform& t = stroke.PointTransform();
    if (!std::isfinite(a.Size.width()) || !std::isfinite(a.Size.height()) || !t.isAffine())
        return false;
    for (double m : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) {
        if (!std::isfinite(m))
            return false;
    }
    if (stroke.GetInkPoints().size() > static_cast<std::size_t>(MaxPointsPerStroke))
        return false;
    for (const InkPoint& p : stroke.GetInkPoints()) {
        if (!IsFinite(p.Position) || !std::isfinite(p.Pressure) || !std::isfinite(p.TiltX) || !std::isfinite(p.TiltY))
            return false;
    }
    return true;
}

namespace {

qint64 GridValue(double value) {
    return static_cast<qint64>(std::llround(value * GridStepsPerUnit));
}

// Whether the compact grid holds every position of the stroke; the values
// were already checked finite.
bool FitsTheGrid(const InkPointList& points) {
    return std::all_of(points.begin(), points.end(), [](const InkPoint& p) {
        return std::abs(p.Position.x()) <= MaxGridCoordinate && std::abs(p.Position.y()) <= MaxGridCoordinate;
    });
}

template <typename Value> void WriteColumn(LittleEndianWriter& out, const InkPointList& points, Value value) {
    qint64 previous = 0;
    for (const InkPoint& p : points) {
        const qint64 current = value(p);
        out.VarInt(current - previous);
        previous = current;
    }
}

void WriteCompactPoints(LittleEndianWriter& out, const InkPointList& points) {
    WriteColumn(out, points, [](const InkPoint& p) { return GridValue(p.Position.x()); });
    WriteColumn(out, points, [](const InkPoint& p) { return GridValue(p.Position.y()); });
    WriteColumn(out, points, [](const InkPoint& p) { return qint64(std::bit_cast<quint32>(p.Pressure)); });
    WriteColumn(out, points, [](const InkPoint& p) { return qint64(std::bit_cast<quint32>(p.TiltX)); });
    WriteColumn(out, points, [](const InkPoint& p) { return qint64(std::bit_cast<quint32>(p.TiltY)); });
    // Wrapping differences, so any timestamps come back as they were.
    quint64 previous = 0;
    for (const InkPoint& p : points) {
        out.VarInt(static_cast<qint64>(p.Timestamp - previous));
        previous = p.Timestamp;
    }
}

void WriteExactPoints(LittleEndianWriter& out, const InkPointList& points) {
    for (const InkPoint& p : points) {
        out.F64(p.Position.x());
        out.F64(p.Position.y());
        out.F32(p.Pressure);
        out.F32(p.TiltX);
        out.F32(p.TiltY);
        out.U64(p.Timestamp);
    }
}

void WriteStroke(LittleEndianWriter& out, const InkStroke& stroke) {
    const InkDrawingAttributes& a = stroke.DrawingAttributes();
    out.U32(a.Color.rgba());
    out.F64(a.Size.width());
    out.F64(a.Size.height());
    out.U8(a.PenTip == PenTipShape::Rectangle ? TipRectangle : TipCircle);
    out.U8((a.IgnorePressure ? FlagIgnorePressure : 0) | (a.IgnoreTilt ? FlagIgnoreTilt : 0) |
           (a.FitToCurve ? FlagFitToCurve : 0) | (a.DrawAsHighlighter ? FlagDrawAsHighlighter : 0));
    const QTransform& t = stroke.PointTransform();
    for (double m : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        out.F64(m);
    const InkPointList& points = stroke.GetInkPoints();
    const bool compact = FitsTheGrid(points);
    out.U8(compact ? PointsCompact : PointsExact);
    out.U32(static_cast<quint32>(points.size()));
    if (compact)
        WriteCompactPoints(out, points);
    else
        WriteExactPoints(out, points);
}

// The strokes the reader would take back, in order; the others are counted in leftOut.
QList<InkStrokePtr> WritableStrokes(const QList<InkStrokePtr>& strokes, int* leftOut) {
    QList<InkStrokePtr> writable;
    writable.reserve(strokes.size());
    int refused = 0;
    for (const InkStrokePtr& stroke : strokes) {
        if (!stroke)
            continue;
        // One stroke the reader would refuse must not cost the page all its other ink.
        if (!IsWritable(*stroke)) {
            ++refused;
            continue;
        }
        writable.append(stroke);
    }
    if (writable.size() > MaxStrokes)
        Unwritable();
    if (leftOut)
        *leftOut = refused;
    return writable;
}

// Each run of this many strokes is coded on its own, side by side with the others.
constexpr qsizetype StrokesPerRun = 128;

QByteArray WriteStrokes(const QList<InkStrokePtr>& writable, qsizetype from, qsizetype to) {
    qsizetype size = 0;
    // Enough for most handwriting; the array grows for the rest.
    for (qsizetype i = from; i < to; ++i)
        size += Version2StrokeHeaderBytes + 12 * static_cast<qsizetype>(writable[i]->GetInkPoints().size());
    QByteArray coded;
    coded.reserve(size);
    LittleEndianWriter out(coded);
    for (qsizetype i = from; i < to; ++i)
        WriteStroke(out, *writable[i]);
    return coded;
}

QByteArray WritePayload(const QList<InkStrokePtr>& writable) {
    // A stroke's bytes depend on that stroke alone, so runs of a full page's
    // strokes are coded at once and joined in order.
    const std::vector<QByteArray> runs =
        MapRuns(writable.size(), StrokesPerRun,
                [&writable](qsizetype from, qsizetype to) { return WriteStrokes(writable, from, to); });

    qsizetype size = VersionBytes + CountBytes + CrcBytes;
    for (const QByteArray& run : runs)
        size += run.size();
    QByteArray payload;
    payload.reserve(size);
    LittleEndianWriter out(payload);
    out.U32(FormatVersion);
    out.U32(static_cast<quint32>(writable.size()));
    for (const QByteArray& run : runs)
        out.Bytes(run);
    out.U32(Crc32(payload));
    return payload;
}

// What a page without ink shows: one see-through pixel.
GifWriter::IndexedImage EmptyPicture() {
    GifWriter::IndexedImage picture;
    picture.Size = QSize(1, 1);
    picture.Palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    picture.Indices = {InkPicture::TransparentIndex};
    return picture;
}

void ReadExactPoints(LittleEndianReader& in, InkPointList& points, quint32 count) {
    if (count > in.Remaining() / PointBytes)
        Damaged();
    points.resize(count);
    for (InkPoint& p : points) {
        const double x = in.FiniteF64();
        const double y = in.FiniteF64();
        p.Position = QPointF(x, y);
        p.Pressure = in.FiniteF32();
        p.TiltX = in.FiniteF32();
        p.TiltY = in.FiniteF32();
        p.Timestamp = in.U64();
    }
}

// Sums the deltas of one column, refusing any value outside [low, high]
// before it can overflow.
template <typename Store>
void ReadColumn(LittleEndianReader& in, InkPointList& points, qint64 low, qint64 high, Store store) {
    const qint64 maxStep = high - low;
    qint64 value = 0;
    for (InkPoint& p : points) {
        const qint64 delta = in.VarInt();
        if (delta < -maxStep || delta > maxStep)
            Damaged();
        value += delta;
        if (value < low || value > high)
            Damaged();
        store(p, value);
    }
}

float FiniteFloatBits(qint64 bits) {
    const float value = std::bit_cast<float>(static_cast<quint32>(bits));
    if (!std::isfinite(value))
        Damaged();
    return value;
}

void ReadCompactPoints(LittleEndianReader& in, InkPointList& points, quint32 count) {
    if (count > in.Remaining() / CompactPointMinBytes)
        Damaged();
    points.resize(count);
    const qint64 maxGrid = GridValue(MaxGridCoordinate);
    ReadColumn(in, points, -maxGrid, maxGrid,
               [](InkPoint& p, qint64 v) { p.Position.setX(double(v) / GridStepsPerUnit); });
    ReadColumn(in, points, -maxGrid, maxGrid,
               [](InkPoint& p, qint64 v) { p.Position.setY(double(v) / GridStepsPerUnit); });
    constexpr qint64 maxBits = std::numeric_limits<quint32>::max();
    ReadColumn(in, points, 0, maxBits, [](InkPoint& p, qint64 v) { p.Pressure = FiniteFloatBits(v); });
    ReadColumn(in, points, 0, maxBits, [](InkPoint& p, qint64 v) { p.TiltX = FiniteFloatBits(v); });
    ReadColumn(in, points, 0, maxBits, [](InkPoint& p, qint64 v) { p.TiltY = FiniteFloatBits(v); });
    quint64 timestamp = 0;
    for (InkPoint& p : points) {
        timestamp += static_cast<quint64>(in.VarInt());
        p.Timestamp = timestamp;
    }
}

InkStrokePtr ReadStroke(LittleEndianReader& in, quint32 version) {
    InkDrawingAttributes a;
    a.Color = QColor::fromRgba(in.U32());
    const double width = in.FiniteF64();
    const double height = in.FiniteF64();
    a.Size = QSizeF(width, height);
    switch (in.U8()) {
    case TipCircle:
        a.PenTip = PenTipShape::Circle;
        break;
    case TipRectangle:
        a.PenTip = PenTipShape::Rectangle;
        break;
    default:
        Damaged();
    }
    const quint8 flags = in.U8();
    if (flags & ~KnownFlags)
        Damaged();
    a.IgnorePressure = flags & FlagIgnorePressure;
    a.IgnoreTilt = flags & FlagIgnoreTilt;
    a.FitToCurve = flags & FlagFitToCurve;
    a.DrawAsHighlighter = flags & FlagDrawAsHighlighter;

    double m[6];
    for (double& value : m)
        value = in.FiniteF64();
    const QTransform transform(m[0], m[1], m[2], m[3], m[4], m[5]);

    const quint8 encoding = version == Version1 ? PointsExact : in.U8();
    if (encoding != PointsExact && encoding != PointsCompact)
        Damaged();
    const quint32 count = in.U32();
    if (count > static_cast<quint32>(MaxPointsPerStroke))
        Damaged();
    auto points = std::make_shared<InkPointList>();
    if (encoding == PointsCompact)
        ReadCompactPoints(in, *points, count);
    else
        ReadExactPoints(in, *points, count);
    return std::make_shared<InkStroke>(std::move(points), a, transform);
}

QList<InkStrokePtr> ReadPayload(QByteArrayView payload) {
    if (payload.size() < VersionBytes + CountBytes + CrcBytes)
        Damaged();
    const QByteArrayView body = payload.first(payload.size() - CrcBytes);
    if (Crc32(body) != qFromLittleEndian<quint32>(payload.data() + body.size()))
        Damaged();

    LittleEndianReader in(body);
    const quint32 version = in.U32();
    if (version != Version1 && version != Version2)
        Damaged();
    const quint32 count = in.U32();
    const qsizetype headerBytes = version == Version1 ? StrokeHeaderBytes : Version2StrokeHeaderBytes;
    if (count > static_cast<quint32>(MaxStrokes) || count > in.Remaining() / headerBytes)
        Damaged();
    QList<InkStrokePtr> strokes;
    strokes.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        strokes.push_back(ReadStroke(in, version));
    if (!in.AtEnd())
        Damaged();
    return strokes;
}

// The low three bits hold n for a table of 2^(n+1) colours of three bytes each: 0 gives 6 bytes, 7
// gives 768.
qsizetype ColorTableBytes(quint8 packed) {
    return 3 * (qsizetype(2) << (packed & 0x07));
}

// A sub-block is a size byte and that many bytes of data; a size of zero ends the chain.
void SkipSubBlocks(LittleEndianReader& gif) {
    while (const quint8 size = gif.U8())
        gif.Skip(size);
}

QByteArray ReadSubBlocks(LittleEndianReader& gif) {
    QByteArray data;
    while (const quint8 size = gif.U8())
        data.append(gif.Bytes(size));
    return data;
}

} // namespace

QByteArray Write(const QList<InkStrokePtr>& strokes, int* leftOut, Picture shown) {
    const QList<InkStrokePtr> writable = WritableStrokes(strokes, leftOut);
    const bool drawn = shown == Picture::OfTheInk && !writable.isEmpty();
    // One after the other, each on every core: side by side, the one begun
    // second would find the threads taken and go on alone.
    const QByteArray payload = WritePayload(writable);
    const GifWriter::IndexedImage picture = drawn ? InkPicture::Draw(writable) : EmptyPicture();

    QByteArray gif;
    // The stroke data in its sub-blocks, and room for a picture of plenty of ink.
    gif.reserve(payload.size() + payload.size() / GifWriter::MaxSubBlockBytes + picture.Indices.size() / 2 + 4096);
    GifWriter::AppendHeader(gif, picture.Size, picture.Palette);

    LittleEndianWriter out(gif);
    out.U8(ExtensionIntroducer);
    out.U8(ApplicationLabel);
    out.U8(static_cast<quint8>(ApplicationIdentifier.size() + ApplicationAuthCode.size()));
    out.Bytes(ApplicationIdentifier);
    out.Bytes(ApplicationAuthCode);
    GifWriter::AppendSubBlocks(gif, payload);

    GifWriter::AppendImage(gif, picture, InkPicture::TransparentIndex);
    out.U8(Trailer);
    return gif;
}

QList<InkStrokePtr> Read(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};

    LittleEndianReader gif(bytes);
    if (gif.Bytes(GifSignature.size()) != GifSignature)
        Damaged();
    gif.Skip(4); // logical screen width and height
    const quint8 screenFlags = gif.U8();
    gif.Skip(2); // background colour index, pixel aspect ratio
    if (screenFlags & ColorTableFlag)
        gif.Skip(ColorTableBytes(screenFlags));

    std::optional<QByteArray> payload;
    // Each pass takes at least one byte, so the loop ends at the trailer or by throwing, at the
    // latest when the bytes run out.
    for (;;) {
        switch (gif.U8()) {
        case ExtensionIntroducer: {
            if (gif.U8() != ApplicationLabel) {
                // Other extensions, such as the graphic control one that Write adds, are stepped
                // over by their sub-blocks without being understood.
                SkipSubBlocks(gif);
                break;
            }
            const quint8 headerSize = gif.U8();
            const QByteArrayView header = gif.Bytes(headerSize);
            // The identifier must match, but only the length of the authentication code counts;
            // the payload carries its own version.
            if (headerSize != ApplicationIdentifier.size() + ApplicationAuthCode.size() ||
                !header.startsWith(ApplicationIdentifier)) {
                SkipSubBlocks(gif);
                break;
            }
            // Two ink extensions would leave us guessing which strokes are the page.
            if (payload)
                Damaged();
            // Joined into one array, because the sub-block cuts fall anywhere, even inside a
            // number.
            payload = ReadSubBlocks(gif);
            break;
        }
        case ImageSeparator: {
            gif.Skip(8); // position and size
            const quint8 imageFlags = gif.U8();
            if (imageFlags & ColorTableFlag)
                gif.Skip(ColorTableBytes(imageFlags));
            const quint8 lzwMinimumCodeSize = gif.U8();
            if (lzwMinimumCodeSize < 1 || lzwMinimumCodeSize > 11)
                Damaged();
            // The pixels are passed over without being decoded, as the strokes come only from the
            // extension.
            SkipSubBlocks(gif);
            break;
        }
        case Trailer:
            // We write the file whole; anything after the trailer means it was not left as written.
            if (!gif.AtEnd() || !payload)
                Damaged();
            // The only way out with strokes from a file that isn't empty; a GIF without an ink
            // extension is refused just above.
            return ReadPayload(*payload);
        default:
            Damaged();
        }
    }
}

} // namespace mq::platform::InkFile
