/*
 * Tests LassoSelector together with a real RenderManager and StateRecorder, from the pointer
 * contact to the ink. A loop or tap reaches the surface through the lasso's OnSelection, the
 * surface flags the strokes, and a box with a picture and a menu appears on the tool canvas. SetUp
 * wraps the lasso's callbacks to record what passes through them and leaves the lasso running.
 * Tests then drag the box, press its buttons, undo or change tools, and compare strokes, boxes,
 * undo counts and modifications. Settle runs the event loop where deferred deletions have to be
 * finished first.
 */
#include "canvas/Tools/LassoSelector.h"

#include "book/LoadedDrawingBook.h"
#include "book/StateRecorder.h"
#include "canvas/Controls/SelectRectangle.h"
#include "canvas/RenderManager.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::InkStrokePtr;
using Selection = SelectRectangle::SelectMenuSelection;
using testing::Await;

using platform::testing::Device;
using platform::testing::DeviceName;
using platform::testing::Step;

// Includes both ends, so it returns steps + 1 points: 10 steps from x 100 to 250 give 11 points,
// 15 apart.
std::vector<QPointF> Line(QPointF from, QPointF to, int steps = 10) {
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(from + (to - from) * (double(i) / steps));
    return points;
}

// Round the rectangle, back to where it started.
std::vector<QPointF> Loop(QRectF around) {
    // The first side gives 7 points; each later side drops its first, which is the corner already
    // added. That makes 7 + 6 + 6 + 6 = 25 points without a corner repeated in a row, the last
    // equal to the first.
    std::vector<QPointF> points;
    const QPointF corners[] = {around.topLeft(), around.topRight(), around.bottomRight(), around.bottomLeft(),
                               around.topLeft()};
    for (int side = 0; side < 4; ++side) {
        const auto edge = Line(corners[side], corners[side + 1], 6);
        points.insert(points.end(), edge.begin() + (side == 0 ? 0 : 1), edge.end());
    }
    return points;
}

InkStrokePtr Stroke(QPointF from, QPointF to, double size = 6) {
    platform::InkStrokeBuilder builder;
    platform::InkDrawingAttributes attributes;
    attributes.Size = {size, size};
    builder.SetDefaultDrawingAttributes(attributes);
    const auto points = Line(from, to);
    return builder.CreateStroke(QList<QPointF>(points.begin(), points.end()));
}

// Applies the stroke's transform, so a move still held in the transform and the same move baked
// into the points compare as equal.
QList<QPointF> PagePositions(const InkStrokePtr& stroke) {
    QList<QPointF> positions;
    for (const auto& point : stroke->GetInkPoints())
        positions.append(stroke->PointTransform().map(point.Position));
    return positions;
}

::testing::AssertionResult Near(QPointF actual, QPointF expected, double tolerance) {
    // Compares x and y separately, so the tolerance is a square around the expected point and not
    // a radius; a difference of exactly the tolerance passes.
    if (std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not within " << tolerance
                                         << " of (" << expected.x() << ", " << expected.y() << ")";
}

// A shown page as the main page lays it out: the dry ink, the ink canvas
// above it and the tool canvas on top, with the real ink surface and the
// lasso wired to it, on a book of one page.
class LassoSelectorTest : public platform::testing::PageViewTest {
protected:
    void SetUp() override {
        PageViewTest::SetUp();
        // The menu tests ask whether ink can be pasted. A cut or copy from an earlier test would
        // otherwise make the Delete case find ink on the clipboard.
        QGuiApplication::clipboard()->clear();
        LoadedDrawingBook::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        dry = new platform::CanvasVirtualControl;
        Grid().Append(dry);
        inkCanvas = Add<platform::InkCanvas>(QStringLiteral("ink"), {0, 0, 1920, 1080});
        inkCanvas->InkPresenter().SetInputDeviceTypes(platform::CoreInputDeviceTypes::Mouse |
                                                      platform::CoreInputDeviceTypes::Pen |
                                                      platform::CoreInputDeviceTypes::Touch);
        toolCanvas = Add<platform::Canvas>(QStringLiteral("tools"), {0, 0, 1920, 1080});

        surface = std::make_unique<RenderManager>(inkCanvas, dry);
        surface->Recorder = &recorder;
        // This is the way an undo reaches the ink: the recorder announces the state and the
        // surface applies it. With the surface as context object, the connection ends when the
        // surface is destroyed.
        QObject::connect(&recorder, &StateRecorder::OnStateChange, surface.get(),
                         [this](const StateChangeEventArgs& e) { surface->StateChange(e); });
        lasso.InkCanvas = inkCanvas;
        lasso.ToolCanvas = toolCanvas;
        // Has to come before the wrapping below, which copies the callbacks as they stand at that
        // moment and passes each call on to the copy.
        surface->SetSelector(&lasso);
        // Seen on their way to the surface.
        lasso.OnSelection = [this, select = lasso.OnSelection](const QList<QPointF>& points) {
            selections.append(points);
            select(points);
        };
        lasso.OnRemoveSelection = [this, remove = lasso.OnRemoveSelection] {
            ++removals;
            remove();
        };
        // Starts listening before the strokes are loaded, so a test that expects no modifications
        // covers the loading and the start of the lasso as well.
        modified = std::make_unique<QSignalSpy>(surface.get(), &RenderManager::OnContentModified);
        surface->ReplaceStrokes({left, right, underMenu});
        lasso.ToolSelected(Tools::Lasso, {});
        Settle();
    }

    // The recorder is disconnected first, so no state change can arrive during the teardown. The
    // surface goes next, while the recorder and the lasso it points to still exist. Resetting
    // Global undoes the page rotation and scales that the drag tests set.
    void TearDown() override {
        QObject::disconnect(&recorder, nullptr, nullptr, nullptr);
        surface.reset();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
    }

    static void Settle() {
        // processEvents does not carry out deferred deletions when called like this, so they are
        // sent explicitly. Further turns pick up events posted by the deletions of the turn
        // before.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void Contact(Device device, Step step, QPointF pagePoint) { ContactAt(device, step, At(pagePoint)); }

    // Takes viewport pixels where Contact takes page points, so DragBy can move by an exact number
    // of pixels on the screen.
    void ContactAt(Device device, Step step, QPoint at) {
        platform::testing::SendContact(Viewport(), device, step, at);
    }

    // A mouse over the page with no button down.
    void Hover(QPointF pagePoint) {
        const QPoint at = At(pagePoint);
        QMouseEvent move(QEvent::MouseMove, at, Viewport()->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &move);
    }

    // Needs at least one point, as it reads the first and the last. The release repeats the last
    // point, so n points make n + 1 contacts.
    void Drag(const std::vector<QPointF>& points, Device device = Device::Mouse) {
        Contact(device, Step::Press, points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            Contact(device, Step::Move, points[i]);
        Contact(device, Step::Release, points.back());
    }

    void Tap(QPointF pagePoint, Device device = Device::Mouse) {
        Contact(device, Step::Press, pagePoint);
        Contact(device, Step::Release, pagePoint);
    }

    // Drags from a page point by a whole number of viewport pixels, in steps.
    void DragBy(QPointF pagePoint, QPoint by, int steps = 6) {
        // Multiplies before dividing, so rounding to whole pixels does not add up over the steps.
        // For {70, 40} in 6 steps the first move is {12, 7} from the start and the sixth is
        // exactly {70, 40}.
        const QPoint from = At(pagePoint);
        ContactAt(Device::Mouse, Step::Press, from);
        for (int i = 1; i <= steps; ++i)
            ContactAt(Device::Mouse, Step::Move, from + by * i / steps);
        ContactAt(Device::Mouse, Step::Release, from + by);
    }

    // Leaves the lasso with the left stroke selected and its box shown, the state most of the
    // drag, menu and undo tests start from. It adds one entry to selections, which later counts
    // include.
    void SelectLeft() {
        Drag(Loop(LeftLoop));
        ASSERT_TRUE(lasso.HasSelection);
        ASSERT_TRUE(lasso.SelectRectangle);
    }

    // Looks at visibility as well as type, so a box that is already hidden but still waits for its
    // deletion is not counted.
    QList<SelectRectangle*> VisibleBoxes() const {
        QList<SelectRectangle*> boxes;
        for (QGraphicsItem* child : toolCanvas->Children()) {
            auto* box = qobject_cast<SelectRectangle*>(platform::AsUIElement(child));
            if (box && box->isVisible())
                boxes.append(box);
        }
        return boxes;
    }

    // Counts the polylines on the tool canvas. A running lasso has one, so a second one shows that
    // it was started twice, and none shows that it has stopped.
    int Loops() const {
        int loops = 0;
        for (QGraphicsItem* child : toolCanvas->Children())
            loops += qobject_cast<platform::Polyline*>(platform::AsUIElement(child)) != nullptr;
        return loops;
    }

    // In the tool canvas's coordinates, the page's.
    QRectF RectOf(const platform::UIElement* element) const {
        return element->mapRectToItem(toolCanvas, QRectF(0, 0, element->Width(), element->Height()));
    }
    QPointF CentreOf(const platform::UIElement* element) const { return RectOf(element).center(); }

    // Returns the flagged strokes in the container's order. Comparing the list with the fixture's
    // strokes compares pointers, so it also proves that the stroke was flagged in place and not
    // replaced.
    QList<InkStrokePtr> Selected() const {
        QList<InkStrokePtr> selected;
        for (const InkStrokePtr& stroke : surface->InkContainer.GetStrokes())
            if (stroke->Selected())
                selected.append(stroke);
        return selected;
    }

    QList<ContentModificationType> Modifications() const {
        QList<ContentModificationType> types;
        // The modification type is the second argument of the signal.
        for (const QList<QVariant>& args : *modified)
            types.append(args.at(1).value<ContentModificationType>());
        return types;
    }

    platform::CanvasVirtualControl* dry = nullptr;
    platform::InkCanvas* inkCanvas = nullptr;
    platform::Canvas* toolCanvas = nullptr;
    StateRecorder recorder;
    LassoSelector lasso;
    std::unique_ptr<RenderManager> surface;
    std::unique_ptr<QSignalSpy> modified;
    QList<QList<QPointF>> selections;
    int removals = 0;

    // Around the left stroke only; the stroke under the menu lies above it.
    const QRectF LeftLoop{QPointF(60, 185), QPointF(300, 215)};
    // LeftLoop covers x 60 to 300 and y 185 to 215. This stroke, 6 thick at y 200, lies inside it;
    // the right one starts at x 450, and the one under the menu at y 169 stays above its upper
    // edge. Moving these coordinates changes which strokes the loop encloses.
    const InkStrokePtr left = Stroke({100, 200}, {250, 200});
    const InkStrokePtr right = Stroke({450, 200}, {600, 200});
    // Where the menu of a selection of the left stroke goes: a tap on a
    // button that went through to the tool canvas would select it.
    const InkStrokePtr underMenu = Stroke({100, 169}, {250, 169});
};

class LassoSelectorLoop : public LassoSelectorTest, public ::testing::WithParamInterface<Device> {};

TEST_P(LassoSelectorLoop, SelectsWhatItEnclosesAndShowsOneBoxOverIt) {
    const std::vector<QPointF> loop = Loop(LeftLoop);
    Contact(GetParam(), Step::Press, loop.front());
    for (std::size_t i = 1; i < loop.size(); ++i)
        Contact(GetParam(), Step::Move, loop[i]);
    // The loop shows while it is drawn, in the tool canvas's (page) units.
    ASSERT_TRUE(lasso.Polyline);
    ASSERT_GE(lasso.Polyline->Points().size(), 2);
    EXPECT_TRUE(Near(lasso.Polyline->Points().front(), loop.front(), 1));
    // The box must wait for the release; until then the loop alone is shown.
    EXPECT_TRUE(VisibleBoxes().isEmpty());
    Contact(GetParam(), Step::Release, loop.back());

    ASSERT_EQ(selections.size(), 1);
    // The loop has 25 points and 24 are enough, so the test does not depend on whether the point
    // that closes the loop is recorded twice, once or not at all.
    EXPECT_GE(selections[0].size(), static_cast<qsizetype>(loop.size()) - 1);
    EXPECT_EQ(Selected(), QList{left});
    EXPECT_TRUE(lasso.HasSelection);
    EXPECT_TRUE(surface->HasSelection);
    EXPECT_TRUE(lasso.Polyline->Points().isEmpty());
    const QList<SelectRectangle*> boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], lasso.SelectRectangle);
    const QRectF bounds = left->BoundingRect();
    EXPECT_EQ(RectOf(boxes[0]->PictureGrid()), bounds);
    // The picture has whole pixels, so the fractions of the ink's width and height are cut off,
    // not rounded.
    EXPECT_EQ(boxes[0]->PictureGrid()->Source().size(),
              QSize(static_cast<int>(bounds.width()), static_cast<int>(bounds.height())));
    // Selecting changes no ink and so leaves nothing to undo.
    EXPECT_EQ(recorder.UndoCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(LassoSelector, LassoSelectorLoop, ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(LassoSelectorTest, AReleaseWithoutALoopDoesNothing) {
    // A hovering mouse draws no loop; its release has nothing to select with.
    Hover({150, 200});
    Hover({200, 200});
    // Sends a release with no press before it, the one way to reach the release handler without a
    // loop begun.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At({200, 200}));

    EXPECT_TRUE(selections.isEmpty());
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_FALSE(lasso.HasSelection);
    EXPECT_TRUE(VisibleBoxes().isEmpty());
}

TEST_F(LassoSelectorTest, ALoopLostBeforeItsReleaseLeavesNothingInTheNext) {
    const std::vector<QPointF> lost = Loop(LeftLoop);
    Contact(Device::Touch, Step::Press, lost.front());
    for (std::size_t i = 1; i < lost.size(); ++i)
        Contact(Device::Touch, Step::Move, lost[i]);
    // Takes the place of the release, so the lasso gets a complete loop that is never finished
    // with a selection.
    QTouchEvent cancel(QEvent::TouchCancel, platform::testing::TestTouchScreen());
    QCoreApplication::sendEvent(Viewport(), &cancel);
    EXPECT_TRUE(selections.isEmpty());

    const std::vector<QPointF> loop = Loop({QPointF(420, 185), QPointF(640, 215)});
    Drag(loop, Device::Touch);

    ASSERT_EQ(selections.size(), 1);
    // Were the lost points kept, the next selection would start near {60, 185} instead of {420,
    // 185} and could take in the left stroke as well.
    EXPECT_TRUE(Near(selections[0].front(), loop.front(), 1));
    EXPECT_EQ(Selected(), QList{right});
}

TEST_F(LassoSelectorTest, LoopsAreIgnoredWhileASelectionShows) {
    SelectLeft();
    // The pointer clears itself if the box is deleted, so the comparison at the end fails for a
    // replaced box as well as for a missing one.
    const QPointer<SelectRectangle> box = lasso.SelectRectangle;
    // Encloses the right stroke, which runs from x 450 to 600, so a loop that was accepted would
    // change the selection and be noticed.
    const std::vector<QPointF> loop = Loop({QPointF(420, 185), QPointF(640, 215)});
    Contact(Device::Mouse, Step::Press, loop.front());
    for (std::size_t i = 1; i < loop.size(); ++i)
        Contact(Device::Mouse, Step::Move, loop[i]);
    EXPECT_TRUE(lasso.Polyline->Points().isEmpty());
    Contact(Device::Mouse, Step::Release, loop.back());

    EXPECT_EQ(selections.size(), 1);
    EXPECT_EQ(Selected(), QList{left});
    EXPECT_EQ(lasso.SelectRectangle, box);
    EXPECT_EQ(VisibleBoxes(), QList<SelectRectangle*>{box});
}

TEST_F(LassoSelectorTest, ATapOnAShownSelectionCancelsItThenSelectsAcrossTheTap) {
    SelectLeft();
    // The middle of the left stroke. The tap selects along the diagonal from {170, 195} to {180,
    // 205}, which crosses the stroke at y 200.
    const QPointF onStroke(175, 200);
    Tap(onStroke);

    // One entry comes from the loop in SelectLeft, the other from the tap.
    ASSERT_EQ(selections.size(), 2);
    const QList<QPointF> diagonal = selections.last();
    ASSERT_EQ(diagonal.size(), 2);
    EXPECT_TRUE(Near(diagonal[0], onStroke - QPointF(5, 5), 1));
    EXPECT_TRUE(Near(diagonal[1], onStroke + QPointF(5, 5), 1));
    EXPECT_EQ(diagonal[1] - diagonal[0], QPointF(10, 10));
    // Cancelled first: the surface ended the old selection, then selected again.
    EXPECT_EQ(removals, 1);
    const QList<InkStrokePtr> selected = Selected();
    ASSERT_EQ(selected.size(), 1);
    // Compares positions and not pointers, because ending a selection may put the ink back as
    // another stroke object.
    EXPECT_EQ(PagePositions(selected[0]), PagePositions(left));
    ASSERT_EQ(VisibleBoxes().size(), 1);
    EXPECT_EQ(VisibleBoxes()[0], lasso.SelectRectangle);

    // A tap on bare page ends the selection and shows nothing.
    Tap({700, 500});
    EXPECT_FALSE(lasso.HasSelection);
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_TRUE(VisibleBoxes().isEmpty());
}

struct DragCase {
    const char* name;
    // The offsets are worked out with scale at 0 and 180 degrees and with rotatedScale at 90 and
    // 270. Apart from the Upright case the two differ, so using the wrong one gives a wrong
    // offset.
    int rotation;
    float scale;
    float rotatedScale;
    // The page offset for a drag of (60, 24) on the screen.
    QPointF offset;
};

class LassoSelectorDrag : public LassoSelectorTest, public ::testing::WithParamInterface<DragCase> {};

// While the selection lasts the move is held in the stroke's transform, so the left stroke itself
// can be read before and after the drag. The box has to travel by the same page offset as the ink,
// or the picture would no longer lie over it.
TEST_P(LassoSelectorDrag, DraggingTheBoxMovesTheStrokesInPageUnits) {
    // Set before the selection is made, so the whole gesture runs under one rotation and scale.
    Global::PageRotation = GetParam().rotation;
    Global::PageScale = GetParam().scale;
    Global::RotatedPageScale = GetParam().rotatedScale;
    SelectLeft();
    const QList<QPointF> before = PagePositions(left);
    const QRectF picture = RectOf(lasso.SelectRectangle->PictureGrid());
    DragBy(picture.center(), {60, 24});

    const QPointF offset = GetParam().offset;
    const QList<QPointF> after = PagePositions(left);
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        ASSERT_TRUE(Near(after[i], before[i] + offset, 1e-6)) << i;
    EXPECT_TRUE(Near(RectOf(lasso.SelectRectangle->PictureGrid()).topLeft(), picture.topLeft() + offset, 1e-6));
    EXPECT_TRUE(Near(lasso.SelectionRect().topLeft(), picture.topLeft() + offset, 1e-6));
    // One snapshot when the drag starts, the moved ink to the book when it ends.
    EXPECT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(Modifications(), QList{ContentModificationType::InkStrokes});
    EXPECT_TRUE(lasso.HasSelection);

    // Ending the selection bakes the move into the points.
    lasso.ToolSelected(Tools::Pen, {});
    // The ink of an ended selection goes to the end of the list, so the moved stroke is looked up
    // there and not through the fixture's pointer.
    const InkStrokePtr moved = surface->InkContainer.GetStrokes().last();
    EXPECT_TRUE(moved->PointTransform().isIdentity());
    for (qsizetype i = 0; i < before.size(); ++i)
        ASSERT_TRUE(Near(moved->GetInkPoints()[i].Position, before[i] + offset, 1e-6)) << i;
}

// The screen drag is divided by the scale in force and then turned back into the page. At 90
// degrees with scale 2, {60, 24} becomes {30, 12} and then {12, -30}; at 180 degrees it becomes
// {-30, -12}; at 270 degrees with scale 0.5, {120, 48} becomes {-48, 120}.
INSTANTIATE_TEST_SUITE_P(LassoSelector, LassoSelectorDrag,
                         ::testing::Values(DragCase{"Upright", 0, 1, 1, {60, 24}},
                                           DragCase{"UprightZoomed", 0, 2, 1, {30, 12}},
                                           DragCase{"QuarterTurn", 90, 1, 2, {12, -30}},
                                           DragCase{"HalfTurn", 180, 2, 1, {-30, -12}},
                                           DragCase{"ThreeQuarterTurn", 270, 1, 0.5, {-48, 120}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LassoSelectorTest, UndoAfterADragPutsTheInkBackAndEndsTheSelection) {
    SelectLeft();
    const QList<QPointF> before = PagePositions(left);
    DragBy(CentreOf(lasso.SelectRectangle->PictureGrid()), {50, 30});
    // Makes sure the drag moved something; without it the comparison after the undo would prove
    // nothing.
    ASSERT_NE(PagePositions(left), before);

    recorder.Undo();

    const QList<InkStrokePtr> strokes = surface->InkContainer.GetStrokes();
    ASSERT_EQ(strokes.size(), 3);
    // The undo restores the order too: the stroke is first again, whereas a selection ended in the
    // usual way leaves its ink last.
    EXPECT_EQ(PagePositions(strokes[0]), before);
    EXPECT_FALSE(lasso.HasSelection);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_TRUE(VisibleBoxes().isEmpty());
    EXPECT_EQ(recorder.RedoCount(), 1);
}

struct PlacementCase {
    const char* name;
    QPointF from;
    QPointF to;
};

class LassoSelectorPlacement : public LassoSelectorTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(LassoSelectorPlacement, ThePictureLiesOverTheInkWithTheMenuCentredAbove) {
    surface->ReplaceStrokes({Stroke(GetParam().from, GetParam().to)});
    // A margin of 30 around the stroke's ends: for {300, 300} to {320, 310} the loop runs from
    // {270, 270} to {350, 340}.
    Drag(Loop({GetParam().from - QPointF(30, 30), GetParam().to + QPointF(30, 30)}));
    ASSERT_TRUE(lasso.SelectRectangle);
    const SelectRectangle& box = *lasso.SelectRectangle;
    const QRectF ink = surface->InkContainer.GetStrokes()[0]->BoundingRect();

    EXPECT_EQ(RectOf(box.PictureGrid()), ink);
    const QRectF menu = RectOf(box.MenuGrid());
    EXPECT_DOUBLE_EQ(menu.bottom(), ink.top());
    EXPECT_DOUBLE_EQ(menu.center().x(), ink.center().x());
    // The wider of the two parts sets the width. The points of the narrow case span 20, less than
    // a single button of 44, so there the menu decides; in the wide case the ink does.
    EXPECT_DOUBLE_EQ(box.Width(), std::max(ink.width(), menu.width()));
    EXPECT_DOUBLE_EQ(box.Height(), menu.height() + ink.height());
    EXPECT_TRUE(RectOf(&box).contains(menu));
    EXPECT_TRUE(RectOf(&box).contains(RectOf(box.PictureGrid())));
    for (const platform::Button* button : {box.CutButton(), box.CopyButton(), box.DeleteButton()}) {
        EXPECT_GE(button->Width(), 44);
        EXPECT_TRUE(menu.contains(RectOf(button)));
    }
}

INSTANTIATE_TEST_SUITE_P(LassoSelector, LassoSelectorPlacement,
                         ::testing::Values(PlacementCase{"NarrowerThanTheMenu", {300, 300}, {320, 310}},
                                           PlacementCase{"WiderThanTheMenu", {100, 300}, {500, 320}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a command is expected to leave behind. The snapshots are undo entries: Cut and Delete
// remove ink and take one, Copy leaves the ink and takes none.
struct MenuCase {
    const char* name;
    Selection item;
    bool inkStays;
    bool onClipboard;
    int snapshots;
};

class LassoSelectorMenu : public LassoSelectorTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(LassoSelectorMenu, EachCommandEndsTheSelectionAndRemovesTheBox) {
    SelectLeft();
    const QList<QPointF> before = PagePositions(left);
    const SelectRectangle& box = *lasso.SelectRectangle;
    // The button is looked up before the tap, and neither it nor the box is used afterwards, as
    // the command removes the box.
    const platform::Button* button = GetParam().item == Selection::Cut    ? box.CutButton()
                                     : GetParam().item == Selection::Copy ? box.CopyButton()
                                                                          : box.DeleteButton();
    // The stroke under the menu lies under the button: the click must not reach it.
    ASSERT_TRUE(RectOf(button).intersects(underMenu->BoundingRect()));
    Tap(CentreOf(button));
    Settle();

    EXPECT_FALSE(lasso.HasSelection);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_TRUE(VisibleBoxes().isEmpty());
    EXPECT_TRUE(Selected().isEmpty());
    // Still the one selection from the loop. A click that went through to the tool canvas would
    // have selected the stroke under the button and added a second.
    EXPECT_EQ(selections.size(), 1);
    EXPECT_EQ(surface->InkContainer.CanPasteFromClipboard(), GetParam().onClipboard);
    EXPECT_EQ(recorder.UndoCount(), GetParam().snapshots);
    const QList<InkStrokePtr> strokes = surface->InkContainer.GetStrokes();
    // With Copy the stroke stays but moves behind the other two, hence the index 2 below.
    ASSERT_EQ(strokes.size(), GetParam().inkStays ? 3 : 2);
    EXPECT_EQ(strokes[0], right);
    EXPECT_EQ(strokes[1], underMenu);
    if (GetParam().inkStays) {
        EXPECT_EQ(PagePositions(strokes[2]), before);
    }
}

INSTANTIATE_TEST_SUITE_P(LassoSelector, LassoSelectorMenu,
                         ::testing::Values(MenuCase{"Cut", Selection::Cut, false, true, 1},
                                           MenuCase{"Copy", Selection::Copy, true, true, 0},
                                           MenuCase{"Delete", Selection::Delete, false, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LassoSelectorTest, PressingAButtonNeverDragsTheBox) {
    SelectLeft();
    const QList<QPointF> before = PagePositions(left);
    const QRectF boxBefore = RectOf(lasso.SelectRectangle);
    // Off the button before the release: no command either.
    DragBy(CentreOf(lasso.SelectRectangle->CutButton()), {70, 40});

    EXPECT_EQ(PagePositions(left), before);
    EXPECT_EQ(RectOf(lasso.SelectRectangle), boxBefore);
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_TRUE(lasso.HasSelection);
    EXPECT_EQ(surface->InkContainer.Count(), 3);
    EXPECT_TRUE(Modifications().isEmpty());
}

// Three rounds of stopping and starting, then a direct start while the lasso already runs. A
// handler left over from any of them would answer the tap once more and give a second diagonal.
TEST_F(LassoSelectorTest, LeavingAndEnteringTheLassoAgainLeavesOneSetOfHandlers) {
    for (int round = 0; round < 3; ++round) {
        lasso.ToolSelected(Tools::Pen, {});
        lasso.ToolSelected(Tools::Lasso, {});
    }
    // The main page starts the lasso as well when it enters the lasso mode.
    lasso.StartSelecting();
    EXPECT_EQ(Loops(), 1);

    const QPointF onRight(520, 200);
    Tap(onRight);

    // Keeps the selections shaped like a tap. A tap at {520, 200} gives {515, 195} and {525, 205};
    // adding 5 to the first point recovers the centre, from which GetSelectPoints must rebuild the
    // same list. For an empty list value(0) yields a default point instead of reading out of
    // range.
    QList<QList<QPointF>> diagonals;
    for (const QList<QPointF>& points : selections)
        if (points == LassoSelector::GetSelectPoints(points.value(0) + QPointF(5, 5)))
            diagonals.append(points);
    EXPECT_EQ(diagonals.size(), 1);
    EXPECT_EQ(Selected(), QList{right});
    EXPECT_EQ(VisibleBoxes().size(), 1);
}

class LassoSelectorStop : public LassoSelectorTest, public ::testing::WithParamInterface<Device> {};

TEST_P(LassoSelectorStop, AfterTheLassoTheInkCanvasTakesInputAgain) {
    // While the lasso runs the page does not ink.
    Drag(Line({400, 400}, {500, 450}), GetParam());
    // The same path is drawn twice: under the lasso it must add no ink, and after the change to
    // the pen exactly one stroke.
    ASSERT_EQ(surface->InkContainer.Count(), 3);
    lasso.ToolSelected(Tools::Pen, {});

    EXPECT_FALSE(toolCanvas->IsHitTestVisible());
    EXPECT_FALSE(toolCanvas->Background().has_value());
    EXPECT_TRUE(inkCanvas->isVisible());
    const auto path = Line({400, 400}, {500, 450});
    Drag(path, GetParam());
    ASSERT_EQ(surface->InkContainer.Count(), 4);
    // The path has 11 points and the release repeats the last one, so the repeated point must not
    // be added to the stroke.
    EXPECT_EQ(surface->InkContainer.GetStrokes().last()->GetInkPoints().size(), path.size());
}

INSTANTIATE_TEST_SUITE_P(LassoSelector, LassoSelectorStop, ::testing::Values(Device::Mouse, Device::Pen),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(LassoSelectorTest, StartingHidesTheInkCanvasAndShowsAnInputOverlay) {
    EXPECT_TRUE(lasso.IsActive);
    EXPECT_FALSE(inkCanvas->isVisible());
    EXPECT_TRUE(toolCanvas->IsHitTestVisible());
    // Present but fully transparent: the overlay must have a background and yet leave the page
    // beneath it visible.
    ASSERT_TRUE(toolCanvas->Background().has_value());
    EXPECT_EQ(toolCanvas->Background()->Color.alpha(), 0);
    // Other tools' requests stop it; its own does not start it twice.
    lasso.ToolSelected(Tools::Lasso, {});
    EXPECT_EQ(Loops(), 1);
    lasso.ToolSelected(Tools::Highlighter, {});
    EXPECT_FALSE(lasso.IsActive);
    EXPECT_EQ(Loops(), 0);
}

TEST_F(LassoSelectorTest, StoppingEndsTheSelectionAndIsHarmlessWithoutOne) {
    // Without a selection the surface's ink stays as it was.
    lasso.ToolSelected(Tools::Pen, {});
    // Stopping calls the removal callback even when nothing is selected, so the count is 1 here
    // and 2 after the real selection below.
    EXPECT_EQ(removals, 1);
    // Compares pointers and order, so strokes that were rebuilt or moved within the list would
    // fail even if they looked the same.
    EXPECT_EQ(surface->InkContainer.GetStrokes(), (QList{left, right, underMenu}));
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_TRUE(Modifications().isEmpty());

    lasso.ToolSelected(Tools::Lasso, {});
    SelectLeft();
    lasso.ToolSelected(Tools::Pen, {});
    EXPECT_EQ(removals, 2);
    EXPECT_FALSE(lasso.HasSelection);
    EXPECT_FALSE(surface->HasSelection);
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_TRUE(VisibleBoxes().isEmpty());
    EXPECT_EQ(surface->InkContainer.Count(), 3);
}

TEST_F(LassoSelectorTest, TheBoxIsCompleteWhenTheSelectionReturns) {
    const std::vector<QPointF> loop = Loop(LeftLoop);
    // Calls the callback directly, without a contact, so the box has to be built within the call
    // itself.
    lasso.OnSelection(QList<QPointF>(loop.begin(), loop.end()));
    // No event loop has run.
    ASSERT_TRUE(lasso.SelectRectangle);
    EXPECT_TRUE(lasso.SelectRectangle->isVisible());
    EXPECT_FALSE(lasso.SelectRectangle->PictureGrid()->Source().isNull());

    // Selecting again at once replaces the box; stopping at once leaves none.
    lasso.OnSelection(QList<QPointF>(loop.begin(), loop.end()));
    // Checked before the event loop runs, so the old box must be out of sight at once and not just
    // marked for deletion.
    EXPECT_EQ(VisibleBoxes().size(), 1);
    lasso.ToolSelected(Tools::Pen, {});
    // Lets pending work finish after the stop, to show that nothing posted earlier brings a box
    // back.
    Settle();
    EXPECT_TRUE(VisibleBoxes().isEmpty());
    EXPECT_FALSE(lasso.HasSelection);
}

// A stroke's flag alone must not be enough to move it; the lasso has to hold a selection of its
// own. The vertical line at x 175 crosses the left stroke at y 200 and flags it without the lasso
// being involved.
TEST_F(LassoSelectorTest, MovesWithoutASelectionMoveNothing) {
    // A line test of another tool left a stroke flagged.
    surface->InkContainer.SelectWithLine({175, 150}, {175, 250});
    ASSERT_TRUE(left->Selected());
    lasso.MoveSelectedStrokes(40, 40);
    EXPECT_TRUE(left->PointTransform().isIdentity());
}

TEST_F(LassoSelectorTest, ADragOfABoxWhoseSelectionEndedTakesNoSnapshotAndMovesNothing) {
    SelectLeft();
    const QList<QPointF> before = PagePositions(left);
    const QPoint from = At(CentreOf(lasso.SelectRectangle->PictureGrid()));
    // The press comes before the selection ends, so the test also shows that a snapshot is not
    // taken on the press, but at the earliest when the box starts to move.
    ContactAt(Device::Mouse, Step::Press, from);
    // As an undo does while the box is held.
    lasso.CancelSelection();
    for (int i = 1; i <= 5; ++i)
        ContactAt(Device::Mouse, Step::Move, from + QPoint(10 * i, 0));
    ContactAt(Device::Mouse, Step::Release, from + QPoint(50, 0));

    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_TRUE(Modifications().isEmpty());
    const QList<InkStrokePtr> strokes = surface->InkContainer.GetStrokes();
    ASSERT_EQ(strokes.size(), 3);
    // The cancelled selection has put its ink at the end of the list, so index 2 is the stroke
    // that was held.
    EXPECT_EQ(PagePositions(strokes[2]), before);
    EXPECT_TRUE(strokes[2]->PointTransform().isIdentity());
}

TEST_F(LassoSelectorTest, ThePictureIsTheInksOutlineDashedInBlueOnTransparent) {
    InkStrokePtr thick = Stroke({100, 100}, {300, 100}, 20);
    // Lighter than the mouse presses: the outline lies inside the stroke's bounds.
    platform::InkPointList points = thick->GetInkPoints();
    for (platform::InkPoint& point : points)
        point.Pressure = 0.25f;
    // Pressures are changed in a copy of the points, so a new stroke is built from it with the
    // same drawing attributes.
    thick = std::make_shared<platform::InkStroke>(std::make_shared<const platform::InkPointList>(points),
                                                  thick->DrawingAttributes());
    const QRectF bounds = thick->BoundingRect();
    const platform::WriteableBitmap picture = LassoSelector::ConvertInkCanvasToWritableBitMap(
        {thick}, static_cast<int>(bounds.width()), static_cast<int>(bounds.height()));

    ASSERT_EQ(picture.size(), QSize(static_cast<int>(bounds.width()), static_cast<int>(bounds.height())));
    EXPECT_EQ(picture.format(), platform::BitmapFormat);
    int painted = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++painted;
            ASSERT_EQ(qRed(pixel), 0) << x << "," << y;
            ASSERT_EQ(qGreen(pixel), 0) << x << "," << y;
            // Half-transparent edge pixels are included, so blue needs just to be present while
            // red and green must be absent.
            ASSERT_GT(qBlue(pixel), 0) << x << "," << y;
        }
    }
    // Without a minimum of painted pixels an empty picture would pass the colour checks above.
    EXPECT_GT(painted, 200);
    // Inside the ink and beyond its edge alike nothing is drawn.
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    // The centre and two opposite corners must be empty, which rules out a filled shape as well as
    // a painted background.
    EXPECT_EQ(qAlpha(picture.pixel(middle)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, picture.height() - 1)), 0);
    // The outline's upper edge is 2.5 below the picture's top: dashes and gaps along it.
    int gaps = 0;
    bool wasInk = false;
    // Leaves out 30 columns at either end, away from the ends of the stroke, and samples row 2,
    // which contains the edge at 2.5.
    for (int x = 30; x < picture.width() - 30; ++x) {
        // Faint pixels, up to an alpha of 64 out of 255, count as gap, so soft dash ends do not
        // join two dashes.
        const bool ink = qAlpha(picture.pixel(x, 2)) > 64;
        // Adds one at each change from dash to gap, so a solid line would give at most one.
        gaps += wasInk && !ink;
        wasInk = ink;
    }
    // Nine units a dash and its gap.
    EXPECT_GE(gaps, 15);
}

} // namespace
} // namespace mq
