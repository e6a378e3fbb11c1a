#include "platform/ink/InkOutline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace mq::platform::InkOutline {

namespace {

constexpr double Pi = std::numbers::pi;
// How far the flattened centre line of a smoothed stroke may stray from the
// curve, in page units: well under a pixel even zoomed in several times.
constexpr double CurveTolerance = 0.02;
constexpr int MaxPiecesPerSpan = 64;
// Arcs narrower than this (radians) are drawn as their chord: the gap is
// about a thousandth of the radius.
constexpr double ChordAngle = 0.1;
// Centres closer than this (page units) are one centre.
constexpr double SameCentre = 1e-6;

// One imprint of the nib: its centre and half extents (equal for a circle).
struct Stamp {
    QPointF Centre;
    double HalfWidth;
    double HalfHeight;
};

double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}
double Dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}
double Length(QPointF v) {
    return std::hypot(v.x(), v.y());
}
bool IsFinite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

std::vector<Stamp> StampsOf(const InkPointList& points, const InkDrawingAttributes& attributes, bool rectangle) {
    const double halfWidth = attributes.Size.width() / 2;
    const double halfHeight = rectangle ? attributes.Size.height() / 2 : halfWidth;
    std::vector<Stamp> stamps;
    stamps.reserve(points.size());
    for (const InkPoint& point : points) {
        if (!IsFinite(point.Position))
            continue;
        double factor = 1;
        if (!attributes.IgnorePressure)
            factor *= PressureFactor(point.Pressure);
        if (!attributes.IgnoreTilt)
            factor *= TiltFactor(point.TiltX, point.TiltY);
        stamps.push_back({point.Position, halfWidth * factor, halfHeight * factor});
    }
    return stamps;
}

// One imprint per place: a curve through the centres needs distinct centres.
std::vector<Stamp> OnePerPlace(const std::vector<Stamp>& stamps) {
    std::vector<Stamp> places;
    places.reserve(stamps.size());
    for (const Stamp& stamp : stamps) {
        if (!places.empty() && Length(stamp.Centre - places.back().Centre) < SameCentre) {
            // The pen resting on one spot: the widest imprint there is what shows.
            places.back().HalfWidth = std::max(places.back().HalfWidth, stamp.HalfWidth);
            places.back().HalfHeight = std::max(places.back().HalfHeight, stamp.HalfHeight);
            continue;
        }
        places.push_back(stamp);
    }
    return places;
}

// A centripetal Catmull-Rom curve through the centres, as cubic Béziers,
// flattened finely enough that the nib can be swept along straight pieces.
// Centripetal knots keep the curve free of cusps and loops where the input
// points bunch up. The nib size changes linearly along each span.
std::vector<Stamp> Smoothed(const std::vector<Stamp>& imprints) {
    const std::vector<Stamp> stamps = OnePerPlace(imprints);
    const std::size_t count = stamps.size();
    if (count < 3)
        return stamps;
    std::vector<Stamp> curve;
    curve.reserve(count * 2);
    curve.push_back(stamps.front());
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const QPointF p1 = stamps[k].Centre;
        const QPointF p2 = stamps[k + 1].Centre;
        // Mirrored neighbours at the ends make the curve leave the end points straight.
        const QPointF p0 = k > 0 ? stamps[k - 1].Centre : 2 * p1 - p2;
        const QPointF p3 = k + 2 < count ? stamps[k + 2].Centre : 2 * p2 - p1;
        const double d1 = std::sqrt(Length(p1 - p0));
        const double d2 = std::sqrt(Length(p2 - p1));
        const double d3 = std::sqrt(Length(p3 - p2));
        const QPointF c1 =
            (d1 * d1 * p2 - d2 * d2 * p0 + (2 * d1 * d1 + 3 * d1 * d2 + d2 * d2) * p1) / (3 * d1 * (d1 + d2));
        const QPointF c2 =
            (d3 * d3 * p1 - d2 * d2 * p3 + (2 * d3 * d3 + 3 * d3 * d2 + d2 * d2) * p2) / (3 * d3 * (d3 + d2));

        // A cubic's chords stray at most 3/4 of its largest second difference over pieces².
        const double bend = std::max(Length(p1 - 2 * c1 + c2), Length(c1 - 2 * c2 + p2));
        const int pieces =
            std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * bend / CurveTolerance))), 1, MaxPiecesPerSpan);
        const Stamp& from = stamps[k];
        const Stamp& to = stamps[k + 1];
        for (int i = 1; i < pieces; ++i) {
            const double t = static_cast<double>(i) / pieces;
            const double u = 1 - t;
            const QPointF position = u * u * u * p1 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p2;
            curve.push_back({position, u * from.HalfWidth + t * to.HalfWidth, u * from.HalfHeight + t * to.HalfHeight});
        }
        curve.push_back(to);
    }
    return curve;
}

// Appends an arc around the centre from the direction `from` (a unit vector;
// the path is already at centre + radius * from), turning by `sweep` radians
// towards positive angles (clockwise on screen), as cubic pieces of at most
// a quarter turn.
void AddArc(QPainterPath& path, QPointF centre, double radius, QPointF from, double sweep) {
    const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (Pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    const double cosStep = std::cos(step);
    const double sinStep = std::sin(step);
    QPointF e0 = from;
    for (int i = 0; i < pieces; ++i) {
        const QPointF e1(e0.x() * cosStep - e0.y() * sinStep, e0.x() * sinStep + e0.y() * cosStep);
        const QPointF t0(-e0.y(), e0.x());
        const QPointF t1(-e1.y(), e1.x());
        path.cubicTo(centre + radius * (e0 + handle * t0), centre + radius * (e1 - handle * t1), centre + radius * e1);
        e0 = e1;
    }
}

// The signed angle from one unit direction to another, in (-pi, pi].
double AngleBetween(QPointF from, QPointF to) {
    return std::atan2(Cross(from, to), Dot(from, to));
}

// Turns the outline, where it passes from one tangent to the next, from the
// direction `from` to `to` around the imprint there, by `sweep`. Where the
// two tangents leave a gap (positive sweep) the outline follows the nib's
// circle; where they overlap it goes through the centre, which keeps every
// piece of the outline wound the same way, so tight bends and short steps
// never open holes under the winding fill.
void AddJoin(QPainterPath& path, const Stamp& stamp, QPointF from, QPointF to, double sweep) {
    if (sweep > ChordAngle)
        AddArc(path, stamp.Centre, stamp.HalfWidth, from, sweep);
    else if (sweep < -1e-9)
        path.lineTo(stamp.Centre);
    path.lineTo(stamp.Centre + stamp.HalfWidth * to);
}

// Whether one imprint of a circular nib holds the other whole: then the two
// have no outer tangents.
bool OneHoldsTheOther(const Stamp& a, const Stamp& b) {
    return Length(b.Centre - a.Centre) <= std::abs(b.HalfWidth - a.HalfWidth) + SameCentre;
}

// Reused between the runs of one stroke.
struct RunScratch {
    std::vector<QPointF> Left;
    std::vector<QPointF> Right;
    std::vector<double> Tilt;
    std::vector<double> LeftSweep;
    std::vector<double> RightSweep;
};

// One closed outline of a circular nib swept along the centres (every two
// neighbours with outer tangents): the start cap, the left tangents forward,
// the end cap, the right tangents back.
void AddRoundRun(QPainterPath& path, std::span<const Stamp> stamps, RunScratch& scratch) {
    const std::size_t count = stamps.size();
    if (count == 1) {
        const double radius = stamps.front().HalfWidth;
        path.addEllipse(stamps.front().Centre, radius, radius);
        return;
    }

    // Where the outer tangents of each two neighbouring circles touch them, as
    // directions from the centres. A growing nib tilts the tangents outwards,
    // which turns these directions backwards by asin(growth / distance).
    const std::size_t segments = count - 1;
    std::vector<QPointF>& left = scratch.Left;
    std::vector<QPointF>& right = scratch.Right;
    std::vector<double>& tilt = scratch.Tilt;
    left.resize(segments);
    right.resize(segments);
    tilt.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const QPointF step = stamps[i + 1].Centre - stamps[i].Centre;
        const double distance = Length(step);
        const QPointF along = step / distance;
        const QPointF normal(along.y(), -along.x());
        const double sinTilt = std::clamp((stamps[i + 1].HalfWidth - stamps[i].HalfWidth) / distance, -1.0, 1.0);
        const double cosTilt = std::sqrt(1 - sinTilt * sinTilt);
        left[i] = cosTilt * normal - sinTilt * along;
        right[i] = -cosTilt * normal - sinTilt * along;
        tilt[i] = std::asin(sinTilt);
    }

    // Around each inner centre the circle is covered by the incoming step
    // behind it (pi - 2 tilt), the outgoing step ahead (pi + 2 tilt) and the
    // two side gaps, which must come to one full turn. Measured the short way
    // the gaps can miss a turn where the nib doubles back while changing size;
    // the more negative gap then goes the long way round.
    std::vector<double>& leftSweep = scratch.LeftSweep;
    std::vector<double>& rightSweep = scratch.RightSweep;
    leftSweep.assign(count, 0);
    rightSweep.assign(count, 0);
    for (std::size_t i = 1; i + 1 < count; ++i) {
        double& leftGap = leftSweep[i];
        double& rightGap = rightSweep[i];
        leftGap = AngleBetween(left[i - 1], left[i]);
        rightGap = AngleBetween(right[i], right[i - 1]);
        const double turns = (2 * Pi - 2 * tilt[i - 1] + 2 * tilt[i] + leftGap + rightGap) / (2 * Pi);
        if (turns < 0.5)
            (leftGap < rightGap ? leftGap : rightGap) += 2 * Pi;
        else if (turns > 1.5)
            (leftGap > rightGap ? leftGap : rightGap) -= 2 * Pi;
    }

    const Stamp& first = stamps.front();
    const Stamp& last = stamps.back();
    path.moveTo(first.Centre + first.HalfWidth * right.front());
    AddArc(path, first.Centre, first.HalfWidth, right.front(), Pi - 2 * tilt.front());
    for (std::size_t i = 0; i < segments; ++i) {
        const Stamp& end = stamps[i + 1];
        path.lineTo(end.Centre + end.HalfWidth * left[i]);
        if (i + 1 < segments)
            AddJoin(path, end, left[i], left[i + 1], leftSweep[i + 1]);
    }
    AddArc(path, last.Centre, last.HalfWidth, left.back(), Pi + 2 * tilt.back());
    for (std::size_t i = segments; i-- > 0;) {
        const Stamp& start = stamps[i];
        path.lineTo(start.Centre + start.HalfWidth * right[i]);
        if (i > 0)
            AddJoin(path, start, right[i], right[i - 1], rightSweep[i]);
    }
    path.closeSubpath();
}

// Where one imprint holds its neighbour whole (the pen pressed harder or
// eased off faster than it moved) the stroke is cut in two outlines there:
// their union is exactly the swept nib, and each has all its tangents.
QPainterPath RoundOutline(const std::vector<Stamp>& stamps) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    RunScratch scratch;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= stamps.size(); ++i) {
        if (i < stamps.size() && !OneHoldsTheOther(stamps[i - 1], stamps[i]))
            continue;
        const std::span<const Stamp> run(stamps.data() + start, i - start);
        // A lone imprint inside a neighbour adds nothing (of equal ones, the first stays).
        const bool hidden = run.size() == 1 && ((start > 0 && stamps[start - 1].HalfWidth >= run[0].HalfWidth) ||
                                                (i < stamps.size() && stamps[i].HalfWidth > run[0].HalfWidth));
        if (!hidden)
            AddRoundRun(path, run, scratch);
        start = i;
    }
    return path;
}

// A rectangular nib keeps its axes, so each step sweeps the convex hull of
// the two rectangles at its ends. The hulls all wind the same way and
// overlap, which the winding fill paints as one.
QPainterPath RectangleOutline(const std::vector<Stamp>& stamps) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (stamps.size() == 1) {
        const Stamp& stamp = stamps.front();
        path.addRect(QRectF(stamp.Centre.x() - stamp.HalfWidth, stamp.Centre.y() - stamp.HalfHeight,
                            2 * stamp.HalfWidth, 2 * stamp.HalfHeight));
        return path;
    }
    std::array<QPointF, 8> corners;
    std::array<QPointF, 16> hull;
    for (std::size_t i = 0; i + 1 < stamps.size(); ++i) {
        for (std::size_t e = 0; e < 2; ++e) {
            const Stamp& s = stamps[i + e];
            const double x = s.Centre.x();
            const double y = s.Centre.y();
            corners[4 * e + 0] = QPointF(x - s.HalfWidth, y - s.HalfHeight);
            corners[4 * e + 1] = QPointF(x + s.HalfWidth, y - s.HalfHeight);
            corners[4 * e + 2] = QPointF(x + s.HalfWidth, y + s.HalfHeight);
            corners[4 * e + 3] = QPointF(x - s.HalfWidth, y + s.HalfHeight);
        }
        std::sort(corners.begin(), corners.end(),
                  [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
        // Monotone chain; it winds the same way as the round outline.
        std::size_t size = 0;
        const auto turnsWrongWay = [&](QPointF next) {
            return Cross(hull[size - 1] - hull[size - 2], next - hull[size - 1]) <= 0;
        };
        for (const QPointF& corner : corners) {
            while (size >= 2 && turnsWrongWay(corner))
                --size;
            hull[size++] = corner;
        }
        const std::size_t lower = size + 1;
        for (std::size_t c = corners.size() - 1; c-- > 0;) {
            while (size >= lower && turnsWrongWay(corners[c]))
                --size;
            hull[size++] = corners[c];
        }
        --size; // the first corner again
        path.moveTo(hull[0]);
        for (std::size_t h = 1; h < size; ++h)
            path.lineTo(hull[h]);
        path.closeSubpath();
    }
    return path;
}

} // namespace

double PressureFactor(float pressure) {
    if (std::isnan(pressure))
        return 1;
    return 0.5 + std::clamp(static_cast<double>(pressure), 0.0, 1.0);
}

double TiltFactor(float tiltX, float tiltY) {
    const auto slope = [](float degrees) {
        if (!std::isfinite(degrees))
            return 0.0;
        return std::tan(std::clamp(static_cast<double>(degrees), -89.0, 89.0) * Pi / 180);
    };
    // The pen's lean from upright, combined from its two tilts: sin² = s / (1 + s).
    const double x = slope(tiltX);
    const double y = slope(tiltY);
    const double s = x * x + y * y;
    return 1 + 0.5 * std::sqrt(s / (1 + s));
}

QPainterPath Build(const InkPointList& points, const InkDrawingAttributes& attributes) {
    const bool rectangle = attributes.PenTip == PenTipShape::Rectangle;
    const auto usable = [](double extent) { return extent > 0 && std::isfinite(extent); };
    if (points.empty() || !usable(attributes.Size.width()) || (rectangle && !usable(attributes.Size.height())))
        return {};
    std::vector<Stamp> stamps = StampsOf(points, attributes, rectangle);
    if (stamps.empty())
        return {};
    if (attributes.FitToCurve)
        stamps = Smoothed(stamps);
    return rectangle ? RectangleOutline(stamps) : RoundOutline(stamps);
}

} // namespace mq::platform::InkOutline
