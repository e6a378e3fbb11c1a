/*
 * Applies undo and redo records to the images and notes of the active page. StateChange queues the
 * records that concern this layer, and one coroutine takes them off the queue in order, passing
 * each to the handler for its kind. A handler looks up the item on the canvas and its data in the
 * book, drops the record if they don't fit, and otherwise changes both and hands an inverse record
 * to RecordFromStateChange. The handlers that wait for storage check after each wait that the
 * editor still exists.
 */
#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Controls/NoteEditControl.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/SafeName.h"
#include "platform/ui/Canvas.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QLoggingCategory>
#include <chrono>

Q_LOGGING_CATEGORY(lcImageUndo, "mq.canvas.images.undo")

namespace mq {

namespace {

// The kinds this editor applies; ImageMoved and TextChanged are only dropped.
bool IsImageLayerKind(StateRecorded kind) {
    // Without a default label, a compiler that checks switches can point out a kind added later;
    // until it is listed here, StateChange ignores it.
    switch (kind) {
    case StateRecorded::ImageAltered:
    case StateRecorded::ImageAdded:
    case StateRecorded::ImageRemoved:
    case StateRecorded::ImageMoved:
    case StateRecorded::TextChanged:
    case StateRecorded::NoteAltered:
        return true;
    case StateRecorded::InkStroke:
    case StateRecorded::Background:
        break;
    }
    return false;
}

} // namespace

void ImageEditor::StateChange(const StateChangeEventArgs& e) {
    if (!e.Record || !IsImageLayerKind(e.Record->Kind))
        return;
    // Queued before the flag is looked at, so a record that arrives while another one waits is
    // picked up by the loop already running.
    _pendingStateChanges.append(e);
    if (_applyingStateChanges)
        return;
    // Runs at once up to the first record's first wait, as the recorder expects.
    platform::FireAndForget(RunStateChanges(), "applying an image layer undo record");
}

QCoro::Task<void> ImageEditor::RunStateChanges() {
    // The editor can be destroyed during a wait, so every use of a member after one is guarded by
    // this pointer.
    QPointer<ImageEditor> self(this);
    _applyingStateChanges = true;
    _stateChangesDone = std::make_shared<QPromise<void>>();
    _stateChangesDone->start();
    // This copy keeps the promise alive if the editor goes away, so that finish() below still
    // releases whoever waits on it.
    const std::shared_ptr<QPromise<void>> done = _stateChangesDone;
    // One record after another: an addition that waits for the disk must not
    // interleave with the record after it.
    while (self && !_pendingStateChanges.isEmpty()) {
        const StateChangeEventArgs next = _pendingStateChanges.takeFirst();
        // A record that throws costs just itself: were the exception to leave the loop,
        // _applyingStateChanges would stay true and later records would queue up without being
        // applied.
        try {
            co_await ApplyStateChange(next);
        } catch (...) {
            qCWarning(lcImageUndo) << "an undo record could not be applied:" << platform::CurrentExceptionText();
        }
    }
    // Cleared before finish(), so a resumed waiter finds either no promise or that of a newer run,
    // not the one it has just waited for.
    if (self) {
        _applyingStateChanges = false;
        _stateChangesDone.reset();
    }
    done->finish();
}

// Returns at once when nothing is being applied. It loops because a new run may have started by
// the time the waiter resumes.
QCoro::Task<void> ImageEditor::WaitForStateChanges() {
    QPointer<ImageEditor> self(this);
    while (self && _stateChangesDone) {
        const QFuture<void> done = _stateChangesDone->future();
        co_await done;
    }
}

QCoro::Task<void> ImageEditor::ApplyStateChange(StateChangeEventArgs e) {
    QPointer<ImageEditor> self(this);
    // Null for a missing record and for one that is not an ImageRecord; both then count as not
    // applicable.
    const auto record = std::dynamic_pointer_cast<ImageRecord>(e.Record);
    // The main page shows a record's page before handing it over; a record
    // of any other page, or one without its item, is dropped unapplied.
    const bool applicable =
        record && record->ImageData && !record->PageId.isEmpty() && record->PageId == ActivePageId();
    if (applicable) {
        switch (record->Kind) {
        case StateRecorded::ImageAltered:
            ApplyImageAltered(*record, e.Type);
            break;
        case StateRecorded::ImageAdded:
            co_await ApplyImageAdded(record, e.Type);
            break;
        case StateRecorded::ImageRemoved:
            co_await ApplyImageRemoved(record, e.Type);
            break;
        case StateRecorded::NoteAltered:
            ApplyNoteAltered(*record, e.Type);
            break;
        default:
            break;
        }
    } else if (e.Record && e.Record->Kind != StateRecorded::ImageMoved &&
               e.Record->Kind != StateRecorded::TextChanged) {
        qCDebug(lcImageUndo) << "undo record of kind" << static_cast<int>(e.Record->Kind) << "dropped";
    }
    // Also reached for dropped records, so listeners hear of the end either way.
    if (self)
        emit OnImageEditingFinshed(nullptr);
}

void ImageEditor::ApplyImageAltered(const ImageRecord& record, StateRecordType type) {
    const ImageData& d = *record.ImageData;
    ImageLayerItem* item = GetItemById(d.Id);
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(d.Id);
    if (!item || !data) {
        qCDebug(lcImageUndo) << "item" << d.Id << "not shown: its change is dropped";
        return;
    }
    // The inverse must be taken before the item changes. With the item at depth 3 and the record
    // holding 1, the inverse keeps 3 and the item then goes to 1.
    RecordFromStateChange(
        std::make_shared<ImageAlteredRecord>(record.PageId, d.Id, item->MyTransform(), item->ZIndex()), type);
    const platform::CompositeTransform restored = d.GetTransform();
    item->SetMyTransform(restored);
    item->SetZIndex(d.Zindex);
    // The book's data gets the same transform and depth as the item, or the two would disagree
    // about where the image lies.
    LoadedDrawingBook::UpdateActivePageImageTransform(d.Id, restored);
    data->Zindex = d.Zindex;
}

// Reverses an addition by taking the item off the canvas and the page, then records a removal as
// the inverse.
QCoro::Task<void> ImageEditor::ApplyImageAdded(std::shared_ptr<ImageRecord> record, StateRecordType type) {
    QPointer<ImageEditor> self(this);
    const ImageDataPtr d = record->ImageData;
    QPointer<ImageLayerItem> item = GetItemById(d->Id);
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(d->Id);
    if (!item || !data) {
        // Pushing the inverse would have a redo bring back an item this undo never took away.
        qCDebug(lcImageUndo) << "item" << d->Id << "not shown: its removal is dropped";
        co_return;
    }
    // Fetched before DiscardControl, because the media check below needs the item's data after its
    // control is gone.
    const ImageDataPtr shown = item->MyData;
    if (IsEnabled)
        RemoveEvents(item);
    DiscardControl(item);
    co_await LoadedDrawingBook::RemoveImageDataFromActivePage(data);
    if (!self)
        co_return;
    if (shown && shown->LayerContentType == ImageLayerContentType::AV) {
        // An unusable name skips just the file step; the item is still removed and the inverse
        // still recorded.
        if (platform::SafeName(shown->AvFileName)) {
            co_await LoadedDrawingBook::RemoveFile(record->PageId, shown->AvFileName);
            if (!self)
                co_return;
        } else {
            qCDebug(lcImageUndo) << "media file name not usable:" << shown->AvFileName;
        }
    }
    auto inverse = std::make_shared<ImageRemovedRecord>();
    inverse->PageId = record->PageId;
    inverse->ImageData = RecordCopy(*d, d->Zindex);
    RecordFromStateChange(inverse, type);
}

QCoro::Task<void> ImageEditor::ApplyImageRemoved(std::shared_ptr<ImageRecord> record, StateRecordType type) {
    QPointer<ImageEditor> self(this);
    const ImageDataPtr d = record->ImageData;
    // Brought back once: an item of that id already there is not doubled.
    if (GetItemById(d->Id) || LoadedDrawingBook::GetActivePageImageData(d->Id)) {
        qCDebug(lcImageUndo) << "item" << d->Id << "is already shown: its return is dropped";
        co_return;
    }
    co_await LoadedDrawingBook::AddImageDataToActivePage(d);
    if (!self)
        co_return;
    if (d->LayerContentType == ImageLayerContentType::AV) {
        if (platform::SafeName(d->AvFileName)) {
            co_await LoadedDrawingBook::MoveFileToPage(record->PageId, d->AvFileName);
            if (!self)
                co_return;
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            if (!self)
                co_return;
        } else {
            qCDebug(lcImageUndo) << "media file name not usable:" << d->AvFileName;
        }
    }
    // The control is made after the awaited file move, so a media item does not appear before that
    // step is done.
    AddImageDataToCanvas(d);
    auto inverse = std::make_shared<ImageAddRecord>();
    inverse->PageId = record->PageId;
    // The inverse takes a RecordCopy because d itself has been handed to the page and the canvas.
    inverse->ImageData = RecordCopy(*d, d->Zindex);
    RecordFromStateChange(inverse, type);
    if (platform::SafeName(d->Id))
        LoadedDrawingBook::SaveImageForPage(ActivePageId(), d);
}

void ImageEditor::ApplyNoteAltered(const ImageRecord& record, StateRecordType type) {
    const ImageData& d = *record.ImageData;
    ImageLayerItem* item = GetItemById(d.Id);
    const ImageDataPtr stored = LoadedDrawingBook::GetActivePageImageData(d.Id);
    if (!item || !item->MyData || !stored) {
        qCDebug(lcImageUndo) << "note" << d.Id << "not shown: its change is dropped";
        return;
    }
    auto inverse = std::make_shared<NoteAlteredRecord>();
    inverse->PageId = record.PageId;
    // Copied from the stored note before SaveNoteDataForActivePage runs, while it still has the
    // state to return to.
    inverse->ImageData = RecordCopy(*stored, DepthOf(item));
    RecordFromStateChange(inverse, type);

    // The page's own item takes the restored text, colour, size and transform,
    // and the control and its editor show that very item: a copy in their
    // hands would leave every later drag, grip and duplicate to the copy.
    LoadedDrawingBook::SaveNoteDataForActivePage(d);
    LoadedDrawingBook::UpdateActivePageImageTransform(d.Id, d.GetTransform());
    item->MyData = stored;
    if (NoteEditControl* editor = item->NoteEditor())
        editor->MyData = stored;
    // Comes last, once the item and its editor both refer to the stored note.
    item->InitSelf();
}

void ImageEditor::EditedImage_NoteAltered(ImageDataPtr data) {
    auto record = std::make_shared<NoteAlteredRecord>();
    record->PageId = ActivePageId();
    if (data) {
        const ImageLayerItem* item = GetItemById(data->Id);
        const ImageDataPtr stored = LoadedDrawingBook::GetActivePageImageData(data->Id);
        // The book's depth wins, then the item's, then the one passed in: with 4 stored and 0 in
        // data, the record gets 4.
        const int depth = stored ? stored->Zindex : (item ? item->ZIndex() : data->Zindex);
        record->ImageData = RecordCopy(*data, depth);
    }
    // With null data the record goes out without ImageData, and ApplyStateChange would drop such a
    // record if it came back.
    RecordFromUserChange(record);
}

} // namespace mq
