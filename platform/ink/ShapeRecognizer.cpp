#include "platform/ink/ShapeRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace mq::platform {
namespace {

using Kind = InkAnalysisDrawingKind;

constexpr double Pi = std::numbers::pi;
constexpr double Degree = Pi / 180;

// Even samples along the stroke: enough to place corners to a fraction of a
// percent, few enough that the quadratic crossing test stays cheap.
constexpr int SampleCount = 128;
// Strokes smaller than this are dots or taps, never shapes.
constexpr double MinExtent = 8;
// The closing point is looked for in the first and last fifth of the stroke,
// so an overshoot past the start is cut off.
constexpr double EndWindow = 0.2;
// A gap wider than this share of the outline leaves the stroke open: an arc
// of 300 degrees is still an arc.
constexpr double MaxClosingGap = 0.13;
// 4 pi area / perimeter squared: 1 for a circle, 0 for a line drawn back and forth.
constexpr double MinCompactness = 0.2;
// Area over the area of the convex hull: every shape we name is convex.
constexpr double MinConvexity = 0.85;
// A chord-to-chord turn sharper than this is a corner; a circle drawn in 128
// samples turns about 11 degrees over the same span.
constexpr double CornerTurn = 24 * Degree;
// Samples each side of a point over which its turn is measured.
constexpr int CornerSpan = SampleCount / 32;
// Sides closer to parallel than this are one side with a wobble.
constexpr double MergeAngle = 14 * Degree;
// A side this short (share of the outline) is a corner seen twice.
constexpr double MinSide = 0.06;
// Fit errors, as RMS distance over a quarter of the outline's length.
constexpr double MaxEllipseError = 0.03;
constexpr double MaxPolygonError = 0.03;
// The polygon must beat the ellipse clearly: a circle can always be cut
// into a hexagon that fits it moderately well.
constexpr double PolygonPreference = 0.75;
// Axes within this ratio make a circle.
constexpr double CircleAxisRatio = 0.87;
// Tolerances for naming the special triangles and quadrilaterals.
constexpr double RightAngleTolerance = 10 * Degree;
constexpr double ParallelTolerance = 10 * Degree;
constexpr double EqualSideRatio = 1.15;
constexpr double IsoscelesSideRatio = 1.1;
// A square standing on a corner is what people call a diamond.
constexpr double DiamondTilt = 15 * Degree;

double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}
double Dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}
double Length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

QRectF Bounds(const std::vector<QPointF>& points) {
    double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::vector<QPointF> Resample(const std::vector<QPointF>& points, int count, double& length) {
    length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += Length(points[i] - points[i - 1]);
    std::vector<QPointF> result;
    if (length <= 0)
        return result;
    result.reserve(count);
    result.push_back(points.front());
    const double step = length / (count - 1);
    double walked = 0;
    double next = step;
    for (std::size_t i = 1; i < points.size() && static_cast<int>(result.size()) < count - 1; ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double segment = Length(b - a);
        while (segment > 0 && walked + segment >= next && static_cast<int>(result.size()) < count - 1) {
            result.push_back(a + (b - a) * ((next - walked) / segment));
            next += step;
        }
        walked += segment;
    }
    while (static_cast<int>(result.size()) < count)
        result.push_back(points.back());
    return result;
}

int NearestPoint(const std::vector<QPointF>& path, int from, int to, QPointF target, double& distance) {
    int nearest = from;
    distance = std::numeric_limits<double>::max();
    for (int i = from; i <= to; ++i) {
        const double d = Length(path[i] - target);
        if (d < distance) {
            distance = d;
            nearest = i;
        }
    }
    return nearest;
}

// Closes the stroke. An end that runs past the start (or a start drawn past
// where the end will stop) is cut off where it passes the other end; only a
// pass much closer than the plain gap counts, so a sharp corner next to the
// start is not taken for one. A short remaining gap is smoothed over, so the
// seam does not read as a corner.
std::optional<std::vector<QPointF>> CloseLoop(const std::vector<QPointF>& path, double step, int seam) {
    const int n = static_cast<int>(path.size());
    const int window = static_cast<int>(n * EndWindow);
    int first = 0;
    int last = n - 1;
    double gap = Length(path[last] - path[first]);
    double startPass = 0;
    double endPass = 0;
    const int pastEnd = NearestPoint(path, n - 1 - window, n - 1, path.front(), startPass);
    const int pastStart = NearestPoint(path, 0, window, path.back(), endPass);
    if (std::min(startPass, endPass) < gap / 2) {
        if (startPass <= endPass)
            last = pastEnd;
        else
            first = pastStart;
        gap = std::min(startPass, endPass);
    }
    if (gap > MaxClosingGap * (last - first) * step)
        return std::nullopt;
    std::vector<QPointF> loop(path.begin() + first, path.begin() + last + 1);
    if (gap < step / 2)
        loop.pop_back();
    const int m = static_cast<int>(loop.size());
    if (gap <= seam * step && m > 4 * seam) {
        const QPointF half = (loop.front() - loop.back()) / 2;
        for (int i = 0; i < 2 * seam; ++i) {
            const double weight = 1 - static_cast<double>(i) / (2 * seam);
            loop[m - 1 - i] += half * weight;
            loop[i] -= half * weight;
        }
        loop.pop_back();
    }
    return loop;
}

double SignedArea(const std::vector<QPointF>& loop) {
    double twice = 0;
    for (std::size_t i = 0, n = loop.size(); i < n; ++i)
        twice += Cross(loop[i], loop[(i + 1) % n]);
    return twice / 2;
}

double Perimeter(const std::vector<QPointF>& loop) {
    double length = 0;
    for (std::size_t i = 0, n = loop.size(); i < n; ++i)
        length += Length(loop[(i + 1) % n] - loop[i]);
    return length;
}

double ConvexHullArea(std::vector<QPointF> points) {
    std::sort(points.begin(), points.end(),
              [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    std::vector<QPointF> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 1] - hull[k - 2], points[i] - hull[k - 2]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && Cross(hull[k - 1] - hull[k - 2], points[i - 1] - hull[k - 2]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return std::abs(SignedArea(hull));
}

bool SegmentsCross(QPointF a, QPointF b, QPointF c, QPointF d) {
    const double d1 = Cross(d - c, a - c);
    const double d2 = Cross(d - c, b - c);
    const double d3 = Cross(b - a, c - a);
    const double d4 = Cross(b - a, d - a);
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// Loops in the middle of the stroke (scribbles, spirals, cursive letters)
// cross the outline; a wobble where the ends meet does not count.
bool CrossesItself(const std::vector<QPointF>& loop) {
    const int m = static_cast<int>(loop.size());
    const int joinZone = std::max(2, m / 16);
    const auto nearJoin = [m, joinZone](int k) { return k < joinZone || k >= m - joinZone; };
    std::vector<QRectF> boxes(m);
    for (int k = 0; k < m; ++k)
        boxes[k] = QRectF(loop[k], loop[(k + 1) % m]).normalized();
    for (int a = 0; a < m; ++a) {
        for (int b = a + 3; b < m; ++b) {
            if (m - (b - a) <= 2 || (nearJoin(a) && nearJoin(b)))
                continue;
            const QRectF& ra = boxes[a];
            const QRectF& rb = boxes[b];
            if (ra.right() < rb.left() || rb.right() < ra.left() || ra.bottom() < rb.top() || rb.bottom() < ra.top())
                continue;
            if (SegmentsCross(loop[a], loop[(a + 1) % m], loop[b], loop[(b + 1) % m]))
                return true;
        }
    }
    return false;
}

struct Ellipse {
    QPointF center;
    double major = 0;
    double minor = 0;
    double angle = 0;
    double error = std::numeric_limits<double>::max();
};

// The ellipse with the same area moments as the outline: exact for a drawn
// ellipse and cheap, with no iteration.
Ellipse FitEllipse(const std::vector<QPointF>& loop, double scale) {
    const QPointF origin = loop.front();
    double a = 0, cx = 0, cy = 0, ixx = 0, iyy = 0, ixy = 0;
    for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
        const QPointF p = loop[i] - origin;
        const QPointF q = loop[(i + 1) % n] - origin;
        const double c = Cross(p, q);
        a += c;
        cx += (p.x() + q.x()) * c;
        cy += (p.y() + q.y()) * c;
        ixx += (p.x() * p.x() + p.x() * q.x() + q.x() * q.x()) * c;
        iyy += (p.y() * p.y() + p.y() * q.y() + q.y() * q.y()) * c;
        ixy += (p.x() * q.y() + 2 * p.x() * p.y() + 2 * q.x() * q.y() + q.x() * p.y()) * c;
    }
    a /= 2;
    Ellipse e;
    if (std::abs(a) < 1e-9)
        return e;
    cx /= 6 * a;
    cy /= 6 * a;
    const double mxx = ixx / (12 * a) - cx * cx;
    const double myy = iyy / (12 * a) - cy * cy;
    const double mxy = ixy / (24 * a) - cx * cy;
    const double mean = (mxx + myy) / 2;
    const double spread = std::hypot((mxx - myy) / 2, mxy);
    if (mean - spread <= 0)
        return e;
    e.center = origin + QPointF(cx, cy);
    e.major = 2 * std::sqrt(mean + spread);
    e.minor = 2 * std::sqrt(mean - spread);
    e.angle = std::atan2(2 * mxy, mxx - myy) / 2;

    const double cosA = std::cos(e.angle);
    const double sinA = std::sin(e.angle);
    double sum = 0;
    for (const QPointF& p : loop) {
        const QPointF d = p - e.center;
        const double u = d.x() * cosA + d.y() * sinA;
        const double v = -d.x() * sinA + d.y() * cosA;
        const double r = std::hypot(u, v);
        if (r <= 0) {
            sum += e.minor * e.minor;
            continue;
        }
        const double onEllipse = 1 / std::hypot(u / r / e.major, v / r / e.minor);
        sum += (r - onEllipse) * (r - onEllipse);
    }
    e.error = std::sqrt(sum / loop.size()) / scale;
    return e;
}

struct Line {
    QPointF point;
    QPointF direction;
};

Line FitLine(const std::vector<QPointF>& loop, int from, int count) {
    const int m = static_cast<int>(loop.size());
    QPointF mean;
    for (int i = 0; i < count; ++i)
        mean += loop[(from + i) % m];
    mean /= count;
    double sxx = 0, syy = 0, sxy = 0;
    for (int i = 0; i < count; ++i) {
        const QPointF d = loop[(from + i) % m] - mean;
        sxx += d.x() * d.x();
        syy += d.y() * d.y();
        sxy += d.x() * d.y();
    }
    const double angle = std::atan2(2 * sxy, sxx - syy) / 2;
    return {mean, QPointF(std::cos(angle), std::sin(angle))};
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = Dot(ab, ab);
    const double t = length2 > 0 ? std::clamp(Dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return Length(p - (a + ab * t));
}

struct Polygon {
    std::vector<QPointF> corners;
    double error = std::numeric_limits<double>::max();
};

// The sides fitted by least squares, trimmed of the rounded ends.
std::vector<Line> FitSides(const std::vector<QPointF>& loop, const std::vector<int>& corners) {
    const int m = static_cast<int>(loop.size());
    const int k = static_cast<int>(corners.size());
    std::vector<Line> sides;
    sides.reserve(k);
    for (int i = 0; i < k; ++i) {
        const int from = corners[i];
        const int count = (corners[(i + 1) % k] - from + m) % m + 1;
        const int trim = count / 5;
        if (count - 2 * trim >= 3)
            sides.push_back(FitLine(loop, from + trim, count - 2 * trim));
        else
            sides.push_back(FitLine(loop, from, count));
    }
    return sides;
}

// Where each pair of neighbouring sides meet; the drawn corner itself when
// the lines meet far beyond it.
std::vector<QPointF> MeetingPoints(const std::vector<QPointF>& loop, const std::vector<int>& corners,
                                   const std::vector<Line>& sides) {
    const std::size_t k = corners.size();
    std::vector<QPointF> points;
    points.reserve(k);
    for (std::size_t i = 0; i < k; ++i) {
        const Line& before = sides[(i + k - 1) % k];
        const Line& after = sides[i];
        const QPointF raw = loop[corners[i]];
        const double denominator = Cross(before.direction, after.direction);
        QPointF corner =
            before.point + before.direction * (Cross(after.point - before.point, after.direction) / denominator);
        const double shorterSide =
            std::min(Length(loop[corners[(i + k - 1) % k]] - raw), Length(loop[corners[(i + 1) % k]] - raw));
        if (Length(corner - raw) > 0.4 * shorterSide)
            corner = raw;
        points.push_back(corner);
    }
    return points;
}

// Corners are the sharp turns between straight runs; each is then moved to
// where the fitted lines of its two sides meet, which is where the person
// meant it even when the pen rounded it off.
Polygon FitPolygon(const std::vector<QPointF>& loop, double orientation, double scale) {
    const int m = static_cast<int>(loop.size());
    const int span = CornerSpan;
    std::vector<double> turn(m);
    for (int k = 0; k < m; ++k) {
        const QPointF in = loop[k] - loop[(k - span + m) % m];
        const QPointF out = loop[(k + span) % m] - loop[k];
        turn[k] = orientation * std::atan2(Cross(in, out), Dot(in, out));
    }
    std::vector<int> corners;
    for (int k = 0; k < m; ++k) {
        if (turn[k] < CornerTurn)
            continue;
        bool peak = true;
        for (int j = 1; j <= 2 * span && peak; ++j)
            peak = turn[(k + j) % m] <= turn[k] && turn[(k - j + m) % m] < turn[k];
        if (peak)
            corners.push_back(k);
    }
    Polygon polygon;
    if (corners.size() < 3 || corners.size() > 8)
        return polygon;

    // Sides that run on in the same direction are one side; a side much
    // shorter than the others is one rounded corner seen twice.
    for (bool merged = true; merged;) {
        merged = false;
        if (corners.size() < 3)
            return polygon;
        const std::vector<Line> sides = FitSides(loop, corners);
        const std::size_t k = corners.size();
        for (std::size_t i = 0; i < k && !merged; ++i) {
            if (std::abs(Cross(sides[(i + k - 1) % k].direction, sides[i].direction)) < std::sin(MergeAngle)) {
                corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
            }
        }
        if (merged)
            continue;
        polygon.corners = MeetingPoints(loop, corners, sides);
        double outline = 0;
        for (std::size_t i = 0; i < k; ++i)
            outline += Length(polygon.corners[(i + 1) % k] - polygon.corners[i]);
        for (std::size_t i = 0; i < k && !merged; ++i) {
            if (Length(polygon.corners[(i + 1) % k] - polygon.corners[i]) < MinSide * outline) {
                const int count = (corners[(i + 1) % k] - corners[i] + m) % m;
                corners[i] = (corners[i] + count / 2) % m;
                corners.erase(corners.begin() + static_cast<std::ptrdiff_t>((i + 1) % k));
                std::sort(corners.begin(), corners.end());
                merged = true;
            }
        }
    }
    if (corners.size() > 6) {
        polygon.corners.clear();
        return polygon;
    }
    const std::size_t k = corners.size();
    double sum = 0;
    for (const QPointF& p : loop) {
        double nearest = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < k; ++i)
            nearest = std::min(nearest, DistanceToSegment(p, polygon.corners[i], polygon.corners[(i + 1) % k]));
        sum += nearest * nearest;
    }
    polygon.error = std::sqrt(sum / m) / scale;
    return polygon;
}

double InteriorAngle(const std::vector<QPointF>& corners, std::size_t i) {
    const std::size_t k = corners.size();
    const QPointF a = corners[(i + k - 1) % k] - corners[i];
    const QPointF b = corners[(i + 1) % k] - corners[i];
    return std::abs(std::atan2(Cross(a, b), Dot(a, b)));
}

double SideLength(const std::vector<QPointF>& corners, std::size_t i) {
    return Length(corners[(i + 1) % corners.size()] - corners[i]);
}

// The angle between two lines, ignoring their direction: 0 to 90 degrees.
double LineAngle(QPointF a, QPointF b) {
    return std::asin(std::min(1.0, std::abs(Cross(a, b)) / (Length(a) * Length(b))));
}

bool IsRightAngle(double angle) {
    return std::abs(angle - Pi / 2) <= RightAngleTolerance;
}

Kind TriangleKind(const std::vector<QPointF>& corners) {
    std::array<double, 3> sides{SideLength(corners, 0), SideLength(corners, 1), SideLength(corners, 2)};
    std::sort(sides.begin(), sides.end());
    if (sides[2] <= EqualSideRatio * sides[0])
        return Kind::EquilateralTriangle;
    for (std::size_t i = 0; i < 3; ++i) {
        if (IsRightAngle(InteriorAngle(corners, i)))
            return Kind::RightTriangle;
    }
    if (sides[1] <= IsoscelesSideRatio * sides[0] || sides[2] <= IsoscelesSideRatio * sides[1])
        return Kind::IsoscelesTriangle;
    return Kind::Triangle;
}

Kind QuadrilateralKind(const std::vector<QPointF>& corners) {
    std::array<QPointF, 4> sides;
    double shortest = std::numeric_limits<double>::max();
    double longest = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        sides[i] = corners[(i + 1) % 4] - corners[i];
        shortest = std::min(shortest, Length(sides[i]));
        longest = std::max(longest, Length(sides[i]));
    }
    const bool firstPairParallel = LineAngle(sides[0], sides[2]) <= ParallelTolerance;
    const bool secondPairParallel = LineAngle(sides[1], sides[3]) <= ParallelTolerance;
    if (firstPairParallel && secondPairParallel) {
        bool right = true;
        for (std::size_t i = 0; i < 4; ++i)
            right = right && IsRightAngle(InteriorAngle(corners, i));
        const bool equalSides = longest <= EqualSideRatio * shortest;
        if (right && equalSides) {
            const double tilt = LineAngle(sides[0], QPointF(1, 0));
            return std::abs(tilt - Pi / 4) <= DiamondTilt ? Kind::Diamond : Kind::Square;
        }
        if (right)
            return Kind::Rectangle;
        return equalSides ? Kind::Diamond : Kind::Parallelogram;
    }
    if (firstPairParallel || secondPairParallel)
        return Kind::Trapezoid;
    return Kind::Quadrilateral;
}

RecognizedShape PolygonShape(std::vector<QPointF> corners, double orientation) {
    if (orientation < 0)
        std::reverse(corners.begin(), corners.end());
    RecognizedShape shape;
    switch (corners.size()) {
    case 3:
        shape.Kind = TriangleKind(corners);
        break;
    case 4:
        shape.Kind = QuadrilateralKind(corners);
        break;
    case 5:
        shape.Kind = Kind::Pentagon;
        break;
    default:
        shape.Kind = Kind::Hexagon;
        break;
    }
    shape.BoundingRect = Bounds(corners);
    QPointF sum;
    for (const QPointF& corner : corners)
        sum += corner;
    shape.Center = sum / static_cast<double>(corners.size());
    shape.Points = QList<QPointF>(corners.begin(), corners.end());
    return shape;
}

RecognizedShape EllipseShape(const Ellipse& e) {
    RecognizedShape shape;
    shape.Kind = e.minor >= CircleAxisRatio * e.major ? Kind::Circle : Kind::Ellipse;
    shape.Center = e.center;
    const double cosA = std::cos(e.angle);
    const double sinA = std::sin(e.angle);
    const QPointF major(e.major * cosA, e.major * sinA);
    const QPointF minor(-e.minor * sinA, e.minor * cosA);
    shape.Points = {e.center + major, e.center + minor, e.center - major, e.center - minor};
    const double halfWidth = std::hypot(major.x(), minor.x());
    const double halfHeight = std::hypot(major.y(), minor.y());
    shape.BoundingRect = QRectF(e.center.x() - halfWidth, e.center.y() - halfHeight, 2 * halfWidth, 2 * halfHeight);
    return shape;
}

} // namespace

RecognizedShape RecognizeShape(const std::vector<QPointF>& points) {
    RecognizedShape drawing;
    if (points.empty())
        return drawing;
    drawing.BoundingRect = Bounds(points);
    drawing.Center = drawing.BoundingRect.center();
    if (std::max(drawing.BoundingRect.width(), drawing.BoundingRect.height()) < MinExtent)
        return drawing;

    double length = 0;
    const std::vector<QPointF> path = Resample(points, SampleCount, length);
    const std::optional<std::vector<QPointF>> closed = CloseLoop(path, length / (SampleCount - 1), CornerSpan);
    if (!closed || closed->size() < 16)
        return drawing;
    const std::vector<QPointF>& loop = *closed;

    const double area = SignedArea(loop);
    const double perimeter = Perimeter(loop);
    if (4 * Pi * std::abs(area) < MinCompactness * perimeter * perimeter)
        return drawing;
    if (std::abs(area) < MinConvexity * ConvexHullArea(loop))
        return drawing;
    if (CrossesItself(loop))
        return drawing;

    const double scale = perimeter / 4;
    const double orientation = area > 0 ? 1 : -1;
    const Ellipse ellipse = FitEllipse(loop, scale);
    const Polygon polygon = FitPolygon(loop, orientation, scale);
    const bool ellipseFits = ellipse.error <= MaxEllipseError;
    const bool polygonFits = polygon.error <= MaxPolygonError;
    if (polygonFits && (!ellipseFits || polygon.error < PolygonPreference * ellipse.error))
        return PolygonShape(polygon.corners, orientation);
    if (ellipseFits)
        return EllipseShape(ellipse);
    return drawing;
}

} // namespace mq::platform
