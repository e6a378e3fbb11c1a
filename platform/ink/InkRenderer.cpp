#include "platform/ink/InkRenderer.h"

#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkOutline.h"

#include <QImage>
#include <QPaintEngine>
#include <QPixmap>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mq::platform::InkRenderer {

namespace {

// What of the drawing attributes changes a stroke's shape (not its colour).
struct OutlineKey {
    QSizeF Size;
    PenTipShape PenTip;
    bool IgnorePressure;
    bool IgnoreTilt;
    bool FitToCurve;

    explicit OutlineKey(const InkDrawingAttributes& a)
        : Size(a.Size), PenTip(a.PenTip), IgnorePressure(a.IgnorePressure), IgnoreTilt(a.IgnoreTilt),
          FitToCurve(a.FitToCurve) {}
    friend bool operator==(const OutlineKey&, const OutlineKey&) = default;
};

// QPainterPath fills some caches of its own lazily (its bounds, what the
// painter fills from), inside the data its copies share, so two threads using
// copies of one path could race on them. A cached outline is therefore never
// drawn or measured itself: what is drawn or handed out is a copy of its
// elements, made by reading them, which is safe from any thread.
QPainterPath Unshared(const QPainterPath& path) {
    QPainterPath copy;
    copy.setFillRule(path.fillRule());
    copy.addPath(path);
    return copy;
}

// An outline in the space of the stored points, with the rectangle around its
// control points for cheap culling. From the cache, the path is the shared one
// (see Unshared).
struct Outline {
    QPainterPath Path;
    QRectF Bounds;
};

struct CachedOutline {
    OutlineKey Key;
    Outline Shape;
};

struct CacheEntry {
    std::weak_ptr<const InkPointList> Points;
    std::vector<CachedOutline> Outlines;
};

// A stroke seldom changes shape more than a few times (resized pens); past
// this the oldest shape makes room.
constexpr std::size_t MaxOutlinesPerPoints = 4;
constexpr std::size_t MinSweepSize = 1024;

// Outlines live beside the shared point lists they were built from, keyed by
// the list's address. A list that has died leaves an expired weak pointer
// behind (and its address may come back for a new list), so an expired entry
// is never used and a sweep drops them all whenever the table has doubled
// since the last one. Thumbnails are drawn on worker threads, hence the lock;
// outlines are built outside it.
class OutlineCache {
public:
    Outline Find(const InkStroke& stroke) {
        const std::shared_ptr<const InkPointList>& points = stroke.PointData();
        const OutlineKey key(stroke.DrawingAttributes());
        std::optional<Outline> hit;
        {
            std::lock_guard lock(_mutex);
            const auto found = _table.find(points.get());
            if (found != _table.end() && IsFor(found->second, points)) {
                for (const CachedOutline& cached : found->second.Outlines) {
                    if (cached.Key == key)
                        hit = cached.Shape;
                }
            }
        }
        if (hit)
            return *hit;

        Outline built;
        built.Path = InkOutline::Build(*points, stroke.DrawingAttributes());
        // Measured before anyone else can see it.
        built.Bounds = built.Path.controlPointRect();
        _built.fetch_add(1, std::memory_order_relaxed);

        std::lock_guard lock(_mutex);
        auto [slot, added] = _table.try_emplace(points.get());
        CacheEntry& entry = slot->second;
        if (!added && !IsFor(entry, points))
            entry = CacheEntry();
        entry.Points = points;
        const auto same = std::find_if(entry.Outlines.begin(), entry.Outlines.end(),
                                       [&key](const CachedOutline& cached) { return cached.Key == key; });
        if (same == entry.Outlines.end()) {
            if (entry.Outlines.size() >= MaxOutlinesPerPoints)
                entry.Outlines.erase(entry.Outlines.begin());
            entry.Outlines.push_back({key, built});
        }
        if (added && _table.size() >= _sweepAt)
            Sweep();
        return built;
    }

    std::uint64_t Built() const { return _built.load(std::memory_order_relaxed); }

    std::size_t Size() {
        std::lock_guard lock(_mutex);
        return _table.size();
    }

private:
    static bool IsFor(const CacheEntry& entry, const std::shared_ptr<const InkPointList>& points) {
        // Same control block, not just the same address: a dead list's address can be reused.
        return !entry.Points.expired() && !entry.Points.owner_before(points) && !points.owner_before(entry.Points);
    }

    void Sweep() {
        std::erase_if(_table, [](const auto& item) { return item.second.Points.expired(); });
        _sweepAt = std::max(MinSweepSize, 2 * _table.size());
    }

    std::mutex _mutex;
    std::unordered_map<const InkPointList*, CacheEntry> _table;
    std::size_t _sweepAt = MinSweepSize;
    std::atomic<std::uint64_t> _built{0};
};

OutlineCache& Cache() {
    static OutlineCache cache;
    return cache;
}

// Highlighter ink is half as opaque as its colour says, so the writing under
// it stays readable.
double HighlighterOpacity(const QColor& color) {
    return 0.5 * color.alphaF();
}

// A highlighter layer larger than this many pixels (a vector device at
// print resolution, say) is not allocated; the highlighters are filled as
// one path per colour instead, which gives the same picture.
constexpr qint64 MaxLayerPixels = qint64(64) * 1024 * 1024;

struct Item {
    const InkStroke* Stroke;
    Outline Shape;
};

// The part of the device the painter can reach, in device pixels; an
// unbounded rectangle when the device has no fixed size (a recorded picture).
QRectF ReachableDeviceRect(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    QRectF reachable(QPointF(-1e12, -1e12), QPointF(1e12, 1e12));
    if (device->devType() == QInternal::Image) {
        reachable = QRectF(static_cast<const QImage*>(device)->rect());
    } else if (device->devType() == QInternal::Pixmap) {
        reachable = QRectF(static_cast<const QPixmap*>(device)->rect());
    } else if (device->devType() == QInternal::Widget) {
        // A widget's size is in logical pixels; the system transform takes it to the window's pixels.
        const QTransform system = painter.worldTransform().inverted() * painter.deviceTransform();
        reachable = system.mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    if (painter.hasClipping())
        reachable &= painter.deviceTransform().mapRect(painter.clipBoundingRect());
    return reachable;
}

QColor WithAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// Paints the highlighters into a layer of device pixels, each replacing what
// is under it (one colour over itself never darkens; a later colour covers an
// earlier one), and lays the layer over the device.
bool DrawHighlighterLayer(QPainter& painter, const std::vector<Item>& highlighters, const QRectF& deviceBounds) {
    if (painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    const QRect area = deviceBounds.toAlignedRect();
    if (area.isEmpty())
        return true;
    if (qint64(area.width()) * area.height() > MaxLayerPixels)
        return false;
    QImage layer = CreateBitmap(area.width(), area.height(), Qt::transparent);
    if (layer.isNull())
        return false;

    const QTransform world = painter.worldTransform();
    const QTransform device = painter.deviceTransform();
    const QTransform toLayer = device * QTransform::fromTranslate(-area.x(), -area.y());
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setPen(Qt::NoPen);
        // Source keeps each stroke's own translucency instead of piling it up; the
        // layer then carries per-pixel the opacity of the topmost highlighter.
        layerPainter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const Item& item : highlighters) {
            const QColor& color = item.Stroke->DrawingAttributes().Color;
            layerPainter.setTransform(item.Stroke->PointTransform() * toLayer);
            layerPainter.setBrush(WithAlpha(color, HighlighterOpacity(color)));
            layerPainter.drawPath(Unshared(item.Shape.Path));
        }
    }
    // Lay the layer's pixels one to one on the device's.
    painter.setWorldTransform(QTransform::fromTranslate(area.x(), area.y()) * device.inverted() * world);
    painter.drawImage(QPointF(0, 0), layer);
    painter.setWorldTransform(world);
    return true;
}

// Without a layer: all the highlighters of one colour as one winding-filled
// path, which covers each spot once however often the strokes cross it.
void DrawHighlighterPaths(QPainter& painter, const std::vector<Item>& highlighters) {
    std::vector<std::pair<QColor, QPainterPath>> byColor;
    for (const Item& item : highlighters) {
        const QTransform& transform = item.Stroke->PointTransform();
        QPainterPath placed = transform.map(item.Shape.Path);
        // A mirroring transform winds the outline the other way; crossing
        // strokes would then cancel out under the winding fill.
        if (transform.determinant() < 0)
            placed = placed.toReversed();
        const QColor& color = item.Stroke->DrawingAttributes().Color;
        auto group = std::find_if(byColor.begin(), byColor.end(),
                                  [&color](const auto& entry) { return entry.first.rgba() == color.rgba(); });
        if (group == byColor.end()) {
            QPainterPath combined;
            combined.setFillRule(Qt::WindingFill);
            group = byColor.insert(byColor.end(), {color, combined});
        }
        group->second.addPath(placed);
    }
    for (const auto& [color, path] : byColor) {
        painter.setBrush(WithAlpha(color, HighlighterOpacity(color)));
        painter.drawPath(path);
    }
}

} // namespace

QPainterPath StrokeOutline(const InkStroke& stroke) {
    const QPainterPath path = Cache().Find(stroke).Path;
    const QTransform& transform = stroke.PointTransform();
    // Mapping makes a path of its own; so does Unshared.
    return transform.isIdentity() ? Unshared(path) : transform.map(path);
}

void DrawInk(QPainter& painter, const QList<InkStrokePtr>& strokes) {
    if (!painter.isActive() || strokes.isEmpty())
        return;
    const QTransform device = painter.deviceTransform();
    if (!device.isInvertible())
        return;
    const QRectF reachable = ReachableDeviceRect(painter);

    std::vector<Item> highlighters;
    std::vector<Item> pens;
    pens.reserve(strokes.size());
    QRectF highlighterBounds;
    for (const InkStrokePtr& stroke : strokes) {
        if (!stroke || stroke->DrawingAttributes().Color.alpha() == 0)
            continue;
        Outline shape = Cache().Find(*stroke);
        if (shape.Path.isEmpty())
            continue;
        const QRectF onDevice = (stroke->PointTransform() * device).mapRect(shape.Bounds);
        if (!onDevice.intersects(reachable))
            continue;
        if (stroke->DrawingAttributes().DrawAsHighlighter) {
            highlighterBounds |= onDevice;
            highlighters.push_back({stroke.get(), std::move(shape)});
        } else {
            pens.push_back({stroke.get(), std::move(shape)});
        }
    }
    if (highlighters.empty() && pens.empty())
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QTransform world = painter.worldTransform();
    // Highlighters go under all the pen ink.
    if (!highlighters.empty() && !DrawHighlighterLayer(painter, highlighters, highlighterBounds & reachable))
        DrawHighlighterPaths(painter, highlighters);
    for (const Item& item : pens) {
        painter.setWorldTransform(item.Stroke->PointTransform() * world);
        painter.setBrush(item.Stroke->DrawingAttributes().Color);
        painter.drawPath(Unshared(item.Shape.Path));
    }
    painter.restore();
}

std::uint64_t OutlinesBuilt() {
    return Cache().Built();
}

std::size_t OutlineCacheSize() {
    return Cache().Size();
}

} // namespace mq::platform::InkRenderer
