/*
 * Runs the canvas item editor through simulated touch, pen, mouse, wheel and keyboard input,
 * emitted signals and direct calls, then checks what the item, the page's data and the undo
 * recorder hold afterwards. The cases share a fixture that owns the view, the editor, the recorder
 * and a spy on the modification signal; most show or place an item, choose a mode and act on the
 * item. A change is looked for in several places: the item's live transform, the page's record in
 * memory, the record that was written, and the top undo record. Start points and item positions
 * are page units on a 1920 by 1080 page, while drag offsets are screen pixels. Unless a case
 * changes the display scale, one pixel is worth two units, so a drag of 50 moves an item by 100.
 */
#include "book/ColorUtils.h"
#include "book/ImageUtils.h"
#include "canvas/Controls/NoteEditControl.h"
#include "platform/ui/TextBox.h"
#include "tests/canvas/ImageEditorTestSupport.h"

#include <QDir>
#include <QImageReader>
#include <QPointingDevice>
#include <cmath>
#include <limits>

namespace mq {
namespace {

using platform::CompositeTransform;
using testing::Await;
using testing::ImageEditorTest;

// Kept as doubles because some fields under test are double and others float; the case tables
// narrow with float(NaN) or float(Inf) where the field needs it, which keeps the value
// not-a-number or infinite.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Tells whether a page record can be stored and read back as real numbers. A plain equality check
// would not do, because NaN compares unequal even to itself.
bool AllFinite(const PageImageData& entry) {
    return std::isfinite(entry.Scale) && std::isfinite(entry.Rotation) && std::isfinite(entry.TranslateX) &&
           std::isfinite(entry.TranslateY) && std::isfinite(entry.ScaleCenterX) && std::isfinite(entry.ScaleCenterY);
}

// --- Which item a finger takes ---

struct HitCase {
    // Becomes the last part of the generated test name, so it has to be unique within its table
    // and hold only letters, digits and underscores, as GoogleTest requires. The same holds for
    // the name field of the other case tables.
    const char* name;
    int firstDepth;
    int secondDepth;
    // True when the second item is expected to take the drag, false when the first is.
    bool secondMoves;
};

class ImageEditorHitTest : public ImageEditorTest, public ::testing::WithParamInterface<HitCase> {};

// Two items overlap and one finger drag starts in the shared area, so the depth, or the order of
// adding when the depths are equal, decides which one moves.
TEST_P(ImageEditorHitTest, FingerInInkingModeMovesTheDeepestItemThenTheLastAdded) {
    const HitCase& c = GetParam();
    // The first item covers 300 to 700 on both axes and the second 500 to 900, so both contain the
    // point 600, 600 where the finger goes down.
    ImageLayerItem* first = Show(Item({300, 300, 400, 400}, c.firstDepth));
    ImageLayerItem* second = Show(Item({500, 500, 400, 400}, c.secondDepth));

    TouchDrag({600, 600}, {50, 0});

    ImageLayerItem* moved = c.secondMoves ? second : first;
    ImageLayerItem* still = c.secondMoves ? first : second;
    // The drag of 50 pixels is 100 units: the first item would go from 300 to 400, the second from
    // 500 to 600.
    EXPECT_DOUBLE_EQ(moved->MyTransform().TranslateX, (c.secondMoves ? 500 : 300) + 100);
    // The item that loses has to stay exactly where it was, which shows that one touch does not
    // drag both.
    EXPECT_DOUBLE_EQ(still->MyTransform().TranslateX, c.secondMoves ? 300 : 500);
    // A finger drag in inking mode leaves no selection behind, although an item was moved.
    EXPECT_EQ(editor->SelectedImage, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorHitTest,
                         ::testing::Values(HitCase{"EqualDepthsTakeTheOneAddedLast", 41, 41, true},
                                           HitCase{"DeeperFirstWins", 45, 44, false},
                                           HitCase{"DeeperSecondWins", 44, 45, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SelectedImageAt both answers and updates the selection: a hit stores the item in SelectedImage
// and a miss clears it, so each query here also changes the state that the next check reads.
TEST_F(ImageEditorTest, HitTestIncludesTheEdgesOfTheTurnedItem) {
    ImageLayerItem* item = Show(Item({100, 100, 200, 100}, 41));
    // The item spans 100 to 300 across and 100 to 200 down, so this point is its bottom right
    // corner; the edge counts as inside, and half a unit further right does not.
    EXPECT_EQ(editor->SelectedImageAt({300, 200}), item);
    EXPECT_EQ(editor->SelectedImage, item);
    EXPECT_EQ(editor->SelectedImageAt({300.5, 200}), nullptr);
    EXPECT_EQ(editor->SelectedImage, nullptr);

    // A quarter turn about its centre stands it upright: 100 wide, 200 high.
    CompositeTransform t = item->MyTransform();
    // The centre is 200, 150, so after the turn the item spans 150 to 250 across and 50 to 250
    // down.
    t.Rotation = 90;
    item->SetMyTransform(t);
    // This point lies on the upright item's top edge and was outside before the turn.
    EXPECT_EQ(editor->SelectedImageAt({200, 50}), item);
    // This point was inside before the turn. A hit test on the unturned rectangle would still find
    // the item here.
    EXPECT_EQ(editor->SelectedImageAt({290, 150}), nullptr);
}

// --- Keeping items on the page ---

struct BoundsCase {
    const char* name;
    QRectF item;
    // Screen pixels, unlike the item rectangle and expectedX, which are page units.
    QPoint drag;
    double expectedX;
};

class ImageEditorBoundsTest : public ImageEditorTest, public ::testing::WithParamInterface<BoundsCase> {};

// The corners that count are inset by 50 units from the item's own. A step is applied as long as
// one of them is still on the page, edge included; otherwise the whole step is dropped and not
// clamped to the nearest allowed place.
TEST_P(ImageEditorBoundsTest, DeltaThatTakesEveryInsetCornerOffThePageIsDropped) {
    const BoundsCase& c = GetParam();
    ImageLayerItem* item = Show(Item(c.item, 41));
    EnterImageEditing();

    // The drag is expected to arrive as one step, so a drop leaves the item at its starting place
    // and not somewhere on the way.
    Drag(c.item.center(), c.drag);

    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, c.expectedX);
    // The vertical place and the scale are checked as well, because dropping or applying a
    // sideways step must not disturb the rest of the transform.
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateY, c.item.y());
    EXPECT_DOUBLE_EQ(item->MyTransform().ScaleX, 1);
    // The page's record in memory has to agree with the item, whether the step was kept or
    // dropped.
    EXPECT_DOUBLE_EQ(LoadedDrawingBook::GetActivePageImageData(item->Id())->TranslateX, c.expectedX);
    // The manipulation is recorded even when its only step was dropped.
    ASSERT_EQ(recorder.UndoCount(), 1);
}

// The inset shows in the numbers. At x = -150 the 200 wide item ends at 50, and its right inset
// corners at 50 - 50 = 0, still on the page. The 40 wide item at 1920 has inset corners at 1970
// and 1910, and 1910 is on the page; at 1940 they are 1990 and 1930, both past 1920, so it stays
// at 1840.
INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorBoundsTest,
                         ::testing::Values(
                             // 200 pixels are 400 page units: the item would lie at -300..-100.
                             BoundsCase{"AllInsetCornersOffIsDropped", {100, 400, 200, 200}, {-200, 0}, 100},
                             // Its right inset corners land exactly on the left page edge.
                             BoundsCase{"InsetCornerOnTheEdgeKeepsTheDelta", {100, 400, 200, 200}, {-125, 0}, -150},
                             // 40 wide: the inset corners cross, and the left one stays on the page
                             // while the whole item is past the right edge.
                             BoundsCase{"SmallItemKeptByItsCrossedCorner", {1840, 500, 40, 40}, {40, 0}, 1920},
                             BoundsCase{
                                 "SmallItemWithBothCrossedCornersOffIsDropped", {1840, 500, 40, 40}, {50, 0}, 1840}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Screen drags under the page display rotation ---

struct RotationCase {
    const char* name;
    int rotation;
    // Page units the item should travel for a drag of 10 pixels to the right on the screen.
    QPointF expectedMove;
};

class ImageEditorRotationTest : public ImageEditorTest, public ::testing::WithParamInterface<RotationCase> {};

// With the page turned, a screen offset has to be turned back into page axes and divided by
// RotatedPageScale. Ten pixels at a scale of 0.5 are 20 units; on a page turned by 90 degrees,
// moving right on the screen means moving up on the page, hence 0, -20.
TEST_P(ImageEditorRotationTest, DragIsTurnedIntoThePageAndDividedByTheDisplayScale) {
    const RotationCase& c = GetParam();
    Global::PageRotation = c.rotation;
    Global::RotatedPageScale = 0.5f;
    // The view itself can only be turned by whole quarters here, so the 45 degree case sets the
    // global rotation and leaves the view as it is.
    if (c.rotation % 90 == 0)
        view->SetRotationQuarterTurns(c.rotation / 90);
    // Done after the turn, so that the page centre, where the drag starts, is in the middle of the
    // viewport in its final orientation.
    view->centerOn(Grid().mapToScene(QPointF(960, 540)));
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();

    Drag({960, 540}, {10, 0});

    // Compared with a tolerance, since turning an offset by an angle can leave tiny rounding
    // remainders where the exact result is 0 or 20.
    EXPECT_NEAR(item->MyTransform().TranslateX - 860, c.expectedMove.x(), 1e-9);
    EXPECT_NEAR(item->MyTransform().TranslateY - 440, c.expectedMove.y(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorRotationTest,
                         ::testing::Values(RotationCase{"Upright", 0, {20, 0}},
                                           RotationCase{"QuarterTurn", 90, {0, -20}},
                                           RotationCase{"HalfTurn", 180, {-20, 0}},
                                           RotationCase{"ThreeQuarterTurn", 270, {0, 20}},
                                           RotationCase{"NoQuarterTurnMovesNothing", 45, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The mouse wheel ---

struct WheelCase {
    const char* name;
    // Chooses which flag the item gets; the test turns it into IsPinned or IsRotationDisabled.
    LockType lock;
    Qt::KeyboardModifiers modifiers;
    // Wheel angle in Qt's units of an eighth of a degree, so 120 is one usual notch forward and
    // -120 one back.
    int delta;
    // Scales multiply from step to step: two notches up give 1.1 * 1.1 = 1.21 and two down 0.9 *
    // 0.9 = 0.81.
    double scaleAfterTwoSteps;
    // Turns add up from step to step: twice 5 degrees is 10, and with Shift twice -1 is -2.
    double rotationAfterTwoSteps;
};

class ImageEditorWheelTest : public ImageEditorTest, public ::testing::WithParamInterface<WheelCase> {};

// Two equal notches are sent so that the test can tell compounding scales from adding turns and
// can then undo them one at a time.
TEST_P(ImageEditorWheelTest, EachStepScalesOrTurnsAndIsOneUndoStep) {
    const WheelCase& c = GetParam();
    const ImageDataPtr data = Item({860, 440, 200, 200}, 41);
    // The locks are set on the data before Show makes the item from it, so the item has them from
    // the start.
    data->IsPinned = c.lock == LockType::Pinned;
    data->IsRotationDisabled = c.lock == LockType::RotateDisabled;
    ImageLayerItem* item = Show(data);
    EnterImageEditing();

    Wheel({960, 540}, c.delta, c.modifiers);
    Wheel({960, 540}, c.delta, c.modifiers);

    EXPECT_NEAR(item->MyTransform().ScaleX, c.scaleAfterTwoSteps, 1e-12);
    EXPECT_NEAR(item->MyTransform().ScaleY, c.scaleAfterTwoSteps, 1e-12);
    EXPECT_NEAR(item->MyTransform().Rotation, c.rotationAfterTwoSteps, 1e-12);
    // The shared data object has to follow the item directly, without waiting for a page write.
    EXPECT_NEAR(data->Scale, c.scaleAfterTwoSteps, 1e-12);
    EXPECT_NEAR(data->Rotation, c.rotationAfterTwoSteps, 1e-12);
    const bool pinned = c.lock == LockType::Pinned;
    // Two notches make two undo steps, not one merged step; a pinned item records nothing and
    // leaves the editor unmodified.
    EXPECT_EQ(recorder.UndoCount(), pinned ? 0 : 2);
    EXPECT_EQ(editor->IsModified, !pinned);
    // The wheel takes the page over without the manipulation event.
    EXPECT_EQ(modified->count(), 0);
    // A pinned item has no undo steps, so there is nothing for the second half to take back.
    if (pinned)
        return;

    Undo();
    // The scale after one notch is the square root of the scale after two, since both multiply by
    // the same factor: 1.21 gives 1.1. The turn after one notch is simply half: 10 gives 5.
    const double firstScale = std::sqrt(c.scaleAfterTwoSteps);
    EXPECT_NEAR(item->MyTransform().ScaleX, firstScale, 1e-12);
    EXPECT_NEAR(item->MyTransform().Rotation, c.rotationAfterTwoSteps / 2, 1e-12);
    Undo();
    EXPECT_NEAR(item->MyTransform().ScaleX, 1, 1e-12);
    EXPECT_NEAR(item->MyTransform().Rotation, 0, 1e-12);
    // Undo has to bring back the data as well as the item, or the next write would store the
    // undone turn.
    EXPECT_NEAR(data->Rotation, 0, 1e-12);
}

// A rotation lock stops neither scaling nor turning by the wheel; of the two locks in this table
// only the pin does. Ctrl selects scaling, and without it the wheel turns by 5 degrees, or by 1
// with Shift.
INSTANTIATE_TEST_SUITE_P(
    ImageEditor, ImageEditorWheelTest,
    ::testing::Values(WheelCase{"CtrlScalesARotationLockedItemUp", LockType::RotateDisabled, Qt::ControlModifier, 120,
                                1.1 * 1.1, 0},
                      WheelCase{"CtrlScalesDown", LockType::None, Qt::ControlModifier, -120, 0.9 * 0.9, 0},
                      WheelCase{"TurnsARotationLockedItemByFive", LockType::RotateDisabled, Qt::NoModifier, 120, 1, 10},
                      WheelCase{"ShiftTurnsBackByOne", LockType::None, Qt::ShiftModifier, -120, 1, -2},
                      WheelCase{"PinnedIgnoresTheWheel", LockType::Pinned, Qt::ControlModifier, 120, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Placing pictures ---

struct PlaceCase {
    const char* name;
    int width;
    int height;
    // Requested scale. A value of exactly 1, or one that is not a number, allows the picture to be
    // shrunk to the page; the other scales in the table keep its pixels.
    float scale;
    int placedWidth;
    int placedHeight;
    // A double initialised from the same float literal as the request. 0.48f widened to double is
    // not the double 0.48, so writing the plain literal in the table would make the exact
    // comparison fail.
    double placedScale;
};

class ImageEditorPlaceTest : public ImageEditorTest, public ::testing::WithParamInterface<PlaceCase> {};

// Checks the whole result of placing a picture: its pixels, bounds, centre and scale, then the
// written record, the picture file and the undo step.
TEST_P(ImageEditorPlaceTest, PictureIsFittedOnlyAtScaleOneAndCentred) {
    const PlaceCase& c = GetParam();
    ImageLayerItem* item = Place(c.width, c.height, c.scale);
    ASSERT_NE(item, nullptr);
    const ImageDataPtr data = item->MyData;

    EXPECT_EQ(data->Image.size(), QSize(c.placedWidth, c.placedHeight));
    EXPECT_EQ(data->Bounds, (FloatRect{0, 0, float(c.placedWidth), float(c.placedHeight)}));
    EXPECT_DOUBLE_EQ(item->Width(), c.placedWidth);
    // Centring uses the unscaled size and may give a negative start: a picture 3600 wide begins at
    // 960 - 1800 = -840.
    EXPECT_DOUBLE_EQ(data->TranslateX, 960 - 0.5 * c.placedWidth);
    EXPECT_DOUBLE_EQ(data->TranslateY, 540 - 0.5 * c.placedHeight);
    // The scale centre is the middle of the picture, so scaling it leaves it centred on the page.
    EXPECT_DOUBLE_EQ(data->ScaleCenterX, 0.5 * c.placedWidth);
    EXPECT_DOUBLE_EQ(data->ScaleCenterY, 0.5 * c.placedHeight);
    EXPECT_DOUBLE_EQ(data->Scale, c.placedScale);
    EXPECT_EQ(item->MyTransform(), data->GetTransform());
    EXPECT_TRUE(editor->IsModified);

    // The page's record, the picture and the undo step are all there when placing ends.
    const std::optional<PageImageData> written = Written(data->Id);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->Zindex, 41);
    EXPECT_DOUBLE_EQ(written->Scale, c.placedScale);
    // Reads the size from the stored file, which shows that the fitted picture was saved and not
    // the larger original.
    EXPECT_EQ(QImageReader(PictureFile(data->Id)).size(), QSize(c.placedWidth, c.placedHeight));
    const auto added = TopUndo<ImageAddRecord>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->PageId, PageId());
    EXPECT_EQ(added->ImageData->Id, data->Id);
    EXPECT_EQ(added->ImageData->Zindex, 41);
    // The record holds its own data object. If it shared the live one, later moves of the item
    // would alter what the undo step remembers.
    EXPECT_NE(added->ImageData, data);
}

// Height decides first: 4000 by 1200 shrinks by 1080 / 1200 = 0.9 to 3600 by 1080, although that
// is still wider than the page. 2500 by 800 is not too tall, so the width decides: 1920 / 2500 =
// 0.768, and 800 * 0.768 = 614.4 becomes 614. A 1 by 2000 picture would become 0.54 pixels wide,
// which comes to zero.
INSTANTIATE_TEST_SUITE_P(
    ImageEditor, ImageEditorPlaceTest,
    ::testing::Values(PlaceCase{"TallerThanThePageIsFittedToItsHeight", 4000, 1200, 1, 3600, 1080, 1},
                      PlaceCase{"SmallerScaleIsNotResized", 4000, 1200, 0.48f, 4000, 1200, 0.48f},
                      PlaceCase{"PageSizedAtScaleOneAndAHalfIsNotResized", 1920, 1080, 1.5f, 1920, 1080, 1.5},
                      PlaceCase{"WiderThanThePageIsFittedToItsWidth", 2500, 800, 1, 1920, 614, 1},
                      // A fit to zero pixels gives no picture: the original is kept.
                      PlaceCase{"HairlineTooTallToFitKeepsItsPicture", 1, 2000, 1, 1, 2000, 1},
                      PlaceCase{"HairlineTooWideToFitKeepsItsPicture", 3000, 1, 1, 3000, 1, 1},
                      PlaceCase{"ScaleThatIsNoNumberPlacesAtOne", 2500, 800, float(NaN), 1920, 614, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call passes a real picture, so after the reset it can only be the lack of a book that
// keeps the page empty.
TEST_F(ImageEditorTest, NullPictureOrNoBookPlacesNothing) {
    Await(editor->AddNewImageToPage(platform::WriteableBitmap(), 1, 0));
    EXPECT_TRUE(editor->GetAllCanvasImages().isEmpty());
    LoadedDrawingBook::ResetForTesting();
    Await(editor->AddNewImageToPage(Picture(10, 10), 1, 0));
    EXPECT_TRUE(editor->GetAllCanvasImages().isEmpty());
    EXPECT_EQ(recorder.UndoCount(), 0);
}

// --- Depth of new items ---

enum class Kind { Image, Note, Media };

// Lets the same depth test run over the three ways of adding an item, which differ in whether the
// caller gets a task to await.
class ImageEditorDepthOfNewItemsTest : public ImageEditorTest, public ::testing::WithParamInterface<Kind> {
protected:
    // Adds one item of the kind under test and returns it. Works by list position: the new item is
    // expected at the index that was the list's size before the call.
    ImageLayerItem* PlaceOne() {
        const int before = editor->GetAllCanvasImages().size();
        switch (GetParam()) {
        case Kind::Image:
            Await(editor->AddNewImageToPage(Picture(300, 200), 1, 0));
            break;
        case Kind::Note:
            // Gives back nothing to await here, which is why the wait below watches the number of
            // items.
            editor->AddNewStickyNote();
            break;
        case Kind::Media: {
            const QString path = testing::DataDir() + QStringLiteral("/clip.mp4");
            testing::WriteFile(path, "media");
            Await(editor->AddNewAvToPage(platform::StorageFile(path)));
            break;
        }
        }
        EXPECT_TRUE(WaitUntil([&] { return editor->GetAllCanvasImages().size() == before + 1; }));
        // QList::value returns a null pointer when the index is out of range, so a failed placing
        // shows up in the caller's null check and not as a crash.
        return editor->GetAllCanvasImages().value(before);
    }
};

// Depths start at 41 on an empty page and go up by one with each further item, whatever its kind.
TEST_P(ImageEditorDepthOfNewItemsTest, FirstItemOnAnEmptyPageLiesAtFortyOne) {
    ImageLayerItem* first = PlaceOne();
    ImageLayerItem* second = PlaceOne();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->ZIndex(), 41);
    // The depth must be the same on the item, in the page's memory and in the written record, or
    // the stacking order would change when the page is loaded again.
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(first->Id())->Zindex, 41);
    EXPECT_EQ(second->ZIndex(), 42);
    EXPECT_EQ(Written(second->Id())->Zindex, 42);
    // Undo brings an item back at its depth: the record carries it.
    if (GetParam() != Kind::Media) {
        ASSERT_EQ(recorder.UndoCount(), 2);
        EXPECT_EQ(TopUndo<ImageAddRecord>()->ImageData->Zindex, 42);
    } else {
        // Placing media records no undo step, so there is no record to look into.
        EXPECT_EQ(recorder.UndoCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorDepthOfNewItemsTest,
                         ::testing::Values(Kind::Image, Kind::Note, Kind::Media), [](const auto& info) {
                             return std::string(info.param == Kind::Image  ? "Image"
                                                : info.param == Kind::Note ? "Note"
                                                                           : "Media");
                         });

// The source file's bytes end up in the page's folder under the name kept in AvFileName, and the
// item's address is built from the page id and that name.
TEST_F(ImageEditorTest, MediaItemIsCopiedIntoThePageAndCentredWithoutAnUndoStep) {
    // The upper-case extension is deliberate: the stored name has to keep it as it was, not turn
    // it into lower case.
    const QString path = testing::DataDir() + QStringLiteral("/clip.MP4");
    testing::WriteFile(path, "media bytes");
    Await(editor->AddNewAvToPage(platform::StorageFile(path)));

    ASSERT_EQ(editor->GetAllCanvasImages().size(), 1);
    const ImageDataPtr data = editor->GetAllCanvasImages().first()->MyData;
    EXPECT_EQ(data->LayerContentType, ImageLayerContentType::AV);
    EXPECT_EQ(data->Bounds, (FloatRect{0, 0, 600, 400}));
    // Media gets fixed bounds of 600 by 400, so its centred corner is 960 - 300 = 660 across and
    // 540 - 200 = 340 down.
    EXPECT_DOUBLE_EQ(data->TranslateX, 660);
    EXPECT_DOUBLE_EQ(data->TranslateY, 340);
    EXPECT_DOUBLE_EQ(data->Scale, 1);
    EXPECT_TRUE(data->AvFileName.endsWith(QStringLiteral(".MP4")));
    EXPECT_EQ(data->AvUri, DrawingPersistence::MakeAvUri(PageId(), data->AvFileName));
    EXPECT_EQ(testing::ReadFile(PageFolder() + QLatin1Char('/') + data->AvFileName), "media bytes");
    ASSERT_TRUE(Written(data->Id).has_value());
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_FALSE(editor->IsModified);
}

// Text made only of spaces counts as text and is kept unchanged; a null string places no item.
TEST_F(ImageEditorTest, NoteIsCentredAndRecordedButEmptyTextPlacesNothing) {
    editor->PasteNote(QString());
    editor->PasteNote(QStringLiteral("   "), 2, 30, 300, 100, ColorUtils::NoteBackground(QStringLiteral("blue")),
                      false);
    // The second note's undo step is the sign that it is finished. Settling afterwards gives a
    // wrongly accepted first note time to appear before the items are counted.
    ASSERT_TRUE(WaitUntil([&] { return recorder.UndoCount() == 1; }));
    Settle();

    ASSERT_EQ(editor->GetAllCanvasImages().size(), 1);
    const ImageDataPtr data = editor->GetAllCanvasImages().first()->MyData;
    EXPECT_EQ(data->NoteText, QStringLiteral("   "));
    EXPECT_EQ(data->LayerContentType, ImageLayerContentType::Note);
    EXPECT_EQ(data->Bounds, (FloatRect{0, 0, 300, 100}));
    // Centred by the unscaled size: 960 - 150 = 810 and 540 - 50 = 490. The scale of 2 and the
    // turn of 30 do not enter into it.
    EXPECT_DOUBLE_EQ(data->TranslateX, 810);
    EXPECT_DOUBLE_EQ(data->TranslateY, 490);
    EXPECT_DOUBLE_EQ(data->ScaleCenterX, 150);
    EXPECT_DOUBLE_EQ(data->Scale, 2);
    EXPECT_DOUBLE_EQ(data->Rotation, 30);
    EXPECT_EQ(data->NoteBackgroundColor, ColorUtils::NoteBackground(QStringLiteral("blue")));
    EXPECT_EQ(Written(data->Id)->NoteText, QStringLiteral("   "));
}

// --- Gestures that carry no usable numbers ---

struct BadDeltaCase {
    const char* name;
    QPointF translation;
    float scale;
    float rotation;
};

class ImageEditorBadDeltaTest : public ImageEditorTest, public ::testing::WithParamInterface<BadDeltaCase> {};

// A step with one unusable number is dropped as a whole, including its usable parts. The good step
// that follows shows that the gesture goes on normally afterwards.
TEST_P(ImageEditorBadDeltaTest, WholeDeltaIsIgnoredAndThePageRecordStaysFinite) {
    const BadDeltaCase& c = GetParam();
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();

    // The signals are emitted on the item directly, since pointer input in whole pixels cannot
    // produce NaN or infinite steps. The order is that of a real gesture: started, deltas,
    // completed.
    platform::ManipulationStartedRoutedEventArgs started;
    emit item->ManipulationStarted(started);
    platform::ManipulationDeltaRoutedEventArgs bad;
    bad.Delta.Translation = c.translation;
    bad.Delta.Scale = c.scale;
    bad.Delta.Rotation = c.rotation;
    emit item->ManipulationDelta(bad);
    platform::ManipulationDeltaRoutedEventArgs good;
    good.Delta.Translation = {5, 0};
    emit item->ManipulationDelta(good);
    platform::ManipulationCompletedRoutedEventArgs completed;
    emit item->ManipulationCompleted(completed);

    const CompositeTransform t = item->MyTransform();
    // The good step of 5 pixels is 10 units, so 860 becomes 870. Had the valid translation of 4 in
    // a bad step been applied too, the result would be 878.
    EXPECT_DOUBLE_EQ(t.TranslateX, 870);
    EXPECT_DOUBLE_EQ(t.TranslateY, 440);
    EXPECT_DOUBLE_EQ(t.ScaleX, 1);
    EXPECT_DOUBLE_EQ(t.Rotation, 0);
    // Changing the page writes its items, so this is where a number that is not finite would reach
    // the stored record.
    Await(editor->PageChanging());
    const std::optional<PageImageData> written = Written(item->Id());
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(AllFinite(*written));
    EXPECT_DOUBLE_EQ(written->TranslateX, 870);
}

// A scale factor of zero or below is finite but still refused: zero would collapse the item for
// good, as later factors multiply it, and a negative one would mirror it.
INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorBadDeltaTest,
                         ::testing::Values(BadDeltaCase{"TranslationNotANumber", {NaN, 0}, 1, 0},
                                           BadDeltaCase{"TranslationInfinite", {0, Inf}, 1, 0},
                                           BadDeltaCase{"ScaleNotANumber", {4, 0}, float(NaN), 0},
                                           BadDeltaCase{"RotationInfinite", {4, 0}, 1, float(Inf)},
                                           BadDeltaCase{"ScaleZero", {4, 0}, 0, 0},
                                           BadDeltaCase{"ScaleNegative", {4, 0}, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Movement that goes on after the finger has lifted is marked inertial. It neither moves the item
// nor marks the editor as modified.
TEST_F(ImageEditorTest, InertialDeltaMovesNothing) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    platform::ManipulationDeltaRoutedEventArgs e;
    e.Delta.Translation = {50, 0};
    e.IsInertial = true;
    emit item->ManipulationDelta(e);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    EXPECT_FALSE(editor->IsModified);
}

// Pixels become page units by dividing by the display scale, so a scale of 0 would give infinite
// or undefined positions; the step has to be left out before that reaches the record.
TEST_F(ImageEditorTest, DragWithoutADisplayScaleMovesNothing) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    Global::PageScale = 0;

    Drag({960, 540}, {50, 0});

    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    Await(editor->PageChanging());
    ASSERT_TRUE(Written(item->Id()).has_value());
    EXPECT_TRUE(AllFinite(*Written(item->Id())));
}

// --- Manipulation in the modes ---

TEST_F(ImageEditorTest, FingerInInkingModeMovesTheItemAndRecordsItsStart) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 43));

    TouchDrag({960, 540}, {50, -25});

    // 50 pixels right and 25 up are 100 and -50 units: 860 becomes 960 and 440 becomes 390.
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateY, 390);
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(item->Id());
    EXPECT_DOUBLE_EQ(data->TranslateX, 960);
    // Half the item's width of 200: moving changes the translation and leaves the scale centre,
    // which is relative to the item, alone.
    EXPECT_DOUBLE_EQ(data->ScaleCenterX, 100);
    ASSERT_EQ(recorder.UndoCount(), 1);
    const auto record = TopUndo<ImageAlteredRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ImageData->Id, item->Id());
    // The undo record carries the state from before the gesture, 860, not the place where the item
    // ended up.
    EXPECT_DOUBLE_EQ(record->ImageData->TranslateX, 860);
    EXPECT_EQ(record->ImageData->Zindex, 43);
    ASSERT_EQ(modified->count(), 1);
    // The kind of change is the second argument of the spied signal, hence index 1.
    EXPECT_EQ(modified->at(0).at(1).value<ContentModificationType>(), ContentModificationType::ImageManipulation);
    EXPECT_TRUE(editor->IsModified);
    EXPECT_EQ(editor->SelectedImage, nullptr);
}

// A refused drag still raises the modification signal once, but adds no undo step and does not set
// IsModified, so the signal alone does not mean that an item changed.
TEST_F(ImageEditorTest, FingerOnAPinnedItemInInkingModeMovesNothingButStillReports) {
    const ImageDataPtr data = Item({860, 440, 200, 200}, 41);
    data->IsPinned = true;
    ImageLayerItem* item = Show(data);

    TouchDrag({960, 540}, {50, 0});

    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_EQ(modified->count(), 1);
    EXPECT_FALSE(editor->IsModified);
}

// The same drag is made twice, first in a mode where the grid has to ignore it and then in inking
// mode, which proves that the first result came from the mode and not from a missed item.
TEST_F(ImageEditorTest, OutsideInkingModeTheGridMovesNoItem) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    Global::ChangeMajorMode(MajorMode::PageManipulationMode);
    TouchDrag({960, 540}, {50, 0});
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    EXPECT_EQ(modified->count(), 0);

    Global::ChangeMajorMode(MajorMode::InkingMode);
    TouchDrag({960, 540}, {50, 0});
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);
}

TEST_F(ImageEditorTest, ImageEditingDragMovesTheItemOnceWithOneStep) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    // Enabling twice must not attach the handlers twice.
    editor->Enable(true);
    Settle();

    Drag({960, 540}, {50, 0});

    // Handlers attached twice would apply the 50 pixels twice and give 1060, or record two steps.
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);
    EXPECT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(ImageEditorTest, LeavingImageEditingWritesTheMovesAndLetsGoOfTheItems) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    Drag({960, 540}, {50, 0});
    // Moves live in memory only until the page's items are written.
    EXPECT_DOUBLE_EQ(Written(item->Id())->TranslateX, 860);

    Global::ChangeMajorMode(MajorMode::PageManipulationMode);
    editor->IsEnabled = false;
    editor->Enable(false);
    // Enable(false) is not awaited here, so the write is watched for until the stored record shows
    // the moved place.
    ASSERT_TRUE(WaitUntil([&] {
        const std::optional<PageImageData> written = Written(item->Id());
        return written && written->TranslateX == 960;
    }));
    // Starts at the item's new centre, 960 + 100. If its handlers were still attached, the item
    // would move on to 1060.
    Drag({1060, 540}, {50, 0});
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);
}

// Here the write is awaited, so the stored record can be checked directly once PageChanging ends.
// The drag afterwards must find the item released and add no second undo step.
TEST_F(ImageEditorTest, PageChangingWritesTheItemsAndLetsGoOfThem) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    Drag({960, 540}, {50, 0});

    Await(editor->PageChanging());

    EXPECT_DOUBLE_EQ(Written(item->Id())->TranslateX, 960);
    Drag({1060, 540}, {50, 0});
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);
    EXPECT_EQ(recorder.UndoCount(), 1);
}

TEST_F(ImageEditorTest, DeletingTheSameItemTwiceRecordsItOnce) {
    ImageLayerItem* item = Place(300, 200);
    const QString id = item->Id();
    // QCoro tasks start running when they are called, so both deletions are under way before
    // either is awaited. The second therefore meets an item whose removal has already begun.
    QCoro::Task<void> first = editor->DeleteImage(item);
    QCoro::Task<void> second = editor->DeleteImage(item);
    Await(std::move(first));
    Await(std::move(second));

    EXPECT_EQ(editor->GetItemById(id), nullptr);
    EXPECT_EQ(PageCount(id), 0);
    EXPECT_EQ(WrittenCount(id), 0);
    // One step for placing the item and one for removing it; a second removal record would make
    // undo bring the item back twice.
    ASSERT_EQ(recorder.UndoCount(), 2);
    EXPECT_NE(TopUndo<ImageRemovedRecord>(), nullptr);
    EXPECT_TRUE(editor->IsModified);
}

// --- Typed note text ---

enum class NoteEnd { PageChanging, CommitNoteEdits, ModeChange, PressOutside };

class ImageEditorNoteEndTest : public ImageEditorTest, public ::testing::WithParamInterface<NoteEnd> {};

// Typed text lives in the note's editor until it is committed. Each of the four ways to leave a
// note has to move it into the page's data, record the text before as one undo step and get the
// new text written.
TEST_P(ImageEditorNoteEndTest, TypedTextIsCommittedBeforeThePageIsWritten) {
    // Keyboard focus inside the view depends on its window being active, so typing before that
    // could be lost.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EnterImageEditing();
    editor->AddNewStickyNote();
    // AddNewStickyNote finishes later. Typing has to wait until the note exists and has also
    // entered its edit state.
    ASSERT_TRUE(WaitUntil([&] {
        const QList<ImageLayerItem*> items = editor->GetAllCanvasImages();
        return items.size() == 1 && items.first()->IsEditing;
    }));
    ImageLayerItem* note = editor->GetAllCanvasImages().first();
    const QString id = note->Id();
    EXPECT_TRUE(editor->IsEditingItem());
    // The new note's text is selected: typing replaces it.
    QTest::keyClicks(view.get(), QStringLiteral("Buy milk"));

    switch (GetParam()) {
    case NoteEnd::PageChanging:
        Await(editor->PageChanging());
        break;
    case NoteEnd::CommitNoteEdits:
        // Committing changes the page's data in memory; the test then saves the page itself so
        // that the written record can be checked.
        editor->CommitNoteEdits();
        Await(LoadedDrawingBook::SaveImageDataForPage(PageId()));
        break;
    case NoteEnd::ModeChange:
        Global::ChangeMajorMode(MajorMode::PageManipulationMode);
        editor->IsEnabled = false;
        editor->Enable(false);
        break;
    case NoteEnd::PressOutside:
        // A new note is centred on the page, far from the point 100, 100, so this press hits no
        // item.
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At({100, 100}));
        Await(LoadedDrawingBook::SaveImageDataForPage(PageId()));
        break;
    }

    EXPECT_FALSE(note->IsEditing);
    EXPECT_FALSE(editor->IsEditingItem());
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(id)->NoteText, QStringLiteral("Buy milk"));
    // Polled because leaving by a mode change hands the test no task to await for its write.
    EXPECT_TRUE(WaitUntil([&] {
        const std::optional<PageImageData> written = Written(id);
        return written && written->NoteText == QStringLiteral("Buy milk");
    }));
    // The text before is one undo step above the note's placing.
    ASSERT_EQ(recorder.UndoCount(), 2);
    const auto before = TopUndo<NoteAlteredRecord>();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->ImageData->NoteText, QStringLiteral("New Note"));
    // The record keeps the depth along with the text, so undoing the edit does not restack the
    // note.
    EXPECT_EQ(before->ImageData->Zindex, 41);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorNoteEndTest,
                         ::testing::Values(NoteEnd::PageChanging, NoteEnd::CommitNoteEdits, NoteEnd::ModeChange,
                                           NoteEnd::PressOutside),
                         [](const auto& info) {
                             // PressOutside leaves the switch and returns after it, so the
                             // function has a return value on each path and compilers do not warn
                             // about a missing one.
                             switch (info.param) {
                             case NoteEnd::PageChanging:
                                 return std::string("PageChanging");
                             case NoteEnd::CommitNoteEdits:
                                 return std::string("CommitNoteEdits");
                             case NoteEnd::ModeChange:
                                 return std::string("ModeChange");
                             case NoteEnd::PressOutside:
                                 break;
                             }
                             return std::string("PressOutside");
                         });

TEST_F(ImageEditorTest, StartingToEditANoteEndsTheEditOfAnother) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EnterImageEditing();
    editor->AddNewStickyNote();
    ASSERT_TRUE(WaitUntil([&] { return editor->IsEditingItem(); }));
    ImageLayerItem* first = editor->GetAllCanvasImages().first();
    QTest::keyClicks(view.get(), QStringLiteral("first"));
    // The pasted note opens for editing by itself, without a click, and that alone has to end and
    // commit the edit of the first note.
    editor->PasteNote(QStringLiteral("second"));
    ASSERT_TRUE(WaitUntil([&] {
        const QList<ImageLayerItem*> items = editor->GetAllCanvasImages();
        return items.size() == 2 && items.last()->IsEditing;
    }));

    EXPECT_FALSE(first->IsEditing);
    EXPECT_EQ(first->MyData->NoteText, QStringLiteral("first"));
}

// --- Names that must never become paths ---

struct UnsafeNameCase {
    const char* name;
    ImageLayerContentType type;
    // A null id or mediaName leaves the field as Item() made it. An empty string is not a null
    // pointer, so it does replace the field.
    const char* id;
    const char* mediaName;
};

class ImageEditorUnsafeNameTest : public ImageEditorTest, public ::testing::WithParamInterface<UnsafeNameCase> {
protected:
    QString WorkBook() const { return platform::ApplicationData::LocalFolder().Path() + QStringLiteral("/WorkBook"); }
};

// Deletes, restores and duplicates an item whose id or media name is not a plain file name. The
// item itself has to come through all three, while its name is never used to move, copy or remove
// a file.
TEST_P(ImageEditorUnsafeNameTest, ItemIsDeletedRestoredAndDuplicatedWithoutTouchingAFile) {
    const UnsafeNameCase& c = GetParam();
    const ImageDataPtr data = Item({860, 440, 200, 200}, 41, c.type);
    if (c.id)
        data->Id = QString::fromUtf8(c.id);
    if (c.mediaName)
        data->AvFileName = QString::fromUtf8(c.mediaName);
    ImageLayerItem* item = Show(data);
    ASSERT_NE(item, nullptr);
    // A marker file in the WorkBook folder: if one of the names were followed as a path to it, its
    // content or its presence would change.
    testing::WriteFile(WorkBook() + QStringLiteral("/victim.mp4"), "keep");

    Await(editor->DeleteImage(item));
    EXPECT_EQ(PageCount(data->Id), 0);
    EXPECT_EQ(WrittenCount(data->Id), 0);
    Undo();
    EXPECT_EQ(PageCount(data->Id), 1);
    // The item is looked up again by id, since the pointer from before the deletion may no longer
    // be valid after the undo.
    ASSERT_NE(editor->GetItemById(data->Id), nullptr);
    Await(editor->DuplicateImage(editor->GetItemById(data->Id)));
    // File work is queued, so the queue is emptied first; checking earlier could pass simply
    // because nothing had run yet.
    Await(DrawingPersistence::Queue().Drain());
    Settle();

    EXPECT_EQ(editor->GetAllCanvasImages().size(), 2);
    EXPECT_EQ(testing::ReadFile(WorkBook() + QStringLiteral("/victim.mp4")), "keep");
    EXPECT_FALSE(QFile::exists(WorkBook() + QStringLiteral("/victim.png")));
    EXPECT_FALSE(QFile::exists(TempFile(QStringLiteral("victim.mp4"))));
    if (c.type == ImageLayerContentType::AV) {
        const ImageDataPtr copy = editor->GetAllCanvasImages().last()->MyData;
        // The duplicate of such a media item carries no file name at all, so the unusable name is
        // not passed on to the copy.
        EXPECT_TRUE(copy->AvFileName.isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageEditor, ImageEditorUnsafeNameTest,
    ::testing::Values(UnsafeNameCase{"MediaNameClimbingOut", ImageLayerContentType::AV, nullptr, "../victim.mp4"},
                      UnsafeNameCase{"MediaNameWithAFolder", ImageLayerContentType::AV, nullptr, "sub/victim.mp4"},
                      UnsafeNameCase{"MediaNameEmpty", ImageLayerContentType::AV, nullptr, ""},
                      UnsafeNameCase{"PictureIdClimbingOut", ImageLayerContentType::Image, "../victim", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// --- On the main page's layers, with the input a real display gives ---

using platform::testing::Device;
using platform::testing::SendContact;
using platform::testing::Step;

// The items lie under the ink grid and its dried ink, the image canvas has no
// background of its own; image editing lets the pointer through the dried ink.
class ImageEditorOnThePageTest : public ImageEditorTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which builds the view; set afterwards it would come
        // too late to choose the layers.
        pageLayers = true;
        ImageEditorTest::SetUp();
    }

    // Press, moves of a few pixels each, release: a hand's drag as the window
    // system reports it, not one jump.
    void DragInSteps(Device device, QPointF from, QPoint by) {
        const QPoint start = At(from);
        SendContact(Viewport(), device, Step::Press, start);
        constexpr int Steps = 5;
        // Multiplies before dividing, because dividing a QPoint rounds to whole pixels: for an
        // offset of 3 the last step gives 3 * 5 / 5 = 3, while 3 / 5 first would round to 1 and
        // end at 5. The last move reaches the full offset, so the release adds no movement.
        for (int i = 1; i <= Steps; ++i)
            SendContact(Viewport(), device, Step::Move, start + by * i / Steps);
        SendContact(Viewport(), device, Step::Release, start + by);
    }

    // Press and release at the same point with no move between, so that it cannot be taken for a
    // drag.
    void Click(Device device, QPointF at) {
        SendContact(Viewport(), device, Step::Press, At(at));
        SendContact(Viewport(), device, Step::Release, At(at));
    }

    // A notch of the wheel as the X server's core pointer sends it.
    void CorePointerWheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF position = At(at);
        // Carries only an angle and no pixel distance or scroll phase, so the editor has to work
        // from the angle alone.
        QWheelEvent event(position, Viewport()->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                          QPointingDevice::primaryPointingDevice());
        // sendEvent delivers before it returns, which is why the event can live on the stack and
        // the caller can check results at once.
        QApplication::sendEvent(Viewport(), &event);
    }
};

class ImageEditorOnThePageDragTest : public ImageEditorOnThePageTest, public ::testing::WithParamInterface<Device> {};

// The note lies under other layers, so this also proves that the press gets through to it. The
// same result is expected from mouse, pen and touch.
TEST_P(ImageEditorOnThePageDragTest, DragMovesTheNoteUnderTheDriedInk) {
    ImageLayerItem* note = Show(Item({860, 440, 250, 250}, 41, ImageLayerContentType::Note));
    EnterImageEditing();

    // Starts at the note's centre, 860 + 125 and 440 + 125. The offset is 100 by 40 units, which
    // gives 960 and 480.
    DragInSteps(GetParam(), {985, 565}, {50, 20});

    EXPECT_DOUBLE_EQ(note->MyTransform().TranslateX, 960);
    EXPECT_DOUBLE_EQ(note->MyTransform().TranslateY, 480);
    EXPECT_DOUBLE_EQ(LoadedDrawingBook::GetActivePageImageData(note->Id())->TranslateX, 960);
    // Five moves still make one undo step, and the record holds the place before the first of
    // them, not before the last.
    ASSERT_EQ(recorder.UndoCount(), 1);
    EXPECT_DOUBLE_EQ(TopUndo<ImageAlteredRecord>()->ImageData->TranslateX, 860);
    EXPECT_EQ(modified->count(), 1);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorOnThePageDragTest,
                         ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return platform::testing::DeviceName(info.param); });

struct PageWheelCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int delta;
    double scale;
    double rotation;
};

class ImageEditorOnThePageWheelTest : public ImageEditorOnThePageTest,
                                      public ::testing::WithParamInterface<PageWheelCase> {};

// A single notch through the page's layers: the wheel event goes to the viewport and has to reach
// the item under the pointer, not scroll the view.
TEST_P(ImageEditorOnThePageWheelTest, WheelOverTheItemTurnsOrScalesIt) {
    const PageWheelCase& c = GetParam();
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();

    CorePointerWheel({960, 540}, c.delta, c.modifiers);

    EXPECT_NEAR(item->MyTransform().ScaleX, c.scale, 1e-12);
    EXPECT_NEAR(item->MyTransform().Rotation, c.rotation, 1e-12);
    EXPECT_NEAR(LoadedDrawingBook::GetActivePageImageData(item->Id())->Rotation, c.rotation, 1e-12);
    EXPECT_EQ(recorder.UndoCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorOnThePageWheelTest,
                         ::testing::Values(PageWheelCase{"UpTurnsByFive", Qt::NoModifier, 120, 1, 5},
                                           PageWheelCase{"DownWithShiftTurnsBackByOne", Qt::ShiftModifier, -120, 1, -1},
                                           PageWheelCase{"UpWithCtrlScalesUp", Qt::ControlModifier, 120, 1.1, 0},
                                           PageWheelCase{"DownWithCtrlScalesDown", Qt::ControlModifier, -120, 0.9, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class ImageEditorOnThePageOutsideTest : public ImageEditorOnThePageTest,
                                        public ::testing::WithParamInterface<Device> {};

// The click must be noticed as outside although other layers lie above the items. Ending the edit
// hides the edit panel, puts the typed text into the displayed block and commits it to the page's
// data.
TEST_P(ImageEditorOnThePageOutsideTest, ClickBesideEveryItemEndsTheEditAndCommitsTheText) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EnterImageEditing();
    editor->AddNewStickyNote();
    ASSERT_TRUE(WaitUntil([&] { return editor->IsEditingItem(); }));
    ImageLayerItem* note = editor->GetAllCanvasImages().first();
    QTest::keyClicks(view.get(), QStringLiteral("Buy milk"));

    Click(GetParam(), {200, 200});

    EXPECT_FALSE(note->IsEditing);
    EXPECT_FALSE(note->NoteEditor()->IsEditPanelShown());
    EXPECT_EQ(note->NoteEditor()->NoteTextBlock()->Text(), QStringLiteral("Buy milk"));
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(note->Id())->NoteText, QStringLiteral("Buy milk"));
    // The placing of the note and the change of its text; the click itself adds no step.
    ASSERT_EQ(recorder.UndoCount(), 2);
    EXPECT_EQ(TopUndo<NoteAlteredRecord>()->ImageData->NoteText, QStringLiteral("New Note"));
    // The click ends the edit and nothing more: the note stays where it was.
    EXPECT_DOUBLE_EQ(note->MyTransform().TranslateX, 835);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorOnThePageOutsideTest,
                         ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return platform::testing::DeviceName(info.param); });

} // namespace
} // namespace mq
