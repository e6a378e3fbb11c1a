/*
 * Drives a RenderManager with simulated mouse, pen, lasso and eraser input and checks the ink
 * container, the undo and redo records, the modification events and the drawn tiles. The fixture
 * wires a recorder, a lasso, an eraser and the surface together: input on the viewport or a direct
 * lasso or eraser call reaches the surface, and an undo comes back to it through the recorder's
 * signal. Drawing happens on later turns of the event loop, so tests settle the loop before they
 * read tiles or start to count redraws. The parameterised suites run one body over a table of
 * named cases.
 */
#include "canvas/RenderManager.h"

#include "book/BuildInfo.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Tools/LassoSelector.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace mq {
namespace {

using platform::CanvasVirtualControl;
using platform::InkAnalysisDrawingKind;
using platform::InkAnalysisInkDrawing;
using platform::InkCanvas;
using platform::InkDrawingAttributes;
using platform::InkStrokeBuilder;
using platform::InkStrokePtr;
using platform::RecognizedShape;
using testing::Await;

// Both ends are included, so the result has steps + 1 points: 6 steps from (800, 500) to (900,
// 560) give 7. Tests compare stroke sizes with that count. The number of steps must be positive,
// as it is the divisor.
std::vector<QPointF> Line(QPointF from, QPointF to, int steps = 20) {
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(from + (to - from) * (double(i) / steps));
    return points;
}

// Takes the corners in order and must get at least one. A triangle gives 3 edges of 20 points and
// the closing one, 61 in total.
std::vector<QPointF> Closed(const std::vector<QPointF>& corners) {
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The modulo leads the last corner back to the first. An edge's end point is left out
        // because the next edge starts with it, and a doubled point would upset the counts.
        const auto edge = Line(corners[i], corners[(i + 1) % corners.size()]);
        points.insert(points.end(), edge.begin(), edge.end() - 1);
    }
    // The last edge lost its end point as well, so the first corner is added again to close the
    // path.
    points.push_back(corners.front());
    return points;
}

// Gives 73 points, 5 degrees apart. The last is at the full turn and so falls on the first, but
// for rounding.
std::vector<QPointF> Circle(QPointF center, double radius) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 72; ++i) {
        const double a = 2 * std::numbers::pi * i / 72;
        points.push_back(center + QPointF(radius * std::cos(a), radius * std::sin(a)));
    }
    return points;
}

// The builder is a fresh one, so the stroke has its default looks and not those set on the
// canvas's presenter.
InkStrokePtr StrokeThrough(const std::vector<QPointF>& points) {
    return InkStrokeBuilder().CreateStroke(QList<QPointF>(points.begin(), points.end()));
}

// Maps the points through the stroke's transform, so that ink moved by a transform and ink with
// the same offset stored in its points compare as equal. A test that must tell the two apart reads
// Position itself.
QList<QPointF> Positions(const InkStrokePtr& stroke) {
    QList<QPointF> positions;
    for (const auto& point : stroke->GetInkPoints())
        positions.append(stroke->PointTransform().map(point.Position));
    return positions;
}

// A shown page with the ink surface over it, on a book of one page.
class RenderManagerTest : public platform::testing::PageViewTest {
protected:
    // The book has to exist before the surface is made and before PageId is read, hence the wait.
    // The presenter takes mouse input here because Drag sends mouse events; the tablet test
    // switches it to the pen.
    void SetUp() override {
        PageViewTest::SetUp();
        LoadedDrawingBook::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        inkCanvas = Add<InkCanvas>(QStringLiteral("ink"), {0, 0, 1920, 1080});
        virtualCanvas = new CanvasVirtualControl(inkCanvas);
        inkCanvas->InkPresenter().SetInputDeviceTypes(platform::CoreInputDeviceTypes::Mouse);
        Make();
    }

    // The recorder is cut off first, so that no state change is sent to a surface on its way out.
    // The static state of the book, the settings and the build is put back because the next test
    // shares it.
    void TearDown() override {
        QObject::disconnect(&recorder, nullptr, nullptr, nullptr);
        surface.reset();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
    }

    // The hook through which a derived fixture puts its own RenderManager under the same wiring.
    // It is called from SetUp by way of Make, not from a constructor, so the override takes
    // effect.
    virtual std::unique_ptr<RenderManager> Create() {
        return std::make_unique<RenderManager>(inkCanvas, virtualCanvas);
    }

    // Can be called again within a test to replace the surface, for instance after the build was
    // changed. The eraser works on the surface's container and the spy listens to the surface, so
    // both are made anew with it.
    void Make() {
        QObject::disconnect(&recorder, nullptr, nullptr, nullptr);
        surface = Create();
        surface->Recorder = &recorder;
        // The surface is the context object of the connection, so Qt drops the connection when
        // that surface is destroyed, though the recorder lives on.
        QObject::connect(&recorder, &StateRecorder::OnStateChange, surface.get(),
                         [this](const StateChangeEventArgs& e) { surface->StateChange(e); });
        surface->SetSelector(&lasso);
        eraser = std::make_unique<PointEraser>(inkCanvas, surface->InkContainer, nullptr);
        surface->SetEraser(eraser.get());
        modified = std::make_unique<QSignalSpy>(surface.get(), &RenderManager::OnContentModified);
        Settle();
    }

    // Three turns instead of one, so that work which is posted while an earlier turn runs gets its
    // turn too.
    static void Settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // Takes page positions and needs at least one. The press gives the first ink point and each
    // move one more; the release is at the last position again and adds none, so a path of 7
    // points is dried as 7.
    void Drag(const std::vector<QPointF>& points) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(points.front()));
        for (std::size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(Viewport(), At(points[i]));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(points.back()));
    }

    // Changes a copy of the presenter's attributes and hands it back, so whatever else was set
    // there, such as the highlighter flag, stays.
    void UsePen(QColor color, double size) {
        InkDrawingAttributes attributes = inkCanvas->InkPresenter().CopyDefaultDrawingAttributes();
        attributes.Color = color;
        attributes.Size = {size, size};
        inkCanvas->InkPresenter().UpdateDefaultDrawingAttributes(attributes);
    }

    // One entry for each emission since the surface was made, in order. The kind is the signal's
    // second argument.
    QList<ContentModificationType> Modifications() const {
        QList<ContentModificationType> types;
        for (const QList<QVariant>& args : *modified)
            types.append(args.at(1).value<ContentModificationType>());
        return types;
    }

    // The newest record is the last one. The list must not be empty, so tests assert the undo
    // count first. A record of another kind comes back as null.
    std::shared_ptr<InkStrokeRecord> TopUndo() const {
        return std::dynamic_pointer_cast<InkStrokeRecord>(recorder.UndoRecords().last());
    }

    QString PageId() const { return LoadedDrawingBook::Book->ActivePageId(); }

    // The dry canvas's tiles put together, at its own resolution.
    // Tiles out of view are drawn only once they come into view: tests that
    // read the tiles of the whole page show all of it.
    void ShowTheWholePage() {
        // The view gets the size of the canvas, 1920 by 1080, and is centred on its middle, (960,
        // 540), so that no tile is left out of view.
        view->resize(1920, 1080);
        view->centerOn(960, 540);
        Settle();
        // At scale 1 a page position is also a pixel position in the tiles. A failed assertion
        // here leaves just this helper, not the test that called it.
        ASSERT_EQ(virtualCanvas->DpiScale(), 1);
        ASSERT_TRUE(virtualCanvas->isVisible());
    }

    // A tile is taken as long as its start lies inside the picture: a width of two and a half
    // tiles gives columns 0, 1 and 2, and the last is cut off at the edge. The transparent ground
    // keeps alpha 0 where the tiles have no ink.
    QImage TilesPicture() const {
        constexpr int Tile = CanvasVirtualControl::TileSize;
        const QSize size = (virtualCanvas->Size() * virtualCanvas->DpiScale()).toSize();
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        for (int row = 0; row * Tile < size.height(); ++row)
            for (int column = 0; column * Tile < size.width(); ++column)
                painter.drawImage(column * Tile, row * Tile, virtualCanvas->TileImageForTesting({column, row}));
        return picture;
    }

    // Equal but for rounding in the last bit of a blended edge.
    static void ExpectSamePicture(const QImage& a, const QImage& b) {
        // Pictures of different size end the comparison here, before pixels of one are looked up
        // in the other.
        ASSERT_EQ(a.size(), b.size());
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // A channel may be off by 2: 100 against 102 passes, 100 against 103 does not. A
                // pixel counts once however many of its channels differ.
                if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                    std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2)
                    ++differing;
            }
        // The pixels are counted first and judged once, so a failure tells how far the pictures
        // are apart without a message for each pixel.
        EXPECT_EQ(differing, 0);
    }

    // Plain pointers: the fixture uses the two canvases but does not delete them.
    InkCanvas* inkCanvas = nullptr;
    CanvasVirtualControl* virtualCanvas = nullptr;
    // Declared ahead of the surface, like the lasso, so both are destroyed after it. The surface
    // is handed plain pointers to them.
    StateRecorder recorder;
    LassoSelector lasso;
    std::unique_ptr<PointEraser> eraser;
    std::unique_ptr<RenderManager> surface;
    std::unique_ptr<QSignalSpy> modified;

    // Two level strokes of 21 points, 300 apart in height, so that a selection or a redrawn region
    // can take in one and miss the other. Tests rely on these coordinates, for example with a line
    // at x = 200 that crosses the upper stroke alone.
    const InkStrokePtr upper = StrokeThrough(Line({100, 100}, {300, 100}));
    const InkStrokePtr lower = StrokeThrough(Line({100, 400}, {300, 400}));
};

TEST_F(RenderManagerTest, CollectedStrokeIsDriedIntoTheContainerWithOneSnapshotOfThePageBefore) {
    surface->ReplaceStrokes({upper});
    // Showing the page set this flag. It is cleared so that finding it set at the end proves the
    // collection did it.
    eraser->RecordPending = false;
    Settle();
    // The spy comes after Settle, so redraws asked for by ReplaceStrokes are not counted.
    QSignalSpy regions(virtualCanvas, &CanvasVirtualControl::RegionsInvalidated);
    const auto path = Line({800, 500}, {900, 560}, 6);
    Drag(path);

    // Dried inside the collection, before the event loop runs again.
    ASSERT_EQ(surface->InkContainer.Count(), 2);
    // Compared by pointer: the ink already on the page stays the same object and keeps its place
    // ahead of the new stroke.
    EXPECT_EQ(surface->InkContainer.GetStrokes()[0], upper);
    EXPECT_EQ(surface->InkContainer.GetStrokes()[1]->GetInkPoints().size(), path.size());
    ASSERT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(TopUndo()->Kind, StateRecorded::InkStroke);
    EXPECT_EQ(TopUndo()->PageId, PageId());
    // The record holds one stroke, not two, because the snapshot is taken before the new ink goes
    // in.
    EXPECT_EQ(TopUndo()->Snapshot().Count(), 1);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});
    EXPECT_TRUE(inkCanvas->InkPresenter().WetStrokesForTesting().isEmpty());
    EXPECT_TRUE(surface->IsModified);
    EXPECT_TRUE(eraser->RecordPending);

    // Pen ink goes over the tiles as they are: nothing is drawn again, and
    // the picture is the one a full redraw makes.
    Settle();
    EXPECT_TRUE(regions.isEmpty());
    // Read before Invalidate, since the full redraw replaces what is on the tiles.
    const QImage dried = TilesPicture();
    virtualCanvas->Invalidate();
    Settle();
    ExpectSamePicture(dried, TilesPicture());
}

TEST_F(RenderManagerTest, CollectedHighlighterRedrawsOnlyItsBoundsBeneathThePenInk) {
    surface->ReplaceStrokes({upper});
    Settle();
    InkDrawingAttributes attributes = inkCanvas->InkPresenter().CopyDefaultDrawingAttributes();
    // Highlighter ink lies beneath the pen ink, so it cannot just be painted over the finished
    // tiles; its area has to be drawn again in the right order.
    attributes.DrawAsHighlighter = true;
    attributes.Color = Qt::yellow;
    attributes.Size = {12, 12};
    inkCanvas->InkPresenter().UpdateDefaultDrawingAttributes(attributes);
    QSignalSpy regions(virtualCanvas, &CanvasVirtualControl::RegionsInvalidated);
    Drag(Line({800, 500}, {900, 560}, 6));
    Settle();

    ASSERT_FALSE(regions.isEmpty());
    // Starts as a null rectangle, which the union ignores, so the result bounds just the regions
    // that were reported. The spy's first argument is the list of rectangles.
    QRectF redrawn;
    for (const QList<QVariant>& args : regions)
        for (const QRectF& r : args.at(0).value<QList<QRectF>>())
            redrawn |= r;
    EXPECT_TRUE(redrawn.contains(surface->InkContainer.GetStrokes()[1]->BoundingRect()));
    // The upper stroke is at y = 100 and the new one runs from y = 500 to 560, so a region that
    // reaches both could not be a partial redraw.
    EXPECT_FALSE(redrawn.intersects(upper->BoundingRect()));
}

// A pen on a tablet: pressure and tilt go from the events into the dried
// stroke, the ink on screen is the dried stroke, and the mouse, not enabled,
// leaves no ink.
TEST_F(RenderManagerTest, PenStrokeFromTheTabletDriesWithItsPressureAndTilt) {
    // Static, so that the device outlives the events and whatever still refers to it after the
    // test.
    static QPointingDevice stylus(QStringLiteral("stylus"), 91, QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Pen,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                      QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                                  1, 3, QString(), QPointingDeviceUniqueId::fromNumericId(91));
    // This replaces the mouse set in SetUp, which the end of the test relies on.
    inkCanvas->InkPresenter().SetInputDeviceTypes(platform::CoreInputDeviceTypes::Pen);
    UsePen(Qt::darkBlue, 4);
    InkDrawingAttributes attributes = inkCanvas->InkPresenter().CopyDefaultDrawingAttributes();
    // Tilt has to be switched on in the attributes for the stroke to carry it.
    attributes.IgnoreTilt = false;
    inkCanvas->InkPresenter().UpdateDefaultDrawingAttributes(attributes);
    // The y tilt is the negative of the x tilt, so mixing up the two axes would show. sendEvent
    // delivers at once, so the stroke is finished when the release returns.
    auto send = [this](QEvent::Type type, QPointF page, double pressure, float tilt, Qt::MouseButton button,
                       Qt::MouseButtons buttons) {
        const QPointF at = view->PageToViewport(page);
        QTabletEvent event(type, &stylus, at, Viewport()->mapToGlobal(at), pressure, tilt, -tilt, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(Viewport(), &event);
    };
    const QList<double> pressures = {0.2, 0.4, 0.6, 0.8, 1.0};
    send(QEvent::TabletPress, {500, 500}, pressures[0], 30, Qt::LeftButton, Qt::LeftButton);
    // Each move goes on by (40, 10), so the fourth and last is at (660, 540), where the pen is
    // then lifted.
    for (int i = 1; i < pressures.size(); ++i)
        send(QEvent::TabletMove, {500.0 + 40 * i, 500.0 + 10 * i}, pressures[i], 30, Qt::NoButton, Qt::LeftButton);
    send(QEvent::TabletRelease, {660, 540}, 0, 30, Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(surface->InkContainer.Count(), 1);
    const InkStrokePtr stroke = surface->InkContainer.GetStrokes()[0];
    EXPECT_EQ(stroke->DrawingAttributes().Color, QColor(Qt::darkBlue));
    // The first five pressures are the press and the four moves. Points after those have their
    // tilt checked but not their pressure, since the release is sent with pressure 0.
    QList<double> dried;
    for (const auto& point : stroke->GetInkPoints()) {
        if (dried.size() < pressures.size())
            dried.append(point.Pressure);
        EXPECT_FLOAT_EQ(point.TiltX, 30);
        EXPECT_FLOAT_EQ(point.TiltY, -30);
    }
    ASSERT_EQ(dried.size(), pressures.size());
    for (int i = 0; i < pressures.size(); ++i)
        EXPECT_NEAR(dried[i], pressures[i], 1e-6);
    EXPECT_NEAR(stroke->GetInkPoints().front().Position.x(), 500, 1);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});

    Settle();
    const QImage dry = TilesPicture();
    // (580, 520) is the position of the second move, the middle of the stroke, so ink is certain
    // to be expected there.
    EXPECT_GT(qAlpha(dry.pixel(580, 520)), 0) << "the dried stroke is on the canvas";

    Drag(Line({500, 800}, {700, 800}));
    EXPECT_EQ(surface->InkContainer.Count(), 1) << "the mouse is not one of the presenter's devices";
}

// Two points are taken as a line that selects what it crosses, three or more as a polygon that
// selects what it encloses.
struct SelectionCase {
    const char* name;
    QList<QPointF> points;
    // 0: the upper stroke, 1: the lower one.
    QList<int> selected;
};

class RenderManagerSelection : public RenderManagerTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(RenderManagerSelection, SelectsByLineOrPolygonAndHidesTheSelectedInk) {
    surface->ReplaceStrokes({upper, lower});
    lasso.OnSelection(GetParam().points);

    const QList<InkStrokePtr> strokes = {upper, lower};
    // Indexes instead of pointers, so that they can be compared with the table of cases.
    QList<int> selected;
    for (int i = 0; i < strokes.size(); ++i)
        if (strokes[i]->Selected())
            selected.append(i);
    EXPECT_EQ(selected, GetParam().selected);
    EXPECT_EQ(surface->HasSelection, !selected.isEmpty());
    // The selected strokes leave this list while the selection lasts, so its size and the
    // selection's add up to 2.
    EXPECT_EQ(surface->UnselectedStrokes.size(), 2 - selected.size());
    ASSERT_EQ(lasso.SelectedStrokes().size(), selected.size());
    EXPECT_EQ(lasso.SelectionRect().isEmpty(), selected.isEmpty());
    for (int i = 0; i < selected.size(); ++i) {
        EXPECT_NE(lasso.SelectedStrokes()[i], strokes[selected[i]]) << "copies, not the strokes";
        EXPECT_EQ(Positions(lasso.SelectedStrokes()[i]), Positions(strokes[selected[i]]));
    }
    // Selecting changes no ink, so there is nothing to undo.
    EXPECT_EQ(recorder.UndoCount(), 0);
}

// The line at x = 200 meets the upper stroke at (200, 100). At y = 400 the triangle reaches from x
// = 75 to 525, which encloses the lower stroke from 100 to 300, while the upper one lies above its
// top edge.
INSTANTIATE_TEST_SUITE_P(
    RenderManager, RenderManagerSelection,
    ::testing::Values(SelectionCase{"TwoPointsSelectByLine", {{200, 50}, {200, 150}}, {0}},
                      SelectionCase{"TwoPointsCrossingNothing", {{600, 50}, {600, 150}}, {}},
                      SelectionCase{"ThreePointsSelectByPolygon", {{0, 300}, {600, 300}, {300, 700}}, {1}},
                      SelectionCase{"LoopAroundBoth", {{0, 0}, {600, 0}, {600, 600}, {0, 600}}, {0, 1}},
                      SelectionCase{"LoopAroundNothing", {{800, 800}, {900, 800}, {900, 900}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, MovingThenEndingASelectionBakesTheOffsetAndPutsTheStrokesLast) {
    surface->ReplaceStrokes({upper, lower});
    const QList<QPointF> before = Positions(upper);
    lasso.OnSelection({{200, 50}, {200, 150}});
    // The snapshot is taken at the start of the move, with both strokes still in place, so an undo
    // can bring back the old positions.
    lasso.OnMoveStarted();
    ASSERT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(TopUndo()->Snapshot().Count(), 2);
    surface->InkContainer.MoveSelected({50, 30});
    lasso.OnRemoveSelection();

    const QList<InkStrokePtr> strokes = surface->InkContainer.GetStrokes();
    ASSERT_EQ(strokes.size(), 2);
    // The stroke that was selected is put back behind the untouched one, so the order of the two
    // is now reversed.
    EXPECT_EQ(strokes[0], lower);
    // The offset has gone from the transform into the points. That is why Position is read
    // directly below: (100, 100) has to be stored as (150, 130), not merely shown there.
    EXPECT_TRUE(strokes[1]->PointTransform().isIdentity());
    EXPECT_FALSE(strokes[1]->Selected());
    QList<QPointF> expected;
    for (const QPointF& p : before)
        expected.append(p + QPointF(50, 30));
    QList<QPointF> stored;
    for (const auto& point : strokes[1]->GetInkPoints())
        stored.append(point.Position);
    EXPECT_EQ(stored, expected);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_TRUE(surface->IsModified);
    // Neither the start of a move nor the end of a selection reports to the book; OnMoveCompleted
    // does, and it is not called here.
    EXPECT_TRUE(Modifications().isEmpty());
}

// One lasso command, run on a page where the upper stroke is selected and the lower is not.
struct SelectionCommandCase {
    const char* name;
    std::function<void(LassoSelector&)> run;
    // Also tells whether an event is expected, since ink that leaves the page brings both a
    // snapshot and a modification.
    bool takesSnapshot;
    // Whether the selected ink is still on the page afterwards, which makes the count 2 or 1.
    bool keepsSelected;
};

class RenderManagerSelectionCommand : public RenderManagerTest,
                                      public ::testing::WithParamInterface<SelectionCommandCase> {};

TEST_P(RenderManagerSelectionCommand, EndsTheSelectionAndSnapshotsOnlyWhenInkGoes) {
    surface->ReplaceStrokes({upper, lower});
    lasso.OnSelection({{200, 50}, {200, 150}});
    GetParam().run(lasso);

    EXPECT_EQ(recorder.UndoCount(), GetParam().takesSnapshot ? 1 : 0);
    EXPECT_EQ(surface->InkContainer.Count(), GetParam().keepsSelected ? 2 : 1);
    // The lower stroke comes first in either case: the upper one has gone, or it was put back
    // behind it.
    EXPECT_EQ(surface->InkContainer.GetStrokes()[0], lower);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_TRUE(surface->IsModified);
    // Ink that went reaches the book; a copy or a deselection changes nothing there.
    EXPECT_EQ(Modifications().isEmpty(), !GetParam().takesSnapshot);
    for (const InkStrokePtr& stroke : surface->InkContainer.GetStrokes())
        EXPECT_FALSE(stroke->Selected());
}

INSTANTIATE_TEST_SUITE_P(
    RenderManager, RenderManagerSelectionCommand,
    ::testing::Values(SelectionCommandCase{"Copy", [](LassoSelector& l) { l.OnCopySelection(); }, false, true},
                      SelectionCommandCase{"Cut", [](LassoSelector& l) { l.OnCutSelection(); }, true, false},
                      SelectionCommandCase{"Delete", [](LassoSelector& l) { l.OnDeleteSelection(); }, true, false},
                      SelectionCommandCase{"Deselect", [](LassoSelector& l) { l.OnRemoveSelection(); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, CommandsOnAnEmptySelectionAreHarmless) {
    surface->ReplaceStrokes({upper});
    // This line crosses nothing, so the commands below run with no stroke selected. Deleting must
    // then not fall back on the ink that is left.
    lasso.OnSelection({{900, 900}, {950, 950}});
    lasso.OnDeleteSelection();
    lasso.OnCopySelection();
    ASSERT_EQ(surface->InkContainer.Count(), 1);
    EXPECT_EQ(Positions(surface->InkContainer.GetStrokes()[0]), Positions(upper));
}

TEST_F(RenderManagerTest, PastePlacesTheTopLeftAtThePointAfterASnapshot) {
    surface->ReplaceStrokes({upper});
    lasso.OnSelection({{200, 50}, {200, 150}});
    lasso.OnCopySelection();
    ASSERT_TRUE(surface->InkContainer.CanPasteFromClipboard());
    // Copying ended the selection and left the flag set. It is cleared so that the check below
    // speaks for the paste.
    surface->IsModified = false;

    surface->PasteSelection({700, 600});

    // Copying takes no snapshot, so this one record is the paste's, and it holds the page with one
    // stroke as it was before.
    ASSERT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(TopUndo()->Snapshot().Count(), 1);
    ASSERT_EQ(surface->InkContainer.Count(), 2);
    const InkStrokePtr pasted = surface->InkContainer.GetStrokes()[1];
    EXPECT_TRUE(pasted->PointTransform().isIdentity());
    // The corner of the pasted ink's bounds is what lands on the point. The transform is the
    // identity, so the place is stored in the points themselves.
    EXPECT_NEAR(pasted->BoundingRect().left(), 700, 0.01);
    EXPECT_NEAR(pasted->BoundingRect().top(), 600, 0.01);
    EXPECT_TRUE(surface->IsModified);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});
}

// Looks of the copied stroke and the place to paste it. The places are far from the original, so
// that redrawing one does not touch the other.
struct PasteCase {
    const char* name;
    QColor color;
    double size;
    bool highlighter;
    QPointF at;
};

class RenderManagerPaste : public RenderManagerTest, public ::testing::WithParamInterface<PasteCase> {};

// After a copy nothing is selected any more, so the paste itself must have
// its ink drawn: no later redraw of the whole canvas is coming.
TEST_P(RenderManagerPaste, PastedInkIsOnTheTilesAtOnceWithoutAFullRedraw) {
    const PasteCase& c = GetParam();
    ShowTheWholePage();
    InkDrawingAttributes looks;
    looks.Color = c.color;
    looks.Size = {c.size, c.size};
    looks.DrawAsHighlighter = c.highlighter;
    InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(looks);
    const auto path = Line({100, 100}, {300, 140});
    const InkStrokePtr copied = builder.CreateStroke(QList<QPointF>(path.begin(), path.end()));
    surface->ReplaceStrokes({copied});
    // At x = 200 the copied stroke is at y = 120, inside the span of this line from 50 to 200.
    lasso.OnSelection({{200, 50}, {200, 200}});
    lasso.OnCopySelection();
    ASSERT_TRUE(surface->InkContainer.CanPasteFromClipboard());
    // Lets the redraws of showing, selecting and copying finish, so that the spy sees those of the
    // paste alone.
    Settle();
    QSignalSpy regions(virtualCanvas, &CanvasVirtualControl::RegionsInvalidated);

    surface->PasteSelection(c.at);
    Settle();

    ASSERT_EQ(surface->InkContainer.Count(), 2);
    const InkStrokePtr pasted = surface->InkContainer.GetStrokes()[1];
    const QImage picture = TilesPicture();
    const double scale = virtualCanvas->DpiScale();
    // The points lie along the middle of the stroke, where a pixel of alpha 0 means that the ink
    // was not drawn. They are gathered so that a failure lists the bare ones.
    QList<QPointF> bare;
    for (const QPointF& p : Positions(pasted))
        if (qAlpha(picture.pixel((p * scale).toPoint())) == 0)
            bare.append(p);
    EXPECT_EQ(bare, QList<QPointF>{}) << "points of the pasted stroke with no ink on the tiles";
    // Only the pasted ink's region was drawn again, all of its outline included.
    QRectF redrawn;
    for (const QList<QVariant>& args : regions)
        for (const QRectF& r : args.at(0).value<QList<QRectF>>())
            redrawn |= r;
    // The bounds are widened by a whole pen size on each side, 24 for the thick pen, so that a
    // region which cuts off the edge of the line fails.
    const double margin = c.size;
    EXPECT_TRUE(redrawn.contains(pasted->BoundingRect().adjusted(-margin, -margin, margin, margin)));
    EXPECT_FALSE(redrawn.intersects(copied->BoundingRect()));
    // And the picture is the one a full redraw makes.
    virtualCanvas->Invalidate();
    // The redraw that Invalidate asks for has to run before the tiles are read again.
    Settle();
    ExpectSamePicture(picture, TilesPicture());
}

INSTANTIATE_TEST_SUITE_P(RenderManager, RenderManagerPaste,
                         ::testing::Values(PasteCase{"Pen", Qt::black, 3, false, {700, 600}},
                                           PasteCase{"ThickPen", Qt::darkBlue, 24, false, {1200, 300}},
                                           PasteCase{"Highlighter", Qt::yellow, 12, true, {700, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, ShowingAPageReplacesTheInkWithoutSnapshotOrEvent) {
    surface->ReplaceStrokes({upper});
    // The page is left with a selection, the modified flag set and the eraser's flag cleared, the
    // opposite of what is checked below, so each of these has to be changed by ReplaceStrokes.
    lasso.OnSelection({{200, 50}, {200, 150}});
    surface->IsModified = true;
    eraser->RecordPending = false;

    surface->ReplaceStrokes({lower});

    EXPECT_EQ(surface->InkContainer.GetStrokes(), QList{lower});
    EXPECT_FALSE(surface->IsModified);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_TRUE(eraser->RecordPending);
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_TRUE(Modifications().isEmpty());
}

TEST_F(RenderManagerTest, InkRecordReplacesTheStrokesAndPutsTheReplacedInkOnTheOtherStack) {
    // The record is put on the stack by hand and holds the lower stroke, while the page shows the
    // upper. An undo then has to exchange the two.
    recorder.RecordState(std::make_shared<InkStrokeRecord>(QList{lower}, PageId()), StateRecordType::Undo);
    surface->ReplaceStrokes({upper});
    lasso.OnSelection({{200, 50}, {200, 150}});

    // The recorder emits OnStateChange, which the fixture passes on to the surface's StateChange.
    // The selection is still on at this point, and the undo has to end it.
    recorder.Undo();

    ASSERT_EQ(surface->InkContainer.Count(), 1);
    // Compared by position, not by pointer, so the test holds whether the record gives back the
    // same strokes or copies.
    EXPECT_EQ(Positions(surface->InkContainer.GetStrokes()[0]), Positions(lower));
    ASSERT_EQ(recorder.RedoCount(), 1);
    const auto redo = std::dynamic_pointer_cast<InkStrokeRecord>(recorder.RedoRecords().last());
    ASSERT_TRUE(redo);
    EXPECT_EQ(redo->PageId, PageId());
    ASSERT_EQ(redo->Snapshot().Count(), 1);
    EXPECT_EQ(Positions(redo->Strokes()[0]), Positions(upper));
    // Showing the page cleared it; the undo sets it again.
    EXPECT_TRUE(surface->IsModified);
    // The surface and the lasso keep a flag each, and both have to be cleared, or one would go on
    // with strokes that have left the page.
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_FALSE(lasso.HasSelection);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});
}

// A record that the surface must not act on. The maker gets the id of the shown page so that a
// case can use it and still be foreign by its kind.
struct ForeignRecordCase {
    const char* name;
    std::function<StateRecordPtr(const QString& activePageId)> make;
};

class RenderManagerForeignRecord : public RenderManagerTest, public ::testing::WithParamInterface<ForeignRecordCase> {};

TEST_P(RenderManagerForeignRecord, LeavesTheInkUntouched) {
    surface->ReplaceStrokes({upper});
    recorder.RecordState(GetParam().make(PageId()), StateRecordType::Undo);

    recorder.Undo();

    EXPECT_EQ(surface->InkContainer.GetStrokes(), QList{upper});
    // Ink that was not replaced must not be put on the redo stack.
    EXPECT_EQ(recorder.RedoCount(), 0);
    EXPECT_FALSE(surface->IsModified);
    EXPECT_TRUE(Modifications().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    RenderManager, RenderManagerForeignRecord,
    ::testing::Values(ForeignRecordCase{"Background",
                                        [](const QString& id) {
                                            // The right page but the wrong kind of record: a
                                            // matching id is not enough.
                                            return std::make_shared<BackgroundRecord>(id, platform::WriteableBitmap());
                                        }},
                      ForeignRecordCase{"ImageAdded",
                                        [](const QString&) { return std::make_shared<ImageAddRecord>(); }},
                      ForeignRecordCase{"InkOfAnotherPage",
                                        [](const QString&) {
                                            // The right kind but another page: applying it would
                                            // put that page's ink on this one.
                                            return std::make_shared<InkStrokeRecord>(
                                                QList<InkStrokePtr>{StrokeThrough(Line({0, 0}, {10, 10}))},
                                                QStringLiteral("gone"));
                                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, EraserSnapshotRequestAndErasedStrokesReachTheContainer) {
    surface->ReplaceStrokes({upper, lower});
    // The eraser's signals are emitted directly, so no erasing gesture is needed. This one asks
    // for the snapshot, which holds both strokes because nothing is erased yet.
    emit eraser->OnRecordInkStrokeState(nullptr, {});
    ASSERT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(TopUndo()->Snapshot().Count(), 2);
    EXPECT_TRUE(surface->IsModified);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});

    // What is left of the upper stroke after erasing: x from 100 to 150 out of 100 to 300. The
    // arguments name the pieces to add first, then the strokes to remove.
    const InkStrokePtr piece = StrokeThrough(Line({100, 100}, {150, 100}));
    emit eraser->StrokesErased(eraser.get(), StrokesErasedEventArgs{{piece}, {upper}});

    EXPECT_EQ(surface->InkContainer.GetStrokes(), (QList{lower, piece}));
    // An erasing step adds neither a record nor an event of its own; the counts are still those of
    // the request above.
    EXPECT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(Modifications().size(), 1);

    // The end of the gesture hands the erased ink to the book once more.
    surface->IsModified = false;
    emit eraser->OnErasingEnded(eraser.get());
    EXPECT_EQ(Modifications().size(), 2);
    EXPECT_TRUE(surface->IsModified);
}

TEST_F(RenderManagerTest, ErasingDeletesOnlyTheReportedStrokesWhateverFlagsAreLeft) {
    surface->ReplaceStrokes({upper, lower});
    // A line test that caught the lower stroke left its flag set.
    lower->SetSelected(true);
    // Nothing is added and the upper stroke is erased. Deleting by the selection flags alone would
    // take the lower one as well.
    emit eraser->StrokesErased(eraser.get(), StrokesErasedEventArgs{{}, {upper}});

    EXPECT_EQ(surface->InkContainer.GetStrokes(), QList{lower});
    EXPECT_FALSE(lower->Selected());
    // A second check that no flag was left behind: with nothing selected, this must delete
    // nothing.
    surface->InkContainer.DeleteSelected();
    EXPECT_EQ(surface->InkContainer.GetStrokes(), QList{lower});
}

TEST_F(RenderManagerTest, TheEndOfASelectionDragReachesTheBook) {
    surface->ReplaceStrokes({upper, lower});
    lasso.OnSelection({{200, 50}, {200, 150}});
    lasso.OnMoveStarted();
    surface->InkContainer.MoveSelected({50, 30});
    // Starting the drag and moving the ink report nothing yet. The event comes once, when the drag
    // is completed.
    EXPECT_TRUE(Modifications().isEmpty());
    lasso.OnMoveCompleted();
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});
}

// A change of what the tiles show, and the strokes it changes: only where
// those lie is drawn again, never where the other ink lies, and the picture
// is the one a full redraw makes.
void TurnTheEventLoop() {
    // The same turns as the fixture's Settle, as a free function because the case tables below are
    // built outside the fixture and cannot reach its protected members.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// The strokes returned must not be empty and must not include the lower one, whose place the test
// requires to stay untouched.
struct PartialRedrawCase {
    const char* name;
    // Makes the change on a page showing `upper` and `lower`; gives the
    // strokes whose ink changed on the tiles.
    std::function<QList<InkStrokePtr>(RenderManager&, LassoSelector&, StateRecorder&,
                                      const std::function<void()>& collectStroke)>
        change;
};

// GoogleTest finds this by the type of its argument and prints the case's name in messages, in
// place of the raw bytes of the struct.
void PrintTo(const PartialRedrawCase& c, std::ostream* out) {
    *out << c.name;
}

class RenderManagerPartialRedraw : public RenderManagerTest, public ::testing::WithParamInterface<PartialRedrawCase> {};

TEST_P(RenderManagerPartialRedraw, RedrawsOnlyTheChangedStrokesRegion) {
    ShowTheWholePage();
    surface->ReplaceStrokes({upper, lower});
    Settle();
    // Lends the fixture's Drag to the cases. The stroke lies at x from 1100 to 1300 and y from 150
    // to 180, away from both strokes on the page.
    const auto collectStroke = [this] {
        Drag(Line({1100, 150}, {1300, 180}, 8));
        Settle();
    };
    // Set up before the change, so the redraws of each step within a case are counted, those of
    // collecting the stroke included.
    QSignalSpy regions(virtualCanvas, &CanvasVirtualControl::RegionsInvalidated);

    const QList<InkStrokePtr> changed = GetParam().change(*surface, lasso, recorder, collectStroke);
    Settle();

    QRectF redrawn;
    for (const QList<QVariant>& args : regions)
        for (const QRectF& r : args.at(0).value<QList<QRectF>>())
            redrawn |= r;
    // With an empty list the loop below would check nothing and the case would pass without proof.
    ASSERT_FALSE(changed.isEmpty());
    for (const InkStrokePtr& stroke : changed)
        EXPECT_TRUE(redrawn.contains(stroke->BoundingRect()));
    EXPECT_FALSE(redrawn.intersects(lower->BoundingRect())) << "the untouched ink was drawn again";
    const QImage partial = TilesPicture();
    virtualCanvas->Invalidate();
    Settle();
    ExpectSamePicture(partial, TilesPicture());
}

INSTANTIATE_TEST_SUITE_P(
    RenderManager, RenderManagerPartialRedraw,
    ::testing::Values(PartialRedrawCase{"UndoOfACollectedStroke",
                                        [](RenderManager& surface, LassoSelector&, StateRecorder& recorder,
                                           const std::function<void()>& collectStroke) {
                                            collectStroke();
                                            // Fetched before the undo, which takes the stroke out
                                            // of the container.
                                            const InkStrokePtr drawn = surface.InkContainer.GetStrokes().last();
                                            recorder.Undo();
                                            return QList<InkStrokePtr>{drawn};
                                        }},
                      PartialRedrawCase{"RedoOfACollectedStroke",
                                        [](RenderManager& surface, LassoSelector&, StateRecorder& recorder,
                                           const std::function<void()>& collectStroke) {
                                            collectStroke();
                                            const InkStrokePtr drawn = surface.InkContainer.GetStrokes().last();
                                            recorder.Undo();
                                            // Lets the undo be drawn before the redo, so the redo
                                            // has to bring the ink back onto tiles that no longer
                                            // show it.
                                            TurnTheEventLoop();
                                            recorder.Redo();
                                            return QList<InkStrokePtr>{drawn};
                                        }},
                      PartialRedrawCase{"LassoStart",
                                        [](RenderManager& surface, LassoSelector& lasso, StateRecorder&,
                                           const std::function<void()>&) {
                                            // Selected ink is hidden from the tiles, so starting a
                                            // selection changes the place where the stroke lay.
                                            lasso.OnSelection({{200, 50}, {200, 150}});
                                            EXPECT_TRUE(surface.HasSelection);
                                            // During the selection the upper stroke is still the
                                            // first in the container.
                                            return surface.InkContainer.GetStrokes().mid(0, 1);
                                        }},
                      PartialRedrawCase{"LassoEnd",
                                        [](RenderManager& surface, LassoSelector& lasso, StateRecorder&,
                                           const std::function<void()>&) {
                                            lasso.OnSelection({{200, 50}, {200, 150}});
                                            // The ink has to be gone from the tiles before the
                                            // selection ends, or its return would not be a change
                                            // to draw.
                                            TurnTheEventLoop();
                                            lasso.CancelSelection();
                                            EXPECT_FALSE(surface.HasSelection);
                                            // Ending the selection puts the upper stroke behind
                                            // the lower one, so it is now at index 1.
                                            return surface.InkContainer.GetStrokes().mid(1, 1);
                                        }},
                      PartialRedrawCase{"LassoEndAfterAMove",
                                        [](RenderManager& surface, LassoSelector& lasso, StateRecorder&,
                                           const std::function<void()>&) {
                                            lasso.OnSelection({{200, 50}, {200, 150}});
                                            TurnTheEventLoop();
                                            // The ink comes back somewhere else than it was
                                            // hidden. The region checked is that of its new place,
                                            // since the bounds are read after the selection has
                                            // ended.
                                            lasso.MoveSelectedStrokes(1000, 0);
                                            lasso.CancelSelection();
                                            return surface.InkContainer.GetStrokes().mid(1, 1);
                                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, ZoomingToTheSameScaleDrawsNothingAgain) {
    surface->ReplaceStrokes({upper, lower});
    // The first zoom does change the scale, so it is settled before the spy starts. The second is
    // to the same scale and has to leave the tiles alone.
    surface->Zoom(1.5f);
    Settle();
    QSignalSpy regions(virtualCanvas, &CanvasVirtualControl::RegionsInvalidated);
    surface->Zoom(1.5f);
    Settle();
    EXPECT_TRUE(regions.isEmpty()) << "a scroll at one zoom keeps the tiles";
    surface->Zoom(2);
    Settle();
    EXPECT_EQ(regions.size(), 1) << "a new zoom asks for the picture once";
}

TEST_F(RenderManagerTest, OutlinesLastUntilThePageAfterTheNextIsShown) {
    const InkStrokePtr other = StrokeThrough(Line({500, 700}, {900, 760}));
    const InkStrokePtr third = StrokeThrough(Line({100, 900}, {400, 950}));
    surface->ReplaceStrokes({upper, lower});
    Settle();
    // Outlines are cached when the strokes are drawn, which is why Settle comes first. Without
    // this check the later ones could pass on a cache that was never filled.
    ASSERT_TRUE(platform::InkRenderer::HasCachedOutline(*upper));

    // The page just left is written a moment later, its picture with it.
    surface->ReplaceStrokes({other});
    Settle();
    EXPECT_TRUE(platform::InkRenderer::HasCachedOutline(*upper)) << "the page just left is still to be written";
    EXPECT_TRUE(platform::InkRenderer::HasCachedOutline(*lower));
    EXPECT_TRUE(platform::InkRenderer::HasCachedOutline(*other)) << "the shown page stays warm";

    // With a third page shown, the second becomes the one just left and the first drops out: the
    // outlines of two pages are kept at a time.
    surface->ReplaceStrokes({third});
    Settle();
    EXPECT_FALSE(platform::InkRenderer::HasCachedOutline(*upper));
    EXPECT_FALSE(platform::InkRenderer::HasCachedOutline(*lower));
    EXPECT_TRUE(platform::InkRenderer::HasCachedOutline(*other));
    EXPECT_TRUE(platform::InkRenderer::HasCachedOutline(*third));
}

TEST_F(RenderManagerTest, ZoomSetsTheScaleAndIgnoresNoScale) {
    surface->Zoom(2);
    EXPECT_DOUBLE_EQ(virtualCanvas->DpiScale(), 2);
    // NaN is listed apart from zero and a negative number because it fails every ordered
    // comparison, so a check such as z <= 0 would let it through.
    for (float z : {0.0f, -1.0f, std::nanf("")}) {
        surface->Zoom(z);
        EXPECT_DOUBLE_EQ(virtualCanvas->DpiScale(), 2) << z;
    }
}

struct ShapeCase {
    const char* name;
    std::vector<QPointF> path;
    // Ink points of the shape that replaces the drawn stroke. A triangle gives 19 for each corner
    // and a closing one, 58. A circle steps by 0.05 from 0 to 6.25, which is 126 points, and
    // closes with one more, 127.
    int points;
};

class RenderManagerShape : public RenderManagerTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(RenderManagerShape, RecognisedShapeReplacesItsStrokeWithThePensLooks) {
    Global::InkToShapeEnabled = true;
    const InkStrokePtr kept = StrokeThrough(Line({1500, 900}, {1700, 950}));
    surface->ReplaceStrokes({kept});
    UsePen(Qt::red, 3);
    Drag(GetParam().path);

    ASSERT_EQ(surface->InkContainer.Count(), 2);
    const InkStrokePtr shape = surface->InkContainer.GetStrokes()[1];
    // The drawn paths have 61 and 73 points, so these counts cannot come from the stroke as drawn.
    ASSERT_EQ(static_cast<int>(shape->GetInkPoints().size()), GetParam().points);
    EXPECT_EQ(shape->GetInkPoints().front().Position, shape->GetInkPoints().back().Position);
    EXPECT_EQ(shape->DrawingAttributes(), inkCanvas->InkPresenter().CopyDefaultDrawingAttributes());
    EXPECT_TRUE(inkCanvas->InkPresenter().WetStrokesForTesting().isEmpty());
    // Checked before the undo, which sends an event of its own.
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});

    // One undo takes back both the drawing and its replacement, as the snapshot is of the page
    // before the stroke.
    recorder.Undo();
    EXPECT_EQ(surface->InkContainer.Count(), 1);
    EXPECT_EQ(Positions(surface->InkContainer.GetStrokes()[0]), Positions(kept));
}

INSTANTIATE_TEST_SUITE_P(RenderManager, RenderManagerShape,
                         ::testing::Values(ShapeCase{"Triangle", Closed({{400, 200}, {650, 600}, {150, 600}}), 58},
                                           ShapeCase{"Circle", Circle({900, 500}, 150), 127}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, CircleStrokeGoesAroundTheAnalyzersCentreWithTheHalfBounds) {
    // The centre given, (500, 300), is not the middle of the bounds, which is (480, 290), so the
    // test shows which of the two is used.
    const InkAnalysisInkDrawing drawing(
        1, RecognizedShape{InkAnalysisDrawingKind::Ellipse, {}, QPointF(500, 300), QRectF(380, 240, 200, 100)});
    ASSERT_TRUE(surface->AddInkCircle(drawing));
    const QList<QPointF> points = Positions(surface->InkContainer.GetStrokes().at(0));
    ASSERT_EQ(points.size(), 127);
    // The radii are half the bounds, 100 and 50, and the first point is at angle 0: 500 + 100 =
    // 600. Point 31 is then at the angle 31 * 0.05 = 1.55.
    EXPECT_EQ(points[0], QPointF(600, 300));
    EXPECT_NEAR(points[31].x(), 500 + 100 * std::cos(31 * 0.05), 1e-9);
    EXPECT_NEAR(points[31].y(), 300 + 50 * std::sin(31 * 0.05), 1e-9);
    EXPECT_EQ(points.last(), points.first());
}

struct PolygonCase {
    const char* name;
    QList<QPointF> corners;
    bool added;
};

class RenderManagerPolygon : public RenderManagerTest, public ::testing::WithParamInterface<PolygonCase> {};

TEST_P(RenderManagerPolygon, PolygonNeedsThreeCornersAndGivesNineteenPointsPerCornerClosed) {
    const InkAnalysisInkDrawing drawing(
        1, RecognizedShape{InkAnalysisDrawingKind::Quadrilateral, GetParam().corners, QPointF(), QRectF()});
    // The return value and the container have to agree: a refused polygon leaves no stroke behind.
    EXPECT_EQ(surface->AddInkPolygon(drawing), GetParam().added);
    ASSERT_EQ(surface->InkContainer.Count(), GetParam().added ? 1 : 0);
    if (!GetParam().added)
        return;
    const QList<QPointF> points = Positions(surface->InkContainer.GetStrokes()[0]);
    EXPECT_EQ(points.size(), 19 * GetParam().corners.size() + 1);
    // Corner i is at index 19 * i, so a triangle has its corners at 0, 19 and 38 and the closing
    // point at 57.
    for (qsizetype i = 0; i < GetParam().corners.size(); ++i)
        EXPECT_EQ(points[19 * i], GetParam().corners[i]) << i;
    EXPECT_EQ(points.last(), GetParam().corners.first());
}

INSTANTIATE_TEST_SUITE_P(RenderManager, RenderManagerPolygon,
                         ::testing::Values(PolygonCase{"NoCorner", {}, false},
                                           PolygonCase{"OneCorner", {{10, 10}}, false},
                                           PolygonCase{"TwoCorners", {{10, 10}, {100, 10}}, false},
                                           PolygonCase{"Triangle", {{10, 10}, {100, 10}, {50, 90}}, true},
                                           PolygonCase{"Square", {{10, 10}, {100, 10}, {100, 100}, {10, 100}}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderManagerTest, OnlyTheRecognisedStrokesOfABatchAreReplaced) {
    const InkStrokePtr triangle = StrokeThrough(Closed({{400, 200}, {650, 600}, {150, 600}}));
    const InkStrokePtr line = StrokeThrough(Line({1000, 100}, {1400, 300}));
    // The strokes go to the analyzer but not into the container, so the one stroke found there
    // later is the shape that was added.
    surface->Analyzer->AddDataForStrokes({line, triangle});
    ASSERT_EQ(Await(surface->Analyzer->AnalyzeAsync()).Status, platform::InkAnalysisStatus::Updated);

    const QList<std::uint32_t> replaced = surface->GetShapesFromAnalyzer();

    // The ids returned are those of the strokes a shape has taken the place of. The line is
    // missing from them, so it would be kept as drawn.
    EXPECT_EQ(replaced, QList<std::uint32_t>{triangle->Id()});
    ASSERT_EQ(surface->InkContainer.Count(), 1);
    EXPECT_EQ(surface->InkContainer.GetStrokes()[0]->GetInkPoints().size(), 58u);
}

TEST_F(RenderManagerTest, InkThatIsNoShapeStaysAsDrawn) {
    Global::InkToShapeEnabled = true;
    const auto path = Line({300, 300}, {700, 500}, 10);
    Drag(path);
    ASSERT_EQ(surface->InkContainer.Count(), 1);
    // 10 steps give 11 points, and all of them are still there although the recognition of shapes
    // is on.
    EXPECT_EQ(surface->InkContainer.GetStrokes()[0]->GetInkPoints().size(), path.size());
}

TEST_F(RenderManagerTest, WithoutAnAnalyzerShapesStayAsDrawn) {
    // Has to come before Make: the surface from SetUp was already created under the default build.
    // TearDown takes the override back.
    BuildInfo::SetBuildForTesting(Build::Anniversary);
    Make();
    EXPECT_FALSE(surface->Analyzer);
    Global::InkToShapeEnabled = true;
    const auto path = Closed({{400, 200}, {650, 600}, {150, 600}});
    Drag(path);
    ASSERT_EQ(surface->InkContainer.Count(), 1);
    // The same triangle that is recognised elsewhere keeps its 61 points here instead of the 58 of
    // a shape.
    EXPECT_EQ(surface->InkContainer.GetStrokes()[0]->GetInkPoints().size(), path.size());
    EXPECT_EQ(recorder.UndoCount(), 1);
}

// Fails after the shapes went in, as a recogniser fault would.
class FailingRecognition : public RenderManager {
public:
    using RenderManager::RenderManager;
    // The base call has already changed the container when the exception leaves, and its result is
    // lost, so the caller is not told which strokes were replaced.
    QList<std::uint32_t> GetShapesFromAnalyzer() override {
        RenderManager::GetShapesFromAnalyzer();
        throw std::runtime_error("recogniser fault");
    }
};

// Differs from the base fixture just in the surface it creates; the wiring and the helpers are the
// same.
class RenderManagerFailingRecognition : public RenderManagerTest {
protected:
    std::unique_ptr<RenderManager> Create() override {
        return std::make_unique<FailingRecognition>(inkCanvas, virtualCanvas);
    }
};

TEST_F(RenderManagerFailingRecognition, FailedRecognitionStillDriesTheBatchAsDrawn) {
    Global::InkToShapeEnabled = true;
    surface->ReplaceStrokes({upper});
    const auto path = Closed({{400, 200}, {650, 600}, {150, 600}});
    Drag(path);

    ASSERT_EQ(surface->InkContainer.Count(), 2);
    EXPECT_EQ(Positions(surface->InkContainer.GetStrokes()[0]), Positions(upper));
    // The shape that went in before the fault is gone again, and the stroke is there with its own
    // 61 points in place of the shape's 58.
    EXPECT_EQ(surface->InkContainer.GetStrokes()[1]->GetInkPoints().size(), path.size());
    EXPECT_TRUE(inkCanvas->InkPresenter().WetStrokesForTesting().isEmpty());
    EXPECT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});

    // The analyzer is empty again: the next stroke is analysed alone.
    Drag(Line({1000, 800}, {1200, 850}, 5));
    // Recognition fails for this stroke too, and the count still goes up by just the one that was
    // drawn.
    EXPECT_EQ(surface->InkContainer.Count(), 3);
}

} // namespace
} // namespace mq
