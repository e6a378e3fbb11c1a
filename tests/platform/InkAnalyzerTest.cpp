/*
 * Measures how well the ink analyzer recognises shapes, and checks how it keeps track of strokes
 * between runs. Generated fixtures become strokes, go through one analyzer in a batch, and are
 * paired again with their result nodes by stroke id. The shape batch is analysed once and shared
 * by the tests that judge recognition rates, corners and ellipse fits. The remaining bookkeeping
 * tests each build their own analyzer and feed it exact outlines, whose centre, size and kind are
 * known beforehand.
 */
#include "platform/ink/InkAnalyzer.h"

#include "platform/ink/InkStrokeBuilder.h"
#include "tests/platform/ShapeFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

using namespace mq::platform;
using mq::testing::FamilyOf;
using mq::testing::ShapeFamily;
using mq::testing::ShapeFixture;

// Lowering these counts can trip the sample-size floors in the tests below: 400 shapes, 300
// non-shapes, more than 300 corner checks and more than 50 ellipse checks.
constexpr int ShapesPerKind = 30;
constexpr int NonShapesPerKind = 50;
// The thresholds below are judged on the samples drawn from these fixed seeds. Another seed means
// other samples, so a rate may shift although the analyzer did not change.
constexpr std::uint32_t ShapeSeed = 20240611;
constexpr std::uint32_t NonShapeSeed = 77031;

InkStrokePtr StrokeThrough(const std::vector<QPointF>& points, const QTransform& transform = {}) {
    QList<InkPoint> inkPoints;
    for (const QPointF& p : points)
        inkPoints.append(InkPoint{p});
    return InkStrokeBuilder().CreateStrokeFromInkPoints(inkPoints, transform);
}

// Pairs a fixture with what the analyzer made of it. The fixture pointer does not own anything and
// points into the vector given to AnalyseAll, which must outlive this object and stay unmodified.
// The drawing is null when no drawing node carried the stroke's id.
struct Analysed {
    const ShapeFixture* fixture;
    std::shared_ptr<InkAnalysisInkDrawing> drawing;
};

// Analyses all fixtures in one batch, as a page of ink would be.
std::vector<Analysed> AnalyseAll(const std::vector<ShapeFixture>& fixtures) {
    InkAnalyzer analyzer;
    QList<InkStrokePtr> strokes;
    for (const ShapeFixture& fixture : fixtures)
        strokes.append(StrokeThrough(fixture.Stroke));
    analyzer.AddDataForStrokes(strokes);
    EXPECT_EQ(mq::testing::Await(analyzer.AnalyzeAsync()).Status, InkAnalysisStatus::Updated);
    std::map<std::uint32_t, std::shared_ptr<InkAnalysisInkDrawing>> byStroke;
    for (const auto& node : analyzer.AnalysisRoot().FindNodes(InkAnalysisNodeKind::InkDrawing)) {
        // Nodes are keyed by their first stroke id alone, so a node holding two strokes would
        // leave the second fixture without a drawing.
        EXPECT_EQ(node->GetStrokeIds().size(), 1);
        byStroke[node->GetStrokeIds().front()] = node;
    }
    std::vector<Analysed> result;
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        // Strokes were appended in fixture order, so index i names the same item in both lists.
        // Looking up by id keeps the result in that order whatever order the nodes came in. The
        // shared pointers keep the nodes alive after the local analyzer is gone.
        const auto found = byStroke.find(strokes[i]->Id());
        result.push_back({&fixtures[i], found == byStroke.end() ? nullptr : found->second});
    }
    return result;
}

// A missing drawing counts as plain Drawing: a miss for a shape fixture, but a correct answer for
// a non-shape.
InkAnalysisDrawingKind KindOf(const Analysed& a) {
    return a.drawing ? a.drawing->DrawingKind() : InkAnalysisDrawingKind::Drawing;
}

// Static because the entries of AnalysedShapes point into this vector for the rest of the run.
const std::vector<ShapeFixture>& Shapes() {
    static const std::vector<ShapeFixture> shapes = mq::testing::MakeShapeFixtures(ShapesPerKind, ShapeSeed);
    return shapes;
}

// The first test to call this pays for the analysis, and a failed expectation inside AnalyseAll is
// reported under that test. Later callers get the stored result.
const std::vector<Analysed>& AnalysedShapes() {
    static const std::vector<Analysed> analysed = AnalyseAll(Shapes());
    return analysed;
}

double Distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Only the family has to match, so confusing two kinds of one family still counts as right. With
// 400 fixtures, 20 misses pass and 21 fail.
TEST(InkAnalyzer, RecognisesHandDrawnShapesAsTheirFamily) {
    int right = 0;
    std::map<std::string, int> misses;
    for (const Analysed& a : AnalysedShapes()) {
        if (FamilyOf(KindOf(a)) == FamilyOf(a.fixture->Kind))
            ++right;
        else
            ++misses[a.fixture->Name];
    }
    std::ostringstream missed;
    for (const auto& [name, count] : misses)
        missed << name << ": " << count << "  ";
    const double rate = static_cast<double>(right) / AnalysedShapes().size();
    RecordProperty("FamilyRate", std::to_string(rate));
    EXPECT_GE(AnalysedShapes().size(), 400u);
    EXPECT_GE(rate, 0.95) << "missed " << missed.str();
}

// Demands the exact kind, and counts each kind separately so that a weak one can't hide behind the
// others. Of 30 fixtures of a kind, 24 must be right.
TEST(InkAnalyzer, NamesTheSpecialTrianglesAndQuadrilaterals) {
    std::map<InkAnalysisDrawingKind, std::pair<int, int>> byKind;
    for (const Analysed& a : AnalysedShapes()) {
        // A kind seen for the first time starts at zero for both counts, and the references write
        // straight into the map.
        auto& [right, total] = byKind[a.fixture->Kind];
        ++total;
        if (KindOf(a) == a.fixture->Kind)
            ++right;
    }
    for (const auto& [kind, counts] : byKind)
        EXPECT_GE(counts.first, 0.8 * counts.second) << "kind " << static_cast<int>(kind);
}

// Guards the opposite error to the family test: an analyzer that called everything a shape would
// fail here. At 300 fixtures, 6 false shapes pass and 7 fail.
TEST(InkAnalyzer, LeavesInkThatIsNoShapeAsDrawing) {
    const std::vector<ShapeFixture> others = mq::testing::MakeNonShapeFixtures(NonShapesPerKind, NonShapeSeed);
    int shapes = 0;
    std::map<std::string, int> wrong;
    for (const Analysed& a : AnalyseAll(others)) {
        if (KindOf(a) != InkAnalysisDrawingKind::Drawing) {
            ++shapes;
            ++wrong[a.fixture->Name];
        }
    }
    std::ostringstream taken;
    for (const auto& [name, count] : wrong)
        taken << name << ": " << count << "  ";
    const double rate = static_cast<double>(shapes) / others.size();
    RecordProperty("FalseShapeRate", std::to_string(rate));
    EXPECT_GE(others.size(), 300u);
    EXPECT_LE(rate, 0.02) << "taken for shapes: " << taken.str();
}

TEST(InkAnalyzer, PutsCornersWhereTheyWereMeant) {
    int checked = 0;
    for (const Analysed& a : AnalysedShapes()) {
        const ShapeFixture& fixture = *a.fixture;
        // Fixtures without corners are left to the ellipse test, and misread ones already count
        // against the family rate. A null drawing reads as Drawing, so using the drawing below
        // relies on that family differing from the fixture's.
        if (fixture.Corners.empty() || FamilyOf(KindOf(a)) != FamilyOf(fixture.Kind))
            continue;
        const QList<QPointF> corners = a.drawing->Points();
        // Equal counts are needed because k indexes both lists below. A mismatch ends the whole
        // test, not just this fixture.
        ASSERT_EQ(corners.size(), static_cast<qsizetype>(fixture.Corners.size())) << fixture.Name;
        // The same cycle, in either direction, from some corner. Each corner
        // within 6 % of the size, more where two sides nearly run together
        // and a slightly bowed side moves their meeting point far.
        const qsizetype k = corners.size();
        // Tries all 2k ways to lay one cycle on the other. Each way is scored by its worst corner,
        // and the best way's score is kept.
        double best = std::numeric_limits<double>::max();
        for (qsizetype shift = 0; shift < k; ++shift) {
            for (int direction : {1, -1}) {
                double worst = 0;
                for (qsizetype i = 0; i < k; ++i) {
                    // The sine widens the limit at sharp and very blunt corners. For size 100, a
                    // right angle allows a miss of 6, while 30 or 150 degrees allows 12. A score
                    // of 1 is exactly at the limit.
                    const double angle = mq::testing::shapefixtures::InteriorAngle(
                        fixture.Corners[(i + k - 1) % k], fixture.Corners[i], fixture.Corners[(i + 1) % k]);
                    // Adding k before the second remainder handles walking backwards: with k = 4,
                    // shift 0, direction -1 and i = 1, the first remainder is -1 and the index
                    // becomes 3.
                    const double miss = Distance(fixture.Corners[i], corners[((shift + direction * i) % k + k) % k]);
                    worst = std::max(worst, miss * std::sin(angle) / (0.06 * fixture.Size));
                }
                best = std::min(best, worst);
            }
        }
        EXPECT_LE(best, 1) << fixture.Name << " of size " << fixture.Size;
        ++checked;
    }
    // Without this floor the test would pass if nearly every fixture were skipped.
    EXPECT_GT(checked, 300);
}

TEST(InkAnalyzer, FitsTheCentreAndBoundsOfEllipses) {
    int checked = 0;
    for (const Analysed& a : AnalysedShapes()) {
        const ShapeFixture& fixture = *a.fixture;
        if (!fixture.Corners.empty() || FamilyOf(KindOf(a)) != ShapeFamily::Ellipse)
            continue;
        // One tolerance serves the centre and all four edges: 6 units for a fixture of size 200.
        const double tolerance = 0.03 * fixture.Size;
        EXPECT_LE(Distance(a.drawing->Center(), fixture.Center), tolerance) << fixture.Name;
        const QRectF bounds = a.drawing->BoundingRect();
        EXPECT_NEAR(bounds.left(), fixture.Bounds.left(), tolerance) << fixture.Name;
        EXPECT_NEAR(bounds.right(), fixture.Bounds.right(), tolerance) << fixture.Name;
        EXPECT_NEAR(bounds.top(), fixture.Bounds.top(), tolerance) << fixture.Name;
        EXPECT_NEAR(bounds.bottom(), fixture.Bounds.bottom(), tolerance) << fixture.Name;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// A clean outline, for the tests of the analyzer's bookkeeping.
std::vector<QPointF> Outline(InkAnalysisDrawingKind kind, QPointF center, double radius) {
    std::vector<QPointF> points;
    if (kind == InkAnalysisDrawingKind::Circle) {
        // Steps of 1.8 degrees give 201 points, the last one back at the start so that the outline
        // closes.
        for (int i = 0; i <= 200; ++i)
            points.push_back(center + radius * QPointF(std::cos(i * M_PI / 100), std::sin(i * M_PI / 100)));
        return points;
    }
    // Any kind but Circle yields a square, with radius as half its side.
    const QPointF corners[] = {center + QPointF(-radius, -radius), center + QPointF(radius, -radius),
                               center + QPointF(radius, radius), center + QPointF(-radius, radius)};
    // Sides 0 to 3 give 50 points each and stop short of the next corner, which the following side
    // adds. Side 4 adds only the first corner again, closing the outline at 201 points.
    for (int side = 0; side <= 4; ++side) {
        for (int i = 0; i < 50 && !(side == 4 && i > 0); ++i)
            points.push_back(corners[side % 4] + (corners[(side + 1) % 4] - corners[side % 4]) * (i / 50.0));
    }
    return points;
}

TEST(InkAnalyzer, ReadsStrokePointsOnThePage) {
    InkAnalyzer analyzer;
    QTransform transform;
    // Qt applies the later call to the points first, so they are scaled and then moved: (10, 20)
    // becomes (20, 40), then (320, 240). Swapping the calls would give (620, 440). The diameter of
    // 60 doubles to 120.
    transform.translate(300, 200);
    transform.scale(2, 2);
    analyzer.AddDataForStrokes(
        {StrokeThrough(Outline(InkAnalysisDrawingKind::Circle, QPointF(10, 20), 30), transform)});
    mq::testing::Await(analyzer.AnalyzeAsync());
    const auto nodes = analyzer.AnalysisRoot().FindNodes(InkAnalysisNodeKind::InkDrawing);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0]->DrawingKind(), InkAnalysisDrawingKind::Circle);
    EXPECT_LE(Distance(nodes[0]->Center(), QPointF(320, 240)), 1);
    EXPECT_NEAR(nodes[0]->BoundingRect().width(), 120, 2);
}

TEST(InkAnalyzer, GivesEachStrokeOfABatchItsOwnDrawing) {
    InkAnalyzer analyzer;
    const InkStrokePtr square = StrokeThrough(Outline(InkAnalysisDrawingKind::Square, QPointF(200, 200), 50));
    const InkStrokePtr circle = StrokeThrough(Outline(InkAnalysisDrawingKind::Circle, QPointF(600, 200), 80));
    // A straight line is no shape but must still get a node of its own, with kind Drawing.
    const InkStrokePtr line = StrokeThrough({QPointF(100, 500), QPointF(300, 520), QPointF(500, 540)});
    analyzer.AddDataForStrokes({square, circle, line});
    mq::testing::Await(analyzer.AnalyzeAsync());
    std::map<std::uint32_t, InkAnalysisDrawingKind> kinds;
    for (const auto& node : analyzer.AnalysisRoot().FindNodes(InkAnalysisNodeKind::InkDrawing)) {
        ASSERT_EQ(node->GetStrokeIds().size(), 1);
        kinds[node->GetStrokeIds().front()] = node->DrawingKind();
    }
    // Comparing whole maps also catches a stroke that is missing or an id that does not belong.
    const std::map<std::uint32_t, InkAnalysisDrawingKind> expected{{square->Id(), InkAnalysisDrawingKind::Square},
                                                                   {circle->Id(), InkAnalysisDrawingKind::Circle},
                                                                   {line->Id(), InkAnalysisDrawingKind::Drawing}};
    EXPECT_EQ(kinds, expected);
}

TEST(InkAnalyzer, ReportsUpdatedOnlyWhenThereWasNewData) {
    InkAnalyzer analyzer;
    const InkStrokePtr square = StrokeThrough(Outline(InkAnalysisDrawingKind::Square, QPointF(200, 200), 50));
    analyzer.AddDataForStrokes({square});
    QCoro::Task<InkAnalysisResult> first = analyzer.AnalyzeAsync();
    // Inline: done before anyone awaits it.
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(mq::testing::Await(std::move(first)).Status, InkAnalysisStatus::Updated);
    // Nothing was added since the last run, so there is nothing to update.
    EXPECT_EQ(mq::testing::Await(analyzer.AnalyzeAsync()).Status, InkAnalysisStatus::Unchanged);

    // The same stroke moved: its data replaces the old, still one drawing.
    QTransform moved;
    moved.translate(100, 0);
    square->SetPointTransform(moved);
    // The stroke keeps its id, so adding it again must not create a second node. The centre moves
    // from x = 200 to 300.
    analyzer.AddDataForStrokes({square});
    EXPECT_EQ(mq::testing::Await(analyzer.AnalyzeAsync()).Status, InkAnalysisStatus::Updated);
    const auto nodes = analyzer.AnalysisRoot().FindNodes(InkAnalysisNodeKind::InkDrawing);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_LE(Distance(nodes[0]->Center(), QPointF(300, 200)), 1);
}

TEST(InkAnalyzer, ForgetsRemovedAndClearedStrokes) {
    InkAnalyzer analyzer;
    const InkStrokePtr square = StrokeThrough(Outline(InkAnalysisDrawingKind::Square, QPointF(200, 200), 50));
    const InkStrokePtr circle = StrokeThrough(Outline(InkAnalysisDrawingKind::Circle, QPointF(600, 200), 80));
    analyzer.AddDataForStrokes({square, circle});
    mq::testing::Await(analyzer.AnalyzeAsync());

    analyzer.RemoveDataForStrokes({square->Id()});
    // Removal is not new data, so the status stays Unchanged even though the square's node is gone
    // and only the circle's remains.
    EXPECT_EQ(mq::testing::Await(analyzer.AnalyzeAsync()).Status, InkAnalysisStatus::Unchanged);
    const auto nodes = analyzer.AnalysisRoot().FindNodes(InkAnalysisNodeKind::InkDrawing);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0]->GetStrokeIds(), QList<std::uint32_t>{circle->Id()});

    analyzer.ClearDataForAllStrokes();
    EXPECT_EQ(mq::testing::Await(analyzer.AnalyzeAsync()).Status, InkAnalysisStatus::Unchanged);
    EXPECT_TRUE(analyzer.AnalysisRoot().FindNodes(InkAnalysisNodeKind::InkDrawing).isEmpty());
}

} // namespace
