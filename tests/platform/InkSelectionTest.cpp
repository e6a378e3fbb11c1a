/*
 * Checks how an InkStrokeContainer selects, moves, copies and pastes strokes, by comparing the
 * rectangles it returns and the flags and transforms on the strokes with values worked out by
 * hand. The tests set up strokes at fixed places through Page, call the container, then read the
 * result back through stroke pointers that Page and the container share. Selection cases come from
 * tables run as parameterized tests; the move and clipboard tests loop over local tables or spell
 * out one scenario. The clipboard tests work on the application's one clipboard, so a running
 * QGuiApplication is needed and each of them starts by clearing it.
 */
#include "platform/ink/InkClipboard.h"
#include "platform/ink/InkFile.h"
#include "platform/ink/InkStrokeContainer.h"
#include "platform/ink/InkStrokeSnapshot.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace mq::platform;

// Every call makes its own point list, so no two strokes share points. Only the position of a
// point is given, which leaves its other fields at their defaults. An empty position list is
// allowed and gives a stroke without points. Positions are stored as passed; the transform is what
// puts them on the page.
InkStrokePtr MakeStroke(const std::vector<QPointF>& positions, double penSize = 2, QTransform transform = {}) {
    InkPointList points;
    for (QPointF p : positions)
        points.push_back({p});
    InkDrawingAttributes pen;
    pen.Size = QSizeF(penSize, penSize);
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(points)), pen, transform);
}

// Ten points a tenth apart, so a share of the points is a share of the length.
std::vector<QPointF> TenPoints(QPointF start, QPointF step) {
    std::vector<QPointF> points;
    // The last point is start + 9 * step: from (100,100) by (10,0) the points end at x 190, not
    // 200.
    for (int i = 0; i < 10; ++i)
        points.push_back(start + i * step);
    return points;
}

// Strokes at known places, by name.
struct Page {
    InkStrokeContainer container;
    // Holds the same stroke objects as the container, not copies, so a flag or transform the
    // container changes shows up here. The map runs in name order while the container keeps the
    // order of adding, so the two must not be matched by position.
    std::map<std::string, InkStrokePtr> strokes;

    // Names must be unique within a page. A second stroke under a used name would replace the
    // first in the map while the container kept both, and Selected() would no longer see the
    // first.
    void Add(const std::string& name, InkStrokePtr stroke) {
        strokes[name] = stroke;
        container.AddStroke(std::move(stroke));
    }
    std::set<std::string> Selected() const {
        std::set<std::string> names;
        for (const auto& [name, stroke] : strokes) {
            if (stroke->Selected())
                names.insert(name);
        }
        return names;
    }
    // Works out the expected rectangle independently of the container. An empty set gives a null
    // QRectF, and the null start value does not pull the union towards (0,0), because QRectF
    // leaves a null rectangle out of a union. An unknown name throws from at().
    QRectF BoundsOf(const std::set<std::string>& names) const {
        QRectF bounds;
        for (const std::string& name : names)
            bounds |= strokes.at(name)->BoundingRect();
        return bounds;
    }
    // Sets the flags directly on the strokes, without going through the container's selection
    // methods.
    void SelectAll() {
        for (const auto& [name, stroke] : strokes)
            stroke->SetSelected(true);
    }
};

// Page coordinates of every stroke:
//   flat:   (100,100) to (200,100)
//   moved:  stored (0,0) to (0,100), translated to (400,100) to (400,200)
//   scaled: stored (0,0) to (10,0), scaled ten times to (100,300) to (200,300)
//   dot:    one point at (600,600), pen 20
//   bent:   (300,400), (350,450), (300,500)
Page LinePage() {
    Page page;
    page.Add("flat", MakeStroke({{100, 100}, {150, 100}, {200, 100}}));
    page.Add("moved", MakeStroke({{0, 0}, {0, 100}}, 2, QTransform::fromTranslate(400, 100)));
    // QTransform takes the two scale and shear pairs first and the translation last, so the stored
    // point (10,0) lands at (10 * 10 + 100, 0 * 10 + 300) = (200,300).
    page.Add("scaled", MakeStroke({{0, 0}, {10, 0}}, 2, QTransform(10, 0, 0, 10, 100, 300)));
    page.Add("dot", MakeStroke({{600, 600}}, 20));
    page.Add("bent", MakeStroke({{300, 400}, {350, 450}, {300, 500}}));
    return page;
}

struct LineCase {
    const char* name;
    QPointF from;
    QPointF to;
    std::set<std::string> selected;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as LineCase. A failure then shows the case name instead of raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class SelectWithLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SelectWithLine, SelectsExactlyTheCrossedStrokes) {
    const LineCase& c = GetParam();
    Page page = LinePage();
    // With everything selected at the start, a stroke the line misses has to be actively
    // deselected; a container that only added to the selection would fail here.
    page.SelectAll();

    const QRectF bounds = page.container.SelectWithLine(c.from, c.to);

    EXPECT_EQ(page.Selected(), c.selected);
    EXPECT_EQ(bounds, page.BoundsOf(c.selected));
    // The points of "flat" span no height, and a QRectF without height counts as empty. This
    // therefore holds only if the bounding rectangle includes the width of the pen.
    EXPECT_EQ(bounds.isEmpty(), c.selected.empty());
}

// Touching counts as crossing, end points included. For strokes of several points the pen width
// plays no part: the line ending at (150,99) is 1 from "flat", which is half its pen of 2, yet
// selects nothing. A dot has no length to cross, so its pen decides: with size 20 around x 600,
// lines at 595 and 610 hit and 611 misses. The diagonal meets "flat" at (100,100) and "dot" at
// (600,600), but reaches y 300 at x 300, beyond the end of "scaled" at 200.
const LineCase LineCases[] = {
    {"CrossingTheMiddle", {150, 50}, {150, 150}, {"flat"}},
    {"StoppingShortAbove", {150, 50}, {150, 99}, {}},
    {"EndingOnTheLastPoint", {250, 50}, {200, 100}, {"flat"}},
    {"StartingOnAMiddlePoint", {150, 100}, {150, 200}, {"flat"}},
    {"AlongTheStrokeOverlappingIt", {50, 100}, {120, 100}, {"flat"}},
    {"AlongTheStrokePastItsEnd", {210, 100}, {300, 100}, {}},
    {"AZeroLengthLineOnTheStroke", {170, 100}, {170, 100}, {"flat"}},
    {"ThroughTheTranslatedStroke", {350, 150}, {450, 150}, {"moved"}},
    {"ThroughWhereTheTranslatedStrokeIsStored", {-50, 50}, {50, 50}, {}},
    {"ThroughTheScaledStroke", {150, 250}, {150, 350}, {"scaled"}},
    {"ThroughWhereTheScaledStrokeIsStored", {5, -10}, {5, 10}, {}},
    {"ThroughTheCornerOfABentStroke", {340, 450}, {400, 450}, {"bent"}},
    {"IntoTheBendWithoutTouching", {300, 450}, {349, 450}, {}},
    {"WithinHalfThePenOfADot", {595, 500}, {595, 700}, {"dot"}},
    {"OnTheEdgeOfADotsPen", {610, 500}, {610, 700}, {"dot"}},
    {"JustOutsideADotsPen", {611, 500}, {611, 700}, {}},
    {"DiagonalAcrossTwoStrokes", {50, 50}, {700, 700}, {"flat", "dot"}},
    {"ThroughEmptyPaper", {800, 0}, {800, 1080}, {}},
};

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Ink, SelectWithLine, ::testing::ValuesIn(LineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Page coordinates of every stroke, ten points each unless a dot:
//   row:    x 100 to 190 at y 100
//   scaled: stored x 0 to 9 at y 0, scaled ten times to x 100 to 190 at y 300
//   dot:    (500,500)
Page LoopPage() {
    Page page;
    page.Add("row", MakeStroke(TenPoints({100, 100}, {10, 0})));
    page.Add("scaled", MakeStroke(TenPoints({0, 0}, {1, 0}), 2, QTransform(10, 0, 0, 10, 100, 300)));
    page.Add("dot", MakeStroke({{500, 500}}));
    return page;
}

// Corners run clockwise on a page whose y grows downwards. The first corner is not repeated at the
// end, so the edge from the last corner back to the first is left for the selection to close.
QList<QPointF> Box(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

struct LoopCase {
    const char* name;
    QList<QPointF> loop;
    std::set<std::string> selected;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

class SelectWithPolyLine : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SelectWithPolyLine, SelectsTheStrokesMostlyInside) {
    const LoopCase& c = GetParam();
    Page page = LoopPage();
    // As in the line test, strokes outside the loop must lose a selection they already had.
    page.SelectAll();

    const QRectF bounds = page.container.SelectWithPolyLine(c.loop);

    EXPECT_EQ(page.Selected(), c.selected);
    EXPECT_EQ(bounds, page.BoundsOf(c.selected));
    EXPECT_EQ(bounds.isEmpty(), c.selected.empty());
}

// The row cases fix the share of a stroke that must lie inside. A right edge at 175 takes in x 100
// to 170, eight points, and selects; at 165 it takes in 100 to 160, seven points, and does not. A
// left edge at 115 leaves 120 to 190, again eight, so the end at which the stroke sticks out makes
// no difference. Loops with fewer than three points, or with all points on one line, enclose no
// area and select nothing, even when they lie on a stroke.
const LoopCase LoopCases[] = {
    {"BoxAroundOneStroke", Box(50, 50, 250, 150), {"row"}},
    {"BoxAroundOneStrokeCounterClockwise", {{50, 50}, {50, 150}, {250, 150}, {250, 50}}, {"row"}},
    {"TriangleAroundOneStroke", {{50, 50}, {400, 100}, {50, 150}}, {"row"}},
    {"EightOfTenPointsInside", Box(50, 50, 175, 150), {"row"}},
    {"SevenOfTenPointsInside", Box(50, 50, 165, 150), {}},
    {"EightOfTenFromTheOtherEnd", Box(115, 50, 250, 150), {"row"}},
    {"AroundTheScaledStrokeOnThePage", Box(50, 250, 250, 350), {"scaled"}},
    {"AroundWhereTheScaledStrokeIsStored", Box(-10, -10, 20, 10), {}},
    {"AroundADot", Box(490, 490, 510, 510), {"dot"}},
    {"AroundEverything", Box(0, 0, 1000, 1000), {"row", "scaled", "dot"}},
    {"BetweenTheStrokes", Box(50, 150, 250, 250), {}},
    // The same box twice: winding two, inside by the non-zero rule.
    {"LassoGoingRoundTwice", Box(50, 50, 250, 150) + Box(50, 50, 250, 150), {"row"}},
    {"NoPoints", {}, {}},
    {"OnePointOnAStroke", {{150, 100}}, {}},
    {"TwoPointsAlongAStroke", {{50, 100}, {250, 100}}, {}},
    {"ThreePointsInALine", {{50, 100}, {250, 100}, {150, 100}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Ink, SelectWithPolyLine, ::testing::ValuesIn(LoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkSelection, AFullPageIsSelectedStrokeByStrokeAsAFewStrokesAre) {
    // Thousands of strokes, as a full page holds: a 60 x 50 grid of short
    // strokes, every one selected beforehand. The loop and the line catch
    // exactly the strokes a page of a few would.
    Page page;
    for (int row = 0; row < 50; ++row) {
        for (int column = 0; column < 60; ++column) {
            // Strokes are 9 long and start 20 apart, which leaves a gap of 11 between neighbours
            // in a row. Loop edges can run through that gap without cutting a stroke.
            const QPointF start(10 + 20.0 * column, 10 + 20.0 * row);
            page.Add(std::to_string(row) + "," + std::to_string(column), MakeStroke(TenPoints(start, {1, 0})));
        }
    }
    page.SelectAll();
    std::set<std::string> inside;
    // These ranges follow from the box used below. Column 5 starts at x 110 and column 39 ends at
    // 799, both between 105 and 805, while column 4 ends at 99 and column 40 starts at 810. Rows
    // 10 to 29 lie at y 210 to 590, between 205 and 605. That makes 20 * 35 = 700 strokes.
    for (int row = 10; row < 30; ++row) {
        for (int column = 5; column < 40; ++column)
            inside.insert(std::to_string(row) + "," + std::to_string(column));
    }
    const QRectF loopBounds = page.container.SelectWithPolyLine(Box(105, 205, 805, 605));
    EXPECT_EQ(page.Selected(), inside);
    EXPECT_EQ(loopBounds, page.BoundsOf(inside));

    // A line down column 7's strokes, across every row.
    std::set<std::string> crossed;
    for (int row = 0; row < 50; ++row)
        crossed.insert(std::to_string(row) + ",7");
    // Column 7 covers x 150 to 159, so 155 passes between two of its points and hits the segment
    // rather than a point. The loop's selection is still in place here, so the line also has to
    // clear it.
    const QRectF lineBounds = page.container.SelectWithLine({155, 0}, {155, 1010});
    EXPECT_EQ(page.Selected(), crossed);
    EXPECT_EQ(lineBounds, page.BoundsOf(crossed));
}

TEST(InkSelection, EachSelectionReplacesThePreviousOne) {
    Page page = LinePage();
    page.container.SelectWithLine({150, 50}, {150, 150});
    EXPECT_EQ(page.Selected(), std::set<std::string>{"flat"});

    // Line and loop selections alternate, so each kind has to clear what the other one left.
    page.container.SelectWithPolyLine(Box(350, 50, 450, 250));
    EXPECT_EQ(page.Selected(), std::set<std::string>{"moved"});

    page.container.SelectWithLine({150, 250}, {150, 350});
    EXPECT_EQ(page.Selected(), std::set<std::string>{"scaled"});

    // A loop that catches nothing still clears the earlier selection.
    page.container.SelectWithPolyLine(Box(900, 900, 950, 950));
    EXPECT_TRUE(page.Selected().empty());
}

struct Looks {
    // Compared by address: two Looks are equal only if they refer to the same point list, not
    // merely to equal points. The pointer owns nothing, so the snapshot it came from has to
    // outlive it.
    const InkPointList* points;
    InkDrawingAttributes attributes;
    QTransform transform;

    friend bool operator==(const Looks&, const Looks&) = default;
};

std::vector<Looks> LooksOf(const InkStrokeSnapshot& snapshot) {
    std::vector<Looks> looks;
    for (const FrozenInkStroke& stroke : snapshot)
        looks.push_back({stroke->PointData().get(), stroke->DrawingAttributes(), stroke->PointTransform()});
    return looks;
}

TEST(InkSelection, MoveSelectedTranslatesOnTheirPageAndSnapshotsSeeIt) {
    Page page = LinePage();
    page.strokes["moved"]->SetSelected(true);
    page.strokes["scaled"]->SetSelected(true);
    const std::map<std::string, QTransform> before = {{"flat", page.strokes["flat"]->PointTransform()},
                                                      {"moved", page.strokes["moved"]->PointTransform()},
                                                      {"scaled", page.strokes["scaled"]->PointTransform()}};
    const QRectF boundsBefore = page.BoundsOf({"moved", "scaled"});
    const InkStrokeSnapshot earlier = page.container.TakeSnapshot();
    // Taken before the move and compared again after it, so a change reaching into the earlier
    // snapshot would show.
    const std::vector<Looks> frozen = LooksOf(earlier);

    const QRectF bounds = page.container.MoveSelected({30, -20});

    EXPECT_EQ(bounds, boundsBefore.translated(30, -20));
    EXPECT_EQ(bounds, page.BoundsOf({"moved", "scaled"}));
    EXPECT_EQ(page.strokes["moved"]->PointTransform(), QTransform::fromTranslate(430, 80));
    // The translation comes after the stroke's own scaling: 100 + 30 and 300 - 20. Applied before
    // it, the step would be scaled ten times and move the stroke by (300,-200).
    EXPECT_EQ(page.strokes["scaled"]->PointTransform(), QTransform(10, 0, 0, 10, 130, 280));
    EXPECT_EQ(page.strokes["flat"]->PointTransform(), before.at("flat"));
    EXPECT_EQ(page.Selected(), (std::set<std::string>{"moved", "scaled"}));

    EXPECT_EQ(LooksOf(earlier), frozen);
    const InkStrokeSnapshot later = page.container.TakeSnapshot();
    ASSERT_EQ(later.Count(), earlier.Count());
    // Index i means the same stroke in both snapshots and in the container's list, since moving
    // neither adds, removes nor reorders strokes.
    for (int i = 0; i < later.Count(); ++i) {
        const InkStrokePtr stroke = page.container.GetStrokes()[i]; // a copy: GetStrokes() gives a new list
        EXPECT_EQ(later.At(i)->PointTransform(), stroke->PointTransform());
        // Only the moved strokes are frozen again.
        EXPECT_EQ(later.At(i) == earlier.At(i), !stroke->Selected());
    }
}

TEST(InkSelection, MoveSelectedChangesNothingWhenThereIsNothingToMove) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool select;
        QPointF translation;
    };
    const Case cases[] = {
        {"nothing selected", false, {30, 20}},
        {"no translation", true, {0, 0}},
        {"a translation that is not a number", true, {nan, 20}},
        {"an endless translation", true, {30, infinity}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = LinePage();
        page.strokes["moved"]->SetSelected(c.select);
        // The version reveals a write even if it stores an equal transform, which comparing
        // transforms alone would miss.
        const std::uint64_t version = page.strokes["moved"]->Version();

        const QRectF bounds = page.container.MoveSelected(c.translation);

        // With a selection but no usable translation the result is the selection's present bounds;
        // the null rectangle is for having no selection.
        EXPECT_EQ(bounds, c.select ? page.strokes["moved"]->BoundingRect() : QRectF());
        EXPECT_EQ(page.strokes["moved"]->Version(), version);
        EXPECT_EQ(page.strokes["moved"]->PointTransform(), QTransform::fromTranslate(400, 100));
    }
}

class InkClipboardTest : public ::testing::Test {
protected:
    // The clipboard outlives a single test, so contents left by an earlier one would otherwise
    // decide what can be pasted here.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }

    static void PutOnClipboard(const QString& format, const QByteArray& bytes) {
        // The clipboard takes ownership in setMimeData, so this must be allocated with new and not
        // deleted here.
        auto* data = new QMimeData;
        data->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

// Everything a stroke carries, each different from the defaults.
InkStrokePtr RichStroke() {
    InkDrawingAttributes pen;
    pen.Color = QColor::fromRgba(0x80336699);
    pen.Size = QSizeF(6, 4);
    pen.PenTip = PenTipShape::Rectangle;
    pen.IgnorePressure = true;
    pen.IgnoreTilt = false;
    pen.FitToCurve = false;
    pen.DrawAsHighlighter = true;
    const InkPointList points = {{{1, 2}, 0.25f, 10, -20, 1000}, {{5, 9}, 0.75f, -5, 15, 2000}};
    // Scale and rotation are mixed so that swapped or dropped matrix entries show: the stored
    // point (1,2) lands at (2 * 1 - 0.5 * 2 + 300, 0.5 * 1 + 2 * 2 + 200) = (301,204.5).
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(points), pen,
                                       QTransform(2, 0.5, -0.5, 2, 300, 200));
}

TEST_F(InkClipboardTest, CopyThenPasteWhereItWasGivesTheSameStrokesAsNewOnes) {
    Page source = LinePage();
    source.Add("rich", RichStroke());
    source.strokes["rich"]->SetSelected(true);
    source.strokes["moved"]->SetSelected(true);

    const QRectF copied = source.container.CopySelectedToClipboard();

    EXPECT_EQ(copied, source.BoundsOf({"rich", "moved"}));
    // The ink type must be the sole format offered; an added picture or text format would fail
    // here.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{InkClipboard::MimeType()});
    EXPECT_TRUE(source.container.CanPasteFromClipboard());

    InkStrokeContainer target;
    target.AddStroke(MakeStroke({{10, 10}, {20, 20}}));
    // Pasting at the top left of the copied bounds makes the offset zero, which is why the
    // transforms below can be compared without a shift.
    const QRectF pasted = target.PasteFromClipboard(copied.topLeft());

    EXPECT_EQ(pasted, copied);
    const QList<InkStrokePtr> strokes = target.GetStrokes();
    ASSERT_EQ(strokes.size(), 3);
    // In drawing order, after the strokes already there.
    const InkStrokePtr originals[] = {source.strokes["moved"], source.strokes["rich"]};
    // "rich" was selected first but added last, so the order checked is that of the container, not
    // of selecting. The index is one ahead because the target already held a stroke.
    for (int i = 0; i < 2; ++i) {
        const InkStroke& original = *originals[i];
        const InkStroke& copy = *strokes[i + 1];
        EXPECT_EQ(copy.DrawingAttributes(), original.DrawingAttributes());
        EXPECT_EQ(copy.GetInkPoints(), original.GetInkPoints());
        // The transform travels as it is, not baked into the points.
        EXPECT_EQ(copy.PointTransform(), original.PointTransform());
        EXPECT_NE(copy.Id(), original.Id());
        EXPECT_FALSE(copy.Selected());
    }
}

TEST_F(InkClipboardTest, PastePutsTheTopLeftOfTheInkAtThePosition) {
    Page source = LinePage();
    source.strokes["flat"]->SetSelected(true);
    source.strokes["scaled"]->SetSelected(true);
    const QRectF copied = source.container.CopySelectedToClipboard();
    ASSERT_FALSE(copied.isEmpty());

    // The same clipboard contents are pasted three times into one target, so pasting must not use
    // them up. The positions cover the origin, fractions and negative coordinates.
    const QPointF positions[] = {{0, 0}, {1000.5, 20.25}, {-64, -32}};
    InkStrokeContainer target;
    for (QPointF position : positions) {
        SCOPED_TRACE(::testing::Message() << position.x() << "," << position.y());
        const int before = target.Count();

        const QRectF pasted = target.PasteFromClipboard(position);

        EXPECT_EQ(pasted, QRectF(position, copied.size()));
        ASSERT_EQ(target.Count(), before + 2);
        // The position is where the top left of the bounds goes, pen width included, not the first
        // ink point. Both strokes get this one offset, which keeps their distance to each other.
        const QPointF offset = position - copied.topLeft();
        const QTransform shift = QTransform::fromTranslate(offset.x(), offset.y());
        // QTransform products apply the left factor first, so the stroke's own transform comes
        // before the shift in page coordinates.
        EXPECT_EQ(target.GetStrokes()[before]->PointTransform(), source.strokes["flat"]->PointTransform() * shift);
        EXPECT_EQ(target.GetStrokes()[before + 1]->PointTransform(),
                  source.strokes["scaled"]->PointTransform() * shift);
    }

    const int count = target.Count();
    // A position with a coordinate that is not a number pastes nothing and returns the null
    // rectangle.
    EXPECT_EQ(target.PasteFromClipboard({std::nan(""), 0}), QRectF());
    EXPECT_EQ(target.Count(), count);
}

TEST_F(InkClipboardTest, NothingToCopyLeavesTheClipboardAsItWas) {
    struct Case {
        const char* name;
        InkStrokePtr selected;
    };
    // The last two cases do have a selected stroke, but none with a usable place, so they must
    // behave like an empty selection.
    const Case cases[] = {
        {"nothing selected", nullptr},
        {"only a stroke without points", MakeStroke({})},
        {"a stroke whose only point has no place", MakeStroke({{std::nan(""), 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = LinePage();
        if (c.selected) {
            page.Add("selected", c.selected);
            c.selected->SetSelected(true);
        }
        // Set anew for each case, so the check below shows that a copy without usable ink neither
        // replaces nor clears what was there.
        QGuiApplication::clipboard()->setText(QStringLiteral("keep me"));

        EXPECT_EQ(page.container.CopySelectedToClipboard(), QRectF());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));
        EXPECT_FALSE(page.container.CanPasteFromClipboard());
    }
}

TEST_F(InkClipboardTest, OtherOrDamagedClipboardContentsPasteNothing) {
    const QByteArray ink = InkFile::Write({MakeStroke({{1, 1}, {2, 2}})});
    // A bit of the stroke data, past the extension's name: the picture is never read.
    QByteArray flipped = ink;
    // The extension's name is 11 bytes long, so 20 from its start is the ninth byte after its end.
    // The name searched for must stay the one InkFile writes, or the flip lands elsewhere.
    const qsizetype at = ink.indexOf("MQINKSTR1.0") + 20;
    // XOR with a single set bit always changes the byte, whatever its value.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x40);
    struct Case {
        const char* name;
        std::function<void()> fill;
    };
    // The empty case has to stay first: it fills nothing and relies on the clearing in SetUp,
    // while the others replace what the case before them left. The lambdas capturing by reference
    // use ink and flipped, which live until the loop is done.
    const Case cases[] = {
        {"empty clipboard", [] {}},
        {"text", [] { QGuiApplication::clipboard()->setText(QStringLiteral("ink")); }},
        {"an image", [] { QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_ARGB32)); }},
        {"our ink under another type", [&] { PutOnClipboard(QStringLiteral("image/gif"), ink); }},
        {"nothing under our type", [] { PutOnClipboard(InkClipboard::MimeType(), {}); }},
        {"no strokes under our type", [] { PutOnClipboard(InkClipboard::MimeType(), InkFile::Write({})); }},
        {"text under our type", [] { PutOnClipboard(InkClipboard::MimeType(), "strokes"); }},
        {"cut short", [&] { PutOnClipboard(InkClipboard::MimeType(), ink.first(ink.size() - 9)); }},
        {"a flipped bit", [&] { PutOnClipboard(InkClipboard::MimeType(), flipped); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        InkStrokeContainer container;
        container.AddStroke(MakeStroke({{10, 10}}));

        // Must be false for damaged data under the right type as well, so the answer depends on
        // the contents and not just on the format name.
        EXPECT_FALSE(container.CanPasteFromClipboard());
        EXPECT_EQ(container.PasteFromClipboard({100, 100}), QRectF());
        // The stroke added above must remain the only one, so a failed paste leaves no partly read
        // strokes behind.
        EXPECT_EQ(container.Count(), 1);
    }
}

} // namespace
