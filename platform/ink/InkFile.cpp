#include "platform/ink/InkFile.h"

#include "platform/core/Failure.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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
constexpr qsizetype MaxSubBlockBytes = 255;

constexpr quint32 FormatVersion = 1;
// Colour, size, tip, flags, transform and point count.
constexpr qsizetype StrokeHeaderBytes = 4 + 2 * 8 + 1 + 1 + 6 * 8 + 4;
// x, y, pressure, tiltX, tiltY, timestamp.
constexpr qsizetype PointBytes = 2 * 8 + 3 * 4 + 8;
constexpr qsizetype VersionBytes = 4;
constexpr qsizetype CountBytes = 4;
constexpr qsizetype CrcBytes = 4;

constexpr quint8 TipCircle = 0;
constexpr quint8 TipRectangle = 1;
constexpr quint8 FlagIgnorePressure = 0x01;
constexpr quint8 FlagIgnoreTilt = 0x02;
constexpr quint8 FlagFitToCurve = 0x04;
constexpr quint8 FlagDrawAsHighlighter = 0x08;
constexpr quint8 KnownFlags = FlagIgnorePressure | FlagIgnoreTilt | FlagFitToCurve | FlagDrawAsHighlighter;

[[noreturn]] void Damaged() {
    throw Failure(QStringLiteral("The ink file is damaged."));
}
[[noreturn]] void Unwritable() {
    throw Failure(QStringLiteral("The ink couldn't be saved."));
}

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

private:
    template <typename T> T Raw() {
        T value;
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
    out.U32(static_cast<quint32>(points.size()));
    for (const InkPoint& p : points) {
        out.F64(p.Position.x());
        out.F64(p.Position.y());
        out.F32(p.Pressure);
        out.F32(p.TiltX);
        out.F32(p.TiltY);
        out.U64(p.Timestamp);
    }
}

QByteArray WritePayload(const QList<InkStrokePtr>& strokes, int* leftOut) {
    qsizetype size = VersionBytes + CountBytes + CrcBytes;
    QList<const InkStroke*> writable;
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
        size += StrokeHeaderBytes + PointBytes * static_cast<qsizetype>(stroke->GetInkPoints().size());
        writable.append(stroke.get());
    }
    if (writable.size() > MaxStrokes)
        Unwritable();
    if (leftOut)
        *leftOut = refused;

    QByteArray payload;
    payload.reserve(size);
    LittleEndianWriter out(payload);
    out.U32(FormatVersion);
    out.U32(static_cast<quint32>(writable.size()));
    for (const InkStroke* stroke : std::as_const(writable))
        WriteStroke(out, *stroke);
    out.U32(Crc32(payload));
    return payload;
}

InkStrokePtr ReadStroke(LittleEndianReader& in) {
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

    const quint32 count = in.U32();
    if (count > static_cast<quint32>(MaxPointsPerStroke) || count > in.Remaining() / PointBytes)
        Damaged();
    auto points = std::make_shared<InkPointList>();
    points->reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        InkPoint p;
        const double x = in.FiniteF64();
        const double y = in.FiniteF64();
        p.Position = QPointF(x, y);
        p.Pressure = in.FiniteF32();
        p.TiltX = in.FiniteF32();
        p.TiltY = in.FiniteF32();
        p.Timestamp = in.U64();
        points->push_back(p);
    }
    return std::make_shared<InkStroke>(std::move(points), a, transform);
}

QList<InkStrokePtr> ReadPayload(QByteArrayView payload) {
    if (payload.size() < VersionBytes + CountBytes + CrcBytes)
        Damaged();
    const QByteArrayView body = payload.first(payload.size() - CrcBytes);
    if (Crc32(body) != qFromLittleEndian<quint32>(payload.data() + body.size()))
        Damaged();

    LittleEndianReader in(body);
    if (in.U32() != FormatVersion)
        Damaged();
    const quint32 count = in.U32();
    if (count > static_cast<quint32>(MaxStrokes) || count > in.Remaining() / StrokeHeaderBytes)
        Damaged();
    QList<InkStrokePtr> strokes;
    strokes.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        strokes.push_back(ReadStroke(in));
    if (!in.AtEnd())
        Damaged();
    return strokes;
}

qsizetype ColorTableBytes(quint8 packed) {
    return 3 * (qsizetype(2) << (packed & 0x07));
}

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

QByteArray Write(const QList<InkStrokePtr>& strokes, int* leftOut) {
    const QByteArray payload = WritePayload(strokes, leftOut);

    QByteArray gif;
    gif.reserve(payload.size() + payload.size() / MaxSubBlockBytes + 64);
    LittleEndianWriter out(gif);
    out.Bytes(GifSignature);
    // Logical screen 1x1 with a two-entry global colour table (black, white).
    out.U16(1);
    out.U16(1);
    out.U8(ColorTableFlag);
    out.U8(0);
    out.U8(0);
    out.Bytes(QByteArrayView("\x00\x00\x00\xFF\xFF\xFF", 6));

    out.U8(ExtensionIntroducer);
    out.U8(ApplicationLabel);
    out.U8(static_cast<quint8>(ApplicationIdentifier.size() + ApplicationAuthCode.size()));
    out.Bytes(ApplicationIdentifier);
    out.Bytes(ApplicationAuthCode);
    for (qsizetype pos = 0; pos < payload.size(); pos += MaxSubBlockBytes) {
        const QByteArrayView block =
            QByteArrayView(payload).sliced(pos, std::min(MaxSubBlockBytes, payload.size() - pos));
        out.U8(static_cast<quint8>(block.size()));
        out.Bytes(block);
    }
    out.U8(0);

    // Graphic control extension: colour 0 is transparent, so the pixel shows nothing.
    out.Bytes(QByteArrayView("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
    // One 1x1 image at the origin, no local colour table.
    out.U8(ImageSeparator);
    out.U16(0);
    out.U16(0);
    out.U16(1);
    out.U16(1);
    out.U8(0);
    // LZW, minimum code size 2: clear code, index 0, end of information.
    out.Bytes(QByteArrayView("\x02\x02\x44\x01\x00", 5));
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
    for (;;) {
        switch (gif.U8()) {
        case ExtensionIntroducer: {
            if (gif.U8() != ApplicationLabel) {
                SkipSubBlocks(gif);
                break;
            }
            const quint8 headerSize = gif.U8();
            const QByteArrayView header = gif.Bytes(headerSize);
            if (headerSize != ApplicationIdentifier.size() + ApplicationAuthCode.size() ||
                !header.startsWith(ApplicationIdentifier)) {
                SkipSubBlocks(gif);
                break;
            }
            // Two ink extensions would leave us guessing which strokes are the page.
            if (payload)
                Damaged();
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
            SkipSubBlocks(gif);
            break;
        }
        case Trailer:
            // We write the file whole; anything after the trailer means it was not left as written.
            if (!gif.AtEnd() || !payload)
                Damaged();
            return ReadPayload(*payload);
        default:
            Damaged();
        }
    }
}

} // namespace mq::platform::InkFile
