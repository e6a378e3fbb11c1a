/*
 * Changes stacking depth, manipulation locks and note colour through the editor and checks that
 * the screen item, the active page's data and the undo history agree. The depth and lock suites
 * share one pattern: a case struct holds the starting state, the operation and the result, and one
 * parameterised body shows the items, performs the step and compares. Undo records are expected to
 * hold the state before the change, so undoing puts the old value back on both item and page. Some
 * tests then await a save or PageChanging and read the written entry, which is separate from the
 * data in memory.
 */
#include "book/ColorUtils.h"
#include "tests/canvas/ImageEditorTestSupport.h"

#include <vector>

namespace mq {
namespace {

using platform::ManipulationMode;
using platform::ManipulationModes;
using testing::Await;
using testing::ImageEditorTest;

enum class Depth { Front, Forward, Backward, Back };

// A rectangle in page units with its starting depth. The greater depth lies nearer the front.
struct Placed {
    QRectF place;
    int depth;
};

// The items are shown in list order, `target` is an index into them, and `expected` is the depth
// of that one item afterwards.
struct DepthCase {
    const char* name;
    std::vector<Placed> items;
    int target;
    Depth operation;
    int expected;
};

class ImageEditorDepthTest : public ImageEditorTest, public ::testing::WithParamInterface<DepthCase> {
protected:
    // Turns the case's operation into the matching editor call, so one test body serves all four
    // directions. An enumerator added without a branch here would change no depth.
    void Apply(Depth operation, ImageLayerItem* item) {
        switch (operation) {
        case Depth::Front:
            editor->BringImageToFront(item);
            break;
        case Depth::Forward:
            editor->BringImageForward(item);
            break;
        case Depth::Backward:
            editor->SentImageBack(item);
            break;
        case Depth::Back:
            editor->SendImageToBack(item);
            break;
        }
    }
};

TEST_P(ImageEditorDepthTest, NewDepthReachesScreenAndPageAndUndoPutsItBack) {
    const DepthCase& c = GetParam();
    QList<ImageLayerItem*> items;
    for (const Placed& p : c.items)
        items.append(Show(Item(p.place, p.depth)));
    ImageLayerItem* target = items.at(c.target);
    // Read from the case because the item's own depth is about to change, and both the record and
    // the undo are measured against this value.
    const int old = c.items.at(c.target).depth;

    Apply(c.operation, target);

    EXPECT_EQ(target->ZIndex(), c.expected);
    // Checked apart from the item: a depth set on just one of the two would leave screen and page
    // in disagreement.
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(target->Id())->Zindex, c.expected);
    ASSERT_EQ(recorder.UndoCount(), 1);
    const auto record = TopUndo<ImageAlteredRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ImageData->Id, target->Id());
    EXPECT_EQ(record->ImageData->Zindex, old);
    // An operation may not renumber the neighbours. Sending 43 behind 41 and 42 gives it 36 and
    // leaves those two as they were.
    for (int i = 0; i < items.size(); ++i) {
        if (i != c.target) {
            EXPECT_EQ(items.at(i)->ZIndex(), c.items.at(i).depth);
        }
    }

    Undo();
    EXPECT_EQ(target->ZIndex(), old);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(target->Id())->Zindex, old);
}

// Neighbouring depths without gaps. To the front means 43 + 1 = 44, to the back means 41 - 5 = 36.
const std::vector<Placed> Stacked = {
    {{100, 100, 400, 400}, 41}, {{200, 200, 400, 400}, 42}, {{300, 300, 400, 400}, 43}};
// All three rectangles overlap one another, and the gaps show that a single neighbour is passed.
// Forward from 45 finds 50 and gives 51, still under 60; backward from 60 finds 50 and gives 49,
// still over 45.
const std::vector<Placed> Overlapping = {
    {{100, 100, 400, 400}, 45}, {{200, 200, 400, 400}, 50}, {{300, 300, 400, 400}, 60}};

// In the touching case the target ends at x 300, where the item at depth 70 begins. Counted as an
// overlap, that item would be the next one above and give 71. Instead the target overlaps nothing,
// the whole page is compared, and the nearest depth above 45 is 50, which gives 51. The negative
// case goes five below the lowest, from -8 to -13.
INSTANTIATE_TEST_SUITE_P(
    ImageEditor, ImageEditorDepthTest,
    ::testing::Values(
        DepthCase{"FrontIsOneAboveTheHighest", Stacked, 0, Depth::Front, 44},
        DepthCase{"BackIsFiveBelowTheLowest", Stacked, 2, Depth::Back, 36},
        DepthCase{"ForwardIsOneAboveTheNextOverlappingAbove", Overlapping, 0, Depth::Forward, 51},
        DepthCase{"BackwardIsOneBelowTheNextOverlappingBelow", Overlapping, 2, Depth::Backward, 49},
        // The deeper item far away does not overlap it, so it does not count.
        DepthCase{"BackwardWithNothingOverlappingBelowFallsByOne",
                  {{{100, 100, 400, 400}, 50}, {{200, 200, 400, 400}, 60}, {{1400, 700, 300, 300}, 10}},
                  0,
                  Depth::Backward,
                  49},
        DepthCase{"ForwardWithNothingAboveRisesByOne",
                  {{{100, 100, 400, 400}, 60}, {{200, 200, 400, 400}, 50}},
                  0,
                  Depth::Forward,
                  61},
        // Overlapping nothing, it is compared with every item of the page.
        DepthCase{"ForwardOfALoneItemComparesAllItems",
                  {{{100, 100, 200, 200}, 45}, {{900, 100, 200, 200}, 60}, {{1400, 700, 200, 200}, 50}},
                  0,
                  Depth::Forward,
                  51},
        // Touching edges are no overlap.
        DepthCase{"ItemsThatOnlyTouchDoNotOverlap",
                  {{{100, 100, 200, 200}, 45}, {{300, 100, 200, 200}, 70}, {{1400, 700, 200, 200}, 50}},
                  0,
                  Depth::Forward,
                  51},
        DepthCase{
            "NegativeDepthsCount", {{{100, 100, 200, 200}, -3}, {{150, 150, 200, 200}, -8}}, 0, Depth::Back, -13}),
    [](const auto& info) { return std::string(info.param.name); });

// The second move has to see the result of the first. With `a` raised to 51, the next item below
// `c` is `a` and no longer `b`, so `c` lands on 51 - 1 = 50, the same depth as `b`.
TEST_F(ImageEditorTest, TwoUndosAfterForwardAndBackwardRestoreBothDepths) {
    ImageLayerItem* a = Show(Item({100, 100, 400, 400}, 45));
    ImageLayerItem* b = Show(Item({200, 200, 400, 400}, 50));
    ImageLayerItem* c = Show(Item({300, 300, 400, 400}, 60));
    editor->BringImageForward(a);
    editor->SentImageBack(c);
    ASSERT_EQ(a->ZIndex(), 51);
    ASSERT_EQ(c->ZIndex(), 50);

    // Steps come back newest first, so `c` returns to 60 while `a` still holds its raised depth.
    Undo();
    EXPECT_EQ(c->ZIndex(), 60);
    EXPECT_EQ(a->ZIndex(), 51);
    Undo();
    EXPECT_EQ(a->ZIndex(), 45);
    EXPECT_EQ(b->ZIndex(), 50);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(a->Id())->Zindex, 45);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(c->Id())->Zindex, 60);
    // Writes the page's items, so the entries read next must carry the restored depths and not
    // those of the undone moves.
    Await(editor->PageChanging());
    EXPECT_EQ(Written(a->Id())->Zindex, 45);
    EXPECT_EQ(Written(c->Id())->Zindex, 60);
}

// --- Locks ---

const ManipulationModes Free =
    ManipulationMode::TranslateX | ManipulationMode::TranslateY | ManipulationMode::Rotate | ManipulationMode::Scale;
// What a rotation lock leaves when the item is not pinned: everything in `Free` except turning.
const ManipulationModes NoTurn = ManipulationMode::TranslateX | ManipulationMode::TranslateY | ManipulationMode::Scale;

enum class LockStep { Pin, LockRotation, Unpin, UnlockRotation };

// Holds both lock flags before and after one step, with the mode that follows from them. A pin
// outranks the rotation lock: pinned gives None, rotation lock alone gives `NoTurn`, neither gives
// `Free`.
struct LockCase {
    const char* name;
    bool pinned;
    bool rotationLocked;
    LockStep step;
    ManipulationModes mode;
    bool pinnedAfter;
    bool rotationLockedAfter;
};

class ImageEditorLockTest : public ImageEditorTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ImageEditorLockTest, SetsTheModeAndThePageItemWithoutAnUndoStep) {
    const LockCase& c = GetParam();
    const ImageDataPtr data = Item({860, 440, 200, 200}, 41);
    // The locks go into the data before the item is shown, so it starts out with them.
    data->IsPinned = c.pinned;
    data->IsRotationDisabled = c.rotationLocked;
    ImageLayerItem* item = Show(data);
    EnterImageEditing();
    // The lock calls work on the selected item. The point is the centre of the rectangle, which
    // spans 860 to 1060 and 440 to 640, and hitting it selects the item.
    ASSERT_EQ(editor->SelectedImageAt({960, 540}), item);

    switch (c.step) {
    case LockStep::Pin:
        editor->LockItem();
        break;
    case LockStep::LockRotation:
        editor->LockRotateItem();
        break;
    case LockStep::Unpin:
        editor->UnLockSelectedImage(LockType::Pinned);
        break;
    case LockStep::UnlockRotation:
        editor->UnLockSelectedImage(LockType::RotateDisabled);
        break;
    }

    EXPECT_EQ(item->ManipulationMode(), c.mode);
    EXPECT_EQ(data->IsPinned, c.pinnedAfter);
    EXPECT_EQ(data->IsRotationDisabled, c.rotationLockedAfter);
    // The pair gives the pin first and the rotation lock second.
    EXPECT_EQ(editor->GetSelectedImageLockValues(), std::make_pair(c.pinnedAfter, c.rotationLockedAfter));
    EXPECT_EQ(recorder.UndoCount(), 0);
    // Written with the page's items, and applied again when the page is shown.
    Await(editor->PageChanging());
    EXPECT_EQ(Written(data->Id)->IsPinned, c.pinnedAfter);
    EXPECT_EQ(Written(data->Id)->IsRotationDisabled, c.rotationLockedAfter);
    // Wiped by hand, so that a mode other than None found afterwards must have been set again by
    // Enable from the stored locks.
    item->SetManipulationMode(ManipulationMode::None);
    editor->Enable(true);
    Settle();
    EXPECT_EQ(item->ManipulationMode(), c.mode);
}

// Each unlock step clears its own flag only. With both set, unpinning leaves the rotation lock and
// gives `NoTurn`, while unlocking rotation leaves the pin and so still gives None.
INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorLockTest,
                         ::testing::Values(LockCase{"PinStopsEveryManipulation", false, false, LockStep::Pin,
                                                    ManipulationMode::None, true, false},
                                           LockCase{"RotationLockLeavesMoveAndScale", false, false,
                                                    LockStep::LockRotation, NoTurn, false, true},
                                           LockCase{"UnpinningARotationLockedItemKeepsItsRotationLocked", true, true,
                                                    LockStep::Unpin, NoTurn, false, true},
                                           LockCase{"UnlockingRotationOfAPinnedItemKeepsItPinned", true, true,
                                                    LockStep::UnlockRotation, ManipulationMode::None, true, false},
                                           LockCase{"UnpinningFreesEverything", true, false, LockStep::Unpin, Free,
                                                    false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageEditorTest, UnpinnedItemWithItsRotationLockedScalesButDoesNotTurn) {
    const ImageDataPtr data = Item({760, 340, 400, 400}, 41);
    data->IsPinned = true;
    data->IsRotationDisabled = true;
    ImageLayerItem* item = Show(data);
    EnterImageEditing();
    editor->SelectedImageAt({960, 540});
    editor->UnLockSelectedImage(LockType::Pinned);

    // Two fingers spread to twice their span and turned a quarter.
    QPointingDevice* screen = platform::testing::TestTouchScreen();
    // Both fingers have to start on the item. 100 pixels are 200 page units here, so they stand at
    // x 900 and 1100, inside its span from 760 to 1160.
    const QPoint a = At({900, 540});
    const QPoint b = a + QPoint(100, 0);
    // A touch sequence is sent when its temporary object ends with the statement, so these three
    // statements make three events: press, move and release.
    QTest::touchEvent(Viewport(), screen).press(0, a, Viewport()).press(1, b, Viewport());
    QTest::touchEvent(Viewport(), screen).stationary(0).move(1, a + QPoint(0, 200), Viewport());
    QTest::touchEvent(Viewport(), screen).release(0, a, Viewport()).release(1, a + QPoint(0, 200), Viewport());

    EXPECT_NEAR(item->MyTransform().ScaleX, 2, 1e-5);
    EXPECT_DOUBLE_EQ(item->MyTransform().Rotation, 0);
    // The rotation lock leaves moving allowed, so the gesture shifts the item as well as scaling
    // it.
    EXPECT_NE(item->MyTransform().TranslateX, 760);
    EXPECT_EQ(recorder.UndoCount(), 1);
}

TEST_F(ImageEditorTest, PinningInImageEditingStopsManipulationAtOnceWithoutAStep) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    editor->SelectedImageAt({960, 540});

    editor->LockItem();
    // Without the pin the drag would move the item and a plain wheel step would turn it, so the
    // position and the zero rotation below show that both were ignored.
    Drag({960, 540}, {50, 0});
    Wheel({960, 540}, 120);

    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    EXPECT_DOUBLE_EQ(item->MyTransform().Rotation, 0);
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_FALSE(editor->IsModified);
}

TEST_F(ImageEditorTest, LocksWithoutASelectedItemDoNothing) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    // A point that hits no item also clears the selection, which leaves the calls below without a
    // target.
    editor->SelectedImageAt({10, 10});
    ASSERT_EQ(editor->SelectedImage, nullptr);

    editor->LockItem();
    editor->LockRotateItem();
    editor->UnLockSelectedImage(LockType::Pinned);
    editor->SetNoteColor(QStringLiteral("pink"));

    EXPECT_EQ(item->ManipulationMode(), Free);
    EXPECT_FALSE(item->MyData->IsPinned);
    EXPECT_FALSE(item->MyData->IsRotationDisabled);
    EXPECT_EQ(editor->GetSelectedImageLockValues(), std::make_pair(false, false));
    EXPECT_EQ(recorder.UndoCount(), 0);
}

// --- Note colour ---

TEST_F(ImageEditorTest, YellowNoteColouredPinkThenUndoneIsYellowAgain) {
    const QColor yellow = ColorUtils::NoteBackground(QStringLiteral("yellow"));
    const QColor pink = ColorUtils::NoteBackground(QStringLiteral("pink"));
    ImageLayerItem* note = Show(Item({860, 440, 250, 250}, 42, ImageLayerContentType::Note));
    // Selected directly, without a hit test, because the colour call needs nothing more than the
    // selection.
    editor->SelectedImage = note;

    editor->SetNoteColor(QStringLiteral("pink"));
    EXPECT_EQ(note->MyData->NoteBackgroundColor, pink);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(note->Id())->NoteBackgroundColor, pink);
    const auto record = TopUndo<NoteAlteredRecord>();
    ASSERT_NE(record, nullptr);
    // The record holds the note as it was, old colour and depth together, so undoing the colour
    // must leave the depth at 42.
    EXPECT_EQ(record->ImageData->NoteBackgroundColor, yellow);
    EXPECT_EQ(record->ImageData->Zindex, 42);

    Undo();
    EXPECT_EQ(note->MyData->NoteBackgroundColor, yellow);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(note->Id())->NoteBackgroundColor, yellow);
    EXPECT_EQ(note->ZIndex(), 42);
    Await(LoadedDrawingBook::SaveImageDataForPage(PageId()));
    // The written entry is compared with the colour's hex form, while the data in memory is
    // compared with the colour itself.
    EXPECT_EQ(Written(note->Id())->NoteBackgroundColor, ColorUtils::ToHex(yellow));
    Redo();
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(note->Id())->NoteBackgroundColor, pink);
}

TEST_F(ImageEditorTest, NoteColourLeavesOtherItemsAlone) {
    ImageLayerItem* picture = Show(Item({860, 440, 200, 200}, 41));
    editor->SelectedImage = picture;
    editor->SetNoteColor(QStringLiteral("pink"));
    // A plain picture carries the same yellow as its default, so an unchanged value means the call
    // passed it over.
    EXPECT_EQ(picture->MyData->NoteBackgroundColor, ColorUtils::NoteBackground(QStringLiteral("yellow")));
    EXPECT_EQ(recorder.UndoCount(), 0);
}

} // namespace
} // namespace mq
