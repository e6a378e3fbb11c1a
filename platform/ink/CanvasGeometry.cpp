#include "platform/ink/CanvasGeometry.h"

#include "platform/ink/InkRenderer.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <unordered_map>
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

// The boundary of a coverage grid, by marching squares over the sample
// centres: each cell between four samples gives the boundary's pieces in it,
// where it crosses the cell's sides found by interpolating the coverage. A
// piece runs from a side that a clockwise walk round the cell leaves the area
// by to one it enters by, so a neighbouring cell, which walks the shared side
// the other way, continues the piece: every crossing starts one piece and ends
// one, and following them closes each boundary.
class BoundaryTracer {
public:
    BoundaryTracer(const QImage& coverage, QPointF origin, double spacing)
        : _coverage(coverage), _origin(origin), _spacing(spacing), _width(coverage.width()) {}

    QPainterPath Trace() {
        for (int y = 0; y + 1 < _coverage.height(); ++y) {
            const auto* upper = reinterpret_cast<const QRgb*>(_coverage.constScanLine(y));
            const auto* lower = reinterpret_cast<const QRgb*>(_coverage.constScanLine(y + 1));
            for (int x = 0; x + 1 < _width; ++x) {
                // Most cells lie wholly outside or wholly inside.
                if (upper[x] == upper[x + 1] && upper[x] == lower[x] && upper[x] == lower[x + 1])
                    continue;
                Cell(x, y, qAlpha(upper[x]), qAlpha(upper[x + 1]), qAlpha(lower[x + 1]), qAlpha(lower[x]));
            }
        }
        QPainterPath boundary;
        std::vector<QPointF> points;
        for (const qint64 start : _starts) {
            if (!_next.contains(start))
                continue;
            points.clear();
            for (qint64 side = start;;) {
                const auto piece = _next.find(side);
                if (piece == _next.end())
                    break;
                points.push_back(piece->second.From);
                side = piece->second.To;
                _next.erase(piece);
                if (side == start)
                    break;
            }
            AddStraightened(boundary, points);
        }
        return boundary;
    }

private:
private:
    struct Piece {
        qint64 To;
        QPointF From;
    };
    struct Crossing {
        qint64 Side;
        QPointF At;
        bool Leaves;
    };

    // Sides are named by the sample they start at: across (to the right) or down.
    qint64 Across(int x, int y) const { return 2 * (qint64(y) * _width + x); }
    qint64 Down(int x, int y) const { return 2 * (qint64(y) * _width + x) + 1; }

    QPointF Between(int x0, int y0, int v0, int x1, int y1, int v1) const {
        const double t = (Inside - 0.5 - v0) / double(v1 - v0);
        const QPointF a = _origin + QPointF((x0 + 0.5) * _spacing, (y0 + 0.5) * _spacing);
        const QPointF b = _origin + QPointF((x1 + 0.5) * _spacing, (y1 + 0.5) * _spacing);
        return a + (b - a) * t;
    }

    void Add(const Crossing& leave, const Crossing& enter) {
        _next[leave.Side] = {enter.Side, leave.At};
        _starts.push_back(leave.Side);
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

    // The corners clockwise from the top left: a (x, y), b (x+1, y), c (x+1, y+1), d (x, y+1).
    void Cell(int x, int y, int a, int b, int c, int d) {
        const bool ia = a >= Inside;
        const bool ib = b >= Inside;
        const bool ic = c >= Inside;
        const bool id = d >= Inside;
        if (ia == ib && ib == ic && ic == id)
            return;
        Crossing crossings[4];
        int count = 0;
        if (ia != ib)
            crossings[count++] = {Across(x, y), Between(x, y, a, x + 1, y, b), ia};
        if (ib != ic)
            crossings[count++] = {Down(x + 1, y), Between(x + 1, y, b, x + 1, y + 1, c), ib};
        if (ic != id)
            crossings[count++] = {Across(x, y + 1), Between(x + 1, y + 1, c, x, y + 1, d), ic};
        if (id != ia)
            crossings[count++] = {Down(x, y), Between(x, y + 1, d, x, y, a), id};
        if (count == 2) {
            const Crossing& leave = crossings[0].Leaves ? crossings[0] : crossings[1];
            const Crossing& enter = crossings[0].Leaves ? crossings[1] : crossings[0];
            Add(leave, enter);
            return;
        }
        // Two opposite corners inside: the centre decides whether they join
        // (each leaving side pairs with the entering one after it) or part.
        const bool joined = a + b + c + d >= 4 * Inside;
        for (int i = 0; i < 4; ++i) {
            if (!crossings[i].Leaves)
                continue;
            Add(crossings[i], crossings[(i + (joined ? 1 : 3)) % 4]);
        }
    }

    const QImage& _coverage;
    QPointF _origin;
    double _spacing;
    int _width;
    std::unordered_map<qint64, Piece> _next;
    // Where pieces start, in the order found: the boundaries are followed from them.
    std::vector<qint64> _starts;
};

} // namespace

CanvasGeometry::CanvasGeometry(QPainterPath path) {
    if (!path.isEmpty())
        _pieces.append(std::move(path));
}

const QPainterPath& CanvasGeometry::Path() const {
    if (!_path) {
        if (_pieces.size() == 1) {
            _path = _pieces.front();
        } else {
            // Every piece of ink winds the same way, so the winding fill of
            // all of them is their union.
            _path.emplace();
            _path->setFillRule(Qt::WindingFill);
            for (const QPainterPath& piece : _pieces)
                _path->addPath(piece);
        }
    }
    return *_path;
}

QRectF CanvasGeometry::ComputeBounds() const {
    QRectF bounds;
    for (const QPainterPath& piece : _pieces)
        bounds |= piece.boundingRect();
    return bounds;
}

CanvasGeometry CanvasGeometry::CreateInk(const QList<InkStrokePtr>& strokes) {
    CanvasGeometry ink;
    for (const InkStrokePtr& stroke : strokes) {
        if (!stroke)
            continue;
        QPainterPath outline = InkRenderer::StrokeOutline(*stroke);
        // A mirroring transform winds the outline the other way round; under
        // the winding fill it would cut a hole where it crosses other ink.
        if (stroke->PointTransform().determinant() < 0)
            outline = outline.toReversed();
        if (outline.isEmpty())
            continue;
        outline.setFillRule(Qt::WindingFill);
        ink._pieces.append(std::move(outline));
    }
    return ink;
}

CanvasGeometry CanvasGeometry::Outline(double flatteningTolerance) const {
    const QRectF bounds = ComputeBounds();
    if (_pieces.isEmpty() || !bounds.isValid() || !std::isfinite(bounds.width()) || !std::isfinite(bounds.height()))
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
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(1 / spacing, 1 / spacing);
        painter.translate(-origin);
        for (const QPainterPath& piece : _pieces)
            painter.fillPath(piece, Qt::black);
    }
    return CanvasGeometry(BoundaryTracer(coverage, origin, spacing).Trace());
}

} // namespace mq::platform
