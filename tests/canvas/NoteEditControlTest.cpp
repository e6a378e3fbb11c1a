/*
 * Drives note items on a shown page with synthetic mouse, touch, key and input-method events, and
 * compares what the control shows with the item's MyData and with the separate copy in the book. A
 * test places a note with AddNote, turns points of the note into viewport pixels, sends a tap or a
 * drag there, and then reads the results. Editing begins after a delay, so tests wait for
 * IsEditing before they type. NoteAltered records and item manipulations are collected in the
 * fixture, where a test can check that one gesture gave one record or that a drag stayed inside
 * the control.
 */
#include "canvas/Controls/NoteEditControl.h"

#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "platform/ui/PointerRouter.h"
#include "platform/ui/TextBox.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::Canvas;
using platform::testing::Device;
using platform::testing::SendContact;
using platform::testing::Step;
using testing::Await;

// Where the test notes stand on the page, unturned and unscaled.
const QPointF NoteOrigin(300, 200);

// A shown, active page with an image canvas on a real one-page book. The
// fixture stands in for the image layer editor: it lets the item be dragged
// as a whole (logging what reaches the item), records NoteAltered, and stops
// every other note when one starts editing.
class NoteEditTest : public platform::testing::PageViewTest {
protected:
    // The window must be active before a test starts, because the tests check focus and send keys
    // to the view. The book and the globals are static state shared between tests, so they are
    // reset before the new book is made. AddNote needs that book's active page.
    void SetUp() override {
        PageViewTest::SetUp();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        imageCanvas = Add<Canvas>(QStringLiteral("images"), {0, 0, 1920, 1080});
    }

    void TearDown() override {
        // Lets a start that is still waiting end while the view is there.
        QTest::qWait(2 * NoteEditControl::EditingStartDelayMs);
        // These are raw pointers to items placed on the view's canvas, so they are dropped before
        // the view goes. The book and globals are reset last, when no view is left to use them.
        items.clear();
        view.reset();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
    }

    // A note as the editor places it, with its own copy in the page's item list.
    ImageLayerItem* AddNote(QSizeF size = {250, 250}, const QString& text = QStringLiteral("New Note"),
                            QPointF at = NoteOrigin) {
        // The data's Bounds start at the origin and hold the size, while the place on the page is
        // in TranslateX and TranslateY. The grip tests rely on this split: pulling the left edge
        // changes the translation, and pulling the right edge leaves it alone.
        auto data = std::make_shared<ImageData>();
        // The id comes from the number of notes so far, giving note0, note1 and so on. It must be
        // unique on the page, since Stored finds the book's copy by it.
        data->Id = QStringLiteral("note%1").arg(items.size());
        data->LayerContentType = ImageLayerContentType::Note;
        data->NoteText = text;
        data->Bounds = FloatRect::FromRectF(QRectF(QPointF(), size));
        data->TranslateX = at.x();
        data->TranslateY = at.y();
        // The centre for scaling is half the size, 125 for a side of 250. A resize has to keep it
        // so, which the grip tests check.
        data->ScaleCenterX = size.width() / 2;
        data->ScaleCenterY = size.height() / 2;
        // The book gets a duplicate, so a change to the item's data does not show up in the book
        // by itself. Without it, the checks on Stored would pass even if the control stored
        // nothing.
        LoadedDrawingBook::Book->ActivePage()->Images.append(data->Duplicate());

        auto* item = new ImageLayerItem(data);
        imageCanvas->Append(item);
        // With these modes on, a drag that the text box or a grip does not keep for itself reaches
        // the item and is logged. An empty log therefore means something.
        item->SetManipulationMode(platform::ManipulationMode::TranslateX | platform::ManipulationMode::TranslateY |
                                  platform::ManipulationMode::Rotate | platform::ManipulationMode::Scale);
        QObject::connect(item, &platform::UIElement::ManipulationStarted,
                         [this](platform::ManipulationStartedRoutedEventArgs&) { itemManipulations << "started"; });
        QObject::connect(item, &platform::UIElement::ManipulationDelta,
                         [this](platform::ManipulationDeltaRoutedEventArgs&) { itemManipulations << "delta"; });
        QObject::connect(item, &platform::UIElement::ManipulationCompleted,
                         [this](platform::ManipulationCompletedRoutedEventArgs&) { itemManipulations << "completed"; });
        QObject::connect(item, &ImageLayerItem::NoteAltered,
                         [this](ImageDataPtr before) { altered.push_back(before); });
        // The loop reads items when the signal comes, so notes added after this connection are
        // stopped as well. The tapped note is left out, otherwise its own tap would end the
        // editing it starts.
        QObject::connect(item, &ImageLayerItem::NotifyOutsideTap, [this](ImageLayerItem* tapped) {
            for (ImageLayerItem* other : items) {
                if (other != tapped)
                    other->TappedOutsideControl();
            }
        });
        items.push_back(item);
        return item;
    }

    static NoteEditControl* Editor(ImageLayerItem* item) { return item->NoteEditor(); }
    static platform::TextBox* Box(ImageLayerItem* item) { return item->NoteEditor()->NoteTextBox(); }
    // Returns the book's copy from the active page, not the data held by the item.
    static ImageDataPtr Stored(const ImageLayerItem* item) {
        return LoadedDrawingBook::GetActivePageImageData(item->MyData->Id);
    }

    // A point given in the note's own coordinates, on the page.
    QPointF PageOf(const platform::UIElement* element, QPointF local) const {
        // Goes through the scene, so the element's own turn, scale and offset are included. The
        // result is in page coordinates, which can be compared whichever way the view is turned.
        return Grid().mapFromScene(element->mapToScene(local));
    }
    QPointF Centre(const platform::UIElement* element) const {
        return PageOf(element, {element->Width() / 2, element->Height() / 2});
    }
    // Rounds to whole pixels, as contacts are sent at integer positions. A test that needs the
    // exact page point under the contact must map the rounded pixel back.
    QPoint ViewportOf(const platform::UIElement* element, QPointF local) const {
        return view->SceneToViewport(element->mapToScene(local)).toPoint();
    }

    void Tap(QPoint at) {
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, at);
        // Apart from the next tap, so no two make a double tap.
        QTest::qWait(platform::PointerRouter::DoubleTapTime + 50);
    }

    // Runs the event loop while waiting, which lets the delayed start happen. It gives false after
    // two seconds, so callers assert on the result before they type.
    static bool WaitForEditing(ImageLayerItem* item) {
        return QTest::qWaitFor([item] { return item->IsEditing; }, 2000);
    }

    // A contact pressed at from and moved to to in steps, then lifted.
    void Drag(Device device, QPoint from, QPoint to, int steps = 3) {
        // Multiplying before dividing makes the last move land exactly on the target. A drag of
        // -50 in three steps goes to -17, -33 and -50.
        SendContact(Viewport(), device, Step::Press, from);
        for (int i = 1; i <= steps; ++i)
            SendContact(Viewport(), device, Step::Move, from + (to - from) * i / steps);
        SendContact(Viewport(), device, Step::Release, to);
    }

    Canvas* imageCanvas = nullptr;
    std::vector<ImageLayerItem*> items;
    // The notes passed with NoteAltered, in order. Each should hold the state before the change,
    // as an undo step needs.
    std::vector<ImageDataPtr> altered;
    // Manipulation events that reached the items, from every note in one list.
    QStringList itemManipulations;
};

TEST_F(NoteEditTest, ATapStartsEditingAfterTheDelayWithTheCaretAtTheEnd) {
    ImageLayerItem* note = AddNote();
    QSignalSpy keyboard(&platform::InputPane::GetForCurrentView(), &platform::InputPane::Showing);
    QSignalSpy outside(note, &ImageLayerItem::NotifyOutsideTap);

    // Clicks directly instead of through Tap, because Tap waits afterwards and the start delay
    // could pass before the checks below see the state in between.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, view->PageToViewport(Centre(Editor(note))).toPoint());

    // The edit panel is up at once; the focus and IsEditing come after the wait.
    EXPECT_TRUE(Editor(note)->IsEditPanelShown());
    EXPECT_EQ(Editor(note)->DisplayPanel()->Visibility(), platform::Visibility::Collapsed);
    EXPECT_FALSE(note->IsEditing);
    EXPECT_GE(outside.size(), 1);
    ASSERT_TRUE(WaitForEditing(note));
    EXPECT_TRUE(Box(note)->HasFocus());
    // "New Note" has eight characters, so position 8 is behind the last one.
    EXPECT_EQ(Box(note)->CaretPosition(), 8);
    EXPECT_EQ(Box(note)->SelectionLength(), 0);
    // A mouse tap must not ask for the touch keyboard, unlike StartEditing(true) in the next test.
    EXPECT_EQ(keyboard.size(), 0);
}

TEST_F(NoteEditTest, ANewNoteStartsWithItsTextSelectedAndAsksForTheTouchKeyboard) {
    ImageLayerItem* note = AddNote();
    QSignalSpy keyboard(&platform::InputPane::GetForCurrentView(), &platform::InputPane::Showing);

    // Passing true selects the whole text and asks for the touch keyboard once. Both happen by the
    // time IsEditing is set.
    Editor(note)->StartEditing(true);
    ASSERT_TRUE(WaitForEditing(note));

    EXPECT_EQ(Box(note)->SelectedText(), QStringLiteral("New Note"));
    EXPECT_EQ(keyboard.size(), 1);
    // Typing replaces the selected text.
    QTest::keyClicks(view.get(), QStringLiteral("Buy milk"));
    EXPECT_EQ(Box(note)->Text(), QStringLiteral("Buy milk"));
}

TEST_F(NoteEditTest, TypedTextIsCommittedWhenEditingStops) {
    ImageLayerItem* note = AddNote();
    Tap(view->PageToViewport(Centre(Editor(note))).toPoint());
    ASSERT_TRUE(WaitForEditing(note));

    QTest::keyClicks(view.get(), QStringLiteral(" list"));
    // A touch keyboard types through the input method.
    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(QStringLiteral(": \u00e9t\u00e9"));
    QCoreApplication::sendEvent(view.get(), &composed);
    const QString typed = QStringLiteral("New Note list: \u00e9t\u00e9");
    EXPECT_EQ(Box(note)->Text(), typed);
    // While editing, the typed text lives in the text box alone. MyData keeps the old text until
    // the stop, which is what makes a correct record of the earlier state possible.
    EXPECT_TRUE(note->MyData->NoteText == QStringLiteral("New Note")) << "not committed before the stop";

    // Calls the stop directly, the same call the fixture makes on the other notes when one is
    // tapped.
    note->TappedOutsideControl();

    EXPECT_FALSE(note->IsEditing);
    EXPECT_FALSE(Editor(note)->IsEditPanelShown());
    EXPECT_EQ(Editor(note)->NoteTextBlock()->Text(), typed);
    ASSERT_EQ(altered.size(), 1u);
    EXPECT_EQ(altered[0]->NoteText, QStringLiteral("New Note"));
    // Compares pointers. If the record were the item's own data object, its text would change
    // along with the commit and the earlier state would be lost.
    EXPECT_NE(altered[0], note->MyData);
    EXPECT_EQ(note->MyData->NoteText, typed);
    EXPECT_EQ(Stored(note)->NoteText, typed);
}

TEST_F(NoteEditTest, EditingWithoutChangingTheTextRecordsAndStoresNothing) {
    ImageLayerItem* note = AddNote();
    Tap(view->PageToViewport(Centre(Editor(note))).toPoint());
    ASSERT_TRUE(WaitForEditing(note));
    // Types one character and removes it again, so keys did arrive but the text ends as it began.
    // The commit has to depend on the text, not on whether something was typed.
    QTest::keyClicks(view.get(), QStringLiteral("x"));
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // Created after editing has begun, so that it counts just what the stop causes.
    QSignalSpy announced(LoadedDrawingBook::Book.get(), &platform::PropertyChangedNotifier::PropertyChanged);

    note->TappedOutsideControl();

    EXPECT_FALSE(note->IsEditing);
    EXPECT_TRUE(altered.empty());
    // The item's page was not even looked up for a store.
    EXPECT_EQ(announced.size(), 0);
    EXPECT_EQ(Stored(note)->NoteText, QStringLiteral("New Note"));
}

TEST_F(NoteEditTest, AStopDuringTheStartDelayLeavesTheNoteNotEditing) {
    ImageLayerItem* note = AddNote();
    Editor(note)->StartEditing(true);
    ASSERT_TRUE(Editor(note)->IsEditPanelShown());

    // The edit panel is already up but the delayed part has not run yet. The stop has to hide the
    // panel and also keep that pending part from taking effect.
    note->TappedOutsideControl();
    // Four times the delay is long enough for a start that was not cancelled to show itself in the
    // checks below.
    QTest::qWait(4 * NoteEditControl::EditingStartDelayMs);

    EXPECT_FALSE(note->IsEditing);
    EXPECT_FALSE(Editor(note)->IsEditPanelShown());
    EXPECT_EQ(Editor(note)->DisplayPanel()->Visibility(), platform::Visibility::Visible);
    EXPECT_FALSE(Box(note)->HasFocus());
    EXPECT_TRUE(altered.empty());

    // A later start still works.
    Editor(note)->StartEditing(false);
    ASSERT_TRUE(WaitForEditing(note));
    EXPECT_TRUE(Box(note)->HasFocus());
}

TEST_F(NoteEditTest, StartingAnotherNoteCommitsTheFirst) {
    // The notes cover x from 100 to 350 and from 450 to 700, so a tap at the centre of one cannot
    // hit the other.
    ImageLayerItem* first = AddNote({250, 250}, QStringLiteral("First"), {100, 100});
    ImageLayerItem* second = AddNote({250, 250}, QStringLiteral("Second"), {450, 100});
    Tap(view->PageToViewport(Centre(Editor(first))).toPoint());
    ASSERT_TRUE(WaitForEditing(first));
    QTest::keyClicks(view.get(), QStringLiteral(" draft"));

    // The tap makes the second note send NotifyOutsideTap. The fixture answers by calling
    // TappedOutsideControl on the first, which commits its text.
    Tap(view->PageToViewport(Centre(Editor(second))).toPoint());
    ASSERT_TRUE(WaitForEditing(second));

    EXPECT_FALSE(first->IsEditing);
    EXPECT_EQ(Stored(first)->NoteText, QStringLiteral("First draft"));
    // One record, from the first note. The second has started editing but has not changed its
    // text.
    ASSERT_EQ(altered.size(), 1u);
    EXPECT_EQ(altered[0]->Id, first->MyData->Id);
    // The keys now go to the second note only.
    QTest::keyClicks(view.get(), QStringLiteral("!"));
    EXPECT_EQ(Box(second)->Text(), QStringLiteral("Second!"));
    EXPECT_EQ(Box(first)->Text(), QStringLiteral("First draft"));
}

TEST_F(NoteEditTest, InTheTextBoxAPressPlacesTheCaretAndADragSelectsWithoutMovingTheNote) {
    ImageLayerItem* note = AddNote();
    Tap(view->PageToViewport(Centre(Editor(note))).toPoint());
    ASSERT_TRUE(WaitForEditing(note));
    platform::TextBox* box = Box(note);
    // Half the font size down from the top of the box is a height inside the first line of text.
    const double line = box->FontSize() / 2;

    // One unit from the left edge is before the first character, so the caret goes from the end to
    // position 0 and the next key is inserted in front.
    Tap(ViewportOf(box, {1, line}));
    EXPECT_EQ(box->CaretPosition(), 0);
    QTest::keyClicks(view.get(), QStringLiteral(">"));
    EXPECT_EQ(box->Text(), QStringLiteral(">New Note"));

    // Runs from the left edge to just inside the right edge along the same line, so the selection
    // covers the whole text, including the character typed before.
    Drag(Device::Touch, ViewportOf(box, {1, line}), ViewportOf(box, {box->Width() - 1, line}));
    EXPECT_EQ(box->SelectedText(), QStringLiteral(">New Note"));
    EXPECT_TRUE(itemManipulations.isEmpty()) << itemManipulations.join(' ').toStdString();
    EXPECT_TRUE(note->IsEditing);
    EXPECT_EQ(note->MyTransform().TranslateX, NoteOrigin.x());
}

// One grip drag, by a real contact on the shown page, with the page turned.
struct GripCase {
    const char* name;
    NoteGrip grip;
    int quarterTurns;
    // In viewport pixels, as the finger moves on the turned page. The size and the move below are
    // in page coordinates.
    QPoint screenDrag;
    Device device;
    // The expected size after the drag, from a start of 250 by 250.
    QSizeF size;
    // The expected change of TranslateX and TranslateY. It is zero when a right or bottom edge
    // moves. Pulling the left edge out by 30 gives -30: the note goes from 300 to 270, is 280
    // wide, and its right edge stays at 550.
    QPointF moved;
};

// GoogleTest finds this overload by its name and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const GripCase& c, std::ostream* os) {
    *os << c.name;
}

class GripDrag : public NoteEditTest, public ::testing::WithParamInterface<GripCase> {};

TEST_P(GripDrag, MovesTheEdgeUnderTheFingerAndStoresWhatIsShown) {
    const GripCase& c = GetParam();
    // The rotation is kept in two places, in degrees here and in quarter turns in the view, and
    // both must agree before the drag.
    Global::PageRotation = 90 * c.quarterTurns;
    view->SetRotationQuarterTurns(c.quarterTurns);
    ImageLayerItem* note = AddNote();
    // Brings the middle of the note to the middle of the view, so that the grips can be reached by
    // a contact at each rotation.
    view->centerOn(Editor(note)->mapToScene(QPointF(125, 125)));
    platform::UIElement* grip = Editor(note)->Grip(c.grip);
    const QPointF gripCentre(grip->Width() / 2, grip->Height() / 2);
    const QPoint from = ViewportOf(grip, gripCentre);
    // Taken from the rounded pixel, not from the exact grip centre. The distance compared later
    // then has no rounding error in it.
    const QPointF pageUnder = view->ViewportToPage(from);
    const QPointF gripBefore = Centre(grip);

    Drag(c.device, from, from + c.screenDrag);

    EXPECT_TRUE(itemManipulations.isEmpty()) << itemManipulations.join(' ').toStdString();
    // The same size has to arrive in four places: the control, the item, the item's data and the
    // book's copy.
    EXPECT_EQ(Editor(note)->RenderSize(), c.size);
    EXPECT_EQ(note->RenderSize(), c.size);
    EXPECT_EQ(note->MyData->Bounds.ToRectF(), QRectF(QPointF(), c.size));
    EXPECT_EQ(Stored(note)->Bounds.ToRectF(), QRectF(QPointF(), c.size));
    EXPECT_EQ(QPointF(note->MyData->TranslateX, note->MyData->TranslateY), NoteOrigin + c.moved);
    // The scale centre follows the new width, for example 140 for a width of 280.
    EXPECT_EQ(note->MyTransform().CenterX, c.size.width() / 2);
    // The grip followed the finger along the one direction that changed.
    QPointF followed = view->ViewportToPage(from + c.screenDrag) - pageUnder;
    // A drag resizes along one direction, so the smaller part is dropped from the expectation. For
    // the drag of 30 by 12 the grip should move 30 sideways and stay at its height. The comparison
    // is made on the page, where a screen drag of 30 down at one quarter turn counts as 30 to the
    // right.
    if (std::abs(followed.x()) > std::abs(followed.y()))
        followed.setY(0);
    else
        followed.setX(0);
    EXPECT_NEAR(Centre(grip).x() - gripBefore.x(), followed.x(), 1e-6);
    EXPECT_NEAR(Centre(grip).y() - gripBefore.y(), followed.y(), 1e-6);
    // One undo step, holding the note as it was before the drag.
    ASSERT_EQ(altered.size(), 1u);
    EXPECT_EQ(altered[0]->Bounds.ToRectF(), QRectF(0, 0, 250, 250));
    EXPECT_EQ(altered[0]->TranslateX, NoteOrigin.x());
}

// Screen right at 90 degrees is page up, at 180 page left, at 270 page down.
INSTANTIATE_TEST_SUITE_P(
    NoteEdit, GripDrag,
    ::testing::Values(
        GripCase{"RightGripRightByMouse", NoteGrip::Right, 0, {30, 0}, Device::Mouse, {280, 250}, {0, 0}},
        GripCase{"LeftGripLeftByTouch", NoteGrip::Left, 0, {-30, 0}, Device::Touch, {280, 250}, {-30, 0}},
        GripCase{"TopGripUp", NoteGrip::Top, 0, {0, -30}, Device::Touch, {250, 280}, {0, -30}},
        GripCase{"BottomRightGripDown", NoteGrip::BottomRight, 0, {0, 30}, Device::Mouse, {250, 280}, {0, 0}},
        GripCase{"DiagonalKeepsTheDominantDirection", NoteGrip::Right, 0, {30, 12}, Device::Mouse, {280, 250}, {0, 0}},
        GripCase{"RightGripAtQuarterTurn", NoteGrip::Right, 1, {0, 30}, Device::Touch, {280, 250}, {0, 0}},
        GripCase{"LeftGripAtQuarterTurn", NoteGrip::Left, 1, {0, -30}, Device::Mouse, {280, 250}, {-30, 0}},
        GripCase{"TopGripAtQuarterTurn", NoteGrip::Top, 1, {30, 0}, Device::Touch, {250, 280}, {0, -30}},
        GripCase{
            "BottomLeftGripDownAtQuarterTurn", NoteGrip::BottomLeft, 1, {-30, 0}, Device::Mouse, {250, 280}, {0, 0}},
        GripCase{"LeftGripUpsideDown", NoteGrip::Left, 2, {30, 0}, Device::Touch, {280, 250}, {-30, 0}},
        GripCase{
            "TopLeftGripUpAtThreeQuarterTurns", NoteGrip::TopLeft, 3, {-30, 0}, Device::Mouse, {250, 280}, {0, -30}},
        GripCase{"RightGripAtThreeQuarterTurns", NoteGrip::Right, 3, {0, -30}, Device::Touch, {280, 250}, {0, 0}},
        GripCase{"LeftGripAtThreeQuarterTurns", NoteGrip::Left, 3, {0, 30}, Device::Mouse, {280, 250}, {-30, 0}}),
    [](const ::testing::TestParamInfo<GripCase>& info) { return std::string(info.param.name); });

TEST_F(NoteEditTest, ShrinkingStopsAtTheSmallestSideInTheNoteAndInTheBook) {
    ImageLayerItem* right = AddNote({120, 120}, QStringLiteral("a"), {100, 100});
    ImageLayerItem* left = AddNote({120, 120}, QStringLiteral("b"), {400, 100});
    // Both contact points are worked out before the first drag. This holds because the notes stand
    // apart and resizing the right one does not move the left one.
    const QPoint rightGrip = ViewportOf(Editor(right)->Grip(NoteGrip::Right), {11, 20});
    const QPoint leftGrip = ViewportOf(Editor(left)->Grip(NoteGrip::Left), {11, 20});

    // Both drags pull an edge inwards by 50, more than the note can give up, so the limit has to
    // cut them short.
    Drag(Device::Mouse, rightGrip, rightGrip + QPoint(-50, 0));
    Drag(Device::Touch, leftGrip, leftGrip + QPoint(50, 0));

    for (ImageLayerItem* note : {right, left}) {
        EXPECT_EQ(Editor(note)->Width(), NoteEditControl::SmallestNoteSide);
        EXPECT_EQ(note->Width(), NoteEditControl::SmallestNoteSide);
        EXPECT_EQ(Stored(note)->Bounds.Width, NoteEditControl::SmallestNoteSide);
        EXPECT_EQ(note->MyData->ScaleCenterX, NoteEditControl::SmallestNoteSide / 2);
    }
    EXPECT_EQ(right->MyData->TranslateX, 100);
    // The left edge moved by what the note lost, not by the whole drag.
    EXPECT_EQ(left->MyData->TranslateX, 420);
}

TEST_F(NoteEditTest, AGripDeltaWithoutADominantDirectionChangesNothing) {
    ImageLayerItem* note = AddNote();
    QSignalSpy changed(Editor(note), &NoteEditControl::NoteSizeChanged);
    platform::ManipulationDeltaRoutedEventArgs delta;
    // Both parts are equal in size, so neither direction wins. The delta is passed straight to the
    // handler, because a real contact moves in several steps and would not give such control over
    // a single delta.
    delta.Delta.Translation = QPointF(20, -20);

    Editor(note)->ResizeHandel_ManipulationDelta(NoteGrip::BottomRight, delta);

    // The event counts as handled even though nothing is resized.
    EXPECT_TRUE(delta.Handled);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(Editor(note)->RenderSize(), QSizeF(250, 250));
    EXPECT_EQ(Stored(note)->Bounds.ToRectF(), QRectF(0, 0, 250, 250));
}

TEST_F(NoteEditTest, ADragOnTheNoteBodyStillMovesTheItem) {
    ImageLayerItem* note = AddNote();
    const QPoint from = view->PageToViewport(Centre(Editor(note))).toPoint();
    // The note is not being edited here, so a drag from its centre belongs to the item. During
    // editing, the same kind of drag in the text box selects text.
    Drag(Device::Touch, from, from + QPoint(40, 0));
    EXPECT_EQ(itemManipulations.first(), QStringLiteral("started"));
    EXPECT_EQ(itemManipulations.last(), QStringLiteral("completed"));
    EXPECT_EQ(Editor(note)->RenderSize(), QSizeF(250, 250));
}

// The text area is the note less 44 on each side length, and the font size is 25 times the longer
// side divided by 240. A note of 480 by 120 gives a text area of 436 by 76 and a font size of 50.
struct SizeCase {
    QSizeF note;
    QSizeF text;
    double fontSize;
};

class TextSizes : public NoteEditTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TextSizes, FollowTheNoteSize) {
    const SizeCase& c = GetParam();
    ImageLayerItem* note = AddNote(c.note);
    NoteEditControl* editor = Editor(note);

    EXPECT_EQ(editor->EditPanel()->RenderSize(), c.note);
    EXPECT_EQ(editor->DisplayPanel()->RenderSize(), c.note);
    EXPECT_EQ(editor->NoteTextBox()->RenderSize(), c.text);
    EXPECT_EQ(editor->NoteTextBlock()->RenderSize(), c.text);
    EXPECT_NEAR(editor->NoteTextBox()->FontSize(), c.fontSize, 1e-9);
    EXPECT_NEAR(editor->NoteTextBlock()->FontSize(), c.fontSize, 1e-9);
    // The top grip is a third of the note's width and the right grip a third of its height, so
    // both have to be updated on a resize.
    EXPECT_NEAR(editor->Grip(NoteGrip::Top)->Width(), c.note.width() / 3, 1e-9);
    EXPECT_NEAR(editor->Grip(NoteGrip::Right)->Height(), c.note.height() / 3, 1e-9);
}

// The 49 wide note is the narrow edge case: it leaves a text width of 5 and is still sized. The
// next test uses 48, which is no longer enough.
INSTANTIATE_TEST_SUITE_P(NoteEdit, TextSizes,
                         ::testing::Values(SizeCase{{250, 250}, {206, 206}, 25 * 250.0 / 240},
                                           SizeCase{{240, 240}, {196, 196}, 25}, SizeCase{{480, 120}, {436, 76}, 50},
                                           SizeCase{{60, 60}, {16, 16}, 6.25}, SizeCase{{49, 300}, {5, 256}, 31.25}));

TEST_F(NoteEditTest, ANoteTooSmallForTextKeepsItsPreviousTextSize) {
    ImageLayerItem* note = AddNote();
    // Changes the data behind the control's back, and InitSelf then applies it. A width of 48
    // would leave just 4 for the text.
    note->MyData->Bounds = FloatRect::FromRectF(QRectF(0, 0, 48, 300));
    note->InitSelf();

    NoteEditControl* editor = Editor(note);
    EXPECT_EQ(editor->EditPanel()->RenderSize(), QSizeF(48, 300));
    // The panels take the new size but the text keeps 206 by 206 from the 250 note. Its font size
    // also stays at about 26.04, where a longer side of 300 would otherwise give 31.25.
    EXPECT_EQ(editor->NoteTextBox()->RenderSize(), QSizeF(206, 206));
    EXPECT_EQ(editor->NoteTextBlock()->RenderSize(), QSizeF(206, 206));
    EXPECT_NEAR(editor->NoteTextBox()->FontSize(), 25 * 250.0 / 240, 1e-9);
}

TEST_F(NoteEditTest, TheTextBoxAndGripsTurnAndScaleWithTheNote) {
    ImageLayerItem* note = AddNote();
    platform::CompositeTransform t = note->MyTransform();
    t.Rotation = 90;
    t.ScaleX = t.ScaleY = 2;
    note->SetMyTransform(t);

    const std::vector<const platform::UIElement*> parts{Box(note), Editor(note)->Grip(NoteGrip::Left),
                                                        Editor(note)->NoteTextBlock()};
    for (const platform::UIElement* element : parts) {
        // Subtracting the mapped origin removes the offset, so what remains shows turn and scale
        // alone. A step of one unit to the right, turned by 90 degrees and doubled, becomes two
        // units down the page.
        const QPointF o = PageOf(element, {0, 0});
        const QPointF ex = PageOf(element, {1, 0}) - o;
        EXPECT_NEAR(ex.x(), 0, 1e-9);
        EXPECT_NEAR(ex.y(), 2, 1e-9);
    }
}

} // namespace
} // namespace mq
