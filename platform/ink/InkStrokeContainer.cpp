#include "platform/ink/InkStrokeContainer.h"

#include "platform/core/Failure.h"
#include "platform/core/Runs.h"
#include "platform/ink/InkClipboard.h"
#include "platform/ink/InkFile.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace mq::platform {

namespace {
// No real page comes near this; a bigger stream is not ours.
constexpr qint64 MaxInkFileBytes = qint64(512) * 1024 * 1024;
constexpr qint64 ReadChunkBytes = qint64(1) * 1024 * 1024;

QString DamagedText() {
    return QStringLiteral("The ink file is damaged.");
}

// How near counts as touching, in page units: far below what anyone can see,
// far above the rounding of a transformed point.
constexpr double TouchTolerance = 1e-6;

bool IsFinite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Which side of the line through a and b the point c lies on (the sign).
double Side(QPointF a, QPointF b, QPointF c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// The segment's box widened by the touch tolerance: what lies outside it
// cannot touch the segment.
QRectF SegmentBox(QPointF a, QPointF b, double margin = TouchTolerance) {
    return QRectF(QPointF(std::min(a.x(), b.x()) - margin, std::min(a.y(), b.y()) - margin),
                  QPointF(std::max(a.x(), b.x()) + margin, std::max(a.y(), b.y()) + margin));
}

// Edges count: a box of no width still meets the one it touches.
bool BoxesMeet(const QRectF& a, const QRectF& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool SegmentsMeet(QPointF a, QPointF b, QPointF c, QPointF d) {
    // Most segments of most strokes are nowhere near the line.
    if (std::max(a.x(), b.x()) < std::min(c.x(), d.x()) - TouchTolerance ||
        std::max(c.x(), d.x()) < std::min(a.x(), b.x()) - TouchTolerance ||
        std::max(a.y(), b.y()) < std::min(c.y(), d.y()) - TouchTolerance ||
        std::max(c.y(), d.y()) < std::min(a.y(), b.y()) - TouchTolerance)
        return false;
    const double ca = Side(c, d, a), cb = Side(c, d, b), ac = Side(a, b, c), ad = Side(a, b, d);
    if (((ca > 0 && cb < 0) || (ca < 0 && cb > 0)) && ((ac > 0 && ad < 0) || (ac < 0 && ad > 0)))
        return true;
    // Touching, overlapping along a line, or degenerate: an end lies on the other segment.
    return DistanceToSegment(a, c, d) <= TouchTolerance || DistanceToSegment(b, c, d) <= TouchTolerance ||
           DistanceToSegment(c, a, b) <= TouchTolerance || DistanceToSegment(d, a, b) <= TouchTolerance;
}

bool LineCrosses(const InkStroke& stroke, QPointF from, QPointF to) {
    const InkPointList& points = stroke.GetInkPoints();
    if (points.empty())
        return false;
    const QSizeF pen = stroke.DrawingAttributes().Size;
    const double halfPen = std::max({pen.width(), pen.height(), 0.0}) / 2;
    // A stroke whose points lie away from the line's box is not crossed; a
    // dot counts as its pen's round, so the box is widened by that much.
    if (!BoxesMeet(stroke.TransformedPointBounds(), SegmentBox(from, to, halfPen + TouchTolerance)))
        return false;
    const QTransform& transform = stroke.PointTransform();
    const QPointF first = transform.map(points.front().Position);
    QPointF previous = first;
    bool dot = true;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF current = transform.map(points[i].Position);
        if (current == previous)
            continue;
        dot = false;
        if (SegmentsMeet(previous, current, from, to))
            return true;
        previous = current;
    }
    if (!dot)
        return false;
    return DistanceToSegment(first, from, to) <= halfPen + TouchTolerance;
}

// A cheap test before the polygon's own; edges count as inside.
bool InBounds(QPointF p, const QRectF& bounds) {
    return p.x() >= bounds.left() && p.x() <= bounds.right() && p.y() >= bounds.top() && p.y() <= bounds.bottom();
}

// A closed loop with its edges sorted into horizontal bands, so a point is
// tested against the few edges at its height instead of all of them. The
// winding rule is the one QPolygonF::containsPoint applies: an edge counts
// when the point's height lies in [lower, upper) of its ends and the edge
// passes at or left of the point; level edges never count.
class LoopIndex {
public:
    explicit LoopIndex(const QPolygonF& loop) {
        const qsizetype n = loop.size();
        if (n == 0)
            return;
        for (qsizetype i = 1; i < n; ++i)
            AddEdge(loop[i - 1], loop[i]);
        if (loop.last() != loop.first())
            AddEdge(loop.last(), loop.first());
        _top = loop.boundingRect().top();
        const double height = loop.boundingRect().height();
        _bandCount = static_cast<int>(std::clamp<qsizetype>(_edges.size() / 4, 1, 256));
        _bandHeight = height > 0 ? height / _bandCount : 1;
        _bands.resize(static_cast<std::size_t>(_bandCount));
        for (std::size_t e = 0; e < _edges.size(); ++e) {
            const int first = Band(_edges[e].y1);
            const int last = Band(_edges[e].y2);
            for (int b = first; b <= last; ++b)
                _bands[static_cast<std::size_t>(b)].push_back(static_cast<int>(e));
        }
    }

    bool Contains(QPointF p) const {
        if (_bands.empty())
            return false;
        int winding = 0;
        for (int e : _bands[static_cast<std::size_t>(Band(p.y()))]) {
            const Edge& edge = _edges[static_cast<std::size_t>(e)];
            if (p.y() >= edge.y1 && p.y() < edge.y2) {
                const double x = edge.x1 + ((edge.x2 - edge.x1) / (edge.y2 - edge.y1)) * (p.y() - edge.y1);
                if (x <= p.x())
                    winding += edge.direction;
            }
        }
        return winding != 0;
    }

private:
    // Ends ordered so that y1 < y2; direction says which way the loop ran.
    struct Edge {
        double x1, y1, x2, y2;
        int direction;
    };

    void AddEdge(QPointF a, QPointF b) {
        if (qFuzzyCompare(a.y(), b.y()))
            return;
        if (b.y() < a.y())
            _edges.push_back({b.x(), b.y(), a.x(), a.y(), -1});
        else
            _edges.push_back({a.x(), a.y(), b.x(), b.y(), 1});
    }

    int Band(double y) const {
        const double band = std::floor((y - _top) / _bandHeight);
        if (!(band > 0))
            return 0;
        return static_cast<int>(std::min<double>(band, _bandCount - 1));
    }

    std::vector<Edge> _edges;
    std::vector<std::vector<int>> _bands;
    double _top = 0;
    double _bandHeight = 1;
    int _bandCount = 0;
};

bool MostlyInside(const InkStroke& stroke, const LoopIndex& loop, const QRectF& loopBounds) {
    const InkPointList& points = stroke.GetInkPoints();
    const std::size_t count = points.size();
    if (count == 0 || !BoxesMeet(stroke.TransformedPointBounds(), loopBounds))
        return false;
    // At least four fifths, rounded up; stops as soon as the answer is known.
    const std::size_t needed = (4 * count + 4) / 5;
    const std::size_t allowedOutside = count - needed;
    std::size_t inside = 0;
    std::size_t outside = 0;
    const QTransform& transform = stroke.PointTransform();
    for (const InkPoint& point : points) {
        const QPointF p = transform.map(point.Position);
        if (InBounds(p, loopBounds) && loop.Contains(p)) {
            if (++inside >= needed)
                return true;
        } else if (++outside > allowedOutside) {
            return false;
        }
    }
    return false;
}

// Strokes are tested in runs of this many; a page with fewer is tested on the calling thread.
constexpr qsizetype SelectionRun = 512;

template <typename IsHit> QRectF SelectWhere(const QList<InkStrokePtr>& strokes, const IsHit& isHit) {
    const auto select = [&strokes, &isHit](qsizetype from, qsizetype to) {
        QRectF bounds;
        for (qsizetype i = from; i < to; ++i) {
            InkStroke& stroke = *strokes[i];
            const bool hit = isHit(stroke);
            stroke.SetSelected(hit);
            if (hit)
                bounds |= stroke.BoundingRect();
        }
        return bounds;
    };
    // Each stroke is tested on its own, so a full page's are shared among the
    // cores: a loop round thousands of strokes tests every point of each.
    QRectF bounds;
    for (const QRectF& rect : MapRuns(strokes.size(), SelectionRun, select))
        bounds |= rect;
    return bounds;
}
} // namespace

const QList<InkStrokePtr>& InkStrokeContainer::Strokes() const {
    if (_clonesPending) {
        QList<InkStrokePtr> strokes = _lastSnapshot.ToClones();
        std::vector<FrozenFrom> from;
        from.reserve(static_cast<std::size_t>(strokes.size()));
        for (const InkStrokePtr& stroke : std::as_const(strokes))
            from.push_back({stroke.get(), stroke, stroke->Version()});
        _strokes = std::move(strokes);
        _frozenFrom = std::move(from);
        _changeCountAtFreeze = InkStroke::ChangeCount();
        _clonesPending = false;
    }
    return _strokes;
}

void InkStrokeContainer::AddStroke(InkStrokePtr stroke) {
    if (!stroke)
        return;
    Strokes();
    _strokes.push_back(std::move(stroke));
}

void InkStrokeContainer::AddStrokes(const QList<InkStrokePtr>& strokes) {
    for (const InkStrokePtr& stroke : strokes)
        AddStroke(stroke);
}

QRectF InkStrokeContainer::DeleteSelected() {
    QRectF removed;
    QList<InkStrokePtr> kept;
    kept.reserve(Strokes().size());
    for (const InkStrokePtr& stroke : std::as_const(_strokes)) {
        if (stroke->Selected())
            removed |= stroke->BoundingRect();
        else
            kept.push_back(stroke);
    }
    _strokes = std::move(kept);
    return removed;
}

QRectF InkStrokeContainer::BoundingRect() const {
    QRectF bounds;
    for (const InkStrokePtr& stroke : Strokes())
        bounds |= stroke->BoundingRect();
    return bounds;
}

QRectF InkStrokeContainer::SelectWithLine(QPointF from, QPointF to) {
    const auto crossed = [from, to](const InkStroke& stroke) { return LineCrosses(stroke, from, to); };
    return SelectWhere(Strokes(), crossed);
}

QRectF InkStrokeContainer::SelectWithPolyLine(const QList<QPointF>& polyline) {
    const QPolygonF polygon(polyline);
    const QRectF loopBounds = polygon.boundingRect();
    const bool encloses = polygon.size() >= 3;
    const LoopIndex loop(polygon);
    const auto inside = [&](const InkStroke& stroke) { return encloses && MostlyInside(stroke, loop, loopBounds); };
    return SelectWhere(Strokes(), inside);
}

QRectF InkStrokeContainer::MoveSelected(QPointF translation) {
    // A transform that is not finite could not be saved; nor does a still move change anything.
    const bool moves = IsFinite(translation) && !translation.isNull();
    const QTransform shift = QTransform::fromTranslate(translation.x(), translation.y());
    QRectF bounds;
    for (const InkStrokePtr& stroke : Strokes()) {
        if (!stroke->Selected())
            continue;
        if (moves)
            stroke->SetPointTransform(stroke->PointTransform() * shift);
        bounds |= stroke->BoundingRect();
    }
    return bounds;
}

QRectF InkStrokeContainer::CopySelectedToClipboard() {
    QList<InkStrokePtr> copied;
    QRectF bounds;
    for (const InkStrokePtr& stroke : Strokes()) {
        if (stroke->Selected() && !stroke->GetInkPoints().empty()) {
            copied.push_back(stroke);
            bounds |= stroke->BoundingRect();
        }
    }
    if (copied.isEmpty() || !InkClipboard::SetStrokes(copied))
        return {};
    return bounds;
}

bool InkStrokeContainer::CanPasteFromClipboard() const {
    return InkClipboard::HasStrokes();
}

QRectF InkStrokeContainer::PasteFromClipboard(QPointF position) {
    QList<InkStrokePtr> strokes = InkClipboard::GetStrokes();
    if (strokes.isEmpty())
        return {};
    // Not the union's corner: the union leaves out a dot drawn with no width.
    QPointF topLeft(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    for (const InkStrokePtr& stroke : std::as_const(strokes)) {
        const QRectF rect = stroke->BoundingRect();
        topLeft = QPointF(std::min(topLeft.x(), rect.left()), std::min(topLeft.y(), rect.top()));
    }
    // Also refuses a position that is not finite.
    const QPointF offset = position - topLeft;
    if (!IsFinite(offset))
        return {};
    const QTransform shift = QTransform::fromTranslate(offset.x(), offset.y());
    QRectF bounds;
    for (const InkStrokePtr& stroke : std::as_const(strokes)) {
        stroke->SetPointTransform(stroke->PointTransform() * shift);
        bounds |= stroke->BoundingRect();
    }
    AddStrokes(strokes);
    return bounds;
}

bool InkStrokeContainer::IsFrozenFrom(const FrozenFrom& entry, const InkStrokePtr& stroke) const {
    return entry.Address == stroke.get() && !entry.Source.owner_before(stroke) && !stroke.owner_before(entry.Source);
}

bool InkStrokeContainer::IsUnchangedAt(std::size_t index) const {
    const InkStrokePtr& stroke = _strokes[static_cast<qsizetype>(index)];
    // With no stroke changed since the last check, the versions need no
    // look: on a full page that look is a cache miss per stroke.
    return index < _frozenFrom.size() && IsFrozenFrom(_frozenFrom[index], stroke) &&
           (_changeCountAtFreeze == InkStroke::ChangeCount() || _frozenFrom[index].Version == stroke->Version());
}

InkStrokeSnapshot InkStrokeContainer::TakeSnapshot() const {
    // Nothing can have changed strokes nobody has been given yet.
    if (_clonesPending)
        return _lastSnapshot;
    const std::size_t count = static_cast<std::size_t>(_strokes.size());
    const std::size_t chunkSize = InkStrokeSnapshot::ChunkSize;
    const InkStrokeSnapshot::ChunkList previous = _lastSnapshot.Chunks();
    std::vector<InkStrokeSnapshot::ChunkPtr> chunks;
    chunks.reserve((count + chunkSize - 1) / chunkSize);
    // The entries from the first chunk that is not the previous one onwards;
    // those before it stay as they are.
    std::size_t firstChange = count;
    std::vector<FrozenFrom> changed;
    // Built only when strokes moved (a deletion, a reload), not when they were appended.
    std::unordered_map<const InkStroke*, std::size_t> lastIndex;
    bool indexed = false;

    for (std::size_t start = 0; start < count; start += chunkSize) {
        const std::size_t end = std::min(count, start + chunkSize);
        const std::size_t k = start / chunkSize;
        bool same = k < previous.size() && previous[k]->Strokes.size() == end - start;
        for (std::size_t i = start; same && i < end; ++i)
            same = IsUnchangedAt(i);
        if (same) {
            chunks.push_back(previous[k]);
            if (firstChange < start)
                changed.insert(changed.end(), _frozenFrom.begin() + start, _frozenFrom.begin() + end);
            continue;
        }

        firstChange = std::min(firstChange, start);
        auto chunk = std::make_shared<InkStrokeSnapshot::Chunk>();
        chunk->Strokes.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            const InkStrokePtr& stroke = _strokes[static_cast<qsizetype>(i)];
            std::size_t j = _frozenFrom.size();
            if (i < _frozenFrom.size() && IsFrozenFrom(_frozenFrom[i], stroke)) {
                j = i;
            } else if (i < _frozenFrom.size() || indexed) {
                // A stroke out of its place: the strokes moved, so look for it.
                // Past the end, with nothing moved, a stroke is a new one.
                if (!indexed) {
                    lastIndex.reserve(_frozenFrom.size());
                    for (std::size_t n = 0; n < _frozenFrom.size(); ++n)
                        lastIndex.emplace(_frozenFrom[n].Address, n);
                    indexed = true;
                }
                const auto found = lastIndex.find(stroke.get());
                if (found != lastIndex.end() && IsFrozenFrom(_frozenFrom[found->second], stroke))
                    j = found->second;
            }
            if (j < _frozenFrom.size() && _frozenFrom[j].Version == stroke->Version())
                chunk->Strokes.push_back(_lastSnapshot.At(static_cast<int>(j)));
            else
                chunk->Strokes.push_back(InkStrokeSnapshot::Freeze(*stroke));
            changed.push_back({stroke.get(), stroke, stroke->Version()});
        }
        chunks.push_back(std::move(chunk));
    }

    _changeCountAtFreeze = InkStroke::ChangeCount();
    // Nothing changed: the last snapshot serves as it is.
    if (firstChange == count && chunks.size() == previous.size())
        return _lastSnapshot;
    _lastSnapshot = InkStrokeSnapshot::FromChunks(std::move(chunks), _lastSnapshot);
    _frozenFrom.erase(_frozenFrom.begin() + static_cast<std::ptrdiff_t>(std::min(firstChange, _frozenFrom.size())),
                      _frozenFrom.end());
    _frozenFrom.insert(_frozenFrom.end(), std::make_move_iterator(changed.begin()),
                       std::make_move_iterator(changed.end()));
    return _lastSnapshot;
}

void InkStrokeContainer::RestoreSnapshot(const InkStrokeSnapshot& snapshot) {
    _strokes.clear();
    _frozenFrom.clear();
    _lastSnapshot = snapshot;
    _clonesPending = true;
}

QCoro::Task<void> InkStrokeContainer::SaveAsync(QIODevice& stream) const {
    const QByteArray bytes = InkFile::Write(Strokes());
    if (stream.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("The ink couldn't be saved."));
    co_return;
}

QCoro::Task<void> InkStrokeContainer::LoadAsync(QIODevice& stream) {
    // A stream we cannot read is not an empty one: it must not wipe the page.
    if (!stream.isReadable())
        throw Failure(QStringLiteral("The ink file couldn't be read."));
    if (!stream.isSequential() && stream.size() - stream.pos() > MaxInkFileBytes)
        throw Failure(DamagedText());

    QByteArray bytes;
    for (;;) {
        const QByteArray chunk = stream.read(std::min(ReadChunkBytes, MaxInkFileBytes + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        if (bytes.size() > MaxInkFileBytes)
            throw Failure(DamagedText());
    }

    // Parse everything before touching the page, so a damaged file leaves it as it was.
    QList<InkStrokePtr> strokes = InkFile::Read(bytes);
    _strokes = std::move(strokes);
    _clonesPending = false;
    co_return;
}

} // namespace mq::platform
