/*
 * Stacking order, movement locks and note colour of items on the active page are changed here,
 * each on the visible control and, apart from the colour, in the page's stored item too. The four
 * depth commands work out a new depth from the page's list or from the neighbouring items, then
 * hand it to ChangeDepth, which applies and records it. The lock methods pair a manipulation mode
 * on SelectedImage with flags in the page data, and the flags decide the mode again when one lock
 * is lifted.
 */
#include "book/ColorUtils.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/ImageEditor.h"

#include <algorithm>
#include <limits>

namespace mq {

using platform::ManipulationMode;

namespace {

constexpr int DepthWithoutItems = 40;

} // namespace

// The shared last step of the depth commands. It dereferences the item at once, so callers must
// have ruled out null.
void ImageEditor::ChangeDepth(ImageLayerItem* item, int z) {
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(item->Id());
    // The depth lives in the page's item as well as on screen; an item the
    // page does not hold has no depth to change.
    if (!data)
        return;
    // Read before SetZIndex overwrites it; the record needs the former depth, while the transform
    // is unchanged by this method and can be read afterwards.
    const int old = item->ZIndex();
    data->Zindex = z;
    item->SetZIndex(z);
    RecordFromUserChange(std::make_shared<ImageAlteredRecord>(ActivePageId(), item->Id(), item->MyTransform(), old));
}

void ImageEditor::BringImageToFront(ImageLayerItem* item) {
    if (!item)
        return;
    const QList<int> depths = LoadedDrawingBook::GetActivePageZindexList();
    const int top = depths.isEmpty() ? DepthWithoutItems : *std::max_element(depths.begin(), depths.end());
    // Depths 3, 7 and 7 give 8, and a page without depths gives 41.
    ChangeDepth(item, top + 1);
}

void ImageEditor::SendImageToBack(ImageLayerItem* item) {
    if (!item)
        return;
    const QList<int> depths = LoadedDrawingBook::GetActivePageZindexList();
    const int bottom = depths.isEmpty() ? DepthWithoutItems : *std::min_element(depths.begin(), depths.end());
    // A lowest depth of 40 gives 35, and so does an empty list. The result may be negative.
    ChangeDepth(item, bottom - 5);
}

// An item at 10 overlapped by items at 12 and 15 moves to 13, just past the nearer one. With
// nothing above it the lookup returns 10, so the item still rises to 11 and a record is still
// made.
void ImageEditor::BringImageForward(ImageLayerItem* item) {
    if (!item)
        return;
    ChangeDepth(item, GetNextHighestZindex(item, item->ZIndex()) + 1);
}

// The mirror of BringImageForward: at 10 with overlapping items at 8 and 4 the item moves to 7,
// and with nothing below it to 9.
void ImageEditor::SentImageBack(ImageLayerItem* item) {
    if (!item)
        return;
    ChangeDepth(item, GetNextLowestZindex(item, item->ZIndex()) - 1);
}

// Compares bounding rectangles, not visible pixels, and leaves out the item itself. A null item
// yields an empty list.
QList<ImageLayerItem*> ImageEditor::GetAllIntersectingImages(ImageLayerItem* item) const {
    QList<ImageLayerItem*> found;
    if (!item)
        return found;
    const QRectF bounds = GetVisualBounds(item);
    for (ImageLayerItem* other : GetAllCanvasImages()) {
        if (other != item && GetVisualBounds(other).intersects(bounds))
            found.append(other);
    }
    return found;
}

// Finds the smallest depth strictly above z. Items elsewhere on the canvas count only if nothing
// overlaps the item at all; if overlapping items exist but none is higher, z comes back unchanged.
int ImageEditor::GetNextHighestZindex(ImageLayerItem* item, int z) const {
    QList<ImageLayerItem*> candidates = GetAllIntersectingImages(item);
    if (candidates.isEmpty())
        candidates = GetAllCanvasImages();
    // The search starts at the largest int and narrows with each match. The separate flag tells a
    // real match at that value from no match.
    int next = std::numeric_limits<int>::max();
    bool found = false;
    for (const ImageLayerItem* candidate : std::as_const(candidates)) {
        const int depth = candidate->ZIndex();
        if (depth > z && depth <= next) {
            next = depth;
            found = true;
        }
    }
    return found ? next : z;
}

// Finds the largest depth strictly below z, with the same choice of candidates as
// GetNextHighestZindex and the same return of z when there is none.
int ImageEditor::GetNextLowestZindex(ImageLayerItem* item, int z) const {
    QList<ImageLayerItem*> candidates = GetAllIntersectingImages(item);
    if (candidates.isEmpty())
        candidates = GetAllCanvasImages();
    int next = std::numeric_limits<int>::min();
    bool found = false;
    for (const ImageLayerItem* candidate : std::as_const(candidates)) {
        const int depth = candidate->ZIndex();
        if (depth < z && depth >= next) {
            next = depth;
            found = true;
        }
    }
    return found ? next : z;
}

void ImageEditor::LockItem() {
    if (!SelectedImage)
        return;
    SelectedImage->SetManipulationMode(ManipulationMode::None);
    if (const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(SelectedImage->Id()))
        data->IsPinned = true;
}

void ImageEditor::LockRotateItem() {
    if (!SelectedImage)
        return;
    SelectedImage->SetManipulationMode(ManipulationMode::TranslateX | ManipulationMode::TranslateY |
                                       ManipulationMode::Scale);
    if (const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(SelectedImage->Id()))
        data->IsRotationDisabled = true;
}

void ImageEditor::UnLockSelectedImage(LockType type) {
    if (!SelectedImage)
        return;
    // Starts from full freedom, then narrows it again by whatever flags are left. With both locks
    // set and Pinned lifted, the item can be moved and scaled but not rotated.
    SelectedImage->SetManipulationMode(ManipulationMode::TranslateX | ManipulationMode::TranslateY |
                                       ManipulationMode::Rotate | ManipulationMode::Scale);
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(SelectedImage->Id());
    if (!data)
        return;
    if (type == LockType::Pinned)
        data->IsPinned = false;
    else if (type == LockType::RotateDisabled)
        data->IsRotationDisabled = false;
    // The lock that remains decides, pinning before rotation.
    if (data->IsRotationDisabled)
        SelectedImage->SetManipulationMode(ManipulationMode::TranslateX | ManipulationMode::TranslateY |
                                           ManipulationMode::Scale);
    // Tested last so that a pinned item ends with no manipulation even if its rotation lock has
    // just set a wider mode.
    if (data->IsPinned)
        SelectedImage->SetManipulationMode(ManipulationMode::None);
}

// The pair holds pinning first and the rotation lock second; both are false without a selection or
// stored data.
std::pair<bool, bool> ImageEditor::GetSelectedImageLockValues() const {
    if (!SelectedImage)
        return {false, false};
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(SelectedImage->Id());
    if (!data)
        return {false, false};
    return {data->IsPinned, data->IsRotationDisabled};
}

void ImageEditor::SetNoteColor(const QString& name) {
    ImageLayerItem* note = SelectedImage;
    if (!note || !note->MyData || note->MyData->LayerContentType != ImageLayerContentType::Note)
        return;
    auto record = std::make_shared<NoteAlteredRecord>();
    record->PageId = ActivePageId();
    // The record is filled before the colour changes, so it carries the old colour for undo.
    record->ImageData = RecordCopy(*note->MyData, DepthOf(note));
    RecordFromUserChange(record);
    note->SetNoteColor(ColorUtils::NoteBackground(name));
}

} // namespace mq
