/*
 * Builds ink strokes from plain point lists and checks the area and the outline that
 * CanvasGeometry makes of them. The ink's path is compared with the renderer's pixels, and the
 * outline with the ink's path, so each stage is measured against the one before. Comparisons of
 * outline and ink leave out a thin band along the edges, where the outline's tolerance may put a
 * point on either side.
 */
#include "platform/ink/CanvasGeometry.h"

#include "platform/ink/CanvasRenderTarget.h"
#include "platform/ink/InkRenderer.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace mq::platform {
namespace {

// Pressure and curve fitting are off, so ink is exactly as wide as the nib and follows the given
// points. The expected coordinates rely on this: a size 20 line along y = 100 has its edges at 90
// and 110.
InkDrawingAttributes Nib(double size) {
    InkDrawingAttributes attributes;
    attributes.Size = QSizeF(size, size);
    attributes.IgnorePressure = true;
    attributes.FitToCurve = false;
    return attributes;
}

// The points stay as given and the transform travels beside them in the stroke, so whoever uses
// the stroke has to apply it. An empty list makes a stroke without points.
InkStrokePtr Stroke(const std::vector<QPointF>& positions, double size = 20, QTransform transform = {}) {
    InkPointList points;
    for (const QPointF& p : positions)
        points.push_back(InkPoint{p, 0.5f, 0, 0, 0});
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(points)), Nib(size), transform);
}

// Both ends are included, so ten steps give eleven points; steps must be above zero, as it
// divides.
std::vector<QPointF> Line(QPointF from, QPointF to, int steps = 10) {
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(from + (to - from) * (double(i) / steps));
    return points;
}

std::vector<QPointF> Circle(QPointF centre, double radius) {
    std::vector<QPointF> points;
    // The last step repeats the first angle and closes the loop. Drawn with a nib narrower than
    // the circle, it leaves a hole in the middle.
    for (int i = 0; i <= 48; ++i) {
        const double a = 2 * std::numbers::pi * i / 48;
        points.push_back(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    return points;
}

// Whether an edge of the path passes within half a unit of the point.
bool OnEdge(const QPainterPath& path, QPointF point) {
    // The path is stroked first because contains() on the path itself would answer for its whole
    // filled area.
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    return stroker.createStroke(path).contains(point);
}

QImage Filled(const QPainterPath& path, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    return image;
}

TEST(CanvasGeometry, InkCoversWhatTheRendererDrawsWithTheTransformsApplied) {
    const QList<InkStrokePtr> strokes = {
        Stroke(Line({20, 30}, {150, 60}), 12),
        Stroke(Circle({80, 120}, 40), 6, QTransform::fromTranslate(30, 10)),
    };
    // At 96 dpi one unit is one pixel, so the path can be filled unscaled over the drawn picture.
    CanvasRenderTarget target(220, 200, 96);
    target.Clear(Qt::transparent);
    target.DrawInk(strokes);
    const QImage drawn = target.Bitmap();
    const QImage covered = Filled(CanvasGeometry::CreateInk(strokes).Path(), drawn.size());

    int inked = 0;
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // Antialiased alpha stands for coverage: a pixel counts as inked from about half
            // covered.
            const bool a = qAlpha(drawn.pixel(x, y)) > 127;
            const bool b = qAlpha(covered.pixel(x, y)) > 127;
            inked += a;
            differing += a != b;
        }
    }
    // Two blank pictures would agree too. The line alone covers about 133 x 12, or 1600 pixels.
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(differing, 0);
}

struct OutlineCase {
    const char* name;
    QList<InkStrokePtr> strokes;
    // Inside the ink, where an edge of one stroke's own outline runs.
    QPointF innerEdge;
    // On the boundary of all the ink.
    QPointF boundary;
};

class CanvasGeometryOutline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(CanvasGeometryOutline, KeepsOnlyTheBoundaryOfAllTheInk) {
    const CanvasGeometry ink = CanvasGeometry::CreateInk(GetParam().strokes);
    const CanvasGeometry outline = ink.Outline();

    // These two assertions prove the case is meaningful: the point lies inside the ink, yet on an
    // edge of some single stroke. Without such an edge, its absence from the outline would show
    // nothing.
    ASSERT_TRUE(ink.Path().contains(GetParam().innerEdge)) << "the ink is one area there";
    bool anyOwnEdge = false;
    for (const InkStrokePtr& stroke : GetParam().strokes)
        anyOwnEdge |= OnEdge(InkRenderer::StrokeOutline(*stroke), GetParam().innerEdge);
    ASSERT_TRUE(anyOwnEdge);
    EXPECT_FALSE(OnEdge(outline.Path(), GetParam().innerEdge));
    EXPECT_TRUE(OnEdge(outline.Path(), GetParam().boundary));

    // The outline encloses exactly the ink, away from the edges.
    const QRectF bounds = ink.ComputeBounds().adjusted(-5, -5, 5, 5);
    // The grid reaches five units past the ink, so points outside it are compared as well.
    for (double y = bounds.top(); y < bounds.bottom(); y += 3) {
        for (double x = bounds.left(); x < bounds.right(); x += 3) {
            const QPointF p(x, y);
            if (OnEdge(ink.Path(), p) || OnEdge(outline.Path(), p))
                continue;
            ASSERT_EQ(outline.Path().contains(p), ink.Path().contains(p)) << x << "," << y;
        }
    }
}

// In the crossing, the horizontal stroke covers y 90 to 110 and the vertical one x 140 to 160. So
// (150, 110) is on the first one's edge but inside the second, while (100, 110) is on the same
// edge away from the crossing. For the stroke crossing itself, the inner point is about (120.1,
// 134.2): 10 units from the first diagonal's centre line, thus on its edge, and 3 from the
// second's. Its boundary point is 10 above the start, on the round end.
INSTANTIATE_TEST_SUITE_P(
    CanvasGeometry, CanvasGeometryOutline,
    ::testing::Values(OutlineCase{"CrossingStrokes",
                                  {Stroke(Line({50, 100}, {250, 100})), Stroke(Line({150, 20}, {150, 180}))},
                                  {150, 110},
                                  {100, 110}},
                      OutlineCase{
                          "StrokeCrossingItself",
                          {Stroke({{50, 50}, {200, 200}, {200, 50}, {50, 200}})},
                          // On an edge of the first diagonal, well inside the second.
                          {125 - 7 / std::numbers::sqrt2, 125 + 10 * std::numbers::sqrt2 - 7 / std::numbers::sqrt2},
                          {50, 40}},
                      // A mirrored stroke's outline winds the other way; it must still add to the ink, not cut it.
                      OutlineCase{"MirroredStrokeOverAnother",
                                  {Stroke(Line({50, 100}, {250, 100})),
                                   Stroke(Line({-150, 20}, {-150, 180}), 20, QTransform(-1, 0, 0, 1, 0, 0))},
                                  {150, 110},
                                  {100, 110}}),
    [](const auto& info) { return std::string(info.param.name); });

class CanvasGeometryTolerance : public ::testing::TestWithParam<double> {};

TEST_P(CanvasGeometryTolerance, TheOutlineKeepsWithinTheToleranceOfTheInksEdge) {
    // A dot: the nib's circle, radius 15, about a centre off the grid.
    const QPointF centre(40.3, 70.7);
    const CanvasGeometry outline = CanvasGeometry::CreateInk({Stroke({centre}, 30)}).Outline(GetParam());
    // One polygon comes back per contour, so a stray hole or fragment would raise the count.
    const QList<QPolygonF> boundaries = outline.Path().toSubpathPolygons();
    ASSERT_EQ(boundaries.size(), 1);
    // A low floor against a collapsed shape: even an octagon inscribed in radius 15 sags by about
    // 1.14 between corners.
    ASSERT_GE(boundaries[0].size(), 8);
    for (const QPointF& corner : boundaries[0]) {
        const double distance = std::hypot(corner.x() - centre.x(), corner.y() - centre.y());
        ASSERT_NEAR(distance, 15, GetParam()) << corner.x() << "," << corner.y();
    }
}

INSTANTIATE_TEST_SUITE_P(CanvasGeometry, CanvasGeometryTolerance, ::testing::Values(0.05, 0.25, 1.0));

TEST(CanvasGeometry, TheOutlineOfManyStrokesEnclosesExactlyTheirInk) {
    // A crowded selection: rows of overlapping loops of several sizes.
    QList<InkStrokePtr> strokes;
    // Makes 300 loops with radii 6 to 10 and nibs 2 to 5, centres 17 apart in a row. Radii 9 and
    // 10 side by side cross, while the first two, 6 and 7, stay apart, so the ink has merged
    // areas, gaps and holes.
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 25; ++column) {
            const QPointF centre(20 + 17 * column + 3 * (row % 3), 20 + 23 * row);
            strokes.append(Stroke(Circle(centre, 6 + (row + column) % 5), 2 + (column % 4)));
        }
    }
    const CanvasGeometry ink = CanvasGeometry::CreateInk(strokes);
    const QPainterPath outline = ink.Outline().Path();
    ASSERT_FALSE(outline.isEmpty());
    // Away from the edges of either, as pictures: one point test per pixel.
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    QPainterPath edges = stroker.createStroke(ink.Path());
    edges.addPath(stroker.createStroke(outline));
    const QRectF bounds = ink.ComputeBounds().adjusted(-5, -5, 5, 5);
    // The pictures start at (0, 0), so the right and bottom bounds give their size; ink at
    // negative coordinates would be cut off.
    const QSize size(static_cast<int>(bounds.right()) + 1, static_cast<int>(bounds.bottom()) + 1);
    const QImage near = Filled(edges, size);
    const QImage inked = Filled(ink.Path(), size);
    const QImage enclosed = Filled(outline, size);
    int compared = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Any trace of the edge band rules a pixel out, since partly covered pixels may fall
            // either way.
            if (qAlpha(near.pixel(x, y)) > 0)
                continue;
            ++compared;
            ASSERT_EQ(qAlpha(enclosed.pixel(x, y)) > 127, qAlpha(inked.pixel(x, y)) > 127) << x << "," << y;
        }
    }
    // Guards against passing because nearly every pixel was skipped.
    EXPECT_GT(compared, 10000);
}

TEST(CanvasGeometry, NoStrokesGiveNothing) {
    EXPECT_TRUE(CanvasGeometry::CreateInk({}).IsEmpty());
    EXPECT_TRUE(CanvasGeometry::CreateInk({}).Outline().IsEmpty());
    // Unlike the empty list, this passes a real stroke that has no points to outline.
    EXPECT_TRUE(CanvasGeometry::CreateInk({Stroke({})}).Outline().IsEmpty());
}

} // namespace
} // namespace mq::platform
