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
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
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

// An outline in the space of the stored points, flattened once into closed
// polygons of floats relative to its corner: far smaller than a path, and
// filled without the painter copying or flattening anything. Never changed
// once built, so any thread may draw it.
struct Shape {
    QPointF Origin;
    // x, y pairs, every polygon after the other.
    std::vector<float> Coordinates;
    // Where each polygon starts, in points.
    std::vector<std::uint32_t> Starts;
    // Around every point, for cheap culling.
    QRectF Bounds;

    std::size_t PointCount() const { return Coordinates.size() / 2; }
    QPointF PointAt(std::size_t i) const { return Origin + QPointF(Coordinates[2 * i], Coordinates[2 * i + 1]); }
    bool IsEmpty() const { return Starts.empty(); }
};
using ShapePtr = std::shared_ptr<const Shape>;

// Curves are flattened to within this many page units: a sixth of a pixel
// at the largest scale the canvas renders at.
constexpr double FlatteningTolerance = 0.02;
constexpr int MaxPiecesPerCurve = 256;

ShapePtr Flatten(const QPainterPath& path) {
    auto shape = std::make_shared<Shape>();
    if (path.isEmpty())
        return shape;
    const QRectF around = path.controlPointRect();
    shape->Origin = around.topLeft();
    std::vector<QPointF> polygon;
    const auto finish = [&] {
        // A closing line back to the start adds nothing to a polygon.
        if (polygon.size() > 1 && polygon.back() == polygon.front())
            polygon.pop_back();
        if (polygon.size() >= 3) {
            shape->Starts.push_back(static_cast<std::uint32_t>(shape->PointCount()));
            for (const QPointF& point : polygon) {
                shape->Coordinates.push_back(static_cast<float>(point.x() - shape->Origin.x()));
                shape->Coordinates.push_back(static_cast<float>(point.y() - shape->Origin.y()));
            }
        }
        polygon.clear();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            finish();
            polygon.emplace_back(element.x, element.y);
            break;
        case QPainterPath::LineToElement:
            polygon.emplace_back(element.x, element.y);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= path.elementCount() || polygon.empty())
                break;
            const QPointF p0 = polygon.back();
            const QPointF c1 = element;
            const QPointF c2 = path.elementAt(i + 1);
            const QPointF p3 = path.elementAt(i + 2);
            i += 2;
            // A cubic's chords stray at most 3/4 of its largest second difference over pieces².
            const QPointF d1 = p0 - 2 * c1 + c2;
            const QPointF d2 = c1 - 2 * c2 + p3;
            const double bend = std::sqrt(std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2)));
            const int pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * bend / FlatteningTolerance))), 1,
                                          MaxPiecesPerCurve);
            for (int k = 1; k <= pieces; ++k) {
                const double t = static_cast<double>(k) / pieces;
                const double u = 1 - t;
                polygon.push_back(u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3);
            }
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    finish();
    QRectF box;
    if (!shape->IsEmpty()) {
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        for (std::size_t i = 0; i < shape->PointCount(); ++i) {
            const QPointF point = shape->PointAt(i);
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        box = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    shape->Bounds = box;
    return shape;
}

// The shape as a path of closed polygons, mapped by the transform.
QPainterPath ShapePath(const Shape& shape, const QTransform& transform = QTransform()) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const std::size_t count = shape.PointCount();
    for (std::size_t s = 0; s < shape.Starts.size(); ++s) {
        const std::size_t from = shape.Starts[s];
        const std::size_t to = s + 1 < shape.Starts.size() ? shape.Starts[s + 1] : count;
        path.moveTo(transform.map(shape.PointAt(from)));
        for (std::size_t i = from + 1; i < to; ++i)
            path.lineTo(transform.map(shape.PointAt(i)));
        path.closeSubpath();
    }
    return path;
}

// Whether the transform keeps horizontal and vertical lines so.
bool KeepsAxes(const QTransform& t) {
    if (t.type() >= QTransform::TxProject)
        return false;
    return (t.m12() == 0 && t.m21() == 0) || (t.m11() == 0 && t.m22() == 0);
}

// Fills the shape with the painter's brush, under its transform. The raster
// engine fills one polygon far faster than a path, so the polygons are joined
// into one: from the first polygon's start a bridge runs across and then
// along the other axis to each polygon's start and back the same way. Each
// bridge edge meets its reverse, and axis-aligned edges are rasterised
// exactly, so they cancel to nothing and the fill is the path's.
void FillShape(QPainter& painter, const Shape& shape) {
    if (shape.IsEmpty())
        return;
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || !KeepsAxes(painter.deviceTransform())) {
        painter.drawPath(ShapePath(shape));
        return;
    }
    thread_local std::vector<QPointF> joined;
    joined.clear();
    const std::size_t count = shape.PointCount();
    joined.reserve(count + 4 * shape.Starts.size() + 1);
    const QPointF anchor = shape.PointAt(0);
    for (std::size_t s = 0; s < shape.Starts.size(); ++s) {
        const std::size_t from = shape.Starts[s];
        const std::size_t to = s + 1 < shape.Starts.size() ? shape.Starts[s + 1] : count;
        const QPointF start = shape.PointAt(from);
        const QPointF corner(start.x(), anchor.y());
        if (s > 0) {
            joined.push_back(corner);
            joined.push_back(start);
        }
        for (std::size_t i = from; i < to; ++i)
            joined.push_back(shape.PointAt(i));
        joined.push_back(start);
        if (s > 0) {
            joined.push_back(corner);
            joined.push_back(anchor);
        }
    }
    painter.drawPolygon(joined.data(), static_cast<int>(joined.size()), Qt::WindingFill);
}

struct CachedOutline {
    OutlineKey Key;
    ShapePtr Shape;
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
// since the last one. Tiles and thumbnails are drawn on worker threads, hence
// the lock; look-ups share it, so a redraw's threads do not queue on one
// another, and outlines are built outside it.
class OutlineCache {
public:
    ShapePtr Find(const InkStroke& stroke, OutlineCaching caching) {
        const std::shared_ptr<const InkPointList>& points = stroke.PointData();
        const OutlineKey key(stroke.DrawingAttributes());
        {
            std::shared_lock lock(_mutex);
            const auto found = _table.find(points.get());
            if (found != _table.end() && IsFor(found->second, points)) {
                for (const CachedOutline& cached : found->second.Outlines) {
                    if (cached.Key == key)
                        return cached.Shape;
                }
            }
        }

        ShapePtr built = Flatten(InkOutline::Build(*points, stroke.DrawingAttributes()));
        _built.fetch_add(1, std::memory_order_relaxed);
        if (caching == OutlineCaching::UseOnly)
            return built;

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

    void KeepOnly(const QList<InkStrokePtr>& strokes) {
        std::unordered_set<const InkPointList*> kept;
        kept.reserve(static_cast<std::size_t>(strokes.size()));
        for (const InkStrokePtr& stroke : strokes) {
            if (stroke)
                kept.insert(stroke->PointData().get());
        }
        std::lock_guard lock(_mutex);
        std::erase_if(_table,
                      [&kept](const auto& item) { return item.second.Points.expired() || !kept.contains(item.first); });
        _sweepAt = std::max(MinSweepSize, 2 * _table.size());
    }

    bool Holds(const InkStroke& stroke) {
        const std::shared_ptr<const InkPointList>& points = stroke.PointData();
        const OutlineKey key(stroke.DrawingAttributes());
        std::shared_lock lock(_mutex);
        const auto found = _table.find(points.get());
        if (found == _table.end() || !IsFor(found->second, points))
            return false;
        return std::any_of(found->second.Outlines.begin(), found->second.Outlines.end(),
                           [&key](const CachedOutline& cached) { return cached.Key == key; });
    }

    std::uint64_t Built() const { return _built.load(std::memory_order_relaxed); }

    std::size_t Size() {
        std::shared_lock lock(_mutex);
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

    std::shared_mutex _mutex;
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
    ShapePtr Outline;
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
            FillShape(layerPainter, *item.Outline);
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
        QPainterPath placed = ShapePath(*item.Outline, transform);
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
    return ShapePath(*Cache().Find(stroke, OutlineCaching::Keep), stroke.PointTransform());
}

void DrawInk(QPainter& painter, const QList<InkStrokePtr>& strokes, OutlineCaching caching) {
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
        // Strokes clear of the device are passed over before their outline
        // is looked up, or built: no outline reaches further from the points
        // than the widest nib (one and a half times the size for pressure,
        // as much again for tilt), and a smoothed one bulges out between them
        // by far less than a quarter of their extent.
        const InkDrawingAttributes& looks = stroke->DrawingAttributes();
        const QRectF points = stroke->PointBounds();
        const double bulge = looks.FitToCurve ? 0.25 * std::max(points.width(), points.height()) : 0;
        const double reach = bulge + 1.125 * std::max(looks.Size.width(), looks.Size.height());
        const QRectF near = stroke->PointTransform().mapRect(points.adjusted(-reach, -reach, reach, reach));
        if (!device.mapRect(near).intersects(reachable))
            continue;
        ShapePtr shape = Cache().Find(*stroke, caching);
        if (shape->IsEmpty())
            continue;
        const QRectF onDevice = (stroke->PointTransform() * device).mapRect(shape->Bounds);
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
        FillShape(painter, *item.Outline);
    }
    painter.restore();
}

void KeepOutlinesOnly(const QList<InkStrokePtr>& strokes) {
    Cache().KeepOnly(strokes);
}

bool HasCachedOutline(const InkStroke& stroke) {
    return Cache().Holds(stroke);
}

std::uint64_t OutlinesBuilt() {
    return Cache().Built();
}

std::size_t OutlineCacheSize() {
    return Cache().Size();
}

} // namespace mq::platform::InkRenderer
