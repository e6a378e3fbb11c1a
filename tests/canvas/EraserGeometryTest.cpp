/*
 * Checks the eraser's geometry from the bottom up: first the plain calculations (line against
 * circle, segment against segment, segment against rectangle edges), then whole erasing steps on
 * strokes. The step tests put strokes in a container, call EraseStrokesIfHit with the eraser's
 * centre, and look at what was reported and what the container then holds. Their shared fixture
 * records each report and applies it during the step, so a second step in the same test works on
 * the pieces left by the first. Most groups are tables of named cases run through one test body,
 * with coordinates chosen so that the expected points can be worked out by hand.
 */
#include "book/BuildInfo.h"
#include "canvas/LineF.h"
#include "canvas/RectangleF.h"
#include "canvas/Tools/PointEraser.h"
#include "tests/canvas/EraserTestSupport.h"

#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::InkPoint;
using platform::InkStrokePtr;
using testing::DistanceTo;
using testing::LineStroke;

// NaN compares unequal to everything, itself included.
bool IsNoPoint(QPointF p) {
    // Both coordinates have to be NaN, so a point with just one of them set does not pass as
    // absent.
    return std::isnan(p.x()) && std::isnan(p.y());
}

// An empty first or second does not mean "don't care": the test then requires the matching result
// to be the NaN point.
struct CircleCase {
    const char* name;
    QPointF p1;
    QPointF p2;
    int count;
    std::optional<QPointF> first;
    std::optional<QPointF> second;
};

class LineCircleIntersections : public ::testing::TestWithParam<CircleCase> {};

// A circle of radius 10 about the origin.
TEST_P(LineCircleIntersections, FindsTheRootsAlongTheSegmentFromItsFirstPoint) {
    const CircleCase& c = GetParam();
    // Points on the line are p1 + t * (p2 - p1). For "Through" that is (-20 + 40t, 0), which meets
    // the circle at t = 0.25 and t = 0.75, and the larger t gives First = (10, 0). The line is not
    // clipped to the segment: "OutOfTheCentre" has t = 0.5 and t = -0.5, and the point behind p1,
    // (-10, 0), still counts as Second.
    const PointEraser::CircleIntersections found = PointEraser::FindLineCircleIntersections(0, 0, 10, c.p1, c.p2);

    EXPECT_EQ(found.Count, c.count);
    if (c.first) {
        EXPECT_NEAR(found.First.x(), c.first->x(), 1e-9);
        EXPECT_NEAR(found.First.y(), c.first->y(), 1e-9);
    } else {
        EXPECT_TRUE(IsNoPoint(found.First));
    }
    if (c.second) {
        EXPECT_NEAR(found.Second.x(), c.second->x(), 1e-9);
        EXPECT_NEAR(found.Second.y(), c.second->y(), 1e-9);
    } else {
        EXPECT_TRUE(IsNoPoint(found.Second));
    }
}

// The two shortest cases start at (3, 4), 5 from the centre, so a line through them in any
// direction would cross the circle twice. They expect 0 because a segment 0.0001 long, or of no
// length, is held to be too short to give a direction.
INSTANTIATE_TEST_SUITE_P(EraserGeometry, LineCircleIntersections,
                         ::testing::Values(
                             // The larger root first: from outside, the far side of the circle.
                             CircleCase{"Through", {-20, 0}, {20, 0}, 2, QPointF(10, 0), QPointF(-10, 0)},
                             // From inside, the first is where the segment leaves towards p2.
                             CircleCase{"OutOfTheCentre", {0, 0}, {20, 0}, 2, QPointF(10, 0), QPointF(-10, 0)},
                             CircleCase{
                                 "OutOfTheCentreBackwards", {0, 0}, {-20, 0}, 2, QPointF(-10, 0), QPointF(10, 0)},
                             CircleCase{"Tangent", {-20, 10}, {20, 10}, 1, QPointF(0, 10), std::nullopt},
                             CircleCase{"Miss", {-20, 20}, {20, 20}, 0, std::nullopt, std::nullopt},
                             CircleCase{"NoLength", {3, 4}, {3, 4}, 0, std::nullopt, std::nullopt},
                             CircleCase{"TooShortToTell", {3, 4}, {3.0001, 4}, 0, std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty crossing means that the segments are expected to have no intersection.
struct IntersectionCase {
    const char* name;
    LineF a;
    LineF b;
    std::optional<QPointF> crossing;
};

class LineIntersection : public ::testing::TestWithParam<IntersectionCase> {};

TEST_P(LineIntersection, CrossesOnlyWhereBothSegmentsReach) {
    const IntersectionCase& c = GetParam();
    // Each pair is tried both ways round, since the result must not depend on which segment the
    // method is called on.
    for (const auto& [first, second] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
        const std::optional<QPointF> found = first.Intersection(second);
        // This has to stop the test on a mismatch: the lines below read c.crossing whenever
        // something was found, and it may be empty.
        ASSERT_EQ(found.has_value(), c.crossing.has_value());
        if (found) {
            EXPECT_NEAR(found->x(), c.crossing->x(), 1e-9);
            EXPECT_NEAR(found->y(), c.crossing->y(), 1e-9);
        }
    }
}

// Touching counts as crossing when the directions differ, at an end as well as in the middle.
// Parallel segments give nothing, even when they overlap or share an end as in
// "CollinearTouching". In "LinesCrossBeyondOneSegment" the full lines meet at (5, 5), but the
// first segment stops at (1, 1).
INSTANTIATE_TEST_SUITE_P(
    EraserGeometry, LineIntersection,
    ::testing::Values(IntersectionCase{"Cross", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, QPointF(5, 5)},
                      IntersectionCase{"EndPointsTouch", {{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}, QPointF(5, 5)},
                      IntersectionCase{"EndOnTheOthersMiddle", {{0, 0}, {10, 0}}, {{5, 0}, {5, 10}}, QPointF(5, 0)},
                      IntersectionCase{
                          "LinesCrossBeyondOneSegment", {{0, 0}, {1, 1}}, {{0, 10}, {10, 0}}, std::nullopt},
                      IntersectionCase{"Apart", {{0, 0}, {1, 1}}, {{5, 0}, {6, -1}}, std::nullopt},
                      IntersectionCase{"Parallel", {{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, std::nullopt},
                      IntersectionCase{"CollinearOverlapping", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, std::nullopt},
                      IntersectionCase{"CollinearTouching", {{0, 0}, {10, 0}}, {{10, 0}, {15, 0}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The last two arguments are a width and a height, not a second corner: Right is 10 + 30 = 40 and
// Bottom is 20 + 40 = 60.
TEST(EraserGeometry, RectangleHoldsItsEdges) {
    const RectangleF r(10, 20, 30, 40);
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Top, 20);
    EXPECT_EQ(r.Right, 40);
    EXPECT_EQ(r.Bottom, 60);
    EXPECT_EQ(r.Width, 30);
    EXPECT_EQ(r.Height, 40);
}

struct EdgesCase {
    const char* name;
    LineF segment;
    QList<QPointF> crossings;
};

class LineRectangleEdges : public ::testing::TestWithParam<EdgesCase> {};

// The square from (0, 0) to (10, 10).
TEST_P(LineRectangleEdges, ListsCrossingsLeftTopRightBottom) {
    // The lists are compared whole, so order and repeated points matter as well as the positions.
    EXPECT_EQ(GetParam().segment.Intersects(RectangleF(0, 0, 10, 10)), GetParam().crossings);
}

// In "TopFirstAlongTheSegment" the segment runs along x + y = 3 and meets the top edge at (3, 0)
// before the left one at (0, 3), yet the left crossing is listed first. "Diagonal" yields four
// entries: (0, 0) for left and top, then (10, 10) for right and bottom. A segment wholly inside
// touches no edge and gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    EraserGeometry, LineRectangleEdges,
    ::testing::Values(
        EdgesCase{"Across", {{-5, 5}, {15, 5}}, {QPointF(0, 5), QPointF(10, 5)}},
        EdgesCase{"AcrossBackwards", {{15, 5}, {-5, 5}}, {QPointF(0, 5), QPointF(10, 5)}},
        EdgesCase{"Down", {{5, -5}, {5, 15}}, {QPointF(5, 0), QPointF(5, 10)}},
        // In the order of the edges, not in the order the segment meets them.
        EdgesCase{"TopFirstAlongTheSegment", {{5, -2}, {-2, 5}}, {QPointF(0, 3), QPointF(3, 0)}},
        EdgesCase{"RightThenBottom", {{12, 5}, {5, 12}}, {QPointF(10, 7), QPointF(7, 10)}},
        // A corner lies on two edges.
        EdgesCase{"Diagonal", {{-5, -5}, {15, 15}}, {QPointF(0, 0), QPointF(0, 0), QPointF(10, 10), QPointF(10, 10)}},
        EdgesCase{"Inside", {{2, 2}, {8, 8}}, {}}, EdgesCase{"Outside", {{12, 0}, {20, 10}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An eraser without a canvas or an outline, over a container of its own;
// each step's reports are kept and applied as the surface would.
class EraserSplitting : public ::testing::Test {
protected:
    // The build is set through a static call and not on the fixture, so it is reset both before
    // and after a test to keep one case's build from reaching the next.
    void SetUp() override {
        BuildInfo::SetBuildForTesting(std::nullopt);
        Make();
    }
    void TearDown() override { BuildInfo::SetBuildForTesting(std::nullopt); }

    // May be called again within a test to get an eraser constructed under another build.
    // Replacing the pointer destroys the previous eraser and its connection with it, so a step is
    // not recorded twice.
    void Make() {
        eraser = std::make_unique<PointEraser>(nullptr, container, nullptr);
        QObject::connect(eraser.get(), &PointEraser::StrokesErased,
                         [this](QObject*, const StrokesErasedEventArgs& args) {
                             // The connection has no context object, so this runs directly inside
                             // the signal. The container is therefore up to date by the time
                             // EraseStrokesIfHit returns.
                             events.push_back(args);
                             testing::ApplyErased(container, args);
                         });
    }

    // Everything the steps reported erased and added.
    QList<InkStrokePtr> Erased() const {
        QList<InkStrokePtr> all;
        for (const StrokesErasedEventArgs& e : events)
            all.append(e.ErasedStrokes);
        return all;
    }
    QList<InkStrokePtr> Added() const {
        QList<InkStrokePtr> all;
        for (const StrokesErasedEventArgs& e : events)
            all.append(e.AddedStrokes);
        return all;
    }

    // Declared before the eraser that is built over it, so it is destroyed after that eraser.
    platform::InkStrokeContainer container;
    std::unique_ptr<PointEraser> eraser;
    // Reports pile up in order over all steps of a test. Erased() and Added() join the whole list,
    // so a test that wants the second step alone has to clear it first.
    std::vector<StrokesErasedEventArgs> events;
};

// Checks an edge point: on the circle, with the attributes of its neighbour.
void ExpectEdgePoint(const InkPoint& edge, const InkPoint& neighbour, QPointF centre, double radius,
                     bool positionAndPressureOnly) {
    EXPECT_NEAR(DistanceTo(edge.Position, centre), radius, 1e-9);
    // Pressure is taken over from the neighbour, not interpolated between the points on either
    // side of the circle.
    EXPECT_FLOAT_EQ(edge.Pressure, neighbour.Pressure);
    // With this flag set the cut point is expected to carry a place and a pressure only, with tilt
    // and time left at zero.
    if (positionAndPressureOnly) {
        EXPECT_EQ(edge.TiltX, 0);
        EXPECT_EQ(edge.TiltY, 0);
        EXPECT_EQ(edge.Timestamp, 0u);
    } else {
        EXPECT_EQ(edge.TiltX, neighbour.TiltX);
        EXPECT_EQ(edge.TiltY, neighbour.TiltY);
        EXPECT_EQ(edge.Timestamp, neighbour.Timestamp);
    }
}

struct CrossingCase {
    const char* name;
    // Point spacing of the stroke along y = 200, from x = 0 to x = 400.
    double spacing;
    // The eraser's centre.
    QPointF centre;
    // Decides which attributes the new end points are expected to carry: for Build::Anniversary
    // tilt and timestamp must be zero, otherwise they match the neighbour.
    Build build;
};

class EraserCrossing : public EraserSplitting, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(EraserCrossing, CutsALongStrokeInTwoWithEndsOnTheCircle) {
    const CrossingCase& c = GetParam();
    // SetUp has already made an eraser, so after the build changes Make() runs again to construct
    // one under the case's build.
    BuildInfo::SetBuildForTesting(c.build);
    Make();
    platform::InkDrawingAttributes looks;
    looks.Color = Qt::darkGreen;
    looks.Size = {4, 4};
    const InkStrokePtr stroke = LineStroke({0, 200}, {400, 200}, c.spacing, looks);
    // Far below the eraser's reach: it must come through untouched, and its place in the container
    // shows that the pieces are put after it.
    const InkStrokePtr other = LineStroke({0, 600}, {400, 600}, c.spacing);
    container.AddStrokes({stroke, other});
    eraser->EraseStrokesIfHit(c.centre);

    EXPECT_EQ(Erased(), QList{stroke});
    const QList<InkStrokePtr> pieces = Added();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(container.GetStrokes(), (QList{other, pieces[0], pieces[1]}));
    const platform::InkPointList& pts = stroke->GetInkPoints();
    const platform::InkPointList& left = pieces[0]->GetInkPoints();
    const platform::InkPointList& right = pieces[1]->GetInkPoints();
    const double r = PointEraser::DefaultEraserSize / 2;
    const bool only = c.build == Build::Anniversary;
    for (const InkStrokePtr& piece : pieces) {
        EXPECT_EQ(piece->DrawingAttributes(), looks);
        EXPECT_TRUE(piece->PointTransform().isIdentity());
        EXPECT_FALSE(piece->Selected());
    }
    // The checks below read the point next to each cut end, so both pieces need at least two
    // points.
    ASSERT_GE(left.size(), 2u);
    ASSERT_GE(right.size(), 2u);
    EXPECT_EQ(left.front().Position, pts.front().Position);
    EXPECT_EQ(right.back().Position, pts.back().Position);
    // The left piece ends on the circle with the attributes of its last
    // point; the right one starts there with those of its first.
    ExpectEdgePoint(left.back(), left[left.size() - 2], c.centre, r, only);
    ExpectEdgePoint(right.front(), right[1], c.centre, r, only);
    // Half the chord that the circle cuts from y = 200, by Pythagoras. For "Dense" the centre is
    // 12 away from the stroke, so with a radius of 30 it is sqrt(900 - 144), about 27.5, and the
    // cuts fall near x = 175.5 and x = 230.5.
    const double half = std::sqrt(r * r - std::pow(c.centre.y() - 200, 2));
    EXPECT_NEAR(left.back().Position.x(), c.centre.x() - half, 1e-9);
    EXPECT_NEAR(right.front().Position.x(), c.centre.x() + half, 1e-9);
    // Nothing of what remains lies inside the circle.
    for (const platform::InkPointList* piece : {&left, &right}) {
        // The cut ends lie on the circle itself, so the tolerance only absorbs rounding.
        for (const InkPoint& point : *piece)
            EXPECT_GE(DistanceTo(point.Position, c.centre), r - 1e-9);
    }
    EXPECT_TRUE(eraser->ErasedSomething);
}

// In "TwoPoints" neither point is near the circle: the stroke runs from x = 0 to x = 400 and is
// cut at x = 170 and x = 230. A test of the points alone would miss it.
INSTANTIATE_TEST_SUITE_P(EraserGeometry, EraserCrossing,
                         ::testing::Values(CrossingCase{"Dense", 1.5, {203, 212}, Build::FallCreators},
                                           CrossingCase{"DenseOffCentre", 0.6, {201.3, 221}, Build::FallCreators},
                                           CrossingCase{"Sparse", 13, {201, 205}, Build::FallCreators},
                                           // Two points: the crossing is found between them.
                                           CrossingCase{"TwoPoints", 400, {200, 200}, Build::FallCreators},
                                           CrossingCase{
                                               "PositionAndPressureOnlyOn1607", 1.5, {203, 212}, Build::Anniversary}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndInsideCase {
    const char* name;
    QPointF from;
    QPointF to;
};

class EraserEndInside : public EraserSplitting, public ::testing::WithParamInterface<EndInsideCase> {};

TEST_P(EraserEndInside, KeepsThePartOutsideTheCircle) {
    const InkStrokePtr stroke = LineStroke(GetParam().from, GetParam().to, 2.5);
    container.AddStroke(stroke);
    const QPointF centre(205, 203);
    eraser->EraseStrokesIfHit(centre);

    EXPECT_EQ(Erased(), QList{stroke});
    // One piece, not two: the end within the circle leaves nothing on its side.
    ASSERT_EQ(Added().size(), 1);
    const platform::InkPointList& piece = Added()[0]->GetInkPoints();
    ASSERT_GE(piece.size(), 2u);
    // Tells which end was cut. From (200, 200) the centre is about 5.8 away, so the piece begins
    // on the circle; from (0, 200) the stroke starts outside and the piece ends there.
    const bool startsInside = DistanceTo(GetParam().from, centre) < 30;
    // The edge point takes the attributes of the first point outside.
    const InkPoint& edge = startsInside ? piece.front() : piece.back();
    const InkPoint& neighbour = startsInside ? piece[1] : piece[piece.size() - 2];
    ExpectEdgePoint(edge, neighbour, centre, 30, false);
    EXPECT_EQ(startsInside ? piece.back().Position : piece.front().Position,
              startsInside ? GetParam().to : GetParam().from);
    for (const InkPoint& point : piece)
        EXPECT_GE(DistanceTo(point.Position, centre), 30 - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(EraserGeometry, EraserEndInside,
                         ::testing::Values(EndInsideCase{"StartsInside", {200, 200}, {400, 200}},
                                           EndInsideCase{"EndsInside", {0, 200}, {200, 200}},
                                           EndInsideCase{"StartsInsideGoingUp", {210, 210}, {210, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StaysCase {
    const char* name;
    std::vector<QPointF> points;
};

class EraserLeavesWhole : public EraserSplitting, public ::testing::WithParamInterface<StaysCase> {};

// The eraser at (200, 200): its square spans 170 to 230 each way.
TEST_P(EraserLeavesWhole, AStrokeThatNeverReachesTheCircleUncut) {
    const std::vector<QPointF>& p = GetParam().points;
    const InkStrokePtr stroke = platform::InkStrokeBuilder().CreateStroke(QList<QPointF>(p.begin(), p.end()));
    container.AddStroke(stroke);
    eraser->EraseStrokesIfHit({200, 200});

    EXPECT_TRUE(Erased().isEmpty());
    EXPECT_TRUE(Added().isEmpty());
    EXPECT_EQ(container.GetStrokes(), QList{stroke});
    // Looking for hits must not leave a selection behind on a stroke that was spared.
    EXPECT_FALSE(stroke->Selected());
}

std::vector<QPointF> Dense(QPointF from, QPointF to) {
    std::vector<QPointF> points;
    // Gives 101 points, both ends included. The shares of points inside the square in the cases
    // further down depend on this number.
    for (int k = 0; k <= 100; ++k)
        points.push_back(from + (to - from) * (k / 100.0));
    return points;
}

// All three strokes follow x + y = 345, which clips the square's corner between (170, 175) and
// (175, 170). The dense one has points in that corner, while the others only pass through between
// points, so being hit either way must not lead to a cut.
INSTANTIATE_TEST_SUITE_P(EraserGeometry, EraserLeavesWhole,
                         ::testing::Values(
                             // Through the square's corner, 38.9 from the centre.
                             StaysCase{"CornerDense", Dense({140, 205}, {205, 140})},
                             StaysCase{"CornerTwoPoints", {{140, 205}, {205, 140}}},
                             StaysCase{"CornerSparse", {{140, 205}, {160, 185}, {180, 165}, {205, 140}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EraserSplitting, AStrokeWhollyInsideIsReportedAsErased) {
    const InkStrokePtr small = LineStroke({190, 195}, {212, 205}, 1);
    const InkStrokePtr away = LineStroke({0, 600}, {400, 600}, 1);
    container.AddStrokes({small, away});
    eraser->EraseStrokesIfHit({200, 200});

    // Reported, not deleted behind the surface's back: it redraws only where it was.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].ErasedStrokes, QList{small});
    EXPECT_TRUE(events[0].AddedStrokes.isEmpty());
    EXPECT_EQ(container.GetStrokes(), QList{away});
    EXPECT_TRUE(eraser->ErasedSomething);
}

// Deleted means reported as erased with nothing added, Cut means replaced by one piece, and Stays
// means nothing reported at all.
enum class Outcome { Deleted, Cut, Stays };

struct MostlyInsideCase {
    const char* name;
    std::vector<QPointF> points;
    Outcome outcome;
};

// Works on its own copy of the points, and can so extend the result of Dense() by one distant
// point.
std::vector<QPointF> Then(std::vector<QPointF> points, QPointF last) {
    points.push_back(last);
    return points;
}

class EraserMostlyInside : public EraserSplitting, public ::testing::WithParamInterface<MostlyInsideCase> {};

// The eraser at (200, 200): its square spans 170 to 230 each way. Each
// stroke has four fifths or more of its points in the square, enough for a
// lasso of the same square to take it, yet only one wholly inside goes whole.
TEST_P(EraserMostlyInside, OnlyAStrokeWhollyInsideTheSquareGoesWhole) {
    const MostlyInsideCase& c = GetParam();
    const std::vector<QPointF>& p = c.points;
    const InkStrokePtr stroke = platform::InkStrokeBuilder().CreateStroke(QList<QPointF>(p.begin(), p.end()));
    const InkStrokePtr away = LineStroke({0, 600}, {400, 600}, 2);
    container.AddStrokes({stroke, away});
    // A closed outline: the last corner repeats the first.
    const QList<QPointF> square{{170, 170}, {230, 170}, {230, 230}, {170, 230}, {170, 170}};
    // Proves the premise of the test before erasing. It also leaves the stroke selected when the
    // eraser starts, so the check after the step requires that selection to be gone too.
    ASSERT_FALSE(container.SelectWithPolyLine(square).isEmpty());
    ASSERT_TRUE(stroke->Selected()) << "a lasso of the eraser's square takes it";

    eraser->EraseStrokesIfHit({200, 200});

    for (const InkStrokePtr& s : container.GetStrokes())
        EXPECT_FALSE(s->Selected());
    switch (c.outcome) {
    case Outcome::Deleted:
        EXPECT_EQ(Erased(), QList{stroke});
        EXPECT_TRUE(Added().isEmpty());
        EXPECT_EQ(container.GetStrokes(), QList{away});
        break;
    case Outcome::Cut: {
        EXPECT_EQ(Erased(), QList{stroke});
        ASSERT_EQ(Added().size(), 1);
        EXPECT_EQ(container.GetStrokes(), (QList{away, Added()[0]}));
        // What lay outside the circle is still on the page.
        const platform::InkPointList& piece = Added()[0]->GetInkPoints();
        ASSERT_GE(piece.size(), 2u);
        // Picks the end of the original stroke that lay outside. "TailOutside" ends at (236, 200),
        // 36 from the centre, so it is the last point; "HeadOutside" ends 15 from the centre, so
        // it is the first.
        const QPointF outerEnd = DistanceTo(p.back(), {200, 200}) >= 30 ? p.back() : p.front();
        EXPECT_TRUE(piece.front().Position == outerEnd || piece.back().Position == outerEnd);
        for (const InkPoint& point : piece)
            EXPECT_GE(DistanceTo(point.Position, {200, 200}), 30 - 1e-9);
        break;
    }
    case Outcome::Stays:
        EXPECT_TRUE(Erased().isEmpty());
        EXPECT_TRUE(Added().isEmpty());
        EXPECT_EQ(container.GetStrokes(), (QList{stroke, away}));
        break;
    }
}

// Points exactly on the square's edge count as inside, as "WhollyInsideUpToTheEdge" shows.
// "LastPointOutside" is cut at x = 230, between its last two points, which leaves a piece of just
// (230, 200) and (240, 200). "CornerBeyondTheCircle" comes no nearer to the centre than (185,
// 172), about 31.8 away, so there is nothing to cut.
INSTANTIATE_TEST_SUITE_P(
    EraserGeometry, EraserMostlyInside,
    ::testing::Values(MostlyInsideCase{"WhollyInside", Dense({185, 200}, {229, 200}), Outcome::Deleted},
                      MostlyInsideCase{"WhollyInsideUpToTheEdge", Dense({170, 200}, {230, 200}), Outcome::Deleted},
                      // 89 of 101 points inside, the tail out past the right edge.
                      MostlyInsideCase{"TailOutside", Dense({185, 200}, {236, 200}), Outcome::Cut},
                      MostlyInsideCase{"HeadOutside", Dense({236, 200}, {185, 200}), Outcome::Cut},
                      // 101 of 102 points inside.
                      MostlyInsideCase{"LastPointOutside", Then(Dense({180, 200}, {225, 200}), {240, 200}),
                                       Outcome::Cut},
                      // In the square's corner beyond the circle, 88 of 101 points inside.
                      MostlyInsideCase{"CornerBeyondTheCircle", Dense({168, 172}, {185, 172}), Outcome::Stays}),
    [](const auto& info) { return std::string(info.param.name); });

// The dot is 31.5 from the centre and so beyond the circle, but with a pen of 4 it covers x from
// 166.5 to 170.5 and reaches the square's edge at 170. A single point has no segment to cut, so
// the stroke is erased without pieces.
TEST_F(EraserSplitting, AStrokeOfOnePointTheOutlineCrossesGoesWhole) {
    platform::InkDrawingAttributes dot;
    dot.Size = {4, 4};
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(dot);
    // Outside the square, within half its pen size of the left edge.
    const InkStrokePtr stroke = builder.CreateStroke({QPointF(168.5, 200)});
    container.AddStroke(stroke);
    eraser->EraseStrokesIfHit({200, 200});

    EXPECT_EQ(Erased(), QList{stroke});
    EXPECT_TRUE(Added().isEmpty());
    EXPECT_EQ(container.Count(), 0);
}

TEST_F(EraserSplitting, AMovedStrokeIsCutWhereItIsShown) {
    // Drawn along y = 100 and moved down by the lasso to y = 212.
    const InkStrokePtr stroke = LineStroke({0, 100}, {400, 100}, 1.5, {}, QTransform::fromTranslate(3, 112));
    container.AddStroke(stroke);
    const QPointF centre(200, 200);
    eraser->EraseStrokesIfHit(centre);

    EXPECT_EQ(Erased(), QList{stroke});
    const QList<InkStrokePtr> pieces = Added();
    ASSERT_EQ(pieces.size(), 2);
    // The shown line is 12 below the centre, which puts the cuts near x = 172.5 and x = 227.5.
    // Taken at its untransformed y = 100, the stroke would be 100 away and not be hit at all.
    const double half = std::sqrt(30.0 * 30.0 - 12.0 * 12.0);
    const platform::InkPointList& left = pieces[0]->GetInkPoints();
    const platform::InkPointList& right = pieces[1]->GetInkPoints();
    // The pieces carry their place in their points.
    for (const InkStrokePtr& piece : pieces)
        EXPECT_TRUE(piece->PointTransform().isIdentity());
    EXPECT_EQ(left.front().Position, QPointF(3, 212));
    EXPECT_EQ(right.back().Position, QPointF(403, 212));
    EXPECT_NEAR(left.back().Position.x(), 200 - half, 1e-9);
    EXPECT_NEAR(left.back().Position.y(), 212, 1e-9);
    EXPECT_NEAR(right.front().Position.x(), 200 + half, 1e-9);
    for (const platform::InkPointList* piece : {&left, &right}) {
        for (const InkPoint& point : *piece)
            EXPECT_NEAR(point.Position.y(), 212, 1e-9);
    }
}

TEST_F(EraserSplitting, NoStrokeIsLeftSelectedByATestThatFoundNothing) {
    platform::InkDrawingAttributes hairline;
    hairline.Size = {0, 0};
    // Along the square's left edge: the edge's line test selects it, but its
    // bounds have no area, so it is no hit.
    const InkStrokePtr onEdge = LineStroke({170, 180}, {170, 220}, 2, hairline);
    const InkStrokePtr away = LineStroke({0, 600}, {400, 600}, 2);
    container.AddStrokes({onEdge, away});
    eraser->EraseStrokesIfHit({200, 200});

    for (const InkStrokePtr& stroke : container.GetStrokes())
        EXPECT_FALSE(stroke->Selected());
    // A second check through behaviour: a stroke left selected would be deleted here and lower the
    // count.
    container.DeleteSelected();
    EXPECT_EQ(container.Count(), 2);
}

// Both passages lie within the circle of the first step, 2 and 3 from its centre, but one step
// makes one cut and so two pieces.
TEST_F(EraserSplitting, OnlyTheFirstPassageThroughTheCircleIsCut) {
    // Through the circle, away, and back through it.
    std::vector<QPointF> path = Dense({0, 200}, {400, 200});
    const std::vector<QPointF> back = Dense({400, 205}, {0, 205});
    path.insert(path.end(), back.begin(), back.end());
    const InkStrokePtr stroke = platform::InkStrokeBuilder().CreateStroke(QList<QPointF>(path.begin(), path.end()));
    container.AddStroke(stroke);
    eraser->EraseStrokesIfHit({200, 202});

    ASSERT_EQ(Added().size(), 2);
    // Held in a variable of its own, because clearing the events empties what Added() returns.
    const InkStrokePtr right = Added()[1];
    // The second passage stays in the right piece for a later step.
    EXPECT_LT(right->BoundingRect().left(), 50);

    events.clear();
    // The way back is 10 from the new centre and is cut near x = 228.3 and x = 171.7. The left
    // piece ends at about (170.1, 200), 33.5 away and outside the circle, so just the right piece
    // is reported.
    eraser->EraseStrokesIfHit({200, 215});
    EXPECT_EQ(Erased(), QList{right});
    ASSERT_EQ(Added().size(), 2);
    EXPECT_EQ(Added()[1]->GetInkPoints().back().Position, QPointF(0, 205));
}

} // namespace
} // namespace mq
