/*
 * Builds test strokes in stages and keeps the exact geometry beside each one. A shape starts as a
 * small model, is turned, scaled and placed on the page, gets soft corners and bowed sides, is
 * traced once around and is finally sampled with tremor. Ink that is no shape skips the outline
 * and tracing stages and goes from the placed model straight to the pen. The stages draw from one
 * random generator handed along by reference, so adding, removing or moving a draw changes the
 * fixtures that come after it.
 */
#pragma once

// Hand-drawn-looking strokes with known truth, made from fixed seeds: shapes
// with tremor, rounded corners, bowed sides, a closing gap or an overshoot,
// any rotation, size and start; and ink that is no shape (words, lines,
// arcs, scribbles, spirals, check marks).
#include "platform/ink/ShapeRecognizer.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace mq::testing {

// Coarser than the recogniser's kinds, so a result can be judged by family even where the exact
// kind differs.
enum class ShapeFamily { None, Triangle, Quadrilateral, Pentagon, Hexagon, Ellipse };

// A square taken for a rectangle still gives Quadrilateral, and a circle taken for an ellipse
// still gives Ellipse. Drawing gives None.
inline ShapeFamily FamilyOf(platform::InkAnalysisDrawingKind kind) {
    using K = platform::InkAnalysisDrawingKind;
    // With no default branch, compilers that check switches over enums can warn here when a kind
    // is added.
    switch (kind) {
    case K::Triangle:
    case K::IsoscelesTriangle:
    case K::EquilateralTriangle:
    case K::RightTriangle:
        return ShapeFamily::Triangle;
    case K::Quadrilateral:
    case K::Rectangle:
    case K::Square:
    case K::Diamond:
    case K::Trapezoid:
    case K::Parallelogram:
        return ShapeFamily::Quadrilateral;
    case K::Pentagon:
        return ShapeFamily::Pentagon;
    case K::Hexagon:
        return ShapeFamily::Hexagon;
    case K::Circle:
    case K::Ellipse:
        return ShapeFamily::Ellipse;
    case K::Drawing:
        break;
    }
    return ShapeFamily::None;
}

struct ShapeFixture {
    std::string Name;
    // Keeps this default for ink that is no shape, so the expected answer there is Drawing.
    platform::InkAnalysisDrawingKind Kind = platform::InkAnalysisDrawingKind::Drawing;
    // For polygons and ink that is no shape, the larger side of the bounds after rotation; for
    // ellipses, the long axis. Tremor and overshoot come on top.
    double Size = 0;
    // Polygons: the sharp corners the rounded ones stand for, in order.
    std::vector<QPointF> Corners;
    // Ellipses: the true centre and axis-aligned bounds.
    QPointF Center;
    // Computed from the smooth ellipse, before lumps, drift and tremor, so the stroke may reach
    // slightly past it.
    QRectF Bounds;
    // The samples in drawing order. The last one need not meet the first, even for a closed shape.
    std::vector<QPointF> Stroke;
};

// Each draw advances the engine, so this is passed by reference; a copy would hand out the same
// numbers twice.
class ShapeRandom {
public:
    explicit ShapeRandom(std::uint32_t seed) : _engine(seed) {}
    // Not std::uniform_real_distribution: its output differs between
    // standard libraries, and the fixtures must not.
    double Uniform(double low, double high) { return low + (high - low) * (_engine() / 4294967296.0); }
    // Uniform(0, 1) can be 0 but not 1, so a p of 0 is never true and a p of 1 always is.
    bool Chance(double p) { return Uniform(0, 1) < p; }
    double Sign() { return Chance(0.5) ? 1 : -1; }
    // Spreads the values evenly over ratios, not differences. Between 40 and 600 half of them fall
    // below about 155, so small shapes are well represented. Both limits must be above zero.
    double LogUniform(double low, double high) { return std::exp(Uniform(std::log(low), std::log(high))); }

private:
    std::mt19937 _engine;
};

namespace shapefixtures {

constexpr double Pi = std::numbers::pi;
constexpr double Degree = Pi / 180;

inline double Distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A polyline walked by arc length.
class Path {
public:
    // Needs at least two different points. A closed path repeats its first point at the end, which
    // makes the closing side a segment like the others.
    Path(std::vector<QPointF> points, bool closed) : _points(std::move(points)), _closed(closed) {
        if (_closed)
            _points.push_back(_points.front());
        // Holds the distance walked up to each point, so it has as many entries as _points. A
        // closed unit square has five points and the lengths 0, 1, 2, 3, 4.
        _lengths.push_back(0);
        for (std::size_t i = 1; i < _points.size(); ++i)
            _lengths.push_back(_lengths.back() + Distance(_points[i - 1], _points[i]));
    }
    double Length() const { return _lengths.back(); }
    QPointF At(double s) const {
        // Wraps in both directions, since floor rounds down: on an outline of length 4, s = -1
        // becomes 3. An open path is clamped to its ends instead.
        if (_closed)
            s -= std::floor(s / Length()) * Length();
        s = std::clamp(s, 0.0, Length());
        // Finds the first point that lies farther along than s, which is the end of the segment
        // that holds s. For s = 2.5 on the unit square that is point 3, and t becomes 0.5.
        const auto it = std::upper_bound(_lengths.begin(), _lengths.end(), s);
        // At the very end of the path no length is greater than s, and without the clamp the index
        // would run past the last point.
        const std::size_t i = std::clamp<std::size_t>(it - _lengths.begin(), 1, _points.size() - 1);
        const double segment = _lengths[i] - _lengths[i - 1];
        // Repeated points make segments of length zero, which would otherwise divide by zero.
        const double t = segment > 0 ? (s - _lengths[i - 1]) / segment : 0;
        return _points[i - 1] + (_points[i] - _points[i - 1]) * t;
    }

private:
    std::vector<QPointF> _points;
    // Never decreases, which the binary search in At relies on.
    std::vector<double> _lengths;
    bool _closed;
};

// Samples a path the way a pen does: uneven steps of 1 to 4 units, a slow
// wobble and a fine jitter.
inline std::vector<QPointF> Pen(const Path& path, double size, ShapeRandom& random) {
    // The fixed 0.3 keeps the tremor visible on small shapes. At size 100 the amplitude is between
    // 0.4 and 0.8.
    const double amplitude = size * random.Uniform(0.001, 0.005) + 0.3;
    // These are wavelengths along the path: 8 to 30 % of the size for the slow wobble, and 2 to 6
    // % for the faster one on the next line.
    const double slowX = size * random.Uniform(0.08, 0.3), slowY = size * random.Uniform(0.08, 0.3);
    const double fastX = size * random.Uniform(0.02, 0.06), fastY = size * random.Uniform(0.02, 0.06);
    // Separate phases for x and y keep the two axes from swinging together, which would push the
    // wobble along one diagonal.
    const double phase[4] = {random.Uniform(0, 2 * Pi), random.Uniform(0, 2 * Pi), random.Uniform(0, 2 * Pi),
                             random.Uniform(0, 2 * Pi)};
    std::vector<QPointF> stroke;
    const auto sampleAt = [&](double s) {
        const QPointF wobble(
            amplitude * (std::sin(2 * Pi * s / slowX + phase[0]) + 0.4 * std::sin(2 * Pi * s / fastX + phase[1])),
            amplitude * (std::sin(2 * Pi * s / slowY + phase[2]) + 0.4 * std::sin(2 * Pi * s / fastY + phase[3])));
        const QPointF jitter(random.Uniform(-0.25, 0.25), random.Uniform(-0.25, 0.25));
        stroke.push_back(path.At(s) + wobble + jitter);
    };
    // A new step is drawn for each sample, which makes the spacing uneven.
    for (double s = 0; s < path.Length(); s += random.Uniform(1, 4))
        sampleAt(s);
    // The loop stops before the full length, so the end point is added here; otherwise the stroke
    // could end up to one step short.
    sampleAt(path.Length());
    return stroke;
}

// Goes once around a closed outline from any point in either direction,
// stopping short of the start or running past it by up to 8 % of the
// outline, the end drifting off the line a little.
inline std::vector<QPointF> TraceClosed(const std::vector<QPointF>& outline, double size, ShapeRandom& random) {
    const Path closed(outline, true);
    const double perimeter = closed.Length();
    const double start = random.Uniform(0, perimeter);
    const double direction = random.Sign();
    // Between 92 and 108 % of the way round: below the perimeter the stroke leaves a gap, above it
    // the stroke runs over its own start.
    const double travel = perimeter * (1 + random.Uniform(-0.08, 0.08));
    const double driftAngle = random.Uniform(0, 2 * Pi);
    const QPointF drift = QPointF(std::cos(driftAngle), std::sin(driftAngle)) * size * random.Uniform(0, 0.02);
    std::vector<QPointF> dense;
    for (double u = 0; u <= travel; u += 0.5) {
        // Stays 0 for the first 90 % of the perimeter and reaches 1 at the full round. A stroke
        // that stops at 92 % has a fifth of the drift, and one that overshoots carries all of it
        // and so runs beside its start, not on it.
        const double ramp = std::clamp((u - 0.9 * perimeter) / (0.1 * perimeter), 0.0, 1.0);
        // The position may fall below zero or beyond the perimeter, depending on start and
        // direction; the closed path wraps it.
        dense.push_back(closed.At(start + direction * u) + drift * ramp);
    }
    // Passed on as an open path, or the gap at the end would be closed with a straight line.
    return Pen(Path(dense, false), size, random);
}

// Maps a model drawn around the origin to the page: rotated, scaled so its
// larger extent is `size`, and put somewhere on the page.
inline QTransform PlaceOnPage(const std::vector<QPointF>& model, double rotation, double size, ShapeRandom& random) {
    QTransform rotate;
    rotate.rotateRadians(rotation);
    QRectF bounds;
    for (const QPointF& p : model)
        bounds = bounds.united(QRectF(rotate.map(p), QSizeF(1e-9, 1e-9)));
    // Measured after the rotation, so size is the extent seen on the page and not that of the
    // upright model.
    const double scale = size / std::max(bounds.width(), bounds.height());
    const QPointF target(random.Uniform(400, 1500), random.Uniform(300, 800));
    QTransform place;
    // Qt applies the call made last to the point first. So the middle of the bounds goes to the
    // origin, then the scale is applied, then the move to the target.
    place.translate(target.x(), target.y());
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    // In Qt the left factor acts first, so the model is turned before it is placed, matching the
    // bounds measured above.
    return rotate * place;
}

// The outline of a polygon as a person draws it: each corner rounded by a
// quadratic curve over up to 12 % of its sides, each side bowed by up to
// 2.5 % of its length.
inline std::vector<QPointF> HandDrawnPolygon(const std::vector<QPointF>& corners, ShapeRandom& random) {
    const std::size_t k = corners.size();
    // Drawn for all corners up front, because each side also needs the rounding of the corner at
    // its far end. At 12 % at most, the two curves on a side cannot meet: at least 76 % of it
    // remains.
    std::vector<double> rounding(k);
    for (double& r : rounding)
        r = random.Uniform(0, 0.12);
    std::vector<QPointF> outline;
    for (std::size_t i = 0; i < k; ++i) {
        const QPointF c = corners[i];
        const QPointF previous = corners[(i + k - 1) % k];
        const QPointF next = corners[(i + 1) % k];
        // The curve starts on the side coming in and ends on the side going out, at the same
        // fraction of each.
        const QPointF p1 = c + (previous - c) * rounding[i];
        const QPointF p2 = c + (next - c) * rounding[i];
        for (int j = 0; j <= 8; ++j) {
            const double t = j / 8.0;
            // A quadratic curve with the sharp corner as its control point. Halfway it lies at a
            // quarter of p1, half of c and a quarter of p2, so it cuts the corner without touching
            // it.
            outline.push_back(p1 * (1 - t) * (1 - t) + c * 2 * t * (1 - t) + p2 * t * t);
        }
        // The same point where the curve of the next corner begins, so side and curve join without
        // a jump.
        const QPointF end = next + (c - next) * rounding[(i + 1) % k];
        const double length = Distance(p2, end);
        // A unit vector across the side. The lower limit avoids dividing by zero when the side has
        // no length.
        const QPointF normal = QPointF(-(end - p2).y(), (end - p2).x()) / std::max(length, 1e-9);
        // Measured on the full side from corner to corner: one of 200 units bows by up to 5, to
        // either side.
        const double bow = random.Uniform(-0.025, 0.025) * Distance(c, next);
        // One point about every 2 units, and at least one between the ends however short the side
        // is.
        const int steps = std::max(2, static_cast<int>(length / 2));
        // Both ends are left out, because the corner curves supply them.
        for (int j = 1; j < steps; ++j) {
            const double t = static_cast<double>(j) / steps;
            // The factor 4t(1 - t) is 0 at both ends and 1 in the middle, so bow is the greatest
            // distance from the straight side.
            outline.push_back(p2 + (end - p2) * t + normal * (bow * 4 * t * (1 - t)));
        }
    }
    return outline;
}

inline ShapeFixture PolygonFixture(std::string name, platform::InkAnalysisDrawingKind kind,
                                   const std::vector<QPointF>& model, double rotation, ShapeRandom& random) {
    ShapeFixture fixture;
    fixture.Name = std::move(name);
    fixture.Kind = kind;
    fixture.Size = random.LogUniform(40, 600);
    const QTransform place = PlaceOnPage(model, rotation, fixture.Size, random);
    // The corners are placed on the page before the outline is drawn. They serve as the known
    // truth, and the point spacing in HandDrawnPolygon is meant in page units.
    for (const QPointF& p : model)
        fixture.Corners.push_back(place.map(p));
    fixture.Stroke = TraceClosed(HandDrawnPolygon(fixture.Corners, random), fixture.Size, random);
    return fixture;
}

inline ShapeFixture EllipseFixture(std::string name, platform::InkAnalysisDrawingKind kind, double aspect,
                                   ShapeRandom& random) {
    ShapeFixture fixture;
    fixture.Name = std::move(name);
    fixture.Kind = kind;
    fixture.Size = random.LogUniform(40, 600);
    // Half a turn covers every position, as an ellipse looks the same after 180 degrees.
    const double rotation = random.Uniform(0, Pi);
    const double a = fixture.Size / 2;
    // With an aspect of 1 or more, a is the long half axis and b the short one.
    const double b = a / aspect;
    fixture.Center = QPointF(random.Uniform(400, 1500), random.Uniform(300, 800));
    // The half extents of a turned ellipse. With a = 100, b = 50 and a quarter turn they come out
    // as 50 wide and 100 high.
    const double halfWidth = std::hypot(a * std::cos(rotation), b * std::sin(rotation));
    const double halfHeight = std::hypot(a * std::sin(rotation), b * std::cos(rotation));
    fixture.Bounds = QRectF(fixture.Center - QPointF(halfWidth, halfHeight), QSizeF(2 * halfWidth, 2 * halfHeight));
    // A lumpy hand: the radius swells and shrinks by up to 2 %.
    const int lobes = 2 + static_cast<int>(random.Uniform(0, 3));
    const double lump = random.Uniform(0, 0.02);
    const double lumpPhase = random.Uniform(0, 2 * Pi);
    std::vector<QPointF> outline;
    // Half a degree apart. The point at 360 degrees is left out, since the closed path adds its
    // own way back to the first.
    for (int i = 0; i < 720; ++i) {
        const double t = 2 * Pi * i / 720;
        // The number of lobes is a whole number, 2 to 4, so the radius at the end of the round
        // matches the one at its start.
        const double r = 1 + lump * std::sin(lobes * t + lumpPhase);
        const QPointF p(a * r * std::cos(t), b * r * std::sin(t));
        outline.push_back(fixture.Center + QPointF(p.x() * std::cos(rotation) - p.y() * std::sin(rotation),
                                                   p.x() * std::sin(rotation) + p.y() * std::cos(rotation)));
    }
    fixture.Stroke = TraceClosed(outline, fixture.Size, random);
    return fixture;
}

// Corners lie around the unit circle, each with its own error in radius and angle (radians). The
// angle error must stay below half the spacing of the corners, or two of them could change places.
inline std::vector<QPointF> RegularPolygon(int sides, double radiusJitter, double angleJitter, ShapeRandom& random) {
    std::vector<QPointF> corners;
    for (int i = 0; i < sides; ++i) {
        const double angle = 2 * Pi * i / sides + random.Uniform(-angleJitter, angleJitter);
        const double radius = 1 + random.Uniform(-radiusJitter, radiusJitter);
        corners.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    return corners;
}

// A triangle with the given angles (radians) at its first two corners.
inline std::vector<QPointF> TriangleWithAngles(double a, double b) {
    const double c = Pi - a - b;
    // By the law of sines, with the first side of length 1. Two angles of 60 degrees give a side
    // of 1 and the third corner at (0.5, 0.866). The two angles must add up to less than 180
    // degrees.
    const double sideB = std::sin(b) / std::sin(c);
    return {QPointF(0, 0), QPointF(1, 0), QPointF(sideB * std::cos(a), sideB * std::sin(a))};
}

// The result lies between 0 and 180 degrees. A corner that turns inwards gives the angle on its
// other side, 90 for 270, so convexity has to be tested separately.
inline double InteriorAngle(QPointF previous, QPointF corner, QPointF next) {
    const QPointF u = previous - corner;
    const QPointF v = next - corner;
    return std::abs(std::atan2(u.x() * v.y() - u.y() * v.x(), u.x() * v.x() + u.y() * v.y()));
}

// Ignores which way the lines run: the result is 0 to 90 degrees, and opposite sides of a square
// give 0. Rounding could push the quotient just over 1, where asin has no result, hence the limit.
inline double LineAngle(QPointF u, QPointF v) {
    return std::asin(
        std::min(1.0, std::abs(u.x() * v.y() - u.y() * v.x()) / (std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y()))));
}

// A convex quadrilateral with no parallel sides.
inline std::vector<QPointF> IrregularQuadrilateral(ShapeRandom& random) {
    for (;;) {
        std::vector<QPointF> q{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Moves each corner of the square by up to 0.6 both ways. That leaves it in its own
        // quadrant, so the order of the corners survives.
        for (QPointF& p : q)
            p += QPointF(random.Uniform(-0.6, 0.6), random.Uniform(-0.6, 0.6));
        // Both pairs of opposite sides must be more than 18 degrees from parallel, or the shape
        // could pass for a trapezoid or a parallelogram.
        bool good =
            LineAngle(q[1] - q[0], q[3] - q[2]) > 18 * Degree && LineAngle(q[2] - q[1], q[0] - q[3]) > 18 * Degree;
        for (int i = 0; i < 4 && good; ++i) {
            const double angle = InteriorAngle(q[(i + 3) % 4], q[i], q[(i + 1) % 4]);
            const QPointF u = q[i] - q[(i + 3) % 4];
            const QPointF v = q[(i + 1) % 4] - q[i];
            // A positive cross product at each corner means the outline turns the same way
            // throughout, so it is convex. The angle limits keep out spikes and corners that are
            // nearly flat.
            good = u.x() * v.y() - u.y() * v.x() > 0 && angle > 45 * Degree && angle < 135 * Degree;
        }
        if (good)
            return q;
    }
}

// Three different angles, none near a right angle, sides clearly unequal.
inline std::vector<QPointF> ScaleneTriangle(ShapeRandom& random) {
    for (;;) {
        const double a = random.Uniform(25, 80) * Degree;
        const double b = random.Uniform(25, 80) * Degree;
        const double c = Pi - a - b;
        // Sides are proportional to the sines of their opposite angles, so these can be compared
        // without building the triangle.
        const double sides[3] = {std::sin(a), std::sin(b), std::sin(c)};
        // The first two angles are at most 80 degrees, so just the third could come close to 90
        // and needs the check.
        bool good = c > 25 * Degree && c < 125 * Degree && std::abs(c - Pi / 2) > 20 * Degree;
        for (int i = 0; i < 3 && good; ++i)
            good = std::max(sides[i], sides[(i + 1) % 3]) > 1.18 * std::min(sides[i], sides[(i + 1) % 3]);
        if (good)
            return TriangleWithAngles(a, b);
    }
}

} // namespace shapefixtures

// Several hundred shapes over every kind the recogniser names, with the
// kind each was meant as.
inline std::vector<ShapeFixture> MakeShapeFixtures(int perKind, std::uint32_t seed) {
    using namespace shapefixtures;
    using K = platform::InkAnalysisDrawingKind;
    // Each round of the loop adds fourteen fixtures, so the result holds 14 x perKind of them,
    // with the kinds mixed in turn.
    std::vector<ShapeFixture> fixtures;
    ShapeRandom random(seed);
    const auto anyRotation = [&random] { return random.Uniform(0, 2 * Pi); };
    for (int i = 0; i < perKind; ++i) {
        fixtures.push_back(PolygonFixture("equilateral", K::EquilateralTriangle,
                                          RegularPolygon(3, 0.02, 2 * Degree, random), anyRotation(), random));
        // Narrow or wide, with nothing in between: an apex near 60 degrees would be equilateral
        // and one near 90 a right triangle. The base angles come out as 69 to 75 or 30 to 40
        // degrees.
        const double apex = random.Chance(0.5) ? random.Uniform(30, 42) : random.Uniform(100, 120);
        fixtures.push_back(PolygonFixture("isosceles", K::IsoscelesTriangle,
                                          TriangleWithAngles((180 - apex) / 2 * Degree, (180 - apex) / 2 * Degree),
                                          anyRotation(), random));
        // At 1 both legs are equal. Such a triangle is also isosceles, but it is still listed as a
        // right triangle.
        const double leg = random.Uniform(1, 2.5);
        fixtures.push_back(
            PolygonFixture("right triangle", K::RightTriangle, {{0, 0}, {leg, 0}, {0, 1}}, anyRotation(), random));
        fixtures.push_back(PolygonFixture("triangle", K::Triangle, ScaleneTriangle(random), anyRotation(), random));

        // A square standing on a corner is a diamond; keep clear of the
        // tilts in between, where either name is fair.
        const double tilt = random.Chance(0.7) ? random.Uniform(-22, 22) : random.Uniform(37, 53);
        // The tilt is at most 22 or at least 37 degrees either way, so the limit of 30 splits the
        // two groups clearly. The added quarter turns leave the look unchanged and just move the
        // first corner.
        fixtures.push_back(
            PolygonFixture("square", std::abs(tilt) > 30 ? K::Diamond : K::Square, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                           tilt * Degree + random.Sign() * Pi / 2 * static_cast<int>(random.Uniform(0, 4)), random));
        // Starting at 1.4 keeps the rectangles well away from squares.
        const double aspect = random.Uniform(1.4, 3);
        fixtures.push_back(PolygonFixture("rectangle", K::Rectangle, {{0, 0}, {aspect, 0}, {aspect, 1}, {0, 1}},
                                          anyRotation(), random));
        // All four sides have length 1, and the angle stays well below 90 degrees, so this is a
        // diamond at any rotation.
        const double acute = random.Uniform(45, 72) * Degree;
        fixtures.push_back(
            PolygonFixture("rhombus", K::Diamond,
                           {{0, 0}, {1, 0}, {1 + std::cos(acute), std::sin(acute)}, {std::cos(acute), std::sin(acute)}},
                           anyRotation(), random));
        // The upper corners stay between 0.05 and 0.95 of the base, even with the largest offset.
        // Both legs therefore lean inwards and cannot be parallel to each other.
        const double top = random.Uniform(0.35, 0.6);
        const double offset = random.Uniform(-0.15, 0.15);
        const double height = random.Uniform(0.5, 0.9);
        fixtures.push_back(
            PolygonFixture("trapezoid", K::Trapezoid,
                           {{0, 0}, {1, 0}, {(1 + top) / 2 + offset, height}, {(1 - top) / 2 + offset, height}},
                           anyRotation(), random));
        // A side of at most 0.75 against a base of 1 rules out a rhombus, and a lean of at least
        // 20 degrees rules out a rectangle.
        const double side = random.Uniform(0.45, 0.75);
        const double skew = random.Uniform(20, 40) * Degree;
        const QPointF up(side * std::sin(skew), side * std::cos(skew));
        fixtures.push_back(PolygonFixture("parallelogram", K::Parallelogram, {{0, 0}, {1, 0}, QPointF(1, 0) + up, up},
                                          anyRotation(), random));
        fixtures.push_back(
            PolygonFixture("quadrilateral", K::Quadrilateral, IrregularQuadrilateral(random), anyRotation(), random));
        fixtures.push_back(PolygonFixture("pentagon", K::Pentagon, RegularPolygon(5, 0.08, 6 * Degree, random),
                                          anyRotation(), random));
        fixtures.push_back(
            PolygonFixture("hexagon", K::Hexagon, RegularPolygon(6, 0.06, 4 * Degree, random), anyRotation(), random));
        // Up to 6 % out of round still counts as a circle. Ellipses begin at 1.4, which leaves a
        // gap where either name could be argued.
        fixtures.push_back(EllipseFixture("circle", K::Circle, random.Uniform(1, 1.06), random));
        fixtures.push_back(EllipseFixture("ellipse", K::Ellipse, random.Uniform(1.4, 3), random));
    }
    return fixtures;
}

// Ink that is no shape, each named for what it is.
inline std::vector<ShapeFixture> MakeNonShapeFixtures(int perKind, std::uint32_t seed) {
    using namespace shapefixtures;
    std::vector<ShapeFixture> fixtures;
    ShapeRandom random(seed);
    // Takes a model of any scale and makes an open stroke of it. Kind stays Drawing and Corners
    // stays empty, and the model is a copy, so placing it in position does not touch the caller's
    // points.
    const auto add = [&](std::string name, std::vector<QPointF> model, double rotation) {
        ShapeFixture fixture;
        fixture.Name = std::move(name);
        fixture.Size = random.LogUniform(40, 600);
        const QTransform place = PlaceOnPage(model, rotation, fixture.Size, random);
        for (QPointF& p : model)
            p = place.map(p);
        fixture.Stroke = Pen(Path(model, false), fixture.Size, random);
        fixtures.push_back(std::move(fixture));
    };
    for (int i = 0; i < perKind; ++i) {
        // Cursive words: a loop or a hump per letter over a wavy baseline.
        for (int w = 0; w < 2; ++w) {
            // Three to eight letters, each one full turn of t in the loop below.
            const int letters = 3 + static_cast<int>(random.Uniform(0, 6));
            const double advance = random.Uniform(0.5, 1.3);
            const double loopiness = random.Uniform(0.6, 1.4);
            const double phase = random.Uniform(0, 2 * Pi);
            std::vector<QPointF> word;
            for (double t = 0; t < 2 * Pi * letters; t += 0.02) {
                // Between 1 and 1.8, changing slowly along the word, so some letters stand taller
                // than others.
                const double tall = 1 + 0.8 * std::max(0.0, std::sin(0.7 * t + phase));
                // Where loopiness exceeds advance the pen runs backwards for part of each turn and
                // makes a loop; otherwise it makes a hump. The minus sign raises the letters,
                // since y grows downwards on the page.
                word.emplace_back(advance * t - loopiness * std::sin(t),
                                  -tall * (1 - std::cos(t)) + 0.25 * std::sin(2.3 * t + phase));
            }
            // Words are tilted by 15 degrees at most, while most of the other ink may lie at any
            // angle.
            add("cursive word", word, random.Uniform(-15, 15) * Degree);
        }
        {
            // The greatest distance from the straight line, up to 4 % of its length.
            const double bend = random.Uniform(-0.04, 0.04);
            std::vector<QPointF> line;
            for (double t = 0; t <= 1; t += 0.01)
                line.emplace_back(t, bend * 4 * t * (1 - t));
            if (random.Chance(0.3)) {
                // Drawn there and back again, a hair beside itself.
                for (double t = 1; t >= 0; t -= 0.01)
                    line.emplace_back(t, bend * 4 * t * (1 - t) + 0.015);
            }
            add("line", line, random.Uniform(0, 2 * Pi));
        }
        {
            // At most three quarters of a round, so a clear opening remains and the arc is not an
            // ellipse.
            const double sweep = random.Uniform(30, 270) * Degree;
            const double aspect = random.Chance(0.5) ? 1 : random.Uniform(1.2, 2);
            std::vector<QPointF> arc;
            for (double t = 0; t <= sweep; t += 0.01)
                arc.emplace_back(aspect * std::cos(t), std::sin(t));
            add("arc", arc, random.Uniform(0, 2 * Pi));
        }
        {
            std::vector<QPointF> scribble;
            if (random.Chance(0.5)) {
                // Hatching back and forth while moving along.
                const double rows = random.Uniform(4, 12);
                // 501 points in all. Even at 12 rows each swing gets about 40 of them, enough to
                // keep the turns round.
                for (double t = 0; t <= 1; t += 0.002)
                    scribble.emplace_back(std::sin(2 * Pi * rows * t) + 0.1 * std::sin(13 * t), t);
            } else {
                // A knot of loops: two sines whose periods do not match.
                const double fx = 1 + static_cast<int>(random.Uniform(1, 4));
                // One or two more than fx, so the two frequencies always differ and the curve
                // crosses itself instead of tracing a plain ellipse.
                const double fy = fx + 1 + static_cast<int>(random.Uniform(0, 2));
                const double px = random.Uniform(0, 2 * Pi);
                // Both frequencies are whole numbers, so exactly one turn brings the pen back to
                // its start. About half of the knots thus close like a shape, and still are none.
                const double turns = random.Chance(0.5) ? 1 : random.Uniform(0.6, 1.5);
                for (double t = 0; t <= 2 * Pi * turns; t += 0.005)
                    scribble.emplace_back(std::sin(fx * t + px), std::sin(fy * t));
            }
            add("scribble", scribble, random.Uniform(0, 2 * Pi));
        }
        {
            const double turns = random.Uniform(1.5, 4);
            const double inner = random.Uniform(0, 0.3);
            const double aspect = random.Uniform(1, 1.5);
            std::vector<QPointF> spiral;
            for (double t = 0; t <= 2 * Pi * turns; t += 0.01) {
                // Grows evenly from inner to 1 over all the turns, of which there are at least one
                // and a half.
                const double r = inner + (1 - inner) * t / (2 * Pi * turns);
                spiral.emplace_back(aspect * r * std::cos(t), r * std::sin(t));
            }
            // Half of the spirals are drawn from the outside in, so neither direction is favoured.
            if (random.Chance(0.5))
                std::reverse(spiral.begin(), spiral.end());
            add("spiral", spiral, random.Uniform(0, 2 * Pi));
        }
        {
            const double shortArm = random.Uniform(0.25, 0.5);
            const double angle = random.Uniform(70, 110) * Degree;
            std::vector<QPointF> check;
            // The short arm comes down from the upper left and ends at the origin, where the long
            // arm starts. The order matters, as the points form a single stroke.
            for (double t = 0; t <= 1; t += 0.01)
                check.emplace_back(-shortArm * (1 - t) * std::cos(angle / 2),
                                   -shortArm * (1 - t) * std::sin(angle / 2));
            // The factor 1.1 makes the long arm slightly steeper than the short one, so the mark
            // is not symmetrical about its corner.
            for (double t = 0; t <= 1; t += 0.01)
                check.emplace_back(t * std::cos(angle / 2), -t * std::sin(angle / 2) * 1.1);
            // Kept within 30 degrees of upright.
            add("check mark", check, random.Uniform(-30, 30) * Degree);
        }
    }
    return fixtures;
}

} // namespace mq::testing
