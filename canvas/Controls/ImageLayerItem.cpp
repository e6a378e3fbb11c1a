/*
 * Shows one placed item of a page as a note, a picture or a media player, and saves note changes
 * to the open book. The three elements are built once inside an inner grid, and InitSelf shows the
 * one that fits the content type in MyData each time the item enters a scene. The grid, not the
 * item, carries the render transform. The note editor's signals come back here, where they change
 * MyData, save it, and pass the earlier state on through NoteAltered.
 */
#include "canvas/Controls/ImageLayerItem.h"

#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/NoteEditControl.h"
#include "platform/ui/Image.h"
#include "platform/ui/MediaElement.h"

namespace mq {

using platform::Visibility;

namespace {

bool IsWorkBookAddress(const QUrl& address) {
    // The closing slash matters: without it a sibling folder whose name merely begins the same
    // would match too. The test compares text only.
    const QString workBook = DrawingPersistence::AppDataPrefix + DrawingPersistence::WorkBookFolderName + u'/';
    return address.toString().startsWith(workBook);
}

} // namespace

ImageLayerItem::ImageLayerItem(QGraphicsItem* parent) : ImageLayerItem(nullptr, parent) {}

ImageLayerItem::ImageLayerItem(ImageDataPtr data, QGraphicsItem* parent)
    : platform::UIElement(parent), MyData(std::move(data)) {
    _rootGrid = new platform::UIElement(this);
    _rootGrid->setObjectName(QStringLiteral("ItemGrid"));
    _noteEditor = new NoteEditControl(_rootGrid);
    _picture = new platform::Image(_rootGrid);
    _mediaPlayer = new platform::MediaElement(_rootGrid);
    // Nothing shows until InitSelf knows the content type.
    _noteEditor->SetVisibility(Visibility::Collapsed);
    _picture->SetVisibility(Visibility::Collapsed);
    _mediaPlayer->SetVisibility(Visibility::Collapsed);
    if (MyData)
        _rootGrid->SetRenderTransform(MyData->GetTransform());
    _noteEditor->MyData = MyData;
    _noteEditor->MyContainer = this;
    connect(_noteEditor, &NoteEditControl::TextUpdated, this, &ImageLayerItem::NoteEditor_TextUpdated);
    connect(_noteEditor, &NoteEditControl::NoteSizeChanged, this, &ImageLayerItem::NoteEditor_NoteSizeChanged);
    connect(_noteEditor, &NoteEditControl::NoteSizeChangeCompleted, this,
            &ImageLayerItem::NoteEditor_NoteSizeChangeCompleted);
}

ImageLayerItem::~ImageLayerItem() = default;

QString ImageLayerItem::Id() const {
    // Missing data and a null id both give "-1"; an id that is empty but not null is returned as
    // it is.
    return MyData && !MyData->Id.isNull() ? MyData->Id : QStringLiteral("-1");
}

platform::CompositeTransform ImageLayerItem::MyTransform() const {
    return _rootGrid->RenderTransform();
}

void ImageLayerItem::SetMyTransform(const platform::CompositeTransform& transform) {
    _rootGrid->SetRenderTransform(transform);
}

QVariant ImageLayerItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    const QVariant result = platform::UIElement::itemChange(change, value);
    // This change also arrives when the item leaves a scene, with scene() then null, so only
    // entering one loads the content.
    if (change == ItemSceneHasChanged && scene())
        InitSelf();
    return result;
}

void ImageLayerItem::OnSizeChanged() {
    // The inner grid fills the control, as the markup's layout would make it.
    _rootGrid->SetWidth(Width());
    _rootGrid->SetHeight(Height());
}

void ImageLayerItem::InitSelf() {
    _noteEditor->MyData = MyData;
    if (!MyData) {
        _noteEditor->SetVisibility(Visibility::Collapsed);
        _picture->SetVisibility(Visibility::Collapsed);
        _mediaPlayer->SetVisibility(Visibility::Collapsed);
        _mediaPlayer->SetSource(QUrl());
        return;
    }
    // Only the size of Bounds is used; where the content appears comes from the transform.
    const QRectF bounds = MyData->Bounds.ToRectF();
    SetWidth(bounds.width());
    SetHeight(bounds.height());
    // Gives the grid its size here without relying on the two setters to have done it.
    OnSizeChanged();
    // The stored transform replaces the grid's current one, so a shift that never reached MyData
    // is lost on loading again.
    _rootGrid->SetRenderTransform(MyData->GetTransform());

    const ImageLayerContentType type = MyData->LayerContentType;
    _noteEditor->SetVisibility(type == ImageLayerContentType::Note ? Visibility::Visible : Visibility::Collapsed);
    _picture->SetVisibility(type == ImageLayerContentType::Image ? Visibility::Visible : Visibility::Collapsed);
    _mediaPlayer->SetVisibility(type == ImageLayerContentType::AV ? Visibility::Visible : Visibility::Collapsed);
    switch (type) {
    case ImageLayerContentType::Note:
        _noteEditor->SetText(MyData->NoteText);
        _noteEditor->SetBackground(MyData->NoteBackgroundColor);
        // The editor fills the control until a grip gives it its own size.
        _noteEditor->SetWidth(bounds.width());
        _noteEditor->SetHeight(bounds.height());
        _noteEditor->SetTextControlSizes();
        break;
    case ImageLayerContentType::AV:
        // Media lives in the working folder and nowhere else; the element
        // checks each piece of what is left and that the file is there.
        if (!IsWorkBookAddress(MyData->AvUri))
            _mediaPlayer->SetSource(QUrl());
        // Loading again (back on the page) must not restart what plays.
        else if (!_mediaPlayer->Player() || _mediaPlayer->Source() != MyData->AvUri)
            _mediaPlayer->SetSource(MyData->AvUri);
        _mediaPlayer->SetWidth(bounds.width());
        _mediaPlayer->SetHeight(bounds.height());
        break;
    case ImageLayerContentType::Image:
        _picture->SetSource(MyData->Image);
        _picture->SetWidth(bounds.width());
        _picture->SetHeight(bounds.height());
        break;
    case ImageLayerContentType::Unknown:
        break;
    }
    // Collapsing the player does not clear its source, so an item that is no longer media has to
    // drop it explicitly.
    if (type != ImageLayerContentType::AV)
        _mediaPlayer->SetSource(QUrl());
}

void ImageLayerItem::NotifyTap() {
    emit NotifyOutsideTap(this);
}

void ImageLayerItem::TappedOutsideControl() {
    if (MyData && MyData->LayerContentType == ImageLayerContentType::Note)
        _noteEditor->StopEditing();
}

// Works on a copy of the grid's transform and sets it back. MyData is neither updated nor saved
// here; the shift gets there when a later note resize stores the whole transform.
void ImageLayerItem::ShiftLeft(double dx) {
    platform::CompositeTransform t = MyTransform();
    t.TranslateX += dx;
    SetMyTransform(t);
}

void ImageLayerItem::ShiftTop(double dy) {
    platform::CompositeTransform t = MyTransform();
    t.TranslateY += dy;
    SetMyTransform(t);
}

void ImageLayerItem::SetNoteColor(QColor color) {
    if (!MyData)
        return;
    // No NoteAltered is emitted for a colour change, so a caller that needs the former colour must
    // take it before this call.
    MyData->NoteBackgroundColor = color;
    _noteEditor->SetBackground(color);
    LoadedDrawingBook::SaveNoteDataForActivePage(*MyData);
}

void ImageLayerItem::NoteEditor_TextUpdated(const QString& text) {
    if (!MyData)
        return;
    // The duplicate has to be taken before the new text is stored, or listeners would receive the
    // new text as the earlier state.
    emit NoteAltered(MyData->Duplicate());
    MyData->NoteText = text;
    LoadedDrawingBook::SaveNoteDataForActivePage(*MyData);
}

void ImageLayerItem::NoteEditor_NoteSizeChanged(double dx, double dy) {
    if (!MyData)
        return;
    // dx and dy are steps from the last accepted size, not totals since the drag began: from width
    // 200, two steps of 10 give 210 and then 220.
    const double w = MyData->Bounds.Width + dx;
    const double h = MyData->Bounds.Height + dy;
    // One negative side rejects the whole step: a note 5 wide with dx -10 and dy 3 keeps its
    // height as well. A side of exactly 0 is accepted.
    if (w < 0 || h < 0)
        return;
    MyData->Bounds = FloatRect::FromRectF(QRectF(0, 0, w, h));
    SetWidth(w);
    SetHeight(h);
    platform::CompositeTransform t = MyTransform();
    // The centre follows the size, so rotation and scaling stay about the middle: a 200 by 100
    // note gets (100, 50).
    t.CenterX = 0.5 * w;
    t.CenterY = 0.5 * h;
    SetMyTransform(t);
    // The whole transform, so a left or top grip's shift is kept in the translation.
    MyData->UpdateTransform(t);
    // Each accepted step is saved, but NoteAltered waits for the completion, so one drag is
    // announced once with the snapshot it brings.
    LoadedDrawingBook::SaveNoteDataForActivePage(*MyData);
}

void ImageLayerItem::NoteEditor_NoteSizeChangeCompleted(ImageDataPtr snapshot) {
    // A completion without a start has nothing to put back.
    if (snapshot)
        emit NoteAltered(std::move(snapshot));
}

QRectF ImageUtils::ImageBoundingRect(const ImageLayerItem* item) {
    if (!item)
        return {};
    // This is the item's own layout rectangle; the grid's shift, rotation and scale are not
    // counted in it.
    return QRectF(item->CanvasLeft(), item->CanvasTop(), item->Width(), item->Height());
}

} // namespace mq
