/*
 * Checks ink drawing from the shape of one stroke up to finished pictures. The helpers at the top
 * build strokes and turn outlines or whole stroke lists into images, and the tests then compare
 * bounds, pixels or containment with numbers worked out by hand. One test uses a second, slower
 * way of drawing the same stroke as its yardstick. The outline cache is shared by the whole
 * process, so the tests on it compare the build counter before and after instead of expecting
 * absolute values. The later tests cover the render target's units and sizes, and how highlighter
 * ink blends with pen ink, the background and itself.
 */
#include "platform/ink/InkRenderer.h"

#include "platform/ink/CanvasRenderTarget.h"
#include "platform/ink/InkOutline.h"

#include <QPicture>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <thread>

namespace {

using namespace mq::platform;

// Each call moves the points into a new shared list, so two calls with equal points still give
// strokes with separate lists. The cache tests rely on this: a clone shares the list of its
// original, while a second MakeStroke starts with nothing cached.
InkStrokePtr MakeStroke(InkPointList points, InkDrawingAttributes attributes = {}, QTransform transform = {}) {
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(points)), attributes, transform);
}

// The default pressure of 0.5 is the neutral one: a pen that uses pressure draws its nominal size
// there, as the bounds test checks.
InkPoint At(double x, double y, float pressure = 0.5f, float tiltX = 0, float tiltY = 0) {
    return InkPoint{QPointF(x, y), pressure, tiltX, tiltY, 0};
}

// A plain polyline nib: no smoothing, pressure and tilt as asked.
InkDrawingAttributes Nib(double width, double height, PenTipShape tip = PenTipShape::Circle,
                         bool ignorePressure = true) {
    InkDrawingAttributes attributes;
    attributes.Size = QSizeF(width, height);
    attributes.PenTip = tip;
    attributes.IgnorePressure = ignorePressure;
    // Tilt is switched off here whatever the arguments, so a test that wants it has to clear this
    // flag on the result.
    attributes.IgnoreTilt = true;
    attributes.FitToCurve = false;
    return attributes;
}

// The nib is a square, so a level stroke has straight edges and its band is easy to predict: width
// 20 along y = 100 covers y from 90 to 110.
InkDrawingAttributes Highlighter(QColor color, double width = 20) {
    InkDrawingAttributes attributes = Nib(width, width, PenTipShape::Rectangle);
    attributes.Color = color;
    attributes.DrawAsHighlighter = true;
    return attributes;
}

// A round nib, so a stroke reaches half the width past its end points: 6 wide and ending at x =
// 60, it stops at x = 63.
InkDrawingAttributes Pen(QColor color, double width = 6) {
    InkDrawingAttributes attributes = Nib(width, width);
    attributes.Color = color;
    return attributes;
}

// The path filled black into a transparent picture, scaled so that slivers
// too thin for one page unit still show. Without antialiasing a pixel is in
// exactly when its centre is.
QImage Fill(const QPainterPath& path, QSize size, double scale = 1, bool antialiased = true) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size alone starts with undefined pixels, and the callers read alpha as
    // coverage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.scale(scale, scale);
    painter.fillPath(path, Qt::black);
    return image;
}

// How many pixels down the column are mostly covered.
int CoveredRun(const QImage& image, int column) {
    // Counts pixels over half alpha in the whole column, not the longest unbroken run, so it
    // equals the stroke's thickness only when a single piece of the stroke crosses the column.
    int run = 0;
    for (int y = 0; y < image.height(); ++y)
        run += qAlpha(image.pixel(column, y)) > 127;
    return run;
}

QImage Render(const QList<InkStrokePtr>& strokes, QColor background = Qt::white, QSize size = {200, 200}) {
    // At 96 dpi one page unit is one pixel, so tests can use stroke coordinates directly as pixel
    // coordinates.
    CanvasRenderTarget target(size.width(), size.height(), 96);
    target.Clear(background);
    target.DrawInk(strokes);
    return target.Bitmap();
}

::testing::AssertionResult ColorNear(QColor actual, QColor expected, int tolerance = 2) {
    // The channel that is furthest off decides, alpha included, so an error in one channel can't
    // be averaged away by the other three.
    const int worst =
        std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                  std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << qPrintable(actual.name(QColor::HexArgb)) << ", expected "
                                         << qPrintable(expected.name(QColor::HexArgb));
}

::testing::AssertionResult RectNear(const QRectF& actual, const QRectF& expected, double tolerance = 0.05) {
    // The four edges are compared rather than position and size, so the tolerance holds for each
    // edge by itself.
    const bool near = std::abs(actual.left() - expected.left()) <= tolerance &&
                      std::abs(actual.top() - expected.top()) <= tolerance &&
                      std::abs(actual.right() - expected.right()) <= tolerance &&
                      std::abs(actual.bottom() - expected.bottom()) <= tolerance;
    if (near)
        return ::testing::AssertionSuccess();
    const auto text = [](const QRectF& r) {
        return QStringLiteral("(%1, %2; %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    return ::testing::AssertionFailure() << "got " << text(actual) << ", expected " << text(expected);
}

TEST(StrokeOutline, BoundsAreTheNibAroundThePoints) {
    // The only nib in the table that uses pressure. At the default 0.5 it has to give the same
    // bounds as the one that ignores it.
    const InkDrawingAttributes halfPressure = Nib(4, 4, PenTipShape::Circle, false);
    struct Case {
        const char* name;
        InkPointList points;
        InkDrawingAttributes attributes;
        QRectF expected;
    };
    // Each expected rectangle is the box of the points grown by half the nib on every side. For
    // the first, x runs from 10 - 2 to 50 + 2 and y from 20 - 2 to 20 + 2, giving (8, 18) and 44 x
    // 4. The nib does not turn with the stroke: on the slant, 30 x 40 grows by the full 6 across
    // and 2 down to 36 x 42.
    const Case cases[] = {
        {"circle: diameter is the width", {At(10, 20), At(50, 20)}, Nib(4, 4), QRectF(8, 18, 44, 4)},
        {"circle ignores the height", {At(10, 20), At(50, 20)}, Nib(4, 10), QRectF(8, 18, 44, 4)},
        {"pressure 0.5 draws the pen size", {At(10, 20), At(50, 20)}, halfPressure, QRectF(8, 18, 44, 4)},
        {"rectangle across", {At(10, 20), At(50, 20)}, Nib(6, 2, PenTipShape::Rectangle), QRectF(7, 19, 46, 2)},
        {"rectangle down", {At(20, 10), At(20, 50)}, Nib(6, 2, PenTipShape::Rectangle), QRectF(17, 9, 6, 42)},
        {"rectangle on a slant", {At(0, 0), At(30, 40)}, Nib(6, 2, PenTipShape::Rectangle), QRectF(-3, -1, 36, 42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            RectNear(InkRenderer::StrokeOutline(*MakeStroke(c.points, c.attributes)).boundingRect(), c.expected));
    }
}

// An independent picture of the swept nib: imprints a fiftieth of a unit
// apart, the size changing linearly between points, every edge moved out by
// `grow` page units (in when negative). Each imprint is filled on its own,
// without antialiasing, so a pixel is in exactly when its centre is in one.
QImage Imprinted(const InkPointList& points, const InkDrawingAttributes& attributes, double grow, QSize size,
                 double scale) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const bool rectangle = attributes.PenTip == PenTipShape::Rectangle;
    // `grow` is added after the pressure factor, so the band has the same width at every pressure.
    // A 16 wide nib at factor 1 moved in by 1/16 has a half width of 8 - 0.0625 = 7.9375. For a
    // circle the height is ignored, matching the rule the bounds test sets for the renderer.
    const auto add = [&](QPointF centre, double factor) {
        const double w = attributes.Size.width() * factor / 2 + grow;
        const double h = rectangle ? attributes.Size.height() * factor / 2 + grow : w;
        if (rectangle)
            painter.drawRect(QRectF(centre.x() - w, centre.y() - h, 2 * w, 2 * h));
        else
            painter.drawEllipse(centre, w, h);
    };
    // The pressure law is borrowed from InkOutline, so this picture checks how the nib is swept
    // but not the law itself; PressureWidensTheStrokeUnlessIgnored pins that with numbers. Tilt
    // plays no part, which is right only for attributes that ignore it.
    const auto factor = [&](const InkPoint& p) {
        return attributes.IgnorePressure ? 1.0 : InkOutline::PressureFactor(p.Pressure);
    };
    // The first point is stamped by itself because the loop below starts each segment one step in.
    // A list of one point therefore still leaves a dot, but an empty list is not allowed.
    add(points.front().Position, factor(points.front()));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF from = points[i].Position;
        const QPointF to = points[i + 1].Position;
        // Rounding up keeps the spacing at 0.02 or less: a segment of 0.05 gives 2.5, so 3 steps.
        // The minimum of 1 matters when two points coincide, since the second may have a higher
        // pressure and its larger imprint must still be stamped.
        const int steps = std::max(1, static_cast<int>(std::ceil(QLineF(from, to).length() / 0.02)));
        for (int s = 1; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            add(from + t * (to - from), (1 - t) * factor(points[i]) + t * factor(points[i + 1]));
        }
    }
    return image;
}

// Wandering strokes with sudden turns, doubling back, steps far shorter
// than the pen is wide, and pressure that jumps.
InkPointList Scribble(std::mt19937& random) {
    // The generator comes in by reference and moves on with each call, so successive strokes
    // differ while the whole series still follows from the seed.
    std::uniform_real_distribution<double> unit(0, 1);
    // The product is below 40 and is cut to a whole number, so a stroke has 2 to 41 points and at
    // least one segment.
    const int count = 2 + static_cast<int>(unit(random) * 40);
    // Half the strokes take steps of at most 1.55 units, the others up to 12.05, once the 0.05
    // below is added. The short ones put many points inside one nib width.
    const double longest = unit(random) < 0.5 ? 1.5 : 12;
    QPointF position(40 + unit(random) * 20, 40 + unit(random) * 20);
    double heading = unit(random) * 2 * std::numbers::pi;
    float pressure = static_cast<float>(unit(random));
    InkPointList points;
    for (int i = 0; i < count; ++i) {
        points.push_back(At(position.x(), position.y(), pressure));
        const double turn = unit(random);
        // One turn in ten is a complete reversal. The others use what is left of the range, 0.1 to
        // 1, which makes bends from -0.6 to 0.75 radians.
        heading += turn < 0.1 ? std::numbers::pi : (turn - 0.5) * 1.5;
        position += (0.05 + unit(random) * longest) * QPointF(std::cos(heading), std::sin(heading));
        // Keeps the nib on the canvas, where every pixel can be compared: the caller's canvas is
        // 100 units wide, and a 24 wide nib at 1.4 times its size reaches 16.8 from its centre, so
        // from 25 down to 8.2. Clamping into a corner can also put successive points in one place,
        // which is a case worth having.
        position = QPointF(std::clamp(position.x(), 25.0, 75.0), std::clamp(position.y(), 25.0, 75.0));
        // One time in five the pressure jumps to any value; otherwise it drifts by at most 0.15
        // and is held between 0 and 1.
        pressure = unit(random) < 0.2 ? static_cast<float>(unit(random))
                                      : std::clamp(pressure + static_cast<float>(unit(random) - 0.5) * 0.3f, 0.f, 1.f);
    }
    return points;
}

TEST(StrokeOutline, FillsExactlyWhatTheNibSweeps) {
    // A fixed seed makes the strokes the same on every run of a build, so the trial number in the
    // trace is enough to find a failing one again.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> size(1, 24);
    // Drawn four times over, without antialiasing: a pixel is in exactly when
    // its centre is. The painter flattens curves to within about a quarter of
    // a pixel, so the outline must lie between the imprints moved in and out by
    // a sixteenth of a unit; any hole or bulge breaks out of that.
    constexpr double Scale = 4;
    // In pixels this is 4 / 16 = 0.25, the painter's flattening error. Band and Scale belong
    // together: halving the scale would call for twice the band.
    constexpr double Band = 1.0 / 16;
    // 400 pixels at scale 4 show 100 x 100 units, the area the curls and scribbles are laid out
    // for.
    const QSize canvas(400, 400);
    // A thick pen curled tighter than its width, in coarse and in fine steps:
    // on the inner side of the bend the tangents run backwards.
    InkPointList curl;
    // The radius grows from 1 to 4.9 while the nib is 16 wide, so its nominal half width of 8
    // exceeds the radius all the way. Steps of a quarter radian make clear corners, and the
    // pressure rises from 0.3 to 0.885 along the way.
    for (int i = 0; i < 40; ++i) {
        const double angle = i * 0.25;
        curl.push_back(
            At(50 + (1 + 0.1 * i) * std::cos(angle), 50 + (1 + 0.1 * i) * std::sin(angle), 0.3f + 0.015f * i));
    }
    InkPointList fineCurl;
    // The same kind of bend with points only 0.04 to 0.1 apart and constant pressure: 300 steps of
    // 0.02 radian make 5.98, just short of a full turn.
    for (int i = 0; i < 300; ++i) {
        const double angle = i * 0.02;
        fineCurl.push_back(At(50 + (2 + 0.01 * i) * std::cos(angle), 50 + (2 + 0.01 * i) * std::sin(angle)));
    }
    for (const PenTipShape tip : {PenTipShape::Circle, PenTipShape::Rectangle}) {
        // For each tip, two fixed curls and 25 scribbles. The generator is not reset between tips,
        // so the rectangle gets scribbles of its own.
        for (int trial = 0; trial < 27; ++trial) {
            SCOPED_TRACE(::testing::Message()
                         << (tip == PenTipShape::Circle ? "circle" : "rectangle") << " #" << trial);
            const InkPointList points = trial == 0 ? curl : trial == 1 ? fineCurl : Scribble(random);
            // The coarse curl uses its rising pressure and the fine one ignores it. Of the
            // scribbles, every third ignores pressure, so both a constant and a changing nib size
            // are tried.
            const InkDrawingAttributes attributes =
                trial < 2 ? Nib(16, 16, tip, trial == 1) : Nib(size(random), size(random), tip, trial % 3 == 0);
            // Antialiasing is off to match Imprinted, where a pixel is also either in or out;
            // blended edge pixels would make the counts below depend on a threshold.
            const QImage outline =
                Fill(InkRenderer::StrokeOutline(*MakeStroke(points, attributes)), canvas, Scale, false);
            const QImage inner = Imprinted(points, attributes, -Band, canvas, Scale);
            const QImage outer = Imprinted(points, attributes, Band, canvas, Scale);
            int covered = 0;
            int missing = 0;
            int extra = 0;
            for (int y = 0; y < canvas.height(); ++y) {
                for (int x = 0; x < canvas.width(); ++x) {
                    const bool in = qAlpha(outline.pixel(x, y)) > 127;
                    covered += in;
                    // A pixel is missing when even the shrunken nib covers it but the outline does
                    // not, and extra when the outline covers it but the grown nib does not. Pixels
                    // between the two imprints may go either way.
                    missing += !in && qAlpha(inner.pixel(x, y)) > 127;
                    extra += in && qAlpha(outer.pixel(x, y)) <= 127;
                }
            }
            EXPECT_EQ(missing, 0) << "of " << covered << " covered pixels";
            EXPECT_EQ(extra, 0) << "of " << covered << " covered pixels";
        }
    }
}

TEST(StrokeOutline, PressureWidensTheStrokeUnlessIgnored) {
    struct Case {
        bool ignorePressure;
        int expectedLow;
        int expectedHigh;
    };
    // A 10 wide pen at pressure 0.1 and 0.9: 0.6 and 1.4 times its width.
    for (const Case& c : {Case{false, 6, 14}, Case{true, 10, 10}}) {
        SCOPED_TRACE(c.ignorePressure ? "ignored" : "used");
        const InkDrawingAttributes attributes = Nib(10, 10, PenTipShape::Circle, c.ignorePressure);
        const auto width = [&](float pressure) {
            // The column read is 100, the middle of a stroke from 20 to 180, so the round ends
            // have no influence and the run is the plain width. Half a pixel at either edge can
            // round either way, hence the tolerance of 1.
            const auto stroke = MakeStroke({At(20, 50, pressure), At(180, 50, pressure)}, attributes);
            return CoveredRun(Fill(InkRenderer::StrokeOutline(*stroke), {200, 100}), 100);
        };
        EXPECT_NEAR(width(0.1f), c.expectedLow, 1);
        EXPECT_NEAR(width(0.9f), c.expectedHigh, 1);
    }
}

TEST(StrokeOutline, TiltWidensTheStrokeUnlessIgnored) {
    struct Case {
        bool ignoreTilt;
        float tiltX;
        float tiltY;
        int expected;
    };
    // Leaning 60 degrees: 1 + 0.5 * sin 60° = 1.43 times the width.
    const Case cases[] = {{false, 0, 0, 10}, {false, 60, 0, 14}, {false, 0, -60, 14}, {true, 60, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ignore " << c.ignoreTilt << " tilt " << c.tiltX << "," << c.tiltY);
        // Nib ignores pressure, so any change in width here comes from the tilt alone.
        InkDrawingAttributes attributes = Nib(10, 10);
        attributes.IgnoreTilt = c.ignoreTilt;
        const auto stroke =
            MakeStroke({At(20, 50, 0.5f, c.tiltX, c.tiltY), At(180, 50, 0.5f, c.tiltX, c.tiltY)}, attributes);
        EXPECT_NEAR(CoveredRun(Fill(InkRenderer::StrokeOutline(*stroke), {200, 100}), 100), c.expected, 1);
    }
}

TEST(StrokeOutline, FitToCurveRoundsCornersThroughEveryPoint) {
    const InkPointList zigzag{At(20, 100), At(60, 40), At(100, 100), At(140, 40), At(180, 100)};
    InkDrawingAttributes fitted = Nib(4, 4);
    fitted.FitToCurve = true;
    const QPainterPath curve = InkRenderer::StrokeOutline(*MakeStroke(zigzag, fitted));
    const QPainterPath polyline = InkRenderer::StrokeOutline(*MakeStroke(zigzag, Nib(4, 4)));

    // Across the top of a peak the curve runs level; the polyline is a sharp V there.
    for (const QPointF beside : {QPointF(57, 40), QPointF(63, 40), QPointF(137, 40)}) {
        EXPECT_TRUE(curve.contains(beside)) << beside.x();
        EXPECT_FALSE(polyline.contains(beside)) << beside.x();
    }

    // At this width a point is inside only if the curve passes within 0.2 of it, so a fit that
    // merely smooths past the points would fail.
    fitted.Size = QSizeF(0.4, 0.4);
    const QPainterPath thin = InkRenderer::StrokeOutline(*MakeStroke(zigzag, fitted));
    for (const InkPoint& point : zigzag)
        EXPECT_TRUE(thin.contains(point.Position)) << point.Position.x();

    // Points on a line, unevenly spaced, stay a straight stroke.
    const InkPointList line{At(10, 30), At(11, 30), At(40, 30), At(42, 30), At(90, 30)};
    EXPECT_TRUE(
        RectNear(InkRenderer::StrokeOutline(*MakeStroke(line, fitted)).boundingRect(), QRectF(9.8, 29.8, 80.4, 0.4)));
}

TEST(StrokeOutline, PointTransformMapsTheOutline) {
    const InkPointList points{At(10, 20), At(40, 25), At(30, 50)};
    const QRectF plain = InkRenderer::StrokeOutline(*MakeStroke(points, Nib(4, 4))).boundingRect();
    // The transform applies to the finished outline, nib included: scaled by (2, 3), the round nib
    // of 4 becomes 8 x 12. Mapping the plain bounds gives the exact answer only because these
    // transforms keep boxes level; at 45 degrees the mapped box would be larger than that of the
    // mapped path.
    for (const QTransform& transform :
         {QTransform::fromTranslate(30, -5), QTransform::fromScale(2, 3), QTransform().rotate(90).translate(5, 5)}) {
        SCOPED_TRACE(::testing::Message() << transform.m11() << " " << transform.m12() << " " << transform.dx());
        const QRectF mapped = InkRenderer::StrokeOutline(*MakeStroke(points, Nib(4, 4), transform)).boundingRect();
        EXPECT_TRUE(RectNear(mapped, transform.mapRect(plain)));
    }
}

TEST(StrokeOutline, OnePlaceMakesADotOfTheNibsShape) {
    struct Case {
        const char* name;
        InkPointList points;
        InkDrawingAttributes attributes;
        QRectF bounds;
        bool cornerCovered;
    };
    // Repeated points must give the same dot as one point, although they form segments of length
    // zero that have no direction.
    const Case cases[] = {
        {"circle, one point", {At(20, 20)}, Nib(8, 8), QRectF(16, 16, 8, 8), false},
        {"circle, one place thrice", {At(20, 20), At(20, 20), At(20, 20)}, Nib(8, 8), QRectF(16, 16, 8, 8), false},
        {"rectangle, one point", {At(20, 20)}, Nib(8, 4, PenTipShape::Rectangle), QRectF(16, 18, 8, 4), true},
        {"rectangle, one place twice",
         {At(20, 20), At(20, 20)},
         Nib(8, 4, PenTipShape::Rectangle),
         QRectF(16, 18, 8, 4),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath dot = InkRenderer::StrokeOutline(*MakeStroke(c.points, c.attributes));
        EXPECT_TRUE(RectNear(dot.boundingRect(), c.bounds));
        EXPECT_TRUE(dot.contains(QPointF(20, 20)));
        // Half a unit in from the corner of the bounds tells the two nibs apart: (16.5, 16.5) is
        // 4.95 from the centre, outside the circle's radius of 4, while the rectangle covers its
        // corner.
        EXPECT_EQ(dot.contains(c.bounds.topLeft() + QPointF(0.5, 0.5)), c.cornerCovered);
    }
}

TEST(StrokeOutline, NothingToDrawIsAnEmptyPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(InkRenderer::StrokeOutline(*MakeStroke({}, Nib(4, 4))).isEmpty());
    EXPECT_TRUE(InkRenderer::StrokeOutline(*MakeStroke({At(1, 1), At(5, 5)}, Nib(0, 4))).isEmpty());
    EXPECT_TRUE(
        InkRenderer::StrokeOutline(*MakeStroke({At(1, 1), At(5, 5)}, Nib(4, 0, PenTipShape::Rectangle))).isEmpty());
    // Each point has one coordinate that is not a number and one that is fine. One bad coordinate
    // is enough to make a point unusable, and with no usable point left the path is empty.
    EXPECT_TRUE(InkRenderer::StrokeOutline(*MakeStroke({At(nan, 1), At(5, nan)}, Nib(4, 4))).isEmpty());
}

TEST(OutlineCache, ClonesShareTheOutline) {
    const InkStrokePtr original = MakeStroke({At(10, 10), At(50, 30), At(90, 10)}, Nib(6, 6));
    const std::uint64_t before = InkRenderer::OutlinesBuilt();
    // The first request builds the outline, the two further down must find it. The counter
    // therefore rises by one over the whole test.
    const QPainterPath outline = InkRenderer::StrokeOutline(*original);
    EXPECT_EQ(InkRenderer::OutlinesBuilt(), before + 1);

    // The clone changes in placement, colour and highlighting, none of which alters the shape in
    // the points' own coordinates. None of them may cause a second build, and the transform has to
    // be applied to what the cache returns.
    const InkStrokePtr moved = original->Clone();
    moved->SetPointTransform(QTransform::fromTranslate(100, 0));
    InkDrawingAttributes recoloured = original->DrawingAttributes();
    recoloured.Color = Qt::red;
    recoloured.DrawAsHighlighter = true;
    moved->SetDrawingAttributes(recoloured);

    EXPECT_EQ(InkRenderer::StrokeOutline(*moved), outline.translated(100, 0));
    EXPECT_EQ(InkRenderer::StrokeOutline(*original->Clone()), outline);
    EXPECT_EQ(InkRenderer::OutlinesBuilt(), before + 1);
}

TEST(OutlineCache, EachShapeOfThePointsHasItsOwnOutline) {
    // Pressure varies from point to point and the pen leans, so that switching off IgnorePressure
    // or IgnoreTilt really changes the outline. With neutral points those shapes would equal the
    // base one.
    const InkPointList points{At(10, 10, 0.2f, 40, 0), At(50, 60, 0.9f, 40, 0), At(90, 10, 0.4f, 40, 0)};
    const InkDrawingAttributes base = Nib(6, 6);
    const auto with = [&base](const std::function<void(InkDrawingAttributes&)>& change) {
        InkDrawingAttributes changed = base;
        change(changed);
        return changed;
    };
    // Each entry after the first changes what the outline depends on. The two rectangles differ
    // only in height, so a cache that compared only tip and width would hand out the wrong one.
    const InkDrawingAttributes shapes[] = {
        base,
        with([](InkDrawingAttributes& a) { a.Size = QSizeF(9, 6); }),
        with([](InkDrawingAttributes& a) {
            a.Size = QSizeF(6, 2);
            a.PenTip = PenTipShape::Rectangle;
        }),
        with([](InkDrawingAttributes& a) {
            a.Size = QSizeF(6, 3);
            a.PenTip = PenTipShape::Rectangle;
        }),
        with([](InkDrawingAttributes& a) { a.IgnorePressure = false; }),
        with([](InkDrawingAttributes& a) { a.IgnoreTilt = false; }),
        with([](InkDrawingAttributes& a) { a.FitToCurve = true; }),
    };
    // One stroke goes through all the shapes, so its single point list collects an outline for
    // each and a mix-up between them would show.
    const InkStrokePtr shared = MakeStroke(points, base);
    for (const InkDrawingAttributes& shape : shapes) {
        shared->SetDrawingAttributes(shape);
        // A stroke with a copy of the points of its own cannot have anything cached.
        EXPECT_EQ(InkRenderer::StrokeOutline(*shared), InkRenderer::StrokeOutline(*MakeStroke(points, shape)));
    }
    // Without this the comparison above would prove little: a renderer that disregarded an
    // attribute would give equal outlines on both sides.
    for (std::size_t i = 1; i < std::size(shapes); ++i)
        EXPECT_NE(InkRenderer::StrokeOutline(*MakeStroke(points, shapes[i])),
                  InkRenderer::StrokeOutline(*MakeStroke(points, base)))
            << i;

    // Going back to a recent shape builds nothing.
    const std::uint64_t before = InkRenderer::OutlinesBuilt();
    // This is the last but one shape set on this list; the final pass of the loop used another. It
    // is found only if the cache keeps more than the latest shape for a list.
    shared->SetDrawingAttributes(shapes[std::size(shapes) - 2]);
    InkRenderer::StrokeOutline(*shared);
    EXPECT_EQ(InkRenderer::OutlinesBuilt(), before);
}

TEST(OutlineCache, DeadPointListsAreSweptAndTheirAddressesStartAfresh) {
    constexpr int Count = 5000;
    for (int i = 0; i < Count; ++i)
        InkRenderer::StrokeOutline(*MakeStroke({At(i % 100, 0), At(i % 100, 10)}, Nib(2, 2)));
    // The bound is loose because dead entries may linger until a sweep; it only shows that the
    // cache does not grow with each stroke ever drawn.
    EXPECT_LT(InkRenderer::OutlineCacheSize(), std::size_t(Count / 2));

    // A new point list where a dead one lived gets its own outline.
    InkStrokePtr dead = MakeStroke({At(0, 0), At(10, 0)}, Nib(2, 2));
    InkRenderer::StrokeOutline(*dead);
    // Kept only to compare addresses. Once the stroke is gone this pointer must not be followed.
    const InkPointList* address = dead->PointData().get();
    dead.reset();
    bool reused = false;
    // Whether the allocator hands out the same address again is up to it, so the loop tries up to
    // 100 times and the test does not demand a match. The bounds are checked on each attempt: an
    // outline left from the dead list would give (-1, -1) and 12 x 2 instead of (99, 99) and 22 x
    // 2.
    for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
        const InkStrokePtr fresh = MakeStroke({At(100, 100), At(120, 100)}, Nib(2, 2));
        reused = fresh->PointData().get() == address;
        EXPECT_TRUE(RectNear(InkRenderer::StrokeOutline(*fresh).boundingRect(), QRectF(99, 99, 22, 2)));
    }
}

TEST(OutlineCache, OffscreenPicturesKeepNoOutlinesAndTheShownStrokesKeepTheirs) {
    const InkStrokePtr shown = MakeStroke({At(20, 20), At(80, 60)}, Pen(Qt::black));
    const InkStrokePtr elsewhere = MakeStroke({At(30, 120), At(90, 150)}, Pen(Qt::blue));
    QImage screen(200, 200, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    {
        QPainter painter(&screen);
        InkRenderer::DrawInk(painter, {shown});
    }
    // Stops the test here if drawing on a painter did not cache the outline, because the counts
    // below assume that it did.
    ASSERT_TRUE(InkRenderer::HasCachedOutline(*shown));

    // A page picture uses the shown stroke's outline and keeps none of its own.
    const std::uint64_t before = InkRenderer::OutlinesBuilt();
    Render({shown, elsewhere});
    // Only the other stroke needs building, as the shown one is found in the cache. Had the page
    // picture not looked there, the counter would have risen by two.
    EXPECT_EQ(InkRenderer::OutlinesBuilt(), before + 1);
    EXPECT_FALSE(InkRenderer::HasCachedOutline(*elsewhere));

    InkRenderer::StrokeOutline(*elsewhere);
    // The list holds a clone, yet the original's outline survives: what to keep is decided by the
    // shared points and not by the stroke object. The shown stroke is not listed and loses its
    // outline.
    InkRenderer::KeepOutlinesOnly({elsewhere->Clone()});
    EXPECT_FALSE(InkRenderer::HasCachedOutline(*shown));
    EXPECT_TRUE(InkRenderer::HasCachedOutline(*elsewhere));
}

// Several polygons of one outline are filled as one: where the pieces of a
// cut stroke overlap, and where a stroke doubles back, the picture is the
// one filling the exact path gives.
TEST(DrawInk, FillsAsTheOutlinePathDoes) {
    InkPointList jumps;
    // Every third point is at full pressure and the two between at 0.05, so the width jumps on
    // nearly every segment while the sine makes the stroke swing up and down.
    for (int i = 0; i < 30; ++i)
        jumps.push_back(At(20 + i * 5, 100 + 40 * std::sin(i * 0.7), i % 3 == 0 ? 1.0f : 0.05f));
    const InkStrokePtr stroke = MakeStroke(jumps, Nib(14, 14, PenTipShape::Circle, false));
    const InkStrokePtr steps = MakeStroke(jumps, Nib(6, 10, PenTipShape::Rectangle));
    for (const InkStrokePtr& drawn : {stroke, steps}) {
        // On a transparent background the alpha of the drawing is its coverage, which can be
        // compared directly with the path filled by the helper. Filling overlapping pieces one
        // after another would raise the alpha on antialiased edges, and those pixels would be
        // counted.
        const QImage drawnInk = Render({drawn}, Qt::transparent);
        const QImage filled = Fill(InkRenderer::StrokeOutline(*drawn), {200, 200});
        int differing = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                differing += std::abs(qAlpha(drawnInk.pixel(x, y)) - qAlpha(filled.pixel(x, y))) > 2;
        EXPECT_EQ(differing, 0);
    }
}

TEST(OutlineCache, OutlinesCanBeAskedForFromManyThreads) {
    QList<InkStrokePtr> strokes;
    for (int i = 0; i < 300; ++i)
        strokes.append(MakeStroke({At(i, 0, 0.3f), At(i + 5, 20, 0.8f), At(i, 40, 0.5f)}, Nib(3, 3)));
    // Sized before the threads start, so the references they capture stay valid, and each thread
    // appends only to its own vector. The renderer's cache is what they share.
    std::vector<std::vector<QRectF>> seen(4);
    std::vector<std::thread> workers;
    for (auto& bounds : seen) {
        workers.emplace_back([&strokes, &bounds] {
            // The first round makes the threads compete to build the same outlines; the later ones
            // mostly find them ready.
            for (int round = 0; round < 3; ++round) {
                for (const InkStrokePtr& stroke : strokes) {
                    // Clones: the cache is shared through the points, not the stroke.
                    bounds.push_back(InkRenderer::StrokeOutline(*stroke->Clone()).boundingRect());
                }
            }
        });
    }
    // All workers must be finished before the vectors are read. Every thread walks the strokes in
    // the same order, so the vectors must match element by element.
    for (std::thread& worker : workers)
        worker.join();
    for (const auto& bounds : seen)
        EXPECT_EQ(bounds, seen.front());
}

TEST(CanvasRenderTarget, PixelSizeIsTheDipSizeAtTheDpiRounded) {
    struct Case {
        double width;
        double height;
        double dpi;
        QSize expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 150 dpi, 100 x 50 gives 156.25 x 78.125 and so 156 x 78. If one side rounds to zero, as
    // 0.4 does, both are reported as zero. Oversized requests also end without pixels: 40000 x 10
    // for its length, though it holds only 400,000 pixels, and 20000 x 20000, which would need 1.6
    // GB at four bytes a pixel.
    const Case cases[] = {
        {100, 50, 96, {100, 50}},   {100, 50, 150, {156, 78}}, {10.4, 10.6, 96, {10, 11}}, {0, 10, 96, {0, 0}},
        {-5, 10, 96, {0, 0}},       {10, 10, 0, {0, 0}},       {10, 10, nan, {0, 0}},      {40000, 10, 96, {0, 0}},
        {20000, 20000, 96, {0, 0}}, {0.4, 10, 96, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " at " << c.dpi);
        const CanvasRenderTarget target(c.width, c.height, c.dpi);
        EXPECT_EQ(QSize(target.PixelWidth(), target.PixelHeight()), c.expected);
        // A size of zero and a null bitmap go together, so callers can test either one.
        EXPECT_EQ(target.Bitmap().isNull(), c.expected.isEmpty());
        if (!target.Bitmap().isNull()) {
            EXPECT_EQ(target.Bitmap().format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(target.Bitmap().pixelColor(0, 0), QColor(Qt::transparent));
        }
    }
}

TEST(CanvasRenderTarget, WithoutPixelsEveryCallDoesNothing) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    for (CanvasUnits units : {CanvasUnits::Dips, CanvasUnits::Pixels}) {
        CanvasRenderTarget target(0, 100, 96);
        target.SetUnits(units);
        target.Clear(Qt::white);
        target.DrawImage(image, QPointF(1, 1));
        // The null entry checks that a list with a gap in it is harmless here too.
        target.DrawInk({MakeStroke({At(0, 0), At(10, 10)}, Pen(Qt::black)), nullptr});
        EXPECT_TRUE(target.Bitmap().isNull());
    }
}

TEST(CanvasRenderTarget, ClearFillsEveryPixel) {
    CanvasRenderTarget target(30, 20, 120);
    target.Clear(Qt::white);
    EXPECT_EQ(target.Bitmap().pixelColor(0, 0), QColor(Qt::white));
    // At 120 dpi the bitmap is larger than 30 x 20, so the far corner shows that Clear works on
    // pixels and not on the size in dips.
    EXPECT_EQ(target.Bitmap().pixelColor(target.PixelWidth() - 1, target.PixelHeight() - 1), QColor(Qt::white));
    // Clear replaces what was there. Blended over the white, this colour would come out as an
    // opaque pale blue instead of keeping its alpha of 128.
    target.Clear(QColor(0, 0, 255, 128));
    EXPECT_TRUE(ColorNear(target.Bitmap().pixelColor(10, 10), QColor(0, 0, 255, 128)));
}

TEST(CanvasRenderTarget, ImagesCountAsNinetySixDpi) {
    QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage doubleDensity = red.copy();
    // Left to itself, Qt would draw this image at half the size because of its ratio. The second
    // case requires the target to disregard that.
    doubleDensity.setDevicePixelRatio(2);
    struct Case {
        const char* name;
        CanvasUnits units;
        QImage image;
        QRect covered;
    };
    // At 192 dpi, drawn at (5, 5).
    const Case cases[] = {
        {"dips: twice its pixels", CanvasUnits::Dips, red, QRect(10, 10, 20, 20)},
        {"dips, whatever the image's own ratio", CanvasUnits::Dips, doubleDensity, QRect(10, 10, 20, 20)},
        {"pixels: one to one", CanvasUnits::Pixels, red, QRect(5, 5, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasRenderTarget target(50, 50, 192);
        target.SetUnits(c.units);
        target.DrawImage(c.image, QPointF(5, 5));
        const QImage& pixels = target.Bitmap();
        EXPECT_EQ(pixels.pixelColor(c.covered.topLeft()), QColor(Qt::red));
        EXPECT_EQ(pixels.pixelColor(c.covered.bottomRight()), QColor(Qt::red));
        EXPECT_EQ(pixels.pixelColor(c.covered.topLeft() - QPoint(1, 1)), QColor(Qt::transparent));
        // The bottom right of a QRect is its last pixel inside, so one step further is the first
        // that must stay untouched.
        EXPECT_EQ(pixels.pixelColor(c.covered.bottomRight() + QPoint(1, 1)), QColor(Qt::transparent));
    }

    // Scaling by a fraction blends: no hard nearest-pixel edges.
    CanvasRenderTarget target(40, 40, 144);
    QImage halves(2, 1, QImage::Format_ARGB32_Premultiplied);
    halves.setPixelColor(0, 0, Qt::black);
    halves.setPixelColor(1, 0, Qt::white);
    // The image is black up to x = 10 and white after it. At 144 dpi it is drawn 1.5 times as
    // large, so the centre of pixel 15 falls at 15.5 / 1.5 = 10.33 in the image, between the
    // centres of a black and a white column, and smooth scaling has to mix them.
    target.DrawImage(halves.scaled(20, 20), QPointF(0, 0));
    const QColor middle = target.Bitmap().pixelColor(15, 15);
    EXPECT_GT(middle.red(), 0);
    EXPECT_LT(middle.red(), 255);
}

TEST(CanvasRenderTarget, InkIsDrawnInDipsOrPixels) {
    struct Case {
        double dpi;
        CanvasUnits units;
        double scale;
    };
    const Case cases[] = {
        {96, CanvasUnits::Dips, 1}, {150, CanvasUnits::Dips, 150.0 / 96}, {150, CanvasUnits::Pixels, 1}};
    const QList<InkStrokePtr> ink{MakeStroke({At(20, 30), At(60, 30)}, Pen(QColor(200, 0, 0), 6))};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, scale " << c.scale);
        CanvasRenderTarget target(100, 100, c.dpi);
        target.SetUnits(c.units);
        target.DrawInk(ink);
        // Takes a place in the ink's own coordinates and finds its pixel. At scale 150 / 96 =
        // 1.5625, (40, 30) becomes (62.5, 46.875) and rounds to (63, 47).
        const auto pixel = [&](double x, double y) {
            return target.Bitmap().pixelColor(QPointF(x, y).toPoint() * c.scale);
        };
        EXPECT_EQ(pixel(40, 30), QColor(200, 0, 0));
        EXPECT_EQ(pixel(40, 40), QColor(Qt::transparent));
        // The stroke ends at 60 and its round cap at 63, so 70 is clear of it. Ink drawn at the
        // wrong scale would fail here or at the middle of the stroke.
        EXPECT_EQ(pixel(70, 30), QColor(Qt::transparent));

        target.Clear(Qt::white);
        target.DrawInk(ink);
        EXPECT_EQ(pixel(40, 30), QColor(200, 0, 0));
        EXPECT_EQ(pixel(40, 40), QColor(Qt::white));
    }
}

TEST(InkRenderer, PenColourAlphaAndTransformAreHonoured) {
    const QList<InkStrokePtr> ink{
        MakeStroke({At(20, 30), At(60, 30)}, Pen(QColor(0, 0, 255, 128))),
        MakeStroke({At(20, 30), At(60, 30)}, Pen(Qt::black), QTransform::fromTranslate(100, 100)),
    };
    const QImage picture = Render(ink);
    // With alpha 128 the white keeps 127 / 255 of its strength in red and green, giving 127, while
    // blue stays full.
    EXPECT_TRUE(ColorNear(picture.pixelColor(40, 30), QColor(127, 127, 255)));
    EXPECT_EQ(picture.pixelColor(140, 130), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(40, 130), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(140, 30), QColor(Qt::white));
}

TEST(InkRenderer, DrawsOnlyInsideThePaintersClip) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setClipRect(QRect(0, 0, 100, 100));
    // One pen stroke and one highlighter, because the two are blended differently and both have to
    // respect the clip. Each runs from inside it to well outside.
    InkRenderer::DrawInk(painter, {MakeStroke({At(20, 30), At(180, 30)}, Pen(Qt::black)),
                                   MakeStroke({At(20, 70), At(180, 70)}, Highlighter(Qt::yellow))});
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(150, 30), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(50, 70), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(150, 70), QColor(Qt::white));
}

// Yellow highlighter over white at half opacity.
const QColor HighlitWhite(255, 255, 127);

TEST(Highlighter, OverlappingStrokesOfOneColourDoNotDarken) {
    // The two bars cross at (100, 100). Blended one after the other, they would take blue from 255
    // to 127 and on to about 63 there, so a darkened crossing is far outside the tolerance.
    const InkStrokePtr across = MakeStroke({At(20, 100), At(180, 100)}, Highlighter(Qt::yellow));
    const InkStrokePtr down = MakeStroke({At(100, 20), At(100, 180)}, Highlighter(Qt::yellow));
    // Three segments that all pass over (100, 100), so the stroke lies on itself there.
    const InkStrokePtr scribbled =
        MakeStroke({At(20, 100), At(180, 100), At(30, 104), At(170, 96)}, Highlighter(Qt::yellow));
    // Covered once and apart from the others. It serves as the reference for an exact comparison,
    // which would catch a slight darkening that the tolerance lets through.
    const InkStrokePtr alone = MakeStroke({At(20, 160), At(60, 160)}, Highlighter(Qt::yellow));
    struct Case {
        const char* name;
        QList<InkStrokePtr> strokes;
    };
    const Case cases[] = {
        {"crossing", {across, down, alone}},
        {"one on top of the other", {across, across->Clone(), alone}},
        {"one stroke over itself", {scribbled, alone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = Render(c.strokes);
        EXPECT_TRUE(ColorNear(picture.pixelColor(100, 100), HighlitWhite));
        EXPECT_EQ(picture.pixelColor(100, 100), picture.pixelColor(40, 160));
    }
}

TEST(Highlighter, PenInkStaysOnTopWhicheverCameFirst) {
    const InkStrokePtr pen = MakeStroke({At(20, 100), At(180, 100)}, Pen(Qt::black, 6));
    const InkStrokePtr highlighter = MakeStroke({At(100, 20), At(100, 180)}, Highlighter(Qt::yellow));
    for (const QList<InkStrokePtr>& strokes : {QList{pen, highlighter}, QList{highlighter, pen}}) {
        const QImage picture = Render(strokes);
        // The match is exact: highlighter laid over the pen would tint the black, even with the
        // pen listed last or first.
        EXPECT_EQ(picture.pixelColor(100, 100), QColor(Qt::black));
        EXPECT_TRUE(ColorNear(picture.pixelColor(100, 50), HighlitWhite));
    }
}

TEST(Highlighter, BackgroundShowsThrough) {
    struct Case {
        QColor color;
        QColor expected;
    };
    // Over blue: yellow at half opacity, and at a quarter when its colour is half transparent.
    const Case cases[] = {{Qt::yellow, QColor(127, 127, 128)}, {QColor(255, 255, 0, 128), QColor(64, 64, 191)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.color.name(QColor::HexArgb)));
        const QImage picture = Render({MakeStroke({At(20, 100), At(180, 100)}, Highlighter(c.color))}, Qt::blue);
        EXPECT_TRUE(ColorNear(picture.pixelColor(100, 100), c.expected, 3));
    }
}

TEST(Highlighter, LaterColourCoversEarlierWhereTheyCross) {
    const QImage picture = Render({MakeStroke({At(20, 100), At(180, 100)}, Highlighter(Qt::yellow)),
                                   MakeStroke({At(100, 20), At(100, 180)}, Highlighter(Qt::green))});
    // The later colour replaces the earlier one before the result is blended with the page, so
    // blue is 127 as for green alone on white. Blending green over the yellow already there would
    // bring it down to about 63.
    EXPECT_TRUE(ColorNear(picture.pixelColor(100, 100), QColor(127, 255, 127)));
    EXPECT_TRUE(ColorNear(picture.pixelColor(50, 100), HighlitWhite));
}

TEST(Highlighter, LayerLinesUpWithThePaintersDevice) {
    struct Case {
        const char* name;
        qreal devicePixelRatio;
        QTransform transform;
    };
    const Case cases[] = {
        {"plain", 1, {}},
        {"scaled", 1, QTransform::fromScale(150.0 / 96, 150.0 / 96)},
        {"moved", 1, QTransform::fromTranslate(13, -7)},
        {"double density device", 2, {}},
        {"double density, moved", 2, QTransform::fromTranslate(3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.devicePixelRatio);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setTransform(c.transform);
        // Includes the device pixel ratio as well as the transform just set, so one mapping finds
        // the right pixels in every case of the table.
        const QTransform toPixels = painter.deviceTransform();
        InkRenderer::DrawInk(painter, {MakeStroke({At(40, 100), At(140, 100)}, Highlighter(Qt::yellow, 20)),
                                       MakeStroke({At(60, 100), At(60, 110)}, Pen(Qt::black, 2))});
        painter.end();
        const auto pixel = [&](double x, double y) { return image.pixelColor(toPixels.map(QPointF(x, y)).toPoint()); };
        // The band runs from 90 to 110. The probes lie 1.5 units inside each edge and 2 units
        // outside it, so highlighter ink that is shifted or scaled by a few units fails at one of
        // them.
        EXPECT_TRUE(ColorNear(pixel(100, 100), HighlitWhite));
        EXPECT_TRUE(ColorNear(pixel(100, 91.5), HighlitWhite));
        EXPECT_TRUE(ColorNear(pixel(100, 108.5), HighlitWhite));
        EXPECT_EQ(pixel(100, 88), QColor(Qt::white));
        EXPECT_EQ(pixel(100, 112), QColor(Qt::white));
        EXPECT_EQ(pixel(60, 105), QColor(Qt::black));
    }
}

TEST(Highlighter, RecordedPicturesDoNotDarkenEither) {
    // A round tip beside the rectangular ones, all in the same yellow, so that outlines of
    // different nibs have to merge without darkening.
    InkDrawingAttributes round = Highlighter(Qt::yellow);
    round.PenTip = PenTipShape::Circle;
    QPicture recording;
    QPainter recorder(&recording);
    InkRenderer::DrawInk(
        recorder, {MakeStroke({At(20, 100), At(180, 100)}, Highlighter(Qt::yellow)),
                   MakeStroke({At(100, 20), At(100, 180)}, round),
                   // Mirrored: its outline winds the other way round.
                   MakeStroke({At(20, 150), At(180, 150)}, round, QTransform::fromScale(-1, 1).translate(-200, 0)),
                   MakeStroke({At(20, 100), At(180, 100)}, Pen(Qt::black, 4))});
    recorder.end();

    QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter player(&picture);
    // What the recording holds is judged by playing it back on white, since a QPicture has no
    // pixels of its own to read.
    player.drawPicture(0, 0, recording);
    player.end();
    EXPECT_TRUE(ColorNear(picture.pixelColor(100, 150), HighlitWhite));
    // Crossed and single places must match exactly: first where the mirrored stroke meets the
    // vertical one, then where the horizontal one does. The second pair is read at y = 108, inside
    // the band but clear of the pen line, which covers only 98 to 102.
    EXPECT_EQ(picture.pixelColor(100, 150), picture.pixelColor(50, 150));
    EXPECT_EQ(picture.pixelColor(100, 108), picture.pixelColor(50, 108));
    EXPECT_EQ(picture.pixelColor(100, 100), QColor(Qt::black));
}

} // namespace
