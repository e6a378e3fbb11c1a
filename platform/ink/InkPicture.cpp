#include "platform/ink/InkPicture.h"

#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkRenderer.h"

#include <QImage>
#include <QPainter>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace mq::platform::InkPicture {

namespace {

constexpr int MaxInkColors = GifWriter::MaxPaletteSize - 1;
// A pixel is ink where the stroke covers a sixth of it: at half the page's
// size a light stroke of a thin pen is narrower than a pixel, and must still
// show as a line, not as dots. Highlighter ink is drawn at half opacity,
// hence half the alpha.
constexpr int PenCoverage = 42;
constexpr int HighlighterCoverage = 21;
// The strokes are drawn in runs of about this many, at most MaxChunks of
// them side by side: a page of a few strokes takes one. However many
// threads there are, so the picture is the same on every machine.
constexpr qsizetype StrokesPerChunk = 128;
constexpr int MaxChunks = 16;
constexpr QRgb RgbMask = 0x00FFFFFF;

// One colour of the palette.
struct InkColor {
    // Red, green and blue as the stroke's layer is drawn.
    QRgb Key;
    bool Highlighter;
    // As the ink shows on a white page.
    QRgb Shown;
    // Points drawn in it: when the palette cannot hold every colour, the most used stay.
    qint64 Use;
};

QRgb OverWhite(QRgb rgb, double opacity) {
    const auto channel = [opacity](int value) {
        return static_cast<int>(std::lround(value * opacity + 255 * (1 - opacity)));
    };
    return qRgb(channel(qRed(rgb)), channel(qGreen(rgb)), channel(qBlue(rgb)));
}

// The stroke as its layer draws it: fully opaque, so a pixel's alpha is the
// ink's coverage there, and the translucency goes into the palette instead.
InkStrokePtr Opaque(const InkStrokePtr& stroke) {
    if (stroke->DrawingAttributes().Color.alpha() == 255)
        return stroke;
    InkDrawingAttributes opaque = stroke->DrawingAttributes();
    opaque.Color.setAlpha(255);
    return std::make_shared<InkStroke>(stroke->PointData(), opaque, stroke->PointTransform());
}

// The palette index of a layer's pixel: the nearest of the colours of that
// kind of ink, remembered per colour since a page has few.
class PaletteMatcher {
public:
    PaletteMatcher(const std::vector<InkColor>& colors, bool highlighter) {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (colors[i].Highlighter == highlighter)
                _entries.push_back({colors[i].Key, static_cast<quint8>(i + 1)});
        }
        // A kind whose every colour lost its place still shows, in the nearest colour kept.
        if (_entries.empty()) {
            for (std::size_t i = 0; i < colors.size(); ++i)
                _entries.push_back({colors[i].Key, static_cast<quint8>(i + 1)});
        }
    }

    quint8 Match(QRgb premultiplied) {
        if (premultiplied == _lastPixel)
            return _lastIndex;
        const QRgb rgb = qUnpremultiply(premultiplied) & RgbMask;
        auto known = _known.find(rgb);
        if (known == _known.end())
            known = _known.emplace(rgb, Nearest(rgb)).first;
        _lastPixel = premultiplied;
        _lastIndex = known->second;
        return _lastIndex;
    }

private:
    struct Entry {
        QRgb Key;
        quint8 Index;
    };

    quint8 Nearest(QRgb rgb) const {
        quint8 best = TransparentIndex;
        int bestDistance = std::numeric_limits<int>::max();
        for (const Entry& entry : _entries) {
            const int r = qRed(entry.Key) - qRed(rgb);
            const int g = qGreen(entry.Key) - qGreen(rgb);
            const int b = qBlue(entry.Key) - qBlue(rgb);
            const int distance = r * r + g * g + b * b;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = entry.Index;
            }
        }
        return best;
    }

    std::vector<Entry> _entries;
    std::unordered_map<QRgb, quint8> _known;
    // No premultiplied pixel is this: colour without alpha.
    QRgb _lastPixel = RgbMask;
    quint8 _lastIndex = TransparentIndex;
};

QImage DrawLayer(const QList<InkStrokePtr>& strokes) {
    QImage layer = CreateBitmap(Size.width(), Size.height(), Qt::transparent);
    QPainter painter(&layer);
    painter.scale(Size.width() / PageSize.width(), Size.height() / PageSize.height());
    // A page on its way to the disk must not fill the outline cache of the page on screen.
    InkRenderer::DrawInk(painter, strokes, InkRenderer::OutlineCaching::UseOnly);
    return layer;
}

struct Layers {
    QList<InkStrokePtr> Pens;
    QList<InkStrokePtr> Highlighters;
    std::vector<InkColor> Colors;
};

// Per pixel the ink on top so far, as (chunk + 1) << 8 | palette index; 0 is none.
using Plane = std::vector<quint16>;

// Chunks draw side by side, so a pixel keeps the mark of the latest chunk
// that inked it, whichever thread came last.
void Mark(Plane& plane, std::size_t at, quint16 mark) {
    std::atomic_ref<quint16> cell(plane[at]);
    quint16 seen = cell.load(std::memory_order_relaxed);
    while (seen < mark && !cell.compare_exchange_weak(seen, mark, std::memory_order_relaxed)) {
    }
}

void DrawInto(Plane& plane, const QList<InkStrokePtr>& strokes, const std::vector<InkColor>& colors, bool highlighter,
              int chunk) {
    if (strokes.isEmpty())
        return;
    const QImage layer = DrawLayer(strokes);
    const int coverage = highlighter ? HighlighterCoverage : PenCoverage;
    const quint16 chunkMark = static_cast<quint16>((chunk + 1) << 8);
    PaletteMatcher palette(colors, highlighter);
    std::size_t at = 0;
    for (int y = 0; y < Size.height(); ++y) {
        const auto* pixel = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < Size.width(); ++x, ++at) {
            if (qAlpha(pixel[x]) >= coverage)
                Mark(plane, at, chunkMark | palette.Match(pixel[x]));
        }
    }
}

// A run of the page's strokes, in order, drawn by one thread.
struct Chunk {
    int Order;
    QList<InkStrokePtr> Pens;
    QList<InkStrokePtr> Highlighters;
};

// The pens of chunk `order` of `count`, and its highlighters: each stroke
// in one chunk only, so each outline is built once.
QList<InkStrokePtr> Slice(const QList<InkStrokePtr>& strokes, int order, int count) {
    const qsizetype from = strokes.size() * order / count;
    const qsizetype to = strokes.size() * (order + 1) / count;
    return strokes.mid(from, to - from);
}

Layers Sort(const QList<InkStrokePtr>& strokes) {
    Layers layers;
    std::unordered_map<quint32, std::size_t> colorAt;
    for (const InkStrokePtr& stroke : strokes) {
        const QColor& color = stroke->DrawingAttributes().Color;
        // Ink of no alpha is drawn as nothing, on screen as here.
        if (color.alpha() == 0)
            continue;
        const bool highlighter = stroke->DrawingAttributes().DrawAsHighlighter;
        const QRgb key = color.rgba() & RgbMask;
        const auto [at, added] = colorAt.try_emplace(key | (highlighter ? 0x01000000u : 0u), layers.Colors.size());
        if (added) {
            const double opacity = color.alphaF() * (highlighter ? 0.5 : 1.0);
            layers.Colors.push_back({key, highlighter, OverWhite(key, opacity), 0});
        }
        layers.Colors[at->second].Use += static_cast<qint64>(stroke->GetInkPoints().size());
        (highlighter ? layers.Highlighters : layers.Pens).append(Opaque(stroke));
    }
    if (layers.Colors.size() > static_cast<std::size_t>(MaxInkColors)) {
        std::stable_sort(layers.Colors.begin(), layers.Colors.end(),
                         [](const InkColor& a, const InkColor& b) { return a.Use > b.Use; });
        layers.Colors.resize(MaxInkColors);
    }
    return layers;
}

} // namespace

GifWriter::IndexedImage Draw(const QList<InkStrokePtr>& strokes) {
    const Layers layers = Sort(strokes);

    GifWriter::IndexedImage picture;
    picture.Size = Size;
    picture.Palette.append(qRgb(255, 255, 255));
    for (const InkColor& color : layers.Colors)
        picture.Palette.append(color.Shown);

    // Runs of the strokes in order, drawn side by side; a later run's ink
    // covers an earlier one's as a later stroke covers an earlier one.
    const qsizetype strokeCount = layers.Pens.size() + layers.Highlighters.size();
    const int chunkCount =
        static_cast<int>(std::clamp<qsizetype>((strokeCount + StrokesPerChunk - 1) / StrokesPerChunk, 1, MaxChunks));
    std::vector<Chunk> chunks;
    for (int order = 0; order < chunkCount; ++order)
        chunks.push_back({order, Slice(layers.Pens, order, chunkCount), Slice(layers.Highlighters, order, chunkCount)});
    const std::size_t pixels = static_cast<std::size_t>(Size.width()) * Size.height();
    Plane pens(layers.Pens.isEmpty() ? 0 : pixels, 0);
    Plane highlighters(layers.Highlighters.isEmpty() ? 0 : pixels, 0);
    QtConcurrent::blockingMap(chunks, [&](const Chunk& chunk) {
        DrawInto(pens, chunk.Pens, layers.Colors, false, chunk.Order);
        DrawInto(highlighters, chunk.Highlighters, layers.Colors, true, chunk.Order);
    });

    // Pen ink over highlighter ink, as the renderer lays them.
    picture.Indices.assign(pixels, TransparentIndex);
    std::vector<int> parts(static_cast<std::size_t>(chunkCount));
    std::iota(parts.begin(), parts.end(), 0);
    QtConcurrent::blockingMap(parts, [&](int part) {
        const std::size_t from = pixels * part / chunkCount;
        const std::size_t to = pixels * (part + 1) / chunkCount;
        for (std::size_t at = from; at < to; ++at) {
            const quint16 pen = pens.empty() ? 0 : pens[at];
            const quint16 mark = pen || highlighters.empty() ? pen : highlighters[at];
            picture.Indices[at] = static_cast<quint8>(mark & 0xFF);
        }
    });
    return picture;
}

} // namespace mq::platform::InkPicture
