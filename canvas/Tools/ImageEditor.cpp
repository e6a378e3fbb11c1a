/*
 * Keeps the pictures, media items and notes on the image canvas in step with the open book's
 * active page, and records user changes for undo. A gesture arrives either through the movement
 * grid, which finds its target by hit test, or through the handlers attached to an item. Both ways
 * save the transform at the start, apply bounded steps to the control alone, and write the page
 * record and the undo step on completion. Adding and duplicating build an ImageData, give it to
 * the page and show a control for it. Those coroutines hold a QPointer to the editor, because it
 * may be destroyed while they wait.
 */
#include "canvas/Tools/ImageEditor.h"

#include "book/ColorUtils.h"
#include "book/DrawingPersistence.h"
#include "book/FileUtils.h"
#include "book/ImageResizer.h"
#include "book/LoadedDrawingBook.h"
#include "book/TransformUtils.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Controls/NoteEditControl.h"
#include "canvas/MoveUtils.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/SafeName.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/PageView.h"
#include "platform/ui/TextBox.h"
#include "shell/Global.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcImageEditor, "mq.canvas.images")

namespace mq {

using platform::CompositeTransform;
using platform::ManipulationMode;
using platform::ManipulationModes;

namespace {

// The return after the switch serves LockType::None and also any value without a case, so an
// unexpected lock leaves an item fully movable instead of frozen.
ManipulationModes ModeFor(LockType lock) {
    switch (lock) {
    case LockType::Pinned:
        return ManipulationMode::None;
    case LockType::RotateDisabled:
        return ManipulationMode::TranslateX | ManipulationMode::TranslateY | ManipulationMode::Scale;
    case LockType::None:
        break;
    }
    return ManipulationMode::TranslateX | ManipulationMode::TranslateY | ManipulationMode::Rotate |
           ManipulationMode::Scale;
}

// One NaN or infinity in any field fails the test. DoManipulationDelta uses it as the last gate
// before a transform reaches the control.
bool IsFinite(const CompositeTransform& t) {
    return std::isfinite(t.CenterX) && std::isfinite(t.CenterY) && std::isfinite(t.ScaleX) && std::isfinite(t.ScaleY) &&
           std::isfinite(t.Rotation) && std::isfinite(t.TranslateX) && std::isfinite(t.TranslateY);
}

} // namespace

ImageEditor::ImageEditor(platform::InkCanvas* inkCanvas, platform::Canvas* imageCanvas, platform::Canvas* toolCanvas,
                         platform::UIElement* movementGrid, QObject* parent)
    : QObject(parent), _inkCanvas(inkCanvas), _imageCanvas(imageCanvas), _toolCanvas(toolCanvas),
      _movementGrid(movementGrid) {
    // Attached at once, without waiting for a mode event; from then on Global_OnModeChange decides
    // whether the handlers stay.
    AttachMovementGridHandlers(true);
    // A press beside every item ends note editing only if it lands on the
    // canvas: without a background the canvas would be hit on its items alone.
    if (_imageCanvas && !_imageCanvas->Background())
        _imageCanvas->SetBackground(platform::SolidColorBrush{Qt::transparent, 1});
    if (_imageCanvas)
        connect(_imageCanvas, &platform::UIElement::PointerPressed, this,
                [this](platform::PointerRoutedEventArgs& e) { ImageCanvas_PointerPressed(e); });
    connect(&Global::Events(), &GlobalEvents::OnModeChange, this,
            [this](const ModeChangedEventArgs& e) { Global_OnModeChange(e); });
}

ImageEditor::~ImageEditor() {
    // The handlers go with this object; the canvases may already be gone.
    // Whoever still waits for the undo runner is let go.
    if (_stateChangesDone)
        _stateChangesDone->finish();
}

QString ImageEditor::ActivePageId() const {
    return LoadedDrawingBook::Book ? LoadedDrawingBook::Book->ActivePageId() : QString();
}

// Note editing ends on every mode event, before the handlers change. The movement grid moves items
// only in inking mode.
void ImageEditor::Global_OnModeChange(const ModeChangedEventArgs& e) {
    NotifyOutsideTap(nullptr);
    AttachMovementGridHandlers(e.NewMode == MajorMode::InkingMode);
}

// The old connections are dropped first even when attaching, so two inking mode events in a row do
// not leave two sets of handlers, which would apply each drag step twice.
void ImageEditor::AttachMovementGridHandlers(bool attach) {
    for (const QMetaObject::Connection& c : std::as_const(_movementGridHandlers))
        disconnect(c);
    _movementGridHandlers.clear();
    if (!attach || !_movementGrid)
        return;
    _movementGridHandlers
        << connect(_movementGrid, &platform::UIElement::ManipulationStarted, this,
                   [this](platform::ManipulationStartedRoutedEventArgs& e) { MovementGrid_ManipulationStarted(e); })
        << connect(_movementGrid, &platform::UIElement::ManipulationDelta, this,
                   [this](platform::ManipulationDeltaRoutedEventArgs& e) { MovementGrid_ManipulationDelta(e); })
        << connect(
               _movementGrid, &platform::UIElement::ManipulationCompleted, this,
               [this](platform::ManipulationCompletedRoutedEventArgs& e) { MovementGrid_ManipulationCompleted(e); });
}

void ImageEditor::Enable(bool enable) {
    platform::FireAndForget(EnableAsync(enable), "enabling the image layer");
}

QCoro::Task<void> ImageEditor::EnableAsync(bool enable) {
    if (enable) {
        AttachImageEvents();
        co_return;
    }
    // The handlers go before the save is awaited, so a drag on an item cannot change it through
    // them while the save is under way.
    RemoveEvents();
    co_await LoadedDrawingBook::SaveImageDataForPage(ActivePageId());
}

// Ends note editing even when the layer is not enabled; the save and the removal of handlers
// happen only when it is. The page id is read before the wait, so the call must come while the
// page being left is still the active one.
QCoro::Task<void> ImageEditor::PageChanging() {
    // Text typed into a note is committed only when its editing stops.
    NotifyOutsideTap(nullptr);
    if (!IsEnabled)
        co_return;
    QPointer<ImageEditor> self(this);
    co_await LoadedDrawingBook::SaveImageDataForPage(ActivePageId());
    // The editor may have been destroyed during the save, and then its members must not be
    // touched.
    if (self)
        RemoveEvents();
}

// With keepEditing the typed text is committed while the edit panel stays open; without it every
// note is told of an outside tap, which ends the editing.
void ImageEditor::CommitNoteEdits(bool keepEditing) {
    if (!keepEditing) {
        NotifyOutsideTap(nullptr);
        return;
    }
    for (ImageLayerItem* item : GetAllCanvasImages()) {
        NoteEditControl* editor = item->NoteEditor();
        if (!item->MyData || item->MyData->LayerContentType != ImageLayerContentType::Note || !editor ||
            !editor->IsEditPanelShown())
            continue;
        const QString typed = editor->NoteTextBox()->Text();
        // The text block holds the last committed text, so equal texts mean nothing new was typed
        // and no change is reported.
        if (typed == editor->NoteTextBlock()->Text())
            continue;
        // The shown text becomes the committed one, so the end of the edit
        // records only what is typed after this.
        editor->NoteTextBlock()->SetText(typed);
        item->NoteEditor_TextUpdated(typed);
    }
}

void ImageEditor::AttachImageEvents() {
    for (ImageLayerItem* item : GetAllCanvasImages())
        AttachEventsToImage(item);
}

void ImageEditor::RemoveEvents() {
    for (ImageLayerItem* item : GetAllCanvasImages())
        RemoveEvents(item);
    // Controls that left the canvas meanwhile keep no handlers either.
    const QList<const ImageLayerItem*> rest = _itemHandlers.keys();
    // The keys were copied into a list of their own, so each call may erase its entry from the map
    // while this loop runs.
    for (const ImageLayerItem* item : rest)
        RemoveEvents(const_cast<ImageLayerItem*>(item));
}

// The manipulation mode follows the lock as it stands now. A lock set later does not alter the
// mode until this runs again, which is why DoManipulationDelta reads the lock anew at every step.
void ImageEditor::AttachEventsToImage(ImageLayerItem* item) {
    if (!item)
        return;
    // Attached once, however often asked: a restored item must not move twice per drag.
    RemoveEvents(item);
    item->SetManipulationMode(ModeFor(GetImageLockSetting(item)));
    // Indexing creates the entry that marks the item as attached. The reference holds only until
    // the map next changes, so nothing between here and the last connection may add or remove
    // entries.
    QList<QMetaObject::Connection>& handlers = _itemHandlers[item];
    handlers << connect(item, &platform::UIElement::ManipulationStarted, this,
                        [this, item](platform::ManipulationStartedRoutedEventArgs&) { SaveTransform(item); })
             << connect(item, &platform::UIElement::ManipulationDelta, this,
                        [this, item](platform::ManipulationDeltaRoutedEventArgs& e) { DoManipulationDelta(item, e); })
             << connect(
                    item, &platform::UIElement::ManipulationCompleted, this,
                    [this, item](platform::ManipulationCompletedRoutedEventArgs&) { DoManipulationCompleted(item); })
             << connect(item, &platform::UIElement::PointerWheelChanged, this,
                        [this, item](platform::PointerRoutedEventArgs& e) { ImageItem_PointerWheelChanged(item, e); })
             << connect(item, &ImageLayerItem::NoteAltered, this,
                        [this](ImageDataPtr before) { EditedImage_NoteAltered(std::move(before)); })
             << connect(item, &ImageLayerItem::NotifyOutsideTap, this,
                        [this](ImageLayerItem* tapped) { NotifyOutsideTap(tapped); })
             // A later control may be made at the same address: it must not look attached.
             << connect(item, &QObject::destroyed, this, [this, item] { _itemHandlers.remove(item); });
}

// The pointer serves only as a key and is not dereferenced. An item without handlers is left as it
// is, so calling this twice does no harm.
void ImageEditor::RemoveEvents(ImageLayerItem* item) {
    const auto it = _itemHandlers.find(item);
    if (it == _itemHandlers.end())
        return;
    for (const QMetaObject::Connection& c : std::as_const(*it))
        disconnect(c);
    _itemHandlers.erase(it);
}

// Only shows the item: adding the data to the page and recording the undo step are left to the
// caller. The handlers come last, when the control is placed and initialised, and only if the
// layer is enabled. DiscardControl is the counterpart that takes a control away.
void ImageEditor::AddImageDataToCanvas(ImageDataPtr data) {
    if (!data || !_imageCanvas)
        return;
    auto* item = new ImageLayerItem(data);
    item->SetVisibility(platform::Visibility::Visible);
    _imageCanvas->Append(item);
    PositionImage(item, data->Bounds.ToRectF());
    item->SetZIndex(data->Zindex);
    item->InitSelf();
    if (IsEnabled)
        AttachEventsToImage(item);
}

// Sets the layout box before any transform. Dragging, scaling and turning live in the item's
// transform, which stays untouched here.
void ImageEditor::PositionImage(ImageLayerItem* item, const QRectF& rect) {
    item->SetCanvasLeft(rect.x());
    item->SetCanvasTop(rect.y());
    item->SetWidth(rect.width());
    item->SetHeight(rect.height());
}

// Gives the items in the canvas's child order, which SelectedImageAt relies on to settle equal
// depths. Children of other kinds are skipped: both casts yield null for them. The list is built
// anew on each call, so it does not follow later changes of the canvas.
QList<ImageLayerItem*> ImageEditor::GetAllCanvasImages() const {
    QList<ImageLayerItem*> items;
    if (!_imageCanvas)
        return items;
    for (QGraphicsItem* child : _imageCanvas->Children()) {
        if (auto* item = qobject_cast<ImageLayerItem*>(child->toGraphicsObject()))
            items.append(item);
    }
    return items;
}

ImageLayerItem* ImageEditor::GetItemById(const QString& id) const {
    for (ImageLayerItem* item : GetAllCanvasImages()) {
        if (item->Id() == id)
            return item;
    }
    return nullptr;
}

bool ImageEditor::IsEditingItem() const {
    const QList<ImageLayerItem*> items = GetAllCanvasImages();
    return std::any_of(items.begin(), items.end(), [](const ImageLayerItem* item) { return item->IsEditing; });
}

// The given item is spared. Null equals no item, so passing null ends the editing of them all.
void ImageEditor::NotifyOutsideTap(ImageLayerItem* item) {
    for (ImageLayerItem* other : GetAllCanvasImages()) {
        if (other != item)
            other->TappedOutsideControl();
    }
}

// An empty page gives 40, so callers that add 1 put its first item at depth 41; a page with depths
// 41 and 45 gives 45 and the next item gets 46.
int ImageEditor::GetHighestZindex() const {
    const QList<int> depths = LoadedDrawingBook::GetActivePageZindexList();
    if (depths.isEmpty())
        return 40;
    return *std::max_element(depths.begin(), depths.end());
}

// The page record is preferred over the control's own depth, which serves only when the page has
// no data for the id. The item must not be null.
int ImageEditor::DepthOf(const ImageLayerItem* item) const {
    if (const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(item->Id()))
        return data->Zindex;
    return item->ZIndex();
}

// Undo records hold a duplicate rather than the live data, so that later edits of the item do not
// alter what undo or redo brings back.
ImageDataPtr ImageEditor::RecordCopy(const ImageData& data, int zIndex) {
    ImageDataPtr copy = data.Duplicate();
    copy->Zindex = zIndex;
    return copy;
}

QRectF ImageEditor::GetVisualBounds(const ImageLayerItem* item) {
    return item ? GetVisualBounds(item, item->MyTransform()) : QRectF();
}

// Takes the transform separately so that KeepInBounds can test one not yet given to the item. The
// result is the upright box around the transformed item: a 100 by 100 square turned by 45 degrees
// gives a box about 141 wide, so hit tests also accept points in its empty corners.
QRectF ImageEditor::GetVisualBounds(const ImageLayerItem* item, const CompositeTransform& transform) {
    if (!item)
        return {};
    return transform.ToQTransform().mapRect(ImageUtils::ImageBoundingRect(item));
}

// Pinned wins when both flags are set. A null item, or one the page has no data for, counts as
// unlocked.
LockType ImageEditor::GetImageLockSetting(const ImageLayerItem* item) const {
    const ImageDataPtr data = item ? LoadedDrawingBook::GetActivePageImageData(item->Id()) : nullptr;
    if (!data)
        return LockType::None;
    if (data->IsPinned)
        return LockType::Pinned;
    if (data->IsRotationDisabled)
        return LockType::RotateDisabled;
    return LockType::None;
}

// Besides returning the hit, this replaces SelectedImage, with null when nothing is hit. The
// topmost item wins. The walk goes from the last child to the first and only a greater depth
// displaces the find, so among children at depths 41, 43 and 43 the last one is taken.
ImageLayerItem* ImageEditor::SelectedImageAt(QPointF point) {
    SelectedImage = nullptr;
    ImageLayerItem* taken = nullptr;
    const QList<ImageLayerItem*> items = GetAllCanvasImages();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        ImageLayerItem* item = *it;
        if (!GetVisualBounds(item).contains(point))
            continue;
        if (!taken || item->ZIndex() > taken->ZIndex())
            taken = item;
    }
    SelectedImage = taken;
    return taken;
}

// A press on an item ends no editing here; the item's own NotifyOutsideTap signal deals with that.
// The point is measured against the ink canvas if there is one but compared with bounds on the
// image canvas, so the two must share origin and scale.
void ImageEditor::ImageCanvas_PointerPressed(platform::PointerRoutedEventArgs& e) {
    const platform::UIElement* reference = _inkCanvas ? static_cast<platform::UIElement*>(_inkCanvas) : _imageCanvas;
    if (!SelectedImageAt(e.GetPosition(reference)))
        NotifyOutsideTap(nullptr);
}

// Item bounds are in image canvas coordinates, so a gesture position must be mapped there before
// the hit test. The container's own mapping is used first, then the view's; with neither, the
// position is taken as it is.
QPointF ImageEditor::ToImageCanvas(const platform::ManipulationEventArgsBase& e) const {
    if (!_imageCanvas)
        return e.Position;
    if (e.Container)
        return e.Container->TransformToVisual(_imageCanvas).map(e.Position);
    // Without a container the position is in the view's viewport.
    if (const platform::PageView* view = _imageCanvas->View())
        return view->ViewportToElement(e.Position, _imageCanvas);
    return e.Position;
}

// The hit test fixes the target for the whole gesture: the later steps use SelectedImage and do
// not search again, so the drag keeps its item even when another one lies under the pointer.
void ImageEditor::MovementGrid_ManipulationStarted(platform::ManipulationStartedRoutedEventArgs& e) {
    ImageLayerItem* item = SelectedImageAt(ToImageCanvas(e));
    if (!item || GetImageLockSetting(item) == LockType::Pinned)
        return;
    SaveTransform(item);
}

void ImageEditor::MovementGrid_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    if (!SelectedImage || GetImageLockSetting(SelectedImage) == LockType::Pinned)
        return;
    DoManipulationDelta(SelectedImage, e);
}

void ImageEditor::MovementGrid_ManipulationCompleted(platform::ManipulationCompletedRoutedEventArgs&) {
    if (!SelectedImage)
        return;
    DoManipulationCompleted(SelectedImage);
    // Cleared so that later steps without a new start find no target.
    SelectedImage = nullptr;
}

// Keeps the first transform saved for an id. A second start before the gesture is recorded must
// not overwrite it, or undo would return to a point in the middle of the drag. RecordImageChange
// and DiscardControl remove the entry.
void ImageEditor::SaveTransform(ImageLayerItem* item) {
    if (!item || _savedTransforms.contains(item->Id()))
        return;
    _savedTransforms.insert(item->Id(), TransformUtils::Duplicate(item->MyTransform()));
}

// Applies one gesture step to the control. The page record is not touched until completion.
// Inertial steps are ignored, so an item stops where it is released.
void ImageEditor::DoManipulationDelta(ImageLayerItem* item, platform::ManipulationDeltaRoutedEventArgs& e) {
    if (!item || e.IsInertial)
        return;
    const platform::ManipulationDelta& d = e.Delta;
    // A step that is not a number, or that would fold the item up, is no step:
    // none of it may reach the item or the page record.
    if (!std::isfinite(d.Translation.x()) || !std::isfinite(d.Translation.y()) || !std::isfinite(d.Scale) ||
        !std::isfinite(d.Rotation) || d.Scale <= 0)
        return;
    CompositeTransform t = item->MyTransform();
    const CompositeTransform old = TransformUtils::Duplicate(t);
    const LockType lock = GetImageLockSetting(item);
    // A pin set while a manipulation is under way stops it at once.
    if (lock == LockType::Pinned)
        return;
    // The centre of the layout box in canvas coordinates: an item at left 50 and 200 wide gives
    // 150.
    const double cx = item->CanvasLeft() + 0.5 * item->Width();
    const double cy = item->CanvasTop() + 0.5 * item->Height();

    // The delta's scale is a factor and its rotation an amount to add: a scale of 1.5 with a step
    // of 1.1 becomes 1.65.
    t.ScaleX *= d.Scale;
    t.ScaleY *= d.Scale;
    // The bounds are tested after each stage. A failing stage puts translation, scale and rotation
    // all back to the start of this step, so a rejected turn also drops the scaling before it,
    // while later stages still get their try.
    KeepInBounds(item, t, old);
    if (lock != LockType::RotateDisabled) {
        t.Rotation += d.Rotation;
        KeepInBounds(item, t, old);
    }
    t.CenterX = cx;
    t.CenterY = cy;
    const QPointF move = MoveUtils::AdjustForRotation(d.Translation.x(), d.Translation.y());
    t.TranslateX += move.x();
    t.TranslateY += move.y();
    KeepInBounds(item, t, old);
    // A display scale of zero would turn the drag into an infinite move.
    if (!IsFinite(t))
        return;
    item->SetMyTransform(t);
    IsModified = true;
}

void ImageEditor::DoManipulationCompleted(ImageLayerItem* item) {
    if (!item)
        return;
    RecordImageChange(item->Id(), item->MyTransform());
}

// Writes the transform to the page, then records the earlier one for undo. Without a saved
// transform there is no undo step, but the page is still updated and the change still announced.
void ImageEditor::RecordImageChange(const QString& id, const CompositeTransform& transform) {
    LoadedDrawingBook::UpdateActivePageImageTransform(id, transform);
    const auto saved = _savedTransforms.find(id);
    if (saved != _savedTransforms.end()) {
        const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(id);
        const ImageLayerItem* item = GetItemById(id);
        // The depth comes from the page data, failing that from the control, and is 0 when neither
        // exists.
        const int depth = data ? data->Zindex : (item ? item->ZIndex() : 0);
        RecordFromUserChange(std::make_shared<ImageAlteredRecord>(ActivePageId(), id, *saved, depth));
        _savedTransforms.erase(saved);
    }
    emit OnContentModified(this, ContentModificationType::ImageManipulation);
}

// An item may hang over the page edge as long as one corner of its visual box, moved inwards by
// the margin, is on the page. With a margin of 20 and a page 1000 wide, a left edge at 970 tests
// 990 and passes, while 990 tests 1010 and fails. A box reaching beyond the page on all sides has
// no corner inside and is put back too.
void ImageEditor::KeepInBounds(ImageLayerItem* item, CompositeTransform& transform,
                               const CompositeTransform& old) const {
    const QRectF b = GetVisualBounds(item, transform);
    const double width = _imageCanvas ? _imageCanvas->Width() : Global::PageWidth;
    const double height = _imageCanvas ? _imageCanvas->Height() : Global::PageHeight;
    const double m = BoundsMargin;
    const QPointF corners[] = {{b.left() + m, b.top() + m},
                               {b.right() - m, b.top() + m},
                               {b.left() + m, b.bottom() - m},
                               {b.right() - m, b.bottom() - m}};
    for (const QPointF& p : corners) {
        if (p.x() >= 0 && p.x() <= width && p.y() >= 0 && p.y() <= height)
            return;
    }
    // The centre is not restored: the transform keeps the CenterX and CenterY the caller gave it.
    transform.TranslateX = old.TranslateX;
    transform.TranslateY = old.TranslateY;
    transform.ScaleX = old.ScaleX;
    transform.ScaleY = old.ScaleY;
    transform.Rotation = old.Rotation;
}

// A wheel turn has no start or completion, so this one call does the whole work: undo record,
// control and page record. Items being edited and items that take no manipulation ignore the
// wheel.
void ImageEditor::ImageItem_PointerWheelChanged(ImageLayerItem* item, platform::PointerRoutedEventArgs& e) {
    if (!item || item->IsEditing || item->ManipulationMode() == ManipulationMode::None)
        return;
    CompositeTransform t = item->MyTransform();
    const CompositeTransform old = TransformUtils::Duplicate(t);
    // One step per wheel event, recorded even when the page edge then cancels it.
    RecordFromUserChange(std::make_shared<ImageAlteredRecord>(ActivePageId(), item->Id(), old, item->ZIndex()));
    const int w = e.GetCurrentPoint(_imageCanvas).Properties.MouseWheelDelta;
    const bool control = e.KeyModifiers.testFlag(Qt::ControlModifier);
    const bool shift = e.KeyModifiers.testFlag(Qt::ShiftModifier);
    t.CenterX = 0.5 * item->Width();
    t.CenterY = 0.5 * item->Height();
    // Only the sign of the wheel delta counts, not its size, and zero is treated as a downward
    // turn. With Control the item scales: one step up and one down give 1.1 times 0.9, or 0.99,
    // not the exact starting size. Otherwise it turns by 5 degrees, or by 1 with Shift.
    if (control) {
        const double factor = w > 0 ? 1.1 : 0.9;
        t.ScaleX *= factor;
        t.ScaleY *= factor;
    } else {
        const double step = shift ? 1 : 5;
        t.Rotation += w > 0 ? step : -step;
    }
    KeepInBounds(item, t, old);
    item->SetMyTransform(t);
    LoadedDrawingBook::UpdateActivePageImageTransform(item->Id(), t);
    IsModified = true;
}

std::pair<double, double> ImageEditor::CanvasSize() const {
    // Not laid out yet, the canvas counts as the page.
    return {_imageCanvas && _imageCanvas->Width() > 0 ? _imageCanvas->Width() : Global::PageWidth,
            _imageCanvas && _imageCanvas->Height() > 0 ? _imageCanvas->Height() : Global::PageHeight};
}

// Fits the picture if needed, adds it to the page, shows it and records the addition. Nothing
// happens for a null bitmap or when no page is open.
QCoro::Task<void> ImageEditor::AddNewImageToPage(platform::WriteableBitmap bitmap, float scale, float rotation) {
    if (bitmap.isNull() || !LoadedDrawingBook::Book || !LoadedDrawingBook::Book->ActivePage())
        co_return;
    // Numbers that are none would be written into the page record as they are.
    if (!std::isfinite(scale))
        scale = 1;
    if (!std::isfinite(rotation))
        rotation = 0;
    QPointer<ImageEditor> self(this);
    const auto [cw, ch] = CanvasSize();

    // Only a scale that truncates to 1 fits a picture larger than the page.
    if (std::trunc(scale) == 1.0f) {
        // Zero in both means no fitting is needed. On a 1000 by 800 canvas a 2000 by 500 picture
        // takes the second branch and becomes 1000 by 250. The canvas size is a double, so the
        // products are divided without integer truncation and cut only at the end.
        int width = 0;
        int height = 0;
        if (bitmap.height() > ch) {
            width = static_cast<int>(ch * bitmap.width() / bitmap.height());
            height = static_cast<int>(ch);
        } else if (bitmap.width() > cw) {
            width = static_cast<int>(cw);
            height = static_cast<int>(cw * bitmap.height() / bitmap.width());
        }
        if (width != 0 || height != 0) {
            platform::WriteableBitmap resized;
            // The flag carries the failure out of the handler, so that the check for a destroyed
            // editor comes first whether the resize worked or not.
            bool failed = false;
            try {
                resized =
                    co_await ImageResizer::ResizeImage(bitmap, width, height, platform::BitmapInterpolationMode::Fant,
                                                       ImageResizer::ImageEncoderType::PNG);
            } catch (...) {
                qCDebug(lcImageEditor) << "resizing a placed picture failed:" << platform::CurrentExceptionText();
                failed = true;
            }
            if (!self)
                co_return;
            // A picture that cannot be fitted is placed as it is rather than lost.
            if (!failed && !resized.isNull())
                bitmap = resized;
        }
    }
    // Read after the resize, so the picture goes to the page that is active now, which may differ
    // from the one shown when the call began.
    const QString pageId = ActivePageId();
    if (pageId.isEmpty())
        co_return;
    const double pw = bitmap.width();
    const double ph = bitmap.height();

    auto data = std::make_shared<ImageData>();
    data->Image = bitmap;
    data->LayerContentType = ImageLayerContentType::Image;
    // Taken before the item joins the page, whose own depth 0 would count otherwise.
    const int depth = GetHighestZindex() + 1;
    LoadedDrawingBook::AddImageForPage(pageId, data, QRectF(0, 0, pw, ph));
    data->Zindex = depth;
    // The bounds start at the origin and the translation centres the picture: a canvas 1000 wide
    // and a picture 400 wide give 300. Scaling and turning about the picture's own middle keep it
    // centred.
    data->TranslateX = 0.5 * cw - 0.5 * pw;
    data->TranslateY = 0.5 * ch - 0.5 * ph;
    data->Scale = scale;
    data->Rotation = rotation;
    data->ScaleCenterX = 0.5 * pw;
    data->ScaleCenterY = 0.5 * ph;
    LoadedDrawingBook::SaveImageForPage(pageId, data);
    AddImageDataToCanvas(data);
    co_await LoadedDrawingBook::SaveImageDataForPage(pageId);
    if (!self)
        co_return;
    auto record = std::make_shared<ImageAddRecord>();
    record->PageId = pageId;
    record->ImageData = RecordCopy(*data, data->Zindex);
    RecordFromUserChange(record);
    IsModified = true;
}

// The page is fixed before the first wait. The stored name and address come from the copy made for
// the page, not from the file given.
QCoro::Task<void> ImageEditor::AddNewAvToPage(platform::StorageFile file) {
    QPointer<ImageEditor> self(this);
    const QString pageId = ActivePageId();
    const platform::StorageFile copy = co_await LoadedDrawingBook::CopyFileToActivePage(file, pageId);
    if (!self)
        co_return;
    const QString name = copy.Name();
    const auto [cw, ch] = CanvasSize();

    auto data = std::make_shared<ImageData>();
    data->Id = FileUtils::MakeUniqueId();
    data->LayerContentType = ImageLayerContentType::AV;
    data->Bounds =
        FloatRect{0, 0, static_cast<float>(Global::NewAvItemWidth), static_cast<float>(Global::NewAvItemHeight)};
    data->TranslateX = 0.5 * cw - 0.5 * Global::NewAvItemWidth;
    data->TranslateY = 0.5 * ch - 0.5 * Global::NewAvItemHeight;
    data->AvFileName = name;
    data->AvUri = DrawingPersistence::MakeAvUri(pageId, name);
    data->Zindex = GetHighestZindex() + 1;
    co_await LoadedDrawingBook::AddImageDataToActivePage(data);
    if (self)
        AddImageDataToCanvas(data);
}

void ImageEditor::AddNewStickyNote() {
    PasteNote(QStringLiteral("New Note"), 1.0f, 0, Global::NewNoteWidth, Global::NewNoteHeight,
              ColorUtils::NoteBackground(QStringLiteral("yellow")), true);
}

void ImageEditor::PasteNote(const QString& text) {
    PasteNote(text, 1.0f, 0, Global::NewNoteWidth, Global::NewNoteHeight,
              ColorUtils::NoteBackground(QStringLiteral("yellow")), true);
}

// Does not wait for the note: it may not be on the page yet when this returns.
void ImageEditor::PasteNote(const QString& text, float scale, float rotation, int width, int height, QColor color,
                            bool startEditing) {
    platform::FireAndForget(PasteNoteAsync(text, scale, rotation, width, height, color, startEditing),
                            "placing a note");
}

// Text and colour are taken by value because the coroutine may outlive the caller's arguments.
// Empty text places no note.
QCoro::Task<void> ImageEditor::PasteNoteAsync(QString text, float scale, float rotation, int width, int height,
                                              QColor color, bool startEditing) {
    if (text.isEmpty())
        co_return;
    if (!std::isfinite(scale))
        scale = 1;
    if (!std::isfinite(rotation))
        rotation = 0;
    QPointer<ImageEditor> self(this);
    const QString pageId = ActivePageId();
    const auto [cw, ch] = CanvasSize();

    auto data = std::make_shared<ImageData>();
    data->LayerContentType = ImageLayerContentType::Note;
    data->Id = FileUtils::MakeUniqueId();
    data->NoteText = text;
    data->Scale = scale;
    data->ScaleCenterX = 0.5 * width;
    data->ScaleCenterY = 0.5 * height;
    data->Rotation = rotation;
    data->NoteBackgroundColor = color;
    data->TranslateX = 0.5 * cw - 0.5 * width;
    data->TranslateY = 0.5 * ch - 0.5 * height;
    // Taken before the note joins the page, so it lies one above the items already there.
    data->Zindex = GetHighestZindex() + 1;
    data->Bounds = FloatRect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    co_await LoadedDrawingBook::AddImageDataToActivePage(data);
    if (!self)
        co_return;
    AddImageDataToCanvas(data);
    auto record = std::make_shared<ImageAddRecord>();
    record->PageId = pageId;
    record->ImageData = RecordCopy(*data, data->Zindex);
    RecordFromUserChange(record);
    if (!startEditing)
        co_return;
    // The control is looked up by id because AddImageDataToCanvas returns none, and without a
    // canvas there is none to edit.
    if (ImageLayerItem* item = GetItemById(data->Id)) {
        if (NoteEditControl* editor = item->NoteEditor())
            editor->StartEditing(true);
    }
}

QCoro::Task<void> ImageEditor::DuplicateImage(ImageLayerItem* item) {
    if (!item || !item->MyData || !_imageCanvas)
        co_return;
    QPointer<ImageEditor> self(this);
    const QString pageId = ActivePageId();
    // Everything needed of the original is taken now: it may go while the media file is copied.
    ImageDataPtr copy = item->MyData->Duplicate();
    const QRectF place = ImageUtils::ImageBoundingRect(item);
    copy->Id = FileUtils::MakeUniqueId();
    // The copy gets a media file of its own. DeleteImage removes an item's file, so with a shared
    // one deleting either item would take the other's media.
    if (copy->LayerContentType == ImageLayerContentType::AV) {
        if (platform::SafeName(copy->AvFileName)) {
            const QString name = co_await LoadedDrawingBook::DuplicateAvFile(pageId, copy->AvFileName);
            if (!self)
                co_return;
            copy->AvFileName = name;
            copy->AvUri = DrawingPersistence::MakeAvUri(pageId, name);
        } else {
            // A name that is no file name is never used as a path: the copy has no media.
            qCDebug(lcImageEditor) << "media file name not usable:" << copy->AvFileName;
            copy->AvFileName = QString();
            copy->AvUri = QUrl();
        }
    }
    auto* control = new ImageLayerItem(copy);
    control->SetVisibility(platform::Visibility::Visible);
    control->SetWidth(place.width());
    control->SetHeight(place.height());
    CompositeTransform t = control->MyTransform();
    // The copy keeps the original's layout place and is shifted by 100 each way through its
    // transform, so that it does not hide the original. The same transform goes into the data to
    // keep page and control in agreement.
    t.TranslateX += 100;
    t.TranslateY += 100;
    control->SetMyTransform(t);
    copy->UpdateTransform(t);
    _imageCanvas->Append(control);
    control->SetCanvasLeft(place.x());
    control->SetCanvasTop(place.y());
    // The page takes its bounds from the control, so size, transform and canvas position must be
    // set before this line.
    LoadedDrawingBook::AddImageForPage(pageId, copy, ImageUtils::ImageBoundingRect(control));
    if (copy->LayerContentType == ImageLayerContentType::Image)
        LoadedDrawingBook::SaveImageForPage(pageId, copy);
    control->InitSelf();
    auto record = std::make_shared<ImageAddRecord>();
    record->PageId = pageId;
    record->ImageData = RecordCopy(*copy, copy->Zindex);
    RecordFromUserChange(record);
    if (IsEnabled)
        AttachEventsToImage(control);
    // Comes after the undo record, which therefore holds the depth copied from the original.
    BringImageToFront(control);
}

// The control is shown before the page data is added. Everything read from the original is read
// before that wait, since the original may be gone after it.
QCoro::Task<void> ImageEditor::DuplicateNote(ImageLayerItem* item) {
    if (!item || !item->MyData || !_imageCanvas)
        co_return;
    QPointer<ImageEditor> self(this);
    const QString pageId = ActivePageId();
    ImageDataPtr copy = item->MyData->Duplicate();
    copy->Id = FileUtils::MakeUniqueId();
    auto* control = new ImageLayerItem(copy);
    control->SetVisibility(platform::Visibility::Visible);
    CompositeTransform t = control->MyTransform();
    t.TranslateX += 100;
    t.TranslateY += 100;
    control->SetMyTransform(t);
    copy->UpdateTransform(t);
    _imageCanvas->Append(control);
    control->SetCanvasLeft(item->CanvasLeft());
    control->SetCanvasTop(item->CanvasTop());
    control->InitSelf();
    QPointer<ImageLayerItem> shown(control);
    co_await LoadedDrawingBook::AddImageDataToActivePage(copy);
    if (!self)
        co_return;
    auto record = std::make_shared<ImageAddRecord>();
    record->PageId = pageId;
    record->ImageData = RecordCopy(*copy, copy->Zindex);
    RecordFromUserChange(record);
    // The new control may have been removed during the wait. The undo step above is recorded even
    // then, because the note was added to the page.
    if (!shown)
        co_return;
    if (IsEnabled)
        AttachEventsToImage(shown);
    BringImageToFront(shown);
}

// Drops the editor's references to the control before it leaves the canvas; the page data is not
// touched. Deletion is put off to the event loop, since the request may come from one of the
// item's own handlers.
void ImageEditor::DiscardControl(ImageLayerItem* item) {
    if (!item)
        return;
    if (SelectedImage == item)
        SelectedImage = nullptr;
    _savedTransforms.remove(item->Id());
    if (_imageCanvas)
        _imageCanvas->Remove(item);
    item->deleteLater();
}

// Takes the control away at once, then removes the media file, records the removal and removes the
// page data. Id, page and data are fetched first because the control must not be used once it is
// discarded.
QCoro::Task<void> ImageEditor::DeleteImage(ImageLayerItem* item) {
    // A control already taken off the canvas is being deleted: a second
    // request must not record the item twice.
    if (!item || !_imageCanvas || _imageCanvas->IndexOf(item) < 0)
        co_return;
    QPointer<ImageEditor> self(this);
    const QString id = item->Id();
    const QString pageId = ActivePageId();
    // This shared pointer keeps the data usable after the control is gone.
    const ImageDataPtr shown = item->MyData;
    if (IsEnabled)
        RemoveEvents(item);
    DiscardControl(item);
    if (shown && shown->LayerContentType == ImageLayerContentType::AV) {
        if (platform::SafeName(shown->AvFileName))
            co_await LoadedDrawingBook::RemoveFile(pageId, shown->AvFileName);
        else
            qCDebug(lcImageEditor) << "media file name not usable:" << shown->AvFileName;
        if (!self)
            co_return;
    }
    // Looked up by id after the possible wait. If the active page has no data for the item, there
    // is nothing to record or remove.
    const ImageDataPtr data = LoadedDrawingBook::GetActivePageImageData(id);
    if (data) {
        auto record = std::make_shared<ImageRemovedRecord>();
        record->PageId = pageId;
        record->ImageData = RecordCopy(*data, data->Zindex);
        RecordFromUserChange(record);
        co_await LoadedDrawingBook::RemoveImageDataFromActivePage(data);
        if (!self)
            co_return;
    }
    IsModified = true;
}

} // namespace mq
