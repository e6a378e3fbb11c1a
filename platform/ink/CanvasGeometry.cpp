#include "platform/ink/CanvasGeometry.h"

#include "platform/ink/InkRenderer.h"

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mq::platform {

namespace {

// The trace never takes more samples than this (four bytes each).
constexpr double MaxSamples = 4.0 * 1024 * 1024;
// Empty samples around the area, so that every boundary closes inside the grid.
constexpr int Margin = 2;
// A sample is inside when the area covers at least half of it (its alpha,
// the fill being opaque).
constexpr int Inside = 128;
// Points this share of a cell off a straight line still count as on it.
constexpr double StraightSlack = 0.125;
// Checking a straight run costs its length; longer runs are split.
constexpr std::size_t MaxStraightRun = 64;
// Bands of the grid filled at once are no thinner than this many rows.
constexpr int MinBandHeight = 32;

// The boundary of a coverage grid, by marching squares over the sample
// centres: each cell between four samples gives the boundary's pieces in it,
// where it crosses the cell's sides found by interpolating the coverage. A
// piece runs from a side that a clockwise walk round the cell leaves the area
// by to one it enters by, so a neighbouring cell, which walks the shared side
// the other way, continues the piece. Each boundary is followed from the
// first crossing the scan meets, cell to neighbouring cell, straight off the
// grid: only which crossings have been followed is kept, a bit per side.
class BoundaryTracer {
public:
    BoundaryTracer(const QImage& coverage, QPointF origin, double spacing)
        : _coverage(coverage), _origin(origin), _spacing(spacing), _width(coverage.width()), _height(coverage.height()),
          _followed((2 * qint64(_width) * _height + 63) / 64, 0) {}

    QPainterPath Trace() {
        QPainterPath boundary;
        std::vector<QPointF> points;
        for (int y = 0; y + 1 < _height; ++y) {
            const auto* upper = reinterpret_cast<const QRgb*>(_coverage.constScanLine(y));
            const auto* lower = reinterpret_cast<const QRgb*>(_coverage.constScanLine(y + 1));
            for (int x = 0; x + 1 < _width; ++x) {
                // Most cells lie wholly outside or wholly inside.
                if (upper[x] == upper[x + 1] && upper[x] == lower[x] && upper[x] == lower[x + 1])
                    continue;
                Crossing crossings[4];
                const int count = Crossings(x, y, crossings);
                for (int i = 0; i < count; ++i) {
                    if (crossings[i].Leaves && !Followed(crossings[i].Side)) {
                        Follow(crossings[i], points);
                        AddStraightened(boundary, points);
                    }
                }
            }
        }
        return boundary;
    }

private:
    struct Crossing {
        qint64 Side;
        QPointF At;
        bool Leaves;
    };

    // Sides are named by the sample they start at: across (to the right) or down.
    qint64 Across(int x, int y) const { return 2 * (qint64(y) * _width + x); }
    qint64 Down(int x, int y) const { return 2 * (qint64(y) * _width + x) + 1; }

    int Value(int x, int y) const { return qAlpha(reinterpret_cast<const QRgb*>(_coverage.constScanLine(y))[x]); }
    bool IsInside(int x, int y) const { return Value(x, y) >= Inside; }

    bool Followed(qint64 side) const { return (_followed[side >> 6] >> (side & 63)) & 1; }
    void MarkFollowed(qint64 side) { _followed[side >> 6] |= std::uint64_t(1) << (side & 63); }

    QPointF Between(int x0, int y0, int v0, int x1, int y1, int v1) const {
        const double t = (Inside - 0.5 - v0) / double(v1 - v0);
        const QPointF a = _origin + QPointF((x0 + 0.5) * _spacing, (y0 + 0.5) * _spacing);
        const QPointF b = _origin + QPointF((x1 + 0.5) * _spacing, (y1 + 0.5) * _spacing);
        return a + (b - a) * t;
    }

    // The crossings of the cell's sides, clockwise from the top, with the
    // corners clockwise from the top left: a (x, y), b (x+1, y), c (x+1, y+1), d (x, y+1).
    int Crossings(int x, int y, Crossing* crossings) const {
        const int a = Value(x, y);
        const int b = Value(x + 1, y);
        const int c = Value(x + 1, y + 1);
        const int d = Value(x, y + 1);
        const bool ia = a >= Inside;
        const bool ib = b >= Inside;
        const bool ic = c >= Inside;
        const bool id = d >= Inside;
        int count = 0;
        if (ia != ib)
            crossings[count++] = {Across(x, y), Between(x, y, a, x + 1, y, b), ia};
        if (ib != ic)
            crossings[count++] = {Down(x + 1, y), Between(x + 1, y, b, x + 1, y + 1, c), ib};
        if (ic != id)
            crossings[count++] = {Across(x, y + 1), Between(x + 1, y + 1, c, x, y + 1, d), ic};
        if (id != ia)
            crossings[count++] = {Down(x, y), Between(x, y + 1, d, x, y, a), id};
        return count;
    }

    // The side the piece that leaves the cell by the given crossing enters by.
    // Two opposite corners inside: the centre decides whether they join (each
    // leaving side pairs with the entering one after it) or part.
    static const Crossing& Entered(const Crossing* crossings, int count, int leaving, bool joined) {
        if (count == 2)
            return crossings[1 - leaving];
        return crossings[(leaving + (joined ? 1 : 3)) % 4];
    }

    // The cell that walks the side clockwise out of the area.
    bool LeavingCell(qint64 side, int& x, int& y) const {
        const qint64 sample = side / 2;
        x = static_cast<int>(sample % _width);
        y = static_cast<int>(sample / _width);
        if (side % 2 == 0) {
            // The top of cell (x, y), walked left to right, or the bottom of (x, y - 1), walked back.
            if (!IsInside(x, y))
                --y;
        } else if (IsInside(x, y)) {
            // The right of cell (x - 1, y), walked down, or the left of (x, y), walked up.
            --x;
        }
        return x >= 0 && y >= 0 && x + 1 < _width && y + 1 < _height;
    }

    void Follow(const Crossing& start, std::vector<QPointF>& points) {
        points.clear();
        qint64 side = start.Side;
        QPointF at = start.At;
        for (;;) {
            MarkFollowed(side);
            points.push_back(at);
            int x = 0;
            int y = 0;
            if (!LeavingCell(side, x, y))
                return;
            Crossing crossings[4];
            const int count = Crossings(x, y, crossings);
            int leaving = 0;
            while (leaving < count && crossings[leaving].Side != side)
                ++leaving;
            if (leaving == count)
                return;
            const bool joined = Value(x, y) + Value(x + 1, y) + Value(x + 1, y + 1) + Value(x, y + 1) >= 4 * Inside;
            const Crossing& entered = Entered(crossings, count, leaving, joined);
            // The piece entered by that side, in the neighbouring cell, leaves by it.
            if (entered.Side == start.Side || Followed(entered.Side))
                return;
            side = entered.Side;
            at = entered.At;
        }
    }

    // Adds the closed boundary through the points, leaving out the points that
    // lie on (within a small share of a cell of) the straight line between
    // their neighbours, so straight runs cost one piece.
    void AddStraightened(QPainterPath& path, const std::vector<QPointF>& points) const {
        const std::size_t count = points.size();
        if (count < 3)
            return;
        const double slack = _spacing * StraightSlack;
        const auto straight = [&](std::size_t from, std::size_t to) {
            const QPointF a = points[from];
            const QPointF chord = points[to % count] - a;
            const double length = std::hypot(chord.x(), chord.y());
            for (std::size_t i = from + 1; i < to; ++i) {
                const QPointF p = points[i] - a;
                if (std::abs(chord.x() * p.y() - chord.y() * p.x()) > slack * length)
                    return false;
            }
            return true;
        };
        path.moveTo(points[0]);
        std::size_t anchor = 0;
        for (std::size_t end = 2; end <= count; ++end) {
            if (end - anchor <= MaxStraightRun && straight(anchor, end))
                continue;
            anchor = end - 1;
            path.lineTo(points[anchor]);
        }
        path.closeSubpath();
    }

    const QImage& _coverage;
    QPointF _origin;
    double _spacing;
    int _width;
    int _height;
    std::vector<std::uint64_t> _followed;
};

} // namespace

CanvasGeometry::CanvasGeometry(QPainterPath path) : _pieces(QList<QPainterPath>()) {
    if (!path.isEmpty())
        _pieces->append(std::move(path));
}

const QList<QPainterPath>& CanvasGeometry::Pieces() const {
    if (!_pieces) {
        _pieces.emplace();
        for (const InkStrokePtr& stroke : _ink) {
            QPainterPath outline = InkRenderer::StrokeOutline(*stroke);
            // A mirroring transform winds the outline the other way round; under
            // the winding fill it would cut a hole where it crosses other ink.
            if (stroke->PointTransform().determinant() < 0)
                outline = outline.toReversed();
            if (outline.isEmpty())
                continue;
            outline.setFillRule(Qt::WindingFill);
            _pieces->append(std::move(outline));
        }
    }
    return *_pieces;
}

const QPainterPath& CanvasGeometry::Path() const {
    if (!_path) {
        const QList<QPainterPath>& pieces = Pieces();
        if (pieces.size() == 1) {
            _path = pieces.front();
        } else {
            // Every piece of ink winds the same way, so the winding fill of
            // all of them is their union.
            _path.emplace();
            _path->setFillRule(Qt::WindingFill);
            for (const QPainterPath& piece : pieces)
                _path->addPath(piece);
        }
    }
    return *_path;
}

QRectF CanvasGeometry::ComputeBounds() const {
    QRectF bounds;
    for (const QPainterPath& piece : Pieces())
        bounds |= piece.boundingRect();
    return bounds;
}

CanvasGeometry CanvasGeometry::CreateInk(const QList<InkStrokePtr>& strokes) {
    CanvasGeometry ink;
    for (const InkStrokePtr& stroke : strokes) {
        if (!stroke || stroke->GetInkPoints().empty())
            continue;
        // Opaque, and never a translucent highlighter layer: the area is
        // where any ink lies, whatever its colour.
        InkDrawingAttributes covering = stroke->DrawingAttributes();
        covering.Color = Qt::black;
        covering.DrawAsHighlighter = false;
        InkStrokePtr copy = stroke->Clone();
        copy->SetDrawingAttributes(covering);
        ink._ink.append(std::move(copy));
    }
    return ink;
}

namespace {

// Around everything the strokes' outlines can cover, by the bounds the
// renderer culls with: no outline reaches further from the points than one
// and an eighth of the nib, and a smoothed one bulges out between them by
// less than a quarter of their extent.
QRectF InkReach(const QList<InkStrokePtr>& strokes) {
    QRectF reach;
    for (const InkStrokePtr& stroke : strokes) {
        const InkDrawingAttributes& looks = stroke->DrawingAttributes();
        const QRectF points = stroke->PointBounds();
        const double bulge = looks.FitToCurve ? 0.25 * std::max(points.width(), points.height()) : 0;
        const double margin = bulge + 1.125 * std::max(looks.Size.width(), looks.Size.height());
        reach |= stroke->PointTransform().mapRect(points.adjusted(-margin, -margin, margin, margin));
    }
    return reach;
}

} // namespace

CanvasGeometry CanvasGeometry::Outline(double flatteningTolerance) const {
    const bool fromInk = !_ink.isEmpty();
    const QRectF bounds = fromInk ? InkReach(_ink) : ComputeBounds();
    if ((!fromInk && Pieces().isEmpty()) || !bounds.isValid() || !std::isfinite(bounds.width()) ||
        !std::isfinite(bounds.height()))
        return {};
    // Merging the pieces of ink exactly costs far more than their number, and
    // a selection can hold thousands of overlapping strokes; tracing the area
    // filled on a fine grid costs what the area and its ink do.
    const double tolerance = flatteningTolerance > 0 && std::isfinite(flatteningTolerance) ? flatteningTolerance
                                                                                           : DefaultFlatteningTolerance;
    // The coverage between two samples places the boundary far closer than
    // half their distance, even where it curves.
    double spacing = 2 * tolerance;
    const auto samples = [&bounds](double s) {
        return (bounds.width() / s + 2 * Margin + 1) * (bounds.height() / s + 2 * Margin + 1);
    };
    while (samples(spacing) > MaxSamples)
        spacing *= 1.25;
    const int width = static_cast<int>(std::ceil(bounds.width() / spacing)) + 2 * Margin;
    const int height = static_cast<int>(std::ceil(bounds.height() / spacing)) + 2 * Margin;
    QImage coverage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull())
        return {};
    coverage.fill(0);
    const QPointF origin = bounds.topLeft() - QPointF(Margin * spacing, Margin * spacing);
    if (fromInk) {
        // Filling many outlines costs their edges, not their area: bands of
        // the grid are filled side by side, each with the ink that reaches
        // it, straight into the grid's own rows.
        const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
        const int bandHeight = std::max(MinBandHeight, (height + threads - 1) / threads);
        std::vector<int> bandTops;
        for (int top = 0; top < height; top += bandHeight)
            bandTops.push_back(top);
        uchar* const bits = coverage.bits();
        const qsizetype stride = coverage.bytesPerLine();
        QtConcurrent::blockingMap(bandTops, [&](int top) {
            QImage band(bits + top * stride, width, std::min(bandHeight, height - top), stride, coverage.format());
            QPainter painter(&band);
            painter.translate(0, -top);
            painter.scale(1 / spacing, 1 / spacing);
            painter.translate(-origin);
            InkRenderer::DrawInk(painter, _ink);
        });
    } else {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(1 / spacing, 1 / spacing);
        painter.translate(-origin);
        for (const QPainterPath& piece : Pieces())
            painter.fillPath(piece, Qt::black);
    }
    return CanvasGeometry(BoundaryTracer(coverage, origin, spacing).Trace());
}

} // namespace mq::platform
