/*
 * Drives a CanvasVirtualControl inside a graphics scene: a test invalidates rectangles, lets the
 * event loop turn, then looks at the regions raised, the tile counters and the pixels. The shared
 * fixture records each RegionsInvalidated signal and, when a test has set a draw callback, answers
 * it with one session per region, so a test chooses between an owner who redraws and one who
 * leaves tiles stale. Rectangles are in page units while tiles are measured in pixels, so the
 * scale decides how much page a tile covers. Signals arrive on a later turn, so Settle must stand
 * between a change and any look at its outcome. The later tests use real views and windows, where
 * the screen's device pixel ratio multiplies the scale.
 */
#include "platform/ui/CanvasVirtualControl.h"

#include "platform/ink/InkRenderer.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so this must stay in the namespace of
// QPointF, the global one. Inside the anonymous namespace below it would no longer be found.
static void PrintTo(const QPointF& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
static void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}

namespace {

using namespace mq::platform;

// The fixture never sets a size, so the tests that compare with this rectangle rely on a new
// control measuring 1920 x 1080.
constexpr QRectF Page(0, 0, 1920, 1080);

// A straight stroke of constant width: pressure is ignored and no curve is fitted, so a test can
// work out which pixels it covers. A horizontal line at y = 100 with the default width of 8 covers
// y from 96 to 104.
InkStrokePtr Line(QPointF from, QPointF to, QColor color = Qt::red, double width = 8) {
    InkDrawingAttributes attributes;
    attributes.Color = color;
    attributes.Size = QSizeF(width, width);
    attributes.IgnorePressure = true;
    attributes.FitToCurve = false;
    InkPointList points{InkPoint{from, 0.5f, 0, 0, 0}, InkPoint{to, 0.5f, 0, 0, 0}};
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(points)), attributes);
}

// Compares edges with a tolerance, because at a scale like 1.5 tile edges fall on values such as
// 170.666..., which rarely come out equal to the last bit.
bool Near(const QRectF& a, const QRectF& b) {
    constexpr double e = 1e-6;
    return std::abs(a.left() - b.left()) < e && std::abs(a.top() - b.top()) < e &&
           std::abs(a.right() - b.right()) < e && std::abs(a.bottom() - b.bottom()) < e;
}

void ExpectSameRects(const QList<QRectF>& actual, const std::vector<QRectF>& expected) {
    // The loop below indexes both lists by the expected length, so a different count must end the
    // helper here. It returns to the caller, which carries on.
    ASSERT_EQ(actual.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(Near(actual[qsizetype(i)], expected[i]))
            << ::testing::PrintToString(actual[qsizetype(i)]) << " != " << ::testing::PrintToString(expected[i]);
}

// What a view shows is asked for, with at most a ring of tiles round it:
// the rest of the page waits until it is shown.
void ExpectAskedForWhatIsShown(const QList<QRectF>& regions, QRectF visible, double pixelScale) {
    // Starts null and grows to the bounding box of the regions. With an empty list it stays null,
    // and a null rectangle contains nothing, so the first check fails as it should.
    QRectF asked;
    for (const QRectF& region : regions)
        asked |= region;
    EXPECT_TRUE(asked.contains(visible)) << ::testing::PrintToString(asked) << " leaves out "
                                         << ::testing::PrintToString(visible);
    // Two tiles in page units: up to one because the visible edge can lie anywhere within a tile,
    // and one more for the ring. With 256-pixel tiles at a pixel scale of 2 that is 2 * 256 / 2 =
    // 256 units.
    const double ring = 2 * CanvasVirtualControl::TileSize / pixelScale;
    EXPECT_TRUE(visible.adjusted(-ring, -ring, ring, ring).contains(asked))
        << ::testing::PrintToString(asked) << " reaches far beyond " << ::testing::PrintToString(visible);
}

// A plain sum, so overlapping parts count twice. Compared with the area the regions cover
// together, a larger sum gives an overlap away.
double Area(const QList<QRectF>& rects) {
    double area = 0;
    for (const QRectF& rect : rects)
        area += rect.width() * rect.height();
    return area;
}

// The page as the scene shows it, at the given pixels per page unit.
QImage Render(QGraphicsScene& scene, double scale) {
    QImage image(QSize(int(Page.width() * scale), int(Page.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    // Whatever the scene leaves unpainted keeps alpha 0, which is how the tests tell an undrawn
    // place from a drawn one.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), Page);
    return image;
}

// Picks the pixel that contains the page point, so rounding is always downwards: 110.4 at scale 2
// is 220.8 and reads pixel 220, not 221.
QRgb PixelAt(const QImage& image, QPointF page, double scale) {
    return image.pixel(int(std::floor(page.x() * scale)), int(std::floor(page.y() * scale)));
}

// Asks for the exact colour, so a blended edge does not pass. QColor built from a QRgb ignores its
// alpha, hence the separate check for opacity.
bool IsColor(QRgb pixel, QColor color) {
    return qAlpha(pixel) == 255 && QColor(pixel).rgb() == color.rgb();
}

// The pixel of a grabbed picture under a point in view pixels: a picture
// grabbed on a HiDPI screen holds device pixels.
QRgb ShownPixel(const QImage& shown, QPoint point) {
    const double ratio = shown.devicePixelRatio();
    return shown.pixel(int(std::floor(point.x() * ratio)), int(std::floor(point.y() * ratio)));
}

// Gives each test a new scene with one control whose first request for its picture is already
// over. Recorded signals and counters therefore start at nothing.
class CanvasVirtualControlTest : public ::testing::Test {
protected:
    // One emission of the signal, kept whole so that a test can check both how often the control
    // asked and what it asked for.
    struct Raised {
        QList<QRectF> regions;
        QRectF visible;
    };

    void SetUp() override {
        scene.setSceneRect(Page);
        control = new CanvasVirtualControl;
        // The scene owns the control from here on and deletes it along with itself, so the fixture
        // needs no clean-up of its own.
        scene.addItem(control);
        QObject::connect(control, &CanvasVirtualControl::RegionsInvalidated, control,
                         [this](const QList<QRectF>& regions, QRectF visible) {
                             // Recorded before any drawing and even when no callback is set, so
                             // the number of entries is the number of signals.
                             raised.push_back({regions, visible});
                             // Without a callback the signal goes unanswered and the tiles stay
                             // stale, which several tests depend on.
                             if (!draw)
                                 return;
                             for (const QRectF& region : regions) {
                                 // The session lives for one pass of the loop, so it has closed
                                 // before the next region's session opens.
                                 auto session = control->CreateDrawingSession(region);
                                 draw(*session);
                             }
                         });
        // A new control asks for its whole picture; the tests start after that.
        Settle();
        // Without this the control's first request would stand as raised[0] in the tests that
        // expect a single entry.
        Restart();
    }

    // Lets the control raise what it has coalesced.
    static void Settle() {
        // One turn may not be enough, since work done in it can queue more: a paint that shows a
        // new ratio changes the scale after the paint, and that change in turn raises an
        // invalidation.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // Forgets what was recorded and counted, but leaves the tiles, their pixels and the draw
    // callback as they are.
    void Restart() {
        raised.clear();
        control->ResetCountersForTesting();
    }

    // A new scale asks for the whole picture, and that request is used up here. Set draw after
    // calling this: with a callback in place the request would fill all tiles, and the count of
    // allocated tiles would no longer be that of the change under test.
    void UseScale(double scale) {
        control->SetDpiScale(scale);
        Settle();
        Restart();
    }

    // Fills the region with the colour through a session of its own.
    void Paint(QRectF region, QColor color) {
        // The session closes when the function returns, so the caller finds the colour in the
        // tiles at once, with no need for Settle.
        auto session = control->CreateDrawingSession(region);
        session->Clear(color);
    }

    QGraphicsScene scene;
    // Not owned here: the scene deletes it. A test that deletes the control itself sets this back
    // to null.
    CanvasVirtualControl* control = nullptr;
    // What the owner draws into each invalidated region; nothing when empty.
    std::function<void(CanvasDrawingSession&)> draw;
    // In the order of emission, so back() is the latest request.
    std::vector<Raised> raised;
};

// An empty list of regions means that no signal at all is expected. The name becomes part of the
// test's name, so it may hold nothing but letters, digits and underscores.
struct RegionCase {
    const char* name;
    double scale;
    QRectF invalidated;
    std::vector<QRectF> regions;
};

void PrintTo(const RegionCase& c, std::ostream* out) {
    *out << c.name;
}

class InvalidatedRegions : public CanvasVirtualControlTest, public ::testing::WithParamInterface<RegionCase> {};

// A change of any size is rounded outwards to whole tiles and cut at the page's edge, and the
// signal waits for the event loop.
TEST_P(InvalidatedRegions, AreRaisedOnceOnTheNextTurnAlignedToTiles) {
    UseScale(GetParam().scale);

    control->Invalidate(GetParam().invalidated);
    EXPECT_TRUE(raised.empty()) << "raised before the event loop turned";
    Settle();

    // The two cases that touch no tile must not raise a signal with an empty list either; they
    // return before raised[0] is read.
    if (GetParam().regions.empty()) {
        EXPECT_TRUE(raised.empty());
        return;
    }
    ASSERT_EQ(raised.size(), 1u);
    ExpectSameRects(raised[0].regions, GetParam().regions);
    EXPECT_EQ(raised[0].visible, Page) << "shown in no view, all of it counts as visible";
}

// The side of a 256-pixel tile in page units at scale 1.5, about 170.67. The change at x = 200 to
// 210 lies in the second tile, which runs from 170.67 to 341.33.
const double Third = 256.0 / 1.5;

// Right and bottom edges are exclusive: the case from 256 to 512 does not draw in the tile that
// starts at 512. At the corner, column 7 starts at 1792 and row 4 at 1024, so cutting at 1920 x
// 1080 leaves 1920 - 1792 = 128 by 1080 - 1024 = 56.
INSTANTIATE_TEST_SUITE_P(
    CanvasVirtualControl, InvalidatedRegions,
    ::testing::Values(RegionCase{"InsideOneTile", 1, QRectF(100, 100, 10, 10), {QRectF(0, 0, 256, 256)}},
                      RegionCase{"ExactlyOneTile", 1, QRectF(256, 0, 256, 256), {QRectF(256, 0, 256, 256)}},
                      RegionCase{"AcrossATileEdge", 1, QRectF(250, 100, 10, 10), {QRectF(0, 0, 512, 256)}},
                      RegionCase{"AcrossFourTiles", 1, QRectF(250, 250, 10, 10), {QRectF(0, 0, 512, 512)}},
                      RegionCase{
                          "CutAtTheCanvasCorner", 1, QRectF(1900, 1070, 100, 100), {QRectF(1792, 1024, 128, 56)}},
                      RegionCase{"DoubleScaleHasHalfTheTile", 2, QRectF(100, 100, 10, 10), {QRectF(0, 0, 128, 128)}},
                      RegionCase{"FractionalScale", 1.5, QRectF(200, 10, 10, 10), {QRectF(Third, 0, Third, Third)}},
                      RegionCase{"OutsideTheCanvas", 1, QRectF(2000, 2000, 10, 10), {}},
                      RegionCase{"EmptyRectangle", 1, QRectF(100, 100, 0, 0), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected tiles are the size in pixels divided by 256, rounded up in each direction and
// multiplied.
struct WholeCase {
    QSizeF size;
    double scale;
    int tiles;
};

void PrintTo(const WholeCase& c, std::ostream* out) {
    *out << c.size.width() << "x" << c.size.height() << " at " << c.scale;
}

class WholeInvalidation : public CanvasVirtualControlTest, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeInvalidation, CoversTheWholeSizeAndRedrawsEveryTile) {
    control->SetSize(GetParam().size);
    UseScale(GetParam().scale);
    // Not the same as leaving draw empty: a session is opened and closed for each region, so its
    // tiles count as repainted although nothing is drawn in them.
    draw = [](CanvasDrawingSession&) {};

    control->Invalidate();
    Settle();

    const QRectF whole(QPointF(), GetParam().size);
    ASSERT_EQ(raised.size(), 1u);
    QRectF covered;
    for (const QRectF& region : raised[0].regions)
        covered |= region;
    // The bounding box alone would miss a gap or an overlap, so the sum of the areas is compared
    // as well.
    EXPECT_TRUE(Near(covered, whole)) << ::testing::PrintToString(covered);
    EXPECT_NEAR(Area(raised[0].regions), whole.width() * whole.height(), 1e-6) << "regions overlap";
    // Equal to the number of tiles in the grid, so no tile is painted twice for one request.
    EXPECT_EQ(control->TilesRepaintedForTesting(), GetParam().tiles);
    EXPECT_EQ(control->AllocatedTilesForTesting(), 0) << "tiles left transparent keep no pixels";
}

// 1920 / 256 = 7.5 gives 8 columns and 1080 / 256 = 4.2 gives 5 rows. 1000 x 500 at scale 2 is
// 2000 x 1000 pixels, so 8 by 4; 300 x 200 at 1.5 is 450 x 300, so 2 by 2; 100 x 50 at 0.5 fits in
// one tile.
INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, WholeInvalidation,
                         ::testing::Values(WholeCase{QSizeF(1920, 1080), 1, 8 * 5},
                                           WholeCase{QSizeF(1000, 500), 2, 8 * 4},
                                           WholeCase{QSizeF(300, 200), 1.5, 2 * 2},
                                           WholeCase{QSizeF(100, 50), 0.5, 1}));

// Four changes touch three tiles, since the third lies in the same tile as the first. The three
// form an L, which no single rectangle can describe.
TEST_F(CanvasVirtualControlTest, InvalidationsBeforeTheNextTurnAreRaisedOnceMerged) {
    control->Invalidate(QRectF(10, 10, 5, 5));
    control->Invalidate(QRectF(300, 10, 5, 5));
    control->Invalidate(QRectF(20, 20, 5, 5));
    control->Invalidate(QRectF(10, 300, 5, 5));
    Settle();

    ASSERT_EQ(raised.size(), 1u);
    // A QRegion compares the area covered, so the test does not care how the control cuts the L
    // into rectangles. Converting to whole numbers loses nothing, as at scale 1 tile edges are
    // multiples of 256.
    QRegion covered;
    for (const QRectF& region : raised[0].regions)
        covered += region.toRect();
    EXPECT_EQ(covered, QRegion(0, 0, 512, 256) + QRegion(0, 256, 256, 256));
    EXPECT_EQ(Area(raised[0].regions), 3 * 256 * 256) << "regions overlap";

    raised.clear();
    // No callback is set, so the three tiles from before are still stale. Even so, the next
    // request names just the tile invalidated since.
    control->Invalidate(QRectF(10, 10, 5, 5));
    Settle();
    ASSERT_EQ(raised.size(), 1u) << "a later turn raises again";
    ExpectSameRects(raised[0].regions, {QRectF(0, 0, 256, 256)});
}

struct TouchedCase {
    double scale;
    QRectF changed;
    int tiles;
};

void PrintTo(const TouchedCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.changed) << " at " << c.scale;
}

class RepaintAfterAChange : public CanvasVirtualControlTest, public ::testing::WithParamInterface<TouchedCase> {};

// The callback fills its region with an opaque colour, so a repainted tile also keeps pixels and
// both counters must agree. A tile painted needlessly would raise them both.
TEST_P(RepaintAfterAChange, DrawsOnlyTheTilesTheChangeTouches) {
    UseScale(GetParam().scale);
    draw = [](CanvasDrawingSession& session) { session.Clear(Qt::red); };

    control->Invalidate(GetParam().changed);
    Settle();

    EXPECT_EQ(control->TilesRepaintedForTesting(), GetParam().tiles);
    EXPECT_EQ(control->AllocatedTilesForTesting(), GetParam().tiles);
}

// At scale 2 a tile spans 128 units, so a square from 120 to 140 crosses an edge both ways and
// touches four. At 0.5 it spans 512, and 600 units reach into a second column and row. The change
// at (1900, 1030) is cut at the page's edge and stays within one tile.
INSTANTIATE_TEST_SUITE_P(
    CanvasVirtualControl, RepaintAfterAChange,
    ::testing::Values(TouchedCase{1, QRectF(100, 100, 10, 10), 1}, TouchedCase{1, QRectF(250, 100, 10, 10), 2},
                      TouchedCase{1, QRectF(250, 250, 20, 20), 4}, TouchedCase{1, QRectF(1900, 1030, 100, 100), 1},
                      TouchedCase{2, QRectF(100, 100, 10, 10), 1}, TouchedCase{2, QRectF(120, 120, 20, 20), 4},
                      TouchedCase{0.5, QRectF(0, 0, 600, 600), 2 * 2}));

// Keeps the scale of the tiles apart from the scale of the rendering, so that tiles are also shown
// at a size other than their own.
struct PlaceCase {
    double scale;
    QPointF position;
    double renderScale;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << "tiles at " << c.scale << ", control at " << ::testing::PrintToString(c.position) << ", shown at "
         << c.renderScale;
}

class RenderedScene : public CanvasVirtualControlTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(RenderedScene, ShowsTheInkWhereItWasDrawn) {
    UseScale(GetParam().scale);
    // Moves the control within the scene. Sessions and regions stay in the control's own
    // coordinates, so the ink is drawn as before and the position is added just when pixels are
    // read.
    control->setPos(GetParam().position);
    // With half its width of 4 added all round, the stroke reaches at most from x = 76 to 124 and
    // y = 96 to 104. The probes at 100 and 82 lie inside it, those at x = 70 and 130 and at y =
    // 110 outside.
    const QList<InkStrokePtr> ink{Line(QPointF(80, 100), QPointF(120, 100))};
    draw = [&ink](CanvasDrawingSession& session) { session.DrawInk(ink); };
    control->Invalidate();
    Settle();

    const QImage shown = Render(scene, GetParam().renderScale);
    const QPointF at = GetParam().position;
    const double scale = GetParam().renderScale;
    EXPECT_TRUE(IsColor(PixelAt(shown, at + QPointF(100, 100), scale), Qt::red));
    EXPECT_TRUE(IsColor(PixelAt(shown, at + QPointF(82, 100), scale), Qt::red));
    EXPECT_EQ(qAlpha(PixelAt(shown, at + QPointF(100, 110), scale)), 0);
    EXPECT_EQ(qAlpha(PixelAt(shown, at + QPointF(70, 100), scale)), 0);
    EXPECT_EQ(qAlpha(PixelAt(shown, at + QPointF(130, 100), scale)), 0);
}

// The position (7, 3) at scale 1.5 puts the control at pixel (10.5, 4.5), so its tiles do not
// start on a whole pixel.
INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, RenderedScene,
                         ::testing::Values(PlaceCase{1, QPointF(0, 0), 1}, PlaceCase{1, QPointF(50, 30), 1},
                                           PlaceCase{2, QPointF(0, 0), 2}, PlaceCase{2, QPointF(50, 30), 1},
                                           PlaceCase{0.5, QPointF(0, 0), 0.5}, PlaceCase{1.5, QPointF(7, 3), 1.5}));

// The tile is given as column and row in the grid, and pixels is the number of opaque ones
// expected in it.
struct ResolutionCase {
    double scale;
    QPoint tile;
    int pixels;
};

void PrintTo(const ResolutionCase& c, std::ostream* out) {
    *out << "at " << c.scale;
}

class TileResolution : public CanvasVirtualControlTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(TileResolution, FollowsTheDpiScale) {
    UseScale(GetParam().scale);
    {
        // The 4-unit square starts at 300. At scale 1.5 that is pixel 450, in tile 1 (256 to 511),
        // and it measures 6 pixels; at 2 it is pixel 600, in tile 2 (512 to 767), and measures 8.
        auto session = control->CreateDrawingSession(QRectF(300, 300, 4, 4));
        session->Clear(Qt::black);
    }

    const QImage tile = control->TileImageForTesting(GetParam().tile);
    // A tile that keeps no pixels has a null image, and the checks that follow need a real one.
    ASSERT_FALSE(tile.isNull());
    EXPECT_EQ(tile.size(), QSize(CanvasVirtualControl::TileSize, CanvasVirtualControl::TileSize));
    EXPECT_EQ(tile.format(), QImage::Format_ARGB32_Premultiplied);
    // Counts fully opaque pixels, so a square with soft edges would fall short of the expected
    // number.
    int lit = 0;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            lit += qAlpha(tile.pixel(x, y)) == 255;
    EXPECT_EQ(lit, GetParam().pixels) << "a 4 x 4 square in page units";
    EXPECT_EQ(control->AllocatedTilesForTesting(), 1);
}

INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, TileResolution,
                         ::testing::Values(ResolutionCase{1, QPoint(1, 1), 4 * 4},
                                           ResolutionCase{1.5, QPoint(1, 1), 6 * 6},
                                           ResolutionCase{2, QPoint(2, 2), 8 * 8}));

TEST_F(CanvasVirtualControlTest, TilesAtTheShownResolutionStaySharp) {
    // Counts half-transparent pixels, the trace that stretching leaves along an edge. The
    // rendering is at 2 whatever the tiles' scale, so the square from 300 to 304 shows at pixels
    // 600 to 608, well inside the window from 590 to 620.
    auto blurredPixels = [this](double scale) {
        UseScale(scale);
        Paint(QRectF(300, 300, 4, 4), Qt::black);
        const QImage shown = Render(scene, 2);
        int blurred = 0;
        for (int y = 590; y < 620; ++y)
            for (int x = 590; x < 620; ++x)
                blurred += qAlpha(shown.pixel(x, y)) != 0 && qAlpha(shown.pixel(x, y)) != 255;
        return blurred;
    };

    // Shows that the measure does detect blur; without it the zero on the next line would prove
    // little.
    EXPECT_GT(blurredPixels(1), 0) << "tiles at 1 are stretched to 2";
    EXPECT_EQ(blurredPixels(2), 0);
}

TEST_F(CanvasVirtualControlTest, NewDpiScaleDropsEveryTileAndAsksForTheWhole) {
    // The two squares lie in different tiles, column 0, row 0 and column 3, row 2, so that two
    // must be dropped.
    Paint(QRectF(100, 100, 10, 10), Qt::red);
    Paint(QRectF(1000, 600, 10, 10), Qt::red);
    ASSERT_EQ(control->AllocatedTilesForTesting(), 2);

    control->SetDpiScale(2);
    EXPECT_EQ(control->DpiScale(), 2);
    // The tiles go at once, before the event loop turns; just the request for new ones waits.
    EXPECT_EQ(control->AllocatedTilesForTesting(), 0);
    Settle();
    ASSERT_EQ(raised.size(), 1u);
    ExpectSameRects(raised[0].regions, {Page});

    raised.clear();
    control->SetDpiScale(2);
    Settle();
    EXPECT_TRUE(raised.empty()) << "the same scale keeps the tiles";
}

TEST_F(CanvasVirtualControlTest, StaleTileKeepsItsPictureUntilRedrawn) {
    // Fills two tiles exactly, so that one can be redrawn while its neighbour serves as the
    // control sample.
    Paint(QRectF(0, 0, 512, 256), Qt::red);

    control->Invalidate(QRectF(100, 100, 10, 10));
    Settle();
    ASSERT_EQ(raised.size(), 1u);
    // Invalidating marks a tile as stale but must not blank it, or the screen would flicker
    // between the change and the owner's redraw.
    EXPECT_TRUE(IsColor(Render(scene, 1).pixel(100, 100), Qt::red)) << "nothing redrawn yet";

    Paint(raised[0].regions[0], Qt::blue);
    const QImage shown = Render(scene, 1);
    EXPECT_TRUE(IsColor(shown.pixel(100, 100), Qt::blue));
    EXPECT_TRUE(IsColor(shown.pixel(300, 100), Qt::red)) << "the tile next to it was not touched";
}

// Inside points must take the session's colour and outside points keep the old one. They sit right
// at the region's edges, so an error of one pixel shows.
struct ClipCase {
    const char* name;
    double scale;
    QRectF region;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
    int tiles;
};

void PrintTo(const ClipCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionRegion : public CanvasVirtualControlTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(SessionRegion, IsClearedAndClipsWhatIsDrawn) {
    const ClipCase& c = GetParam();
    UseScale(c.scale);
    // Fills the page first, so that a session that cleared or drew too far would leave a hole or a
    // blue spot in the red.
    Paint(Page, Qt::red);
    control->ResetCountersForTesting();

    {
        auto session = control->CreateDrawingSession(c.region);
        // Deliberately draws far beyond the region, which leaves the session's clip as the one
        // thing that holds the blue back.
        session->Painter().fillRect(Page, Qt::blue);
    }
    EXPECT_EQ(control->TilesRepaintedForTesting(), c.tiles);
    QImage shown = Render(scene, c.scale);
    for (QPointF point : c.inside)
        EXPECT_TRUE(IsColor(PixelAt(shown, point, c.scale), Qt::blue)) << ::testing::PrintToString(point);
    for (QPointF point : c.outside)
        EXPECT_TRUE(IsColor(PixelAt(shown, point, c.scale), Qt::red)) << ::testing::PrintToString(point);

    // Opened and closed with nothing drawn: the region must come out transparent, not blue as
    // before, and the red around it must survive.
    control->CreateDrawingSession(c.region).reset();
    shown = Render(scene, c.scale);
    for (QPointF point : c.inside)
        EXPECT_EQ(qAlpha(PixelAt(shown, point, c.scale)), 0) << "a session starts transparent";
    for (QPointF point : c.outside)
        EXPECT_TRUE(IsColor(PixelAt(shown, point, c.scale), Qt::red)) << ::testing::PrintToString(point);
}

// At scale 2 the region from 100.5 to 110.5 covers pixels 201 to 220. So 110.4 reads pixel 220,
// the last inside, while 110.5 reads 221 and 100 reads 200, both outside. A region off the canvas
// still yields a session that can be drawn in, but it touches no tile.
INSTANTIATE_TEST_SUITE_P(
    CanvasVirtualControl, SessionRegion,
    ::testing::Values(
        ClipCase{"OneTile", 1, QRectF(0, 0, 256, 256), {{0, 0}, {255, 255}}, {{256, 0}, {0, 256}, {300, 300}}, 1},
        ClipCase{"InsideATile", 1, QRectF(100, 100, 50, 50), {{100, 100}, {149, 149}}, {{99, 99}, {150, 150}}, 1},
        ClipCase{"AcrossTiles", 1, QRectF(250, 250, 20, 20), {{250, 250}, {269, 269}}, {{249, 249}, {270, 270}}, 4},
        ClipCase{"HalfPixelsAtDoubleScale",
                 2,
                 QRectF(100.5, 100.5, 10, 10),
                 {{100.5, 100.5}, {110.4, 110.4}},
                 {{100, 100}, {110.5, 110.5}},
                 1},
        ClipCase{"OutsideTheCanvas", 1, QRectF(2000, 0, 50, 50), {}, {{1919, 0}, {100, 100}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class SessionImage : public CanvasVirtualControlTest, public ::testing::WithParamInterface<double> {};

// One image pixel covers one page unit at any scale. At scale 2 the ten pixels from 200 take up
// device pixels 400 to 419: 209.6 reads 419, the last green one, 210 reads 420 and 199.4 reads
// 398, both empty.
TEST_P(SessionImage, CoversItsPixelSizeInPageUnits) {
    const double scale = GetParam();
    UseScale(scale);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    {
        auto session = control->CreateDrawingSession(Page);
        session->DrawImage(image, QPointF(200, 200));
    }

    const QImage shown = Render(scene, scale);
    EXPECT_TRUE(IsColor(PixelAt(shown, QPointF(200, 200), scale), Qt::green));
    EXPECT_TRUE(IsColor(PixelAt(shown, QPointF(209.6, 209.6), scale), Qt::green));
    EXPECT_EQ(qAlpha(PixelAt(shown, QPointF(210, 205), scale)), 0);
    EXPECT_EQ(qAlpha(PixelAt(shown, QPointF(199.4, 205), scale)), 0);
}

INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, SessionImage, ::testing::Values(1.0, 2.0));

// A session belongs to the tile grid it was opened on. If the scale or size changes meanwhile, its
// picture no longer fits the tiles and must be discarded when it closes.
TEST_F(CanvasVirtualControlTest, SessionForAnOldGridIsDropped) {
    auto beforeScale = control->CreateDrawingSession(QRectF(100, 100, 10, 10));
    beforeScale->Clear(Qt::red);
    control->SetDpiScale(2);
    beforeScale.reset();
    EXPECT_EQ(control->AllocatedTilesForTesting(), 0);
    EXPECT_EQ(control->TilesRepaintedForTesting(), 0);

    // Opened on the grid of the new scale, so it is the change of size alone that makes this one
    // outdated.
    auto beforeSize = control->CreateDrawingSession(QRectF(100, 100, 10, 10));
    beforeSize->Clear(Qt::red);
    control->SetSize(QSizeF(1000, 1000));
    beforeSize.reset();
    EXPECT_EQ(control->AllocatedTilesForTesting(), 0);

    auto outliving = control->CreateDrawingSession(QRectF(100, 100, 10, 10));
    delete control;
    control = nullptr;
    // No expectation follows, because the point is that drawing in a session and closing it get by
    // without the control that made it.
    outliving->Clear(Qt::red);
    outliving.reset();
}

// Closing a session must not mark as up to date a tile that was invalidated while the session was
// open, or the later change would be lost and the blue would stay.
TEST_F(CanvasVirtualControlTest, InvalidationDuringASessionStaysStale) {
    draw = [](CanvasDrawingSession& session) { session.Clear(Qt::red); };
    auto session = control->CreateDrawingSession(QRectF(0, 0, 256, 256));
    session->Clear(Qt::blue);
    control->Invalidate(QRectF(10, 10, 10, 10));
    session.reset();
    Settle();

    ASSERT_EQ(raised.size(), 1u) << "the change after the session began is still asked for";
    EXPECT_TRUE(IsColor(Render(scene, 1).pixel(10, 10), Qt::red));
}

class SessionOver : public CanvasVirtualControlTest, public ::testing::WithParamInterface<double> {};

TEST_P(SessionOver, KeepsWhatTheTilesHoldAndDrawsOnTop) {
    UseScale(GetParam());
    // Across a tile edge, so the start picture is put together from two tiles.
    Paint(QRectF(200, 0, 112, 100), Qt::red);
    {
        // Unlike CreateDrawingSession, this starts from what the tiles already hold. Blue covers
        // just part of its region, so the probes at (245, 25) and (270, 50) test what the session
        // kept, and those at (210, 10) and (300, 90) what lies outside it.
        auto over = control->CreateDrawingSessionOver(QRectF(240, 20, 40, 40));
        over->Painter().fillRect(QRectF(250, 30, 10, 10), Qt::blue);
    }
    Settle();
    EXPECT_TRUE(raised.empty()) << "nothing beneath is asked for again";
    const QImage shown = Render(scene, GetParam());
    EXPECT_TRUE(IsColor(PixelAt(shown, {255, 35}, GetParam()), Qt::blue));
    for (QPointF kept : {QPointF(245, 25), QPointF(270, 50), QPointF(210, 10), QPointF(300, 90)})
        EXPECT_TRUE(IsColor(PixelAt(shown, kept, GetParam()), Qt::red)) << kept.x() << "," << kept.y();
    EXPECT_EQ(qAlpha(PixelAt(shown, {330, 50}, GetParam())), 0);
}

// At scales 1 and 2 a tile edge lies at x = 256, inside the session's 240 to 280. At 1.5 the
// nearest edges are at 170.67 and 341.33, so there the session stays within one tile.
INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, SessionOver, ::testing::Values(1.0, 1.5, 2.0));

TEST_F(CanvasVirtualControlTest, SessionOverLeavesAStaleTileWaiting) {
    draw = [](CanvasDrawingSession& session) { session.Clear(Qt::red); };
    control->Invalidate(QRectF(10, 10, 10, 10));
    // The temporary session closes at the end of the statement, before the request is raised. It
    // drew on top of an outdated picture, so the tile must still be asked for; the red afterwards
    // shows that it was.
    control->CreateDrawingSessionOver(QRectF(0, 0, 50, 50))->Painter().fillRect(QRectF(0, 0, 50, 50), Qt::blue);
    Settle();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(IsColor(Render(scene, 1).pixel(10, 10), Qt::red));
}

// The rotation is in degrees and must not influence the scale, which follows the zoom alone.
struct ViewCase {
    double zoom;
    double rotation;
};

void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << "zoom " << c.zoom << ", turned " << c.rotation;
}

class ShownInAView : public CanvasVirtualControlTest, public ::testing::WithParamInterface<ViewCase> {};

// No scale is set here, so the control takes it from the view that paints it.
TEST_P(ShownInAView, RendersTilesAtTheViewsResolution) {
    const QList<InkStrokePtr> ink{Line(QPointF(80, 100), QPointF(120, 100))};
    draw = [&ink](CanvasDrawingSession& session) { session.DrawInk(ink); };
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFixedSize(400, 300);
    view.rotate(GetParam().rotation);
    view.scale(GetParam().zoom, GetParam().zoom);
    view.centerOn(100, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Grabbing paints the viewport, which is how the control learns the zoom; Settle then lets it
    // adopt the scale and ask for tiles.
    view.viewport()->grab();
    Settle();
    EXPECT_NEAR(control->DpiScale(), GetParam().zoom, 1e-9);
    EXPECT_NEAR(control->PixelScale(), GetParam().zoom * view.devicePixelRatioF(), 1e-9);
    ASSERT_FALSE(raised.empty());
    // The latest request is the one to look at, since an earlier one may date from before the zoom
    // was known.
    const QRectF visible = raised.back().visible;
    ExpectAskedForWhatIsShown(raised.back().regions, visible, control->PixelScale());
    EXPECT_TRUE(visible.contains(QPointF(100, 100)));
    // Compares areas because a quarter turn swaps width and height. At zoom 2 the 400 x 300 view
    // shows 200 x 150 units, 30000 in all, and the 2 per cent allows for rounding at the edges.
    EXPECT_NEAR(visible.width() * visible.height(), 400 * 300 / (GetParam().zoom * GetParam().zoom),
                400 * 300 / (GetParam().zoom * GetParam().zoom) * 0.02);

    raised.clear();
    const QImage shown = view.viewport()->grab().toImage();
    Settle();
    // A paint that asked for tiles each time would lead to a redraw, another paint and so on
    // without end.
    EXPECT_TRUE(raised.empty()) << "painting again at the same zoom asks for nothing";
    const QPoint onScreen = view.mapFromScene(QPointF(100, 100));
    EXPECT_TRUE(IsColor(ShownPixel(shown, onScreen), Qt::red));
    // The stroke ends at y = 104, so this point lies 11 units clear of it. It is compared with
    // red, not with transparency, as the grabbed view has a background.
    const QPoint beside = view.mapFromScene(QPointF(100, 115));
    EXPECT_NE(ShownPixel(shown, beside), QColor(Qt::red).rgb());

    // Scrolled to the far corner, the tiles shown there are asked for then.
    view.centerOn(1800, 1000);
    view.viewport()->grab();
    Settle();
    ASSERT_FALSE(raised.empty()) << "the tiles scrolled into view were never asked for";
    ExpectAskedForWhatIsShown(raised.back().regions, raised.back().visible, control->PixelScale());
    EXPECT_TRUE(raised.back().visible.contains(QPointF(1800, 1000)));
}

INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, ShownInAView,
                         ::testing::Values(ViewCase{2, 0}, ViewCase{1.5, 0}, ViewCase{0.75, 90}, ViewCase{3, 180}));

TEST_F(CanvasVirtualControlTest, FixedDpiScaleIgnoresTheView) {
    // A scale set by the owner takes precedence: unlike in ShownInAView, painting at zoom 2 must
    // leave it at 1.
    control->SetDpiScale(1);
    QGraphicsView view(&scene);
    view.scale(2, 2);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    view.viewport()->grab();
    Settle();
    EXPECT_EQ(control->DpiScale(), 1);
}

// What the window shows after a drawing session, not a fresh paint of the
// widget: the view lies inside its window, so a partial repaint draws into
// the window's backing store at an offset.
TEST_F(CanvasVirtualControlTest, APartialRepaintInsideAWindowShowsTheTilesWhereAFullOneDoes) {
    control->SetDpiScale(0.675);
    // The fixture's own handler merely records, as draw is empty. This second one answers with
    // transparent sessions, so that the tiles are up to date before the band is drawn.
    QObject::connect(control, &CanvasVirtualControl::RegionsInvalidated, control,
                     [this](const QList<QRectF>& regions, QRectF) {
                         for (const QRectF& region : regions)
                             control->CreateDrawingSession(region)->Clear(Qt::transparent);
                     });
    QWidget window;
    auto* view = new QGraphicsView(&scene, &window);
    view->setGeometry(55, 54, 1400, 800);
    view->scale(0.675, 0.675);
    window.resize(1500, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle();
    // Changes one band of the page, so the window repaints that part alone.
    control->CreateDrawingSessionOver(QRectF(200, 250, 1500, 100))
        ->Painter()
        .fillRect(QRectF(200, 250, 1500, 100), Qt::black);
    Settle();
    // Reads the window back from the screen. Grabbing the widget would paint it anew and hide an
    // error in the partial repaint.
    const auto shown = [&window] { return window.screen()->grabWindow(window.winId()).toImage(); };
    const QImage partial = shown();
    // Paints the whole viewport with unchanged tiles, so any difference from the first picture
    // comes from where the partial repaint put them.
    view->viewport()->repaint();
    Settle();
    EXPECT_EQ(partial, shown());
    // Near both ends of the band, which runs from x = 200 to 1700, so a shift that grows across
    // the view shows as well.
    for (QPointF inked : {QPointF(300, 330), QPointF(1600, 330)}) {
        const QPoint at = view->mapTo(&window, view->mapFromScene(inked));
        // Offscreen, the grab of a window on a HiDPI screen holds only as
        // many device pixels as the window has view pixels.
        if (QRect(QPoint(), partial.size() / partial.devicePixelRatio()).contains(at)) {
            EXPECT_TRUE(IsColor(ShownPixel(partial, at), Qt::black)) << inked.x();
        }
    }
}

// Ink drawn straight onto the screen, as wet ink is: the sharpness the dried
// ink must keep.
class InkOnScreen : public QGraphicsItem {
public:
    explicit InkOnScreen(QList<InkStrokePtr> strokes) : _strokes(std::move(strokes)) {}
    QRectF boundingRect() const override { return Page; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        // Uses the view's painter directly, so the ink is rasterised at the screen's resolution
        // with no tile in between.
        InkRenderer::DrawInk(*painter, _strokes);
    }

private:
    QList<InkStrokePtr> _strokes;
};

// No line is horizontal or vertical, so the edges are full of blended pixels, where a small shift
// or a resampling shows first. The widths range from 1.5 to 10.
QList<InkStrokePtr> Handwriting() {
    return {Line({60, 80}, {520, 96}, Qt::blue, 6), Line({100, 330}, {430, 110}, Qt::red, 3),
            Line({200, 200}, {206, 420}, Qt::black, 1.5), Line({610, 40}, {300, 380}, Qt::darkGreen, 10)};
}

// The page from its top-left corner at a zoom in a view on the screen, so
// page (0, 0) lies on a whole device pixel and ink drawn straight onto the
// view is the reference. The screen's ratio is the run's: 2 under
// QT_SCALE_FACTOR=2.
class OnTheScreen : public CanvasVirtualControlTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        // Must come first: it creates the control and puts it in the scene that the view is about
        // to show.
        CanvasVirtualControlTest::SetUp();
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Smaller than the page at each zoom tested, which at 0.675 is still 1296 x 729. A page
        // smaller than the view would be centred, and its corner could not be scrolled to the
        // view's.
        view.setFixedSize(640, 420);
        view.scale(GetParam(), GetParam());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.horizontalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(0);
        // The comparisons pixel by pixel depend on this, so the test stops here if the page's
        // corner is not at the view's.
        ASSERT_EQ(view.mapFromScene(QPointF()), QPoint());
    }

    double Ratio() const { return view.devicePixelRatioF(); }

    // What the view shows, in device pixels.
    QImage Shown() { return view.viewport()->grab().toImage(); }

    // The dried picture, once the control has seen the screen and its owner
    // has drawn what it asked for.
    QImage Dried(const QList<InkStrokePtr>& ink) {
        // Captures the ink by value, because the callback stays in the fixture after this function
        // has returned.
        draw = [ink](CanvasDrawingSession& session) { session.DrawInk(ink); };
        control->Invalidate();
        Settle();
        // This grab is for its side effect: painting tells the control the screen's ratio. If that
        // drops the tiles, the next Settle has them drawn again, and the last grab shows the
        // result.
        Shown();
        Settle();
        return Shown();
    }

    // Belongs to the derived fixture and is therefore destroyed before the scene it shows.
    QGraphicsView view{&scene};
};

// As the ink surface does: its owner fixes the zoom, the screen adds its ratio.
TEST_P(OnTheScreen, DriedInkIsAsSharpAsInkDrawnStraightOntoIt) {
    const double zoom = GetParam();
    control->SetDpiScale(zoom);
    const QList<InkStrokePtr> ink = Handwriting();
    const QImage dried = Dried(ink);
    // The owner's scale and the screen's ratio stay separate and meet only in the pixel scale:
    // zoom 0.675 on a screen of ratio 2 gives 1.35.
    EXPECT_DOUBLE_EQ(control->DpiScale(), zoom);
    EXPECT_DOUBLE_EQ(control->DeviceRatio(), Ratio());
    EXPECT_DOUBLE_EQ(control->PixelScale(), zoom * Ratio());

    // Hidden so that the second picture holds the direct ink alone; with both visible the dried
    // ink would lie beneath it.
    control->hide();
    scene.addItem(new InkOnScreen(ink));
    const QImage wet = Shown();
    ASSERT_EQ(dried.size(), wet.size());
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < wet.height(); ++y)
        for (int x = 0; x < wet.width(); ++x) {
            const QRgb d = dried.pixel(x, y), w = wet.pixel(x, y);
            // Counts what is not white background, so that two blank pictures cannot pass as
            // equal.
            inked += w != qRgb(255, 255, 255);
            // Blending onto transparent tiles first rounds a little differently.
            differing += std::abs(qRed(d) - qRed(w)) > 6 || std::abs(qGreen(d) - qGreen(w)) > 6 ||
                         std::abs(qBlue(d) - qBlue(w)) > 6;
        }
    ASSERT_GT(inked, 0);
    EXPECT_EQ(differing, 0) << "of " << inked << " inked device pixels";
}

TEST_P(OnTheScreen, TilesHoldTheScreensPixels) {
    control->SetDpiScale(GetParam());
    // Draws nothing, but lets the control take up the screen's ratio. Painting the square before
    // that would lose it with the dropped tiles, and any ink here would add to the count.
    Dried({});
    // At every case's scale the square's edges lie on whole device pixels.
    Paint(QRectF(400, 400, 40, 40), Qt::black);

    const double scale = GetParam() * Ratio();
    constexpr int Tile = CanvasVirtualControl::TileSize;
    int lit = 0;
    // Visits each tile that begins within the page. At scale 0.675 the page is 1296 pixels wide,
    // so columns 0 to 5 are read, as 5 * 256 = 1280 is still below it.
    for (int row = 0; row * Tile < 1080 * scale; ++row)
        for (int column = 0; column * Tile < 1920 * scale; ++column) {
            const QImage pixels = control->TileImageForTesting({column, row});
            // A tile without pixels is transparent throughout and has nothing to count.
            if (pixels.isNull())
                continue;
            EXPECT_EQ(pixels.size(), QSize(Tile, Tile));
            for (int y = 0; y < pixels.height(); ++y)
                for (int x = 0; x < pixels.width(); ++x)
                    lit += qAlpha(pixels.pixel(x, y)) == 255;
        }
    // Rounded, because a product like 40 * 0.675 may land just below 27 and would be cut to 26.
    // The square is then 27 * 27 = 729 pixels.
    const int side = int(std::lround(40 * scale));
    EXPECT_EQ(lit, side * side) << "a 40 x 40 square in page units, at " << scale << " device pixels a unit";
}

INSTANTIATE_TEST_SUITE_P(CanvasVirtualControl, OnTheScreen, ::testing::Values(0.675, 1.0, 1.5));

// A window moved to a screen of another ratio is painted at that ratio: the
// tiles follow it, the whole picture is asked for again, and it is sharp there.
TEST_F(CanvasVirtualControlTest, MovedToAnotherScreenTheTilesFollowItsRatio) {
    control->SetDpiScale(0.675);
    // Never shown, so no paint of its own comes between.
    QGraphicsView view(&scene);
    view.scale(0.675, 0.675);
    view.resize(400, 300);
    // Offscreen there is one screen: a paint for the view at another ratio
    // is what the window's repaint on the other screen hands the control.
    const auto paintAt = [this, &view](double ratio) {
        // Larger by the ratio and marked with it, so the painter still works in view pixels while
        // the image holds device pixels, as on a HiDPI screen.
        QImage shown(view.viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(ratio);
        QPainter painter(&shown);
        painter.scale(0.675, 0.675);
        QStyleOptionGraphicsItem option;
        option.exposedRect = control->boundingRect();
        // Calls paint directly and passes the viewport as the widget, as a view does when it
        // paints its items.
        control->paint(&painter, &option, view.viewport());
    };

    Settle();
    double before = control->DeviceRatio();
    // Goes up, down and through a fraction. Each ratio differs from the one before, so each pass
    // is a real change.
    for (double ratio : {3.0, 1.25, 1.0, 2.0}) {
        // Gives the control a tile to lose; otherwise the count of zero further down would hold
        // without anything being dropped.
        Paint(QRectF(100, 100, 10, 10), Qt::red);
        Restart();
        paintAt(ratio);
        // The new ratio is noticed during the paint but takes effect on a later turn, so right
        // after it the pixel scale is still that of the old ratio.
        EXPECT_DOUBLE_EQ(control->PixelScale(), 0.675 * before) << "not in the middle of a paint";
        Settle();
        EXPECT_DOUBLE_EQ(control->DeviceRatio(), ratio);
        EXPECT_DOUBLE_EQ(control->PixelScale(), 0.675 * ratio);
        EXPECT_DOUBLE_EQ(control->DpiScale(), 0.675) << "the owner's scale stays";
        EXPECT_EQ(control->AllocatedTilesForTesting(), 0) << "tiles of the old ratio are dropped";
        ASSERT_EQ(raised.size(), 1u) << ratio;
        ExpectAskedForWhatIsShown(raised[0].regions, raised[0].visible, control->PixelScale());

        Restart();
        paintAt(ratio);
        Settle();
        EXPECT_TRUE(raised.empty()) << "painting again at the same ratio asks for nothing";
        before = ratio;
    }
}

} // namespace
