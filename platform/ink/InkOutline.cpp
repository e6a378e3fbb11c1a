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
constexpr double CurveTolerance = 0.05;
constexpr int MaxPiecesPerSpan = 64;
// An arc that bulges less than this (page units) from its chord is drawn as
// the chord.
constexpr double ArcTolerance = 0.01;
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
// Not std::hypot: it guards against overflow that page coordinates never
// reach, at several times the cost, and an outline takes thousands of lengths.
double Length(QPointF v) {
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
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
// circle. Where they overlap, their ends can be joined directly as long as
// they cross within the first half of each (`room` is the shorter tangent's
// length): that leaves a small loop wound like the rest. Past that a tangent
// could run backwards and cut a hole under the winding fill, so the outline
// goes through the centre, which keeps every piece of it wound the same way.
void AddJoin(QPainterPath& path, const Stamp& stamp, QPointF from, QPointF to, double sweep, double room) {
    const double radius = stamp.HalfWidth;
    if (sweep > 0) {
        if (radius * (1 - std::cos(sweep / 2)) > ArcTolerance)
            AddArc(path, stamp.Centre, radius, from, sweep);
    } else if (sweep < 0) {
        const double crossing = sweep > -Pi / 2 ? radius * std::tan(-sweep / 2) : room;
        if (crossing > room / 2)
            path.lineTo(stamp.Centre);
    }
    path.lineTo(stamp.Centre + radius * to);
}

// Whether a join turns so little that it needs no arc, and, turning inwards,
// the tangents cross within the first half of each.
bool IsGentle(double radius, double sweep, double room) {
    if (radius * (1 - std::cos(sweep / 2)) > ArcTolerance)
        return false;
    return sweep >= 0 || radius * std::tan(-sweep / 2) <= room / 2;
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
    std::vector<double> Reach;
    std::vector<double> LeftSweep;
    std::vector<double> RightSweep;
    std::vector<char> Gentle;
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
    std::vector<double>& reach = scratch.Reach;
    left.resize(segments);
    right.resize(segments);
    tilt.resize(segments);
    reach.resize(segments);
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
        reach[i] = distance * cosTilt;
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

    // Where the outline bends gently on both sides, one corner per side on the
    // circle, halfway between the two tangents, stands in for their ends and
    // the join: it strays from the exact outline by about as little as a chord
    // does, and halves what there is to fill.
    std::vector<char>& gentle = scratch.Gentle;
    gentle.assign(count, 0);
    for (std::size_t i = 1; i + 1 < count; ++i) {
        const double room = std::min(reach[i - 1], reach[i]);
        gentle[i] =
            IsGentle(stamps[i].HalfWidth, leftSweep[i], room) && IsGentle(stamps[i].HalfWidth, rightSweep[i], room);
    }
    const auto corner = [](const Stamp& stamp, QPointF from, QPointF to) {
        const QPointF between = from + to;
        return stamp.Centre + stamp.HalfWidth / Length(between) * between;
    };

    const Stamp& first = stamps.front();
    const Stamp& last = stamps.back();
    path.moveTo(first.Centre + first.HalfWidth * right.front());
    AddArc(path, first.Centre, first.HalfWidth, right.front(), Pi - 2 * tilt.front());
    for (std::size_t i = 0; i < segments; ++i) {
        const Stamp& end = stamps[i + 1];
        if (gentle[i + 1]) {
            path.lineTo(corner(end, left[i], left[i + 1]));
            continue;
        }
        path.lineTo(end.Centre + end.HalfWidth * left[i]);
        if (i + 1 < segments)
            AddJoin(path, end, left[i], left[i + 1], leftSweep[i + 1], std::min(reach[i], reach[i + 1]));
    }
    AddArc(path, last.Centre, last.HalfWidth, left.back(), Pi + 2 * tilt.back());
    for (std::size_t i = segments; i-- > 0;) {
        const Stamp& start = stamps[i];
        if (gentle[i]) {
            path.lineTo(corner(start, right[i], right[i - 1]));
            continue;
        }
        path.lineTo(start.Centre + start.HalfWidth * right[i]);
        if (i > 0)
            AddJoin(path, start, right[i], right[i - 1], rightSweep[i], std::min(reach[i], reach[i - 1]));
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

// A corner of an imprint's rectangle; x and y are -1 or 1.
QPointF Corner(const Stamp& stamp, double x, double y) {
    return stamp.Centre + QPointF(x * stamp.HalfWidth, y * stamp.HalfHeight);
}

// A rectangular nib keeps its axes, so one step sweeps the convex hull of the
// two rectangles at its ends.
void AddStepHull(QPainterPath& path, const Stamp& from, const Stamp& to) {
    std::array<QPointF, 8> corners{Corner(from, -1, -1), Corner(from, 1, -1), Corner(from, 1, 1), Corner(from, -1, 1),
                                   Corner(to, -1, -1),   Corner(to, 1, -1),   Corner(to, 1, 1),   Corner(to, -1, 1)};
    std::sort(corners.begin(), corners.end(),
              [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    // Monotone chain; it winds the same way as every other outline here.
    std::array<QPointF, 16> hull;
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

// Along steps that all head into one quarter of the compass (sx, sy) with
// one nib size, the swept rectangle is bounded by the tracks of its two
// corners that stick out sideways, (sx, -sy) and (-sx, sy), joined by the
// back of the first rectangle and the front of the last.
void AddStraightRun(QPainterPath& path, std::span<const Stamp> run, double sx, double sy,
                    std::vector<QPointF>& outline) {
    outline.clear();
    outline.push_back(Corner(run.front(), -sx, sy));
    outline.push_back(Corner(run.front(), -sx, -sy));
    for (const Stamp& stamp : run)
        outline.push_back(Corner(stamp, sx, -sy));
    outline.push_back(Corner(run.back(), sx, sy));
    for (std::size_t i = run.size(); i-- > 0;)
        outline.push_back(Corner(run[i], -sx, sy));
    // Heading into the other two quarters mirrors the polygon; wind it like the rest.
    if (sx * sy < 0)
        std::reverse(outline.begin(), outline.end());
    path.moveTo(outline.front());
    for (std::size_t i = 1; i < outline.size(); ++i)
        path.lineTo(outline[i]);
    path.closeSubpath();
}

// The steps are cut into runs heading into one quarter of the compass with
// one nib size, each run filled as one polygon, and steps that change the
// size as hulls of their own. All wind the same way and overlap where they
// meet, which the winding fill paints as one.
QPainterPath RectangleOutline(const std::vector<Stamp>& stamps) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (stamps.size() == 1) {
        const Stamp& stamp = stamps.front();
        path.addRect(QRectF(Corner(stamp, -1, -1), Corner(stamp, 1, 1)));
        return path;
    }
    const auto sameSize = [](const Stamp& a, const Stamp& b) {
        return a.HalfWidth == b.HalfWidth && a.HalfHeight == b.HalfHeight;
    };
    const auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
    std::vector<QPointF> outline;
    std::size_t start = 0;
    while (start + 1 < stamps.size()) {
        double sx = 0;
        double sy = 0;
        std::size_t end = start;
        while (end + 1 < stamps.size() && sameSize(stamps[end + 1], stamps[start])) {
            const QPointF step = stamps[end + 1].Centre - stamps[end].Centre;
            const double x = sign(step.x());
            const double y = sign(step.y());
            if ((x != 0 && sx != 0 && x != sx) || (y != 0 && sy != 0 && y != sy))
                break;
            sx = x != 0 ? x : sx;
            sy = y != 0 ? y : sy;
            ++end;
        }
        if (end == start) {
            AddStepHull(path, stamps[start], stamps[start + 1]);
            ++start;
            continue;
        }
        AddStraightRun(path, std::span<const Stamp>(stamps.data() + start, end - start + 1), sx != 0 ? sx : 1,
                       sy != 0 ? sy : 1, outline);
        start = end;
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
