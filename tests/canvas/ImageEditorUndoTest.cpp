/*
 * Drives the image editor through user operations (place, drag, delete, duplicate, edit a note)
 * and checks what undo and redo leave behind. An operation puts a record on the shared recorder;
 * undoing it applies the record and leaves an inverse for redo, while a record that does not fit
 * the page is dropped. Results are compared in the shown item, in the active page's data in memory
 * and in what was written to disk. Disk work can lag behind the calls, so checks of files often
 * first await the page change or drain the persistence queue.
 */
#include "canvas/Controls/NoteEditControl.h"
#include "tests/canvas/ImageEditorTestSupport.h"

#include <QFile>
#include <QImageReader>

namespace mq {
namespace {

using testing::Await;
using testing::ImageEditorTest;

TEST_F(ImageEditorTest, MoveUndoRedoEndsWhereTheMoveLeftIt) {
    // The item's centre is (960, 540), where the drag takes hold. The view shows the page at half
    // size, so (50, 25) pixels move it by (100, 50) page units: 860 becomes 960 and 440 becomes
    // 490.
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    EnterImageEditing();
    Drag({960, 540}, {50, 25});
    ASSERT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);

    Undo();
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateY, 440);
    EXPECT_DOUBLE_EQ(item->MyData->TranslateX, 860);
    // The record changes sides: undo takes it off one stack and puts its inverse on the other, and
    // the redo below reverses that.
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_EQ(recorder.RedoCount(), 1);

    Redo();
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 960);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateY, 490);
    EXPECT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(recorder.RedoCount(), 0);
    EXPECT_EQ(finished->count(), 2);
    // Undo takes the page over on its own; it is no manipulation.
    EXPECT_EQ(modified->count(), 1);

    Await(editor->PageChanging());
    EXPECT_DOUBLE_EQ(Written(item->Id())->TranslateX, 960);
    EXPECT_DOUBLE_EQ(Written(item->Id())->TranslateY, 490);
}

TEST_F(ImageEditorTest, SendToBackUndoneRestoresBothDepths) {
    Place(300, 200);
    Place(300, 200);
    // The three images get the depths 41, 42 and 43 in order of placing, so this one is on top. At
    // the back it gets 36, below both others.
    ImageLayerItem* top = Place(300, 200);
    editor->SendImageToBack(top);
    ASSERT_EQ(top->ZIndex(), 36);

    Undo();
    EXPECT_EQ(top->ZIndex(), 43);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(top->Id())->Zindex, 43);
    Redo();
    EXPECT_EQ(top->ZIndex(), 36);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(top->Id())->Zindex, 36);
}

TEST_F(ImageEditorTest, DeletedImageComesBackOnceWithItsPictureAndDepth) {
    Place(300, 200);
    ImageLayerItem* item = Place(400, 300);
    // Copied before the deletion, because the item pointer is not to be used afterwards; from here
    // on the image is looked up by id.
    const QString id = item->Id();
    Await(editor->DeleteImage(item));
    // The deletion's file work goes through the queue, so the file's absence is asserted only
    // after draining it.
    Await(DrawingPersistence::Queue().Drain());
    ASSERT_FALSE(QFile::exists(PictureFile(id)));
    ASSERT_EQ(WrittenCount(id), 0);

    Undo();
    ImageLayerItem* restored = editor->GetItemById(id);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(PageCount(id), 1);
    EXPECT_EQ(WrittenCount(id), 1);
    EXPECT_EQ(QImageReader(PictureFile(id)).size(), QSize(400, 300));
    EXPECT_EQ(restored->ZIndex(), 42);
    EXPECT_EQ(Written(id)->Zindex, 42);
    EXPECT_EQ(restored->MyData->Image.size(), QSize(400, 300));

    Redo();
    EXPECT_EQ(editor->GetItemById(id), nullptr);
    EXPECT_EQ(PageCount(id), 0);
    EXPECT_EQ(WrittenCount(id), 0);
    EXPECT_FALSE(QFile::exists(PictureFile(id)));
    EXPECT_EQ(editor->GetAllCanvasImages().size(), 1);
}

TEST_F(ImageEditorTest, PlacedImageUndoneLeavesNoTraceAndRedoBringsItBack) {
    ImageLayerItem* item = Place(400, 300);
    const QString id = item->Id();

    Undo();
    EXPECT_TRUE(editor->GetAllCanvasImages().isEmpty());
    EXPECT_EQ(PageCount(id), 0);
    EXPECT_EQ(WrittenCount(id), 0);
    Await(DrawingPersistence::Queue().Drain());
    EXPECT_FALSE(QFile::exists(PictureFile(id)));

    Redo();
    ASSERT_NE(editor->GetItemById(id), nullptr);
    EXPECT_EQ(editor->GetItemById(id)->ZIndex(), 41);
    EXPECT_EQ(Written(id)->Zindex, 41);
    Await(DrawingPersistence::Queue().Drain());
    EXPECT_EQ(QImageReader(PictureFile(id)).size(), QSize(400, 300));
}

TEST_F(ImageEditorTest, DeletedMediaFileWaitsInTheTemporaryFolderForUndo) {
    const QString source = testing::DataDir() + QStringLiteral("/clip.mp4");
    testing::WriteFile(source, "media bytes");
    Await(editor->AddNewAvToPage(platform::StorageFile(source)));
    // value(0) yields null on an empty list, so a failed import ends at the assertion below
    // instead of reading past the list.
    ImageLayerItem* item = editor->GetAllCanvasImages().value(0);
    ASSERT_NE(item, nullptr);
    const QString id = item->Id();
    const QString name = item->MyData->AvFileName;
    const QString inPage = PageFolder() + QLatin1Char('/') + name;

    // Deleting moves the media file from the page folder to the temporary folder under the same
    // name. Undo moves it back from there, so afterwards the temporary folder no longer has it.
    Await(editor->DeleteImage(item));
    EXPECT_FALSE(QFile::exists(inPage));
    EXPECT_EQ(testing::ReadFile(TempFile(name)), "media bytes");
    EXPECT_EQ(WrittenCount(id), 0);

    Undo();
    EXPECT_EQ(testing::ReadFile(inPage), "media bytes");
    EXPECT_FALSE(QFile::exists(TempFile(name)));
    ASSERT_NE(editor->GetItemById(id), nullptr);
    EXPECT_EQ(editor->GetItemById(id)->MyData->AvFileName, name);
    EXPECT_EQ(WrittenCount(id), 1);
}

TEST_F(ImageEditorTest, ItemRestoredInImageEditingIsAttachedOnce) {
    // With image editing on from the start, the undo below restores the item while the mode is
    // active and has to attach it to the drag handling itself.
    EnterImageEditing();
    ImageLayerItem* item = Place(200, 200);
    const QString id = item->Id();
    Await(editor->DeleteImage(item));
    Undo();
    ImageLayerItem* restored = editor->GetItemById(id);
    ASSERT_NE(restored, nullptr);

    Drag({960, 540}, {50, 0});

    // The image sits centred at 860, and 50 pixels are 100 page units, hence 960. An item attached
    // twice would handle the drag twice and show a larger move or a second manipulation.
    EXPECT_DOUBLE_EQ(restored->MyTransform().TranslateX, 960);
    EXPECT_EQ(modified->count(), 1);
}

enum class Kind { Image, Note, Media };

class ImageEditorDuplicateTest : public ImageEditorTest, public ::testing::WithParamInterface<Kind> {};

// Duplicating records two steps: adding the copy, then raising it to the top. The first undo
// therefore only lowers the copy and the second removes it. With the original at (500, 300) and
// the highest depth at 47, the copy is expected at (600, 400) with depth 48.
TEST_P(ImageEditorDuplicateTest, CopyLiesOffsetAboveEveryItemAndTakesTwoUndos) {
    ImageDataPtr data;
    switch (GetParam()) {
    case Kind::Image:
        data = Item({500, 300, 300, 200}, 41);
        break;
    case Kind::Note:
        data = Item({500, 300, 250, 250}, 41, ImageLayerContentType::Note);
        break;
    case Kind::Media:
        data = Item({500, 300, 600, 400}, 41, ImageLayerContentType::AV);
        data->AvFileName = QStringLiteral("clip.mp4");
        testing::WriteFile(PageFolder() + QStringLiteral("/clip.mp4"), "media bytes");
        break;
    }
    ImageLayerItem* original = Show(data);
    // Tells a copy above every item from one merely above its original: the latter could lie at
    // 42, but 48 is expected.
    Show(Item({1500, 800, 100, 100}, 47));
    EnterImageEditing();

    if (GetParam() == Kind::Note)
        Await(editor->DuplicateNote(original));
    else
        Await(editor->DuplicateImage(original));

    ASSERT_EQ(editor->GetAllCanvasImages().size(), 3);
    ImageLayerItem* copy = editor->GetAllCanvasImages().last();
    const QString copyId = copy->Id();
    EXPECT_NE(copyId, original->Id());
    EXPECT_DOUBLE_EQ(copy->MyTransform().TranslateX, 600);
    EXPECT_DOUBLE_EQ(copy->MyTransform().TranslateY, 400);
    EXPECT_DOUBLE_EQ(copy->Width(), original->Width());
    EXPECT_EQ(copy->ZIndex(), 48);
    ASSERT_EQ(PageCount(copyId), 1);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(copyId)->Zindex, 48);
    EXPECT_DOUBLE_EQ(LoadedDrawingBook::GetActivePageImageData(copyId)->TranslateX, 600);
    ASSERT_EQ(recorder.UndoCount(), 2);
    EXPECT_NE(TopUndo<ImageAlteredRecord>(), nullptr);
    if (GetParam() == Kind::Media) {
        // The copy has a file of its own, with another name and the same bytes. With a shared
        // file, deleting one item would take the media from the other.
        EXPECT_NE(copy->MyData->AvFileName, data->AvFileName);
        EXPECT_EQ(testing::ReadFile(PageFolder() + QLatin1Char('/') + copy->MyData->AvFileName), "media bytes");
    }
    if (GetParam() == Kind::Image) {
        // The copy is attached like any other item: a drag moves it.
        Drag({700, 500}, {50, 0});
        // 600 plus 50 pixels at two page units each gives 700. The undo then removes the drag's
        // record, so that the duplication's two records are on top again for the steps below.
        EXPECT_DOUBLE_EQ(copy->MyTransform().TranslateX, 700);
        Undo();
        ASSERT_EQ(recorder.UndoCount(), 2);
    }

    Undo();
    // The same item object stays on the page and only gets back the depth it had before the raise,
    // which is below the original's 41.
    EXPECT_EQ(editor->GetItemById(copyId), copy);
    EXPECT_LT(copy->ZIndex(), 41);
    Undo();
    EXPECT_EQ(editor->GetItemById(copyId), nullptr);
    EXPECT_EQ(PageCount(copyId), 0);
    EXPECT_EQ(editor->GetAllCanvasImages().size(), 2);
    EXPECT_EQ(PageCount(original->Id()), 1);
}

INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorDuplicateTest, ::testing::Values(Kind::Image, Kind::Note, Kind::Media),
                         [](const auto& info) {
                             return std::string(info.param == Kind::Image  ? "Image"
                                                : info.param == Kind::Note ? "Note"
                                                                           : "Media");
                         });

TEST_F(ImageEditorTest, WheelStepUndoneByThePageEdgeStillLeavesAStep) {
    // Only its right inset corners are on the page, 5 units from the edge.
    ImageLayerItem* item = Show(Item({-145, 400, 200, 200}, 41));
    EnterImageEditing();

    // The item's right side is at -145 + 200 = 55, and its inset corners lie 50 units further in,
    // at 5. Shrinking pulls them to the left and off the page, so the item is put back as it was.
    // The step is still recorded, and undoing it changes nothing visible.
    Wheel({0, 500}, -120, Qt::ControlModifier);

    EXPECT_DOUBLE_EQ(item->MyTransform().ScaleX, 1);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, -145);
    ASSERT_EQ(recorder.UndoCount(), 1);
    Undo();
    EXPECT_DOUBLE_EQ(item->MyTransform().ScaleX, 1);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, -145);
    EXPECT_EQ(recorder.RedoCount(), 1);
}

TEST_F(ImageEditorTest, MovedRecordIsDroppedWithoutEffect) {
    ImageLayerItem* item = Show(Item({860, 440, 200, 200}, 41));
    auto moved = std::make_shared<ImageMovedRecord>();
    moved->PageId = PageId();
    // The payload differs from the shown item in place, size and depth, but carries its id and
    // page. That leaves the record's kind as the reason for dropping it, and applying it would
    // fail the checks below.
    moved->ImageData = Item({0, 0, 50, 50}, 3);
    moved->ImageData->Id = item->Id();
    editor->RecordFromUserChange(moved);

    Undo();

    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_EQ(recorder.RedoCount(), 0);
    EXPECT_DOUBLE_EQ(item->MyTransform().TranslateX, 860);
    EXPECT_EQ(item->ZIndex(), 41);
    EXPECT_EQ(finished->count(), 1);
}

// Records that name an item that is not shown, or another page, are dropped:
// no change and no inverse, so a redo cannot make something up.
struct StaleCase {
    const char* name;
    StateRecorded kind;
    bool otherPage;
};

class ImageEditorStaleRecordTest : public ImageEditorTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(ImageEditorStaleRecordTest, IsDroppedWithoutChangeOrInverse) {
    const StaleCase& c = GetParam();
    ImageLayerItem* shown = Show(Item({860, 440, 200, 200}, 41));
    // On another page the record names the shown item, so only its page keeps
    // it from applying; an item to bring back is one that is not shown.
    ImageDataPtr payload = Item({100, 100, 300, 300}, 42);
    // A removed record keeps its own id even for another page. If it named the shown item, it
    // could also be dropped because that item is already there, and the page check would go
    // untested.
    if (c.otherPage && c.kind != StateRecorded::ImageRemoved)
        payload->Id = shown->Id();
    std::shared_ptr<ImageRecord> record;
    switch (c.kind) {
    case StateRecorded::ImageAltered:
        record = std::make_shared<ImageAlteredRecord>(PageId(), payload->Id, payload->GetTransform(), 42);
        break;
    case StateRecorded::ImageAdded:
        record = std::make_shared<ImageAddRecord>();
        break;
    case StateRecorded::ImageRemoved:
        record = std::make_shared<ImageRemovedRecord>();
        break;
    default:
        record = std::make_shared<NoteAlteredRecord>();
        break;
    }
    // Set after the switch, because the altered record got the active page's id in its constructor
    // and must lose it in the other-page case.
    record->PageId = c.otherPage ? QStringLiteral("0123456789abcdef0123456789abcdef") : PageId();
    if (!record->ImageData)
        record->ImageData = payload;
    editor->RecordFromUserChange(record);

    Undo();

    EXPECT_EQ(recorder.RedoCount(), 0);
    EXPECT_EQ(editor->GetAllCanvasImages(), QList<ImageLayerItem*>{shown});
    EXPECT_EQ(LoadedDrawingBook::Book->ActivePage()->Images.size(), 1);
    EXPECT_DOUBLE_EQ(shown->MyTransform().TranslateX, 860);
    EXPECT_EQ(shown->ZIndex(), 41);
    EXPECT_EQ(finished->count(), 1);
}

// A removed record on the active page for an item not shown is left out here: that is the ordinary
// undo of a deletion and does apply.
INSTANTIATE_TEST_SUITE_P(ImageEditor, ImageEditorStaleRecordTest,
                         ::testing::Values(StaleCase{"AlteredItemNotShown", StateRecorded::ImageAltered, false},
                                           StaleCase{"AddedItemNotShown", StateRecorded::ImageAdded, false},
                                           StaleCase{"NoteNotShown", StateRecorded::NoteAltered, false},
                                           StaleCase{"AlteredOnAnotherPage", StateRecorded::ImageAltered, true},
                                           StaleCase{"RemovedFromAnotherPage", StateRecorded::ImageRemoved, true},
                                           StaleCase{"AddedOnAnotherPage", StateRecorded::ImageAdded, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageEditorTest, RemovedRecordOfAnItemStillShownDoesNotDoubleIt) {
    ImageLayerItem* item = Place(300, 200);
    auto removed = std::make_shared<ImageRemovedRecord>();
    removed->PageId = PageId();
    // A duplicate gives the record data of its own. It lies above the record left by Place, so the
    // undo meets it first.
    removed->ImageData = item->MyData->Duplicate();
    editor->RecordFromUserChange(removed);

    Undo();

    EXPECT_EQ(PageCount(item->Id()), 1);
    EXPECT_EQ(editor->GetAllCanvasImages().size(), 1);
    EXPECT_EQ(recorder.RedoCount(), 0);
}

TEST_F(ImageEditorTest, UndosHandedOverAtOnceAreAppliedOneAfterAnother) {
    ImageLayerItem* item = Place(300, 200);
    const QString id = item->Id();
    Await(editor->DeleteImage(item));

    // The second undo arrives while the first still waits for the disk.
    recorder.Undo();
    // Called on the recorder directly, with no wait in between. The first undo restores the
    // deleted image and the second takes back its placement, so it needs the restored item;
    // overlapping them could leave the image on the page.
    recorder.Undo();
    Await(editor->WaitForStateChanges());
    ASSERT_TRUE(WaitUntil([&] { return finished->count() == 2; }));
    // Waiting on after the second finish gives late work time to show, such as a delayed save or a
    // third finish.
    Await(DrawingPersistence::Queue().Drain());
    Settle();

    EXPECT_EQ(editor->GetItemById(id), nullptr);
    EXPECT_EQ(PageCount(id), 0);
    EXPECT_EQ(WrittenCount(id), 0);
    EXPECT_EQ(finished->count(), 2);
    ASSERT_EQ(recorder.RedoCount(), 2);
    // A kind names what was done to the image, and applying the record does the opposite. The
    // first undo added the image and left ImageAdded; the second removed it and left ImageRemoved
    // on top. Redo takes from the top, so the image comes back first and then goes again.
    EXPECT_EQ(recorder.RedoRecords().first()->Kind, StateRecorded::ImageAdded);
    EXPECT_EQ(recorder.RedoRecords().last()->Kind, StateRecorded::ImageRemoved);

    Redo();
    ASSERT_NE(editor->GetItemById(id), nullptr);
    EXPECT_EQ(PageCount(id), 1);
    Redo();
    EXPECT_EQ(editor->GetItemById(id), nullptr);
    EXPECT_EQ(PageCount(id), 0);
    Await(DrawingPersistence::Queue().Drain());
    EXPECT_FALSE(QFile::exists(PictureFile(id)));
}

TEST_F(ImageEditorTest, NoteTextChangeUndoneAndRedone) {
    const ImageDataPtr data = Item({860, 440, 250, 250}, 44, ImageLayerContentType::Note);
    data->NoteText = QStringLiteral("old");
    ImageLayerItem* note = Show(data);
    // Outside image editing the editor does not listen to the note.
    emit note->NoteAltered(data->Duplicate());
    EXPECT_EQ(recorder.UndoCount(), 0);
    EnterImageEditing();

    // What the note control does when its editing stops with a new text.
    emit note->NoteAltered(note->MyData->Duplicate());
    // The text changes only after the signal, whose duplicate still holds the old text and becomes
    // the undo record. In the other order the record would hold the new text and undo would
    // restore nothing.
    note->MyData->NoteText = QStringLiteral("new");
    LoadedDrawingBook::SaveNoteDataForActivePage(*note->MyData);
    const auto record = TopUndo<NoteAlteredRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ImageData->Zindex, 44);

    Undo();
    EXPECT_EQ(note->MyData->NoteText, QStringLiteral("old"));
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(data->Id)->NoteText, QStringLiteral("old"));
    Await(editor->PageChanging());
    EXPECT_EQ(Written(data->Id)->NoteText, QStringLiteral("old"));
    EXPECT_EQ(Written(data->Id)->Zindex, 44);

    Redo();
    EXPECT_EQ(note->MyData->NoteText, QStringLiteral("new"));
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(data->Id)->NoteText, QStringLiteral("new"));
    EXPECT_EQ(note->ZIndex(), 44);
}

// After a note change is undone or redone, the note's control and the page
// keep one record between them, so whatever comes next reaches both.
enum class NextStep { DragThenEditUndone, LeftGripResize, DragThenDuplicate };

struct RestoredNoteCase {
    const char* name;
    bool redone;
    NextStep next;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RestoredNoteCase. Without it, a parameter would be printed as raw bytes.
void PrintTo(const RestoredNoteCase& c, std::ostream* out) {
    *out << c.name;
}

// Gives each case the same start and the means to inspect the page's record. Image editing is
// entered before the text changes, since the editor listens to notes only in that mode.
class ImageEditorRestoredNoteTest : public ImageEditorTest, public ::testing::WithParamInterface<RestoredNoteCase> {
protected:
    // A note at (860, 440) whose text was changed through its control, then
    // undone (and redone), in image editing.
    ImageLayerItem* ChangedAndRestoredNote() {
        const ImageDataPtr data = Item({860, 440, 250, 250}, 44, ImageLayerContentType::Note);
        data->NoteText = QStringLiteral("old");
        ImageLayerItem* note = Show(data);
        EnterImageEditing();
        note->NoteEditor_TextUpdated(QStringLiteral("new"));
        Undo();
        if (GetParam().redone)
            Redo();
        return note;
    }

    // Hands out the page's own shared record and not a copy, so a test can compare its address as
    // well as its values.
    static ImageDataPtr Stored(const ImageLayerItem* note) {
        return LoadedDrawingBook::GetActivePageImageData(note->Id());
    }

    // A grip's delta is in screen units.
    static void ResizeByLeftGrip(ImageLayerItem* note, double dx) {
        platform::ManipulationStartedRoutedEventArgs started;
        platform::ManipulationDeltaRoutedEventArgs delta;
        delta.Delta.Translation = QPointF(dx, 0);
        platform::ManipulationCompletedRoutedEventArgs completed;
        note->NoteEditor()->ResizeHandel_ManipulationStarted(NoteGrip::Left, started);
        note->NoteEditor()->ResizeHandel_ManipulationDelta(NoteGrip::Left, delta);
        note->NoteEditor()->ResizeHandel_ManipulationCompleted(NoteGrip::Left, completed);
    }
};

TEST_P(ImageEditorRestoredNoteTest, NextChangeReachesThePageRecord) {
    ImageLayerItem* note = ChangedAndRestoredNote();
    const QString id = note->Id();
    ASSERT_EQ(note->MyData->NoteText, QString::fromLatin1(GetParam().redone ? "new" : "old"));
    ASSERT_EQ(Stored(note)->NoteText, note->MyData->NoteText);

    switch (GetParam().next) {
    case NextStep::DragThenEditUndone:
        // 50 pixels right and 25 down move the note by 100 and 50 page units.
        Drag({985, 565}, {50, 25});
        ASSERT_DOUBLE_EQ(note->MyTransform().TranslateX, 960);
        // Puts a text record above the drag's, so the undo takes back only the text. A record
        // holding the position from before the drag would throw the note back to 860.
        note->NoteEditor_TextUpdated(QStringLiteral("newer"));
        Undo();
        // Taking back the text leaves the note where the drag put it.
        EXPECT_DOUBLE_EQ(note->MyTransform().TranslateX, 960);
        EXPECT_DOUBLE_EQ(note->MyTransform().TranslateY, 490);
        EXPECT_DOUBLE_EQ(Stored(note)->TranslateX, 960);
        Await(editor->PageChanging());
        EXPECT_DOUBLE_EQ(Written(id)->TranslateX, 960);
        EXPECT_DOUBLE_EQ(Written(id)->TranslateY, 490);
        break;
    case NextStep::LeftGripResize:
        // 15 pixels left are 30 page units at half size.
        ResizeByLeftGrip(note, -15);
        // The left side moves and the right one stays at 1110: the position becomes 860 - 30 = 830
        // and the width 250 + 30 = 280.
        EXPECT_DOUBLE_EQ(note->MyTransform().TranslateX, 830);
        EXPECT_EQ(Stored(note)->Bounds.Width, 280);
        EXPECT_DOUBLE_EQ(Stored(note)->TranslateX, 830);
        Await(editor->PageChanging());
        EXPECT_DOUBLE_EQ(Written(id)->Width, 280);
        EXPECT_DOUBLE_EQ(Written(id)->TranslateX, 830);
        break;
    case NextStep::DragThenDuplicate: {
        Drag({985, 565}, {50, 25});
        ASSERT_DOUBLE_EQ(note->MyTransform().TranslateX, 960);
        Await(editor->DuplicateNote(note));
        // The note is now at (960, 490) and the copy lies 100 further each way. Working from data
        // that missed the drag would give (960, 540).
        ImageLayerItem* copy = editor->GetAllCanvasImages().last();
        ASSERT_NE(copy, note);
        // Offset from where the note is now.
        EXPECT_DOUBLE_EQ(copy->MyTransform().TranslateX, 1060);
        EXPECT_DOUBLE_EQ(copy->MyTransform().TranslateY, 590);
        EXPECT_DOUBLE_EQ(LoadedDrawingBook::GetActivePageImageData(copy->Id())->TranslateX, 1060);
        break;
    }
    }
    // Addresses are compared, not contents. Two separate records with equal contents would pass
    // value checks and then drift apart, because the next change through the control would reach
    // one and the page would keep the other.
    EXPECT_EQ(note->MyData.get(), Stored(note).get());
}

INSTANTIATE_TEST_SUITE_P(
    ImageEditor, ImageEditorRestoredNoteTest,
    ::testing::Values(RestoredNoteCase{"UndoneThenDragged", false, NextStep::DragThenEditUndone},
                      RestoredNoteCase{"UndoneThenResizedByTheLeftGrip", false, NextStep::LeftGripResize},
                      RestoredNoteCase{"UndoneThenDuplicated", false, NextStep::DragThenDuplicate},
                      RestoredNoteCase{"RedoneThenDragged", true, NextStep::DragThenEditUndone},
                      RestoredNoteCase{"RedoneThenResizedByTheLeftGrip", true, NextStep::LeftGripResize},
                      RestoredNoteCase{"RedoneThenDuplicated", true, NextStep::DragThenDuplicate}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq
