#include "canvas/Controls/ImageEditControl.h"

#include "book/LoadedDrawingBook.h"
#include "book/StateManageable.h"
#include "book/StateRecord.h"
#include "canvas/Controls/ImageEditHandel.h"
#include "canvas/Controls/ImageEditToolbar.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Resize.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Glyphs.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerRoutedEventArgs.h"

#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace mq {

namespace {

const QColor FrameColor(0x00, 0x78, 0xD7);
constexpr double FrameThickness = 2;
// The covers are white at half strength, so what a crop would cut off stays visible but pale.
constexpr double CoverOpacity = 0.5;
// Dims the page behind a foreground editor; it also makes the host take the
// taps that end the editing.
const platform::SolidColorBrush EditingHostBackground{QColor(0, 0, 0), 0.25};
const QColor MenuColor(0xFF, 0xFF, 0xFF, 0xE6);
constexpr double MenuItemSize = 40;
constexpr double MenuSpacing = 4;

enum Cover { TopCover = 0, BottomCover = 1, LeftCover = 2, RightCover = 3 };

// An element's rectangle on its canvas.
QRectF CanvasRect(const platform::UIElement* element) {
    // No element gives an empty rectangle at the origin, which AnyCornerInside and UpdateAspect
    // treat as having no area.
    if (!element)
        return {};
    return {element->CanvasLeft(), element->CanvasTop(), element->Width(), element->Height()};
}

void SetCanvasRect(platform::UIElement* element, const QRectF& r) {
    element->SetCanvasLeft(r.left());
    element->SetCanvasTop(r.top());
    element->SetWidth(r.width());
    element->SetHeight(r.height());
}

// One corner inside is enough, so a frame may overhang the picture on its other sides; CropImage
// cuts the overhang off later.
bool AnyCornerInside(const QRectF& frame, const QRectF& picture) {
    // Edges count as inside, so a frame lying exactly on the picture qualifies.
    const auto inside = [&picture](QPointF p) {
        return p.x() >= picture.left() && p.x() <= picture.right() && p.y() >= picture.top() &&
               p.y() <= picture.bottom();
    };
    // A picture without area takes no frame. CropImage relies on this, as it divides by the
    // picture's width and height once this test has passed.
    if (picture.width() <= 0 || picture.height() <= 0)
        return false;
    return inside(frame.topLeft()) || inside(frame.topRight()) || inside(frame.bottomLeft()) ||
           inside(frame.bottomRight());
}

bool IsLeft(ImageEditingHandel corner) {
    return corner == ImageEditingHandel::TopLeft || corner == ImageEditingHandel::BottomLeft;
}

bool IsTop(ImageEditingHandel corner) {
    return corner == ImageEditingHandel::TopLeft || corner == ImageEditingHandel::TopRight;
}

} // namespace

ImageEditControl::ImageEditControl(platform::Canvas* host, StateManageable* recorder, ImageEditingControlStyle style)
    : _host(host), _recorder(recorder), _style(style) {
    setObjectName(QStringLiteral("ImageEditControl"));

    _relativePanel = new platform::UIElement(this);
    _relativePanel->setObjectName(QStringLiteral("RelativePanel"));

    _frame = new ImageEditRectangle(_relativePanel);
    _frame->setObjectName(QStringLiteral("ImageCover"));
    // Hit over its whole inside: the frame is what the picture is dragged by.
    _frame->SetFill(platform::SolidColorBrush{Qt::transparent, 1.0});
    _frame->SetStroke(platform::SolidColorBrush{FrameColor, 1.0});
    _frame->SetStrokeThickness(FrameThickness);
    _frame->SetManipulationMode(platform::ManipulationMode::All);
    // Two kinds of events share the frame: pointer events drag it with one contact, and
    // manipulation events scale and turn the picture with two.
    connect(_frame, &platform::UIElement::PointerPressed, this, &ImageEditControl::Frame_PointerPressed);
    connect(_frame, &platform::UIElement::PointerMoved, this, &ImageEditControl::Frame_PointerMoved);
    connect(_frame, &platform::UIElement::PointerReleased, this, &ImageEditControl::Frame_PointerEnded);
    // A cancelled contact must end the drag like a release. If its id stayed in _movePointer, the
    // next press would be taken for a second contact and would not start a drag.
    connect(_frame, &platform::UIElement::PointerCanceled, this, &ImageEditControl::Frame_PointerEnded);
    connect(_frame, &platform::UIElement::ManipulationDelta, this, &ImageEditControl::ImageCover_ManipulationDelta);
    connect(_frame, &platform::UIElement::ManipulationCompleted, this,
            &ImageEditControl::ImageCover_ManipulationCompleted);

    // The index doubles as the ImageEditingHandel value here and in Handel(), so these names, the
    // four connections after the loop and the placing in SetFrameRect must keep the same order.
    const std::array<const char*, 4> handelNames{"TopLeft", "TopRight", "BottomLeft", "BottomRight"};
    for (int i = 0; i < 4; ++i) {
        auto* handel = new ImageEditHandel(_relativePanel);
        handel->setObjectName(QString::fromLatin1(handelNames[i]));
        handel->SetHandelLocation(static_cast<ImageEditingHandel>(i));
        handel->SetWidth(2 * Margin);
        handel->SetHeight(2 * Margin);
        connect(handel, &ImageEditHandel::OnImageEditHandel, this, &ImageEditControl::Handel_OnImageEditHandel);
        // Handles and frame finish in the same handler; _resizePending tells it whether a corner
        // was dragged.
        connect(handel, &platform::UIElement::ManipulationCompleted, this,
                &ImageEditControl::ImageCover_ManipulationCompleted);
        _handels[i] = handel;
    }
    connect(_handels[0], &platform::UIElement::ManipulationDelta, this, &ImageEditControl::TopLeft_ManipulationDelta);
    connect(_handels[1], &platform::UIElement::ManipulationDelta, this, &ImageEditControl::TopRight_ManipulationDelta);
    connect(_handels[2], &platform::UIElement::ManipulationDelta, this,
            &ImageEditControl::BottomLeft_ManipulationDelta);
    connect(_handels[3], &platform::UIElement::ManipulationDelta, this,
            &ImageEditControl::BottomRight_ManipulationDelta);

    _menu = new platform::UIElement(this);
    _menu->setObjectName(QStringLiteral("Menu"));
    _menu->SetBackground(platform::SolidColorBrush{MenuColor, 1.0});
    _menu->SetWidth(MenuItemSize + 2 * MenuSpacing);
    // Four items of 40 with a gap of 4 above, between and below them: 160 + 20 = 180.
    _menu->SetHeight(4 * MenuItemSize + 5 * MenuSpacing);
    const auto addMenuItem = [this](const char* name, const QPainterPath& glyph, int row) {
        auto* item = new platform::Button(_menu);
        item->setObjectName(QString::fromLatin1(name));
        item->SetGlyph(glyph);
        item->SetWidth(MenuItemSize);
        item->SetHeight(MenuItemSize);
        item->SetCanvasLeft(MenuSpacing);
        // Each row starts 44 below the one before, so row 2 lies at 4 + 2 * 44 = 92.
        item->SetCanvasTop(MenuSpacing + row * (MenuItemSize + MenuSpacing));
        connect(item, &platform::Button::Click, this, &ImageEditControl::CloseMenu);
        return item;
    };
    _cropMenuItem = addMenuItem("CropMenuItem", platform::Glyphs::CropFrame(), 0);
    _duplicateMenuItem = addMenuItem("DuplicateMenuItem", platform::Glyphs::Duplicate(), 1);
    _deleteMenuItem = addMenuItem("DeleteMenuItem", platform::Glyphs::Cross(), 2);
    _editMenuItem = addMenuItem("EditMenuItem", platform::Glyphs::Pencil(), 3);
    // This is the second slot on the item's Click. Directly connected slots run in the order of
    // connection, so the menu is closed before cropping starts.
    connect(_cropMenuItem, &platform::Button::Click, this, &ImageEditControl::CropMenuItem_Click);
    _menu->SetVisibility(platform::Visibility::Collapsed);

    // Created without a parent because AttachPartsToHost puts it on the host and a Background
    // editor takes it off again; the destructor deletes it wherever it is then.
    _editingImage = new platform::Image;
    _editingImage->setObjectName(QStringLiteral("EditingImage"));
    _editingImage->SetVisibility(platform::Visibility::Collapsed);
    // The picture lies on the host and not inside this control, so it needs its own way to the
    // menu. The position is still taken relative to the control, whose child the menu is.
    connect(_editingImage, &platform::UIElement::RightTapped, this, [this](platform::PointerRoutedEventArgs& e) {
        e.Handled = true;
        OpenMenu(e.GetPosition(this));
    });

    for (int i = 0; i < 4; ++i) {
        auto* cover = new ImageEditRectangle;
        cover->setObjectName(QStringLiteral("Cover%1").arg(i));
        cover->SetFill(platform::SolidColorBrush{Qt::white, 1.0});
        cover->SetStroke(platform::SolidColorBrush{Qt::white, 1.0});
        cover->SetOpacity(CoverOpacity);
        cover->SetVisibility(platform::Visibility::Collapsed);
        _covers[i] = cover;
    }

    _toolbar = new ImageEditToolbar(host);
    _toolbar->setObjectName(QStringLiteral("ImageEditToolbar"));
    _toolbar->SetVisibility(platform::Visibility::Collapsed);
    connect(_toolbar, &ImageEditToolbar::OnButtonPressed, this, &ImageEditControl::ToolBar_OnButtonPressed);

    SetVisibility(platform::Visibility::Collapsed);
    if (_host)
        connect(_host, &platform::UIElement::Tapped, this, &ImageEditControl::Host_Tapped);
    AttachPartsToHost();

    if (_style == ImageEditingControlStyle::Background) {
        _relativePanel->SetVisibility(platform::Visibility::Collapsed);
        _toolbar->SetVisibility(platform::Visibility::Collapsed);
    }
    // An empty frame still gives the control a size of 2 * Margin each way, so the panel and the
    // handles have valid places before the first StartEditing.
    SetFrameRect(QRectF());
}

ImageEditControl::~ImageEditControl() {
    // The parts on the host are ours; the host may already have gone and taken them along.
    delete _toolbar.data();
    // A QPointer reads null once its object is gone, and deleting null does nothing, so control
    // and host may be destroyed in either order.
    delete _editingImage.data();
    for (const QPointer<ImageEditRectangle>& cover : _covers)
        delete cover.data();
}

// Adds just the parts the host does not hold yet, so it can be called again after StopEditing has
// taken some of them off.
void ImageEditControl::AttachPartsToHost() {
    if (!_host)
        return;
    // Bottom to top: the picture, the covers dimming it, the frame, the toolbar.
    if (_host->IndexOf(this) < 0)
        _host->Append(this);
    // Each insertion at this index pushes the control one place up. With the control at 5, the
    // picture goes to 5, the covers to 6 through 9, and the control ends at 10, above them.
    int below = _host->IndexOf(this);
    if (_host->IndexOf(_editingImage) < 0)
        _host->Insert(below++, _editingImage);
    for (const QPointer<ImageEditRectangle>& cover : _covers) {
        if (_host->IndexOf(cover) < 0)
            _host->Insert(below++, cover);
    }
    if (_host->IndexOf(_toolbar) < 0)
        _host->Append(_toolbar);
}

ImageEditHandel* ImageEditControl::Handel(ImageEditingHandel location) const {
    const int index = static_cast<int>(location);
    // A location outside the four corners gives null, so callers have to check the result.
    return index >= 0 && index < 4 ? _handels[index] : nullptr;
}

void ImageEditControl::StartEditing(platform::Image* pagePicture) {
    if (!pagePicture)
        return;
    _pagePicture = pagePicture;
    _isEditing = true;
    _movePointer.reset();
    _resizePending = false;
    // StopEditing removes the parts of a Background editor from the host. A toolbar without a
    // parent item is the sign that they have to be put back before they are used.
    if (_style == ImageEditingControlStyle::Background && _toolbar && !_toolbar->parentItem())
        AttachPartsToHost();

    // The clone keeps the page's bitmap as it is until a result is copied back.
    _workingBitmap = platform::Clone(pagePicture->Source());
    _editingImage->SetSource(_workingBitmap);
    _editingImage->SetRenderTransform(platform::CompositeTransform());
    SetCanvasRect(_editingImage, CanvasRect(pagePicture));
    _editingImage->SetVisibility(platform::Visibility::Visible);
    _pagePicture->SetVisibility(platform::Visibility::Collapsed);
    UpdateAspect();
    NoteBounds();

    SetVisibility(platform::Visibility::Visible);
    if (_style == ImageEditingControlStyle::Foreground) {
        if (_host) {
            // Kept for StopEditing, which gives the host its own background back.
            _hostBackground = _host->Background();
            _host->SetBackground(EditingHostBackground);
        }
        _relativePanel->SetVisibility(platform::Visibility::Visible);
        _toolbar->SetVisibility(platform::Visibility::Visible);
    }
    SetMode(ImageEditingMode::Sizing);
    PlaceOverPicture();
    PositionToolbar();
    PositionCovers();
}

// Cropping shows the toolbar in either style. Back in sizing, a Background editor hides it again,
// while a Foreground editor leaves it as it was.
void ImageEditControl::SetMode(ImageEditingMode mode) {
    _editingMode = mode;
    for (ImageEditHandel* handel : _handels)
        handel->SetMode(mode);
    _toolbar->SetMode(mode);
    if (mode == ImageEditingMode::Cropping)
        _toolbar->SetVisibility(platform::Visibility::Visible);
    else if (_style == ImageEditingControlStyle::Background)
        _toolbar->SetVisibility(platform::Visibility::Collapsed);
    // Covers belong to cropping only; leaving it must not leave them standing.
    PositionCovers();
}

// With keep, the present picture is copied to the page and the book first. Without it nothing more
// is copied, but results that earlier sizings or crops have already copied are not taken back.
void ImageEditControl::StopEditing(bool keep) {
    CloseMenu();
    _movePointer.reset();
    // A Background editor leaves the host without its picture, covers and toolbar; a Foreground
    // editor leaves them there, hidden, and restores what it changed on the host.
    if (_style == ImageEditingControlStyle::Background) {
        if (_host) {
            for (const QPointer<ImageEditRectangle>& cover : _covers)
                _host->Remove(cover);
            _host->Remove(_toolbar);
            _host->Remove(_editingImage);
        }
    } else {
        if (_host) {
            _host->SetBackground(_hostBackground);
            _host->SetOpacity(1);
        }
        _hostBackground.reset();
        _toolbar->SetVisibility(platform::Visibility::Collapsed);
    }
    if (keep) {
        CopyEditingImageBackToOriginal();
        if (_pagePicture)
            _pagePicture->SetVisibility(platform::Visibility::Visible);
    }
    SetVisibility(platform::Visibility::Collapsed);
    _editingImage->SetVisibility(platform::Visibility::Collapsed);
    for (const QPointer<ImageEditRectangle>& cover : _covers)
        cover->SetVisibility(platform::Visibility::Collapsed);
    // StartEditing hid the page's element, so it has to reappear whether or not the edits were
    // kept.
    if (_pagePicture)
        _pagePicture->SetVisibility(platform::Visibility::Visible);
    _isEditing = false;
}

void ImageEditControl::NotifyImageEditingClosed() {
    emit EditingModeClosed(this);
}

QRectF ImageEditControl::PictureRect() const {
    return CanvasRect(_editingImage);
}

// The frame is not stored but derived from the control, which is larger by Margin on each side.
// Were Margin 10, a control at 90, 40 of 240 by 140 would have its frame at 100, 50 with 220 by
// 120. SetFrameRect does the reverse, and the two must change together.
QRectF ImageEditControl::FrameRect() const {
    return {CanvasLeft() + Margin, CanvasTop() + Margin, Width() - 2 * Margin, Height() - 2 * Margin};
}

// Moves and sizes the control so that its frame covers the given rectangle, in host coordinates.
// Negative sides count as 0.
void ImageEditControl::SetFrameRect(const QRectF& frame) {
    const double w = std::max(0.0, frame.width());
    const double h = std::max(0.0, frame.height());
    SetCanvasLeft(frame.left() - Margin);
    SetCanvasTop(frame.top() - Margin);
    SetWidth(w + 2 * Margin);
    SetHeight(h + 2 * Margin);
    _relativePanel->SetWidth(Width());
    _relativePanel->SetHeight(Height());
    SetCanvasRect(_frame, {Margin, Margin, w, h});
    // Each handle is centred on its corner of the frame.
    _handels[0]->SetCanvasLeft(0);
    _handels[0]->SetCanvasTop(0);
    // A handle is 2 * Margin wide, so with its left edge at w its centre falls on w + Margin, the
    // frame's right edge inside the panel.
    _handels[1]->SetCanvasLeft(w);
    _handels[1]->SetCanvasTop(0);
    _handels[2]->SetCanvasLeft(0);
    _handels[2]->SetCanvasTop(h);
    _handels[3]->SetCanvasLeft(w);
    _handels[3]->SetCanvasTop(h);
}

// The picture leads here and the frame follows. In cropping this discards the crop frame the user
// has drawn.
void ImageEditControl::PlaceOverPicture() {
    SetFrameRect(PictureRect());
}

void ImageEditControl::PositionToolbar() {
    _toolbar->Position(CanvasRect(this));
}

// Remembers where the picture stands now. The next move's undo record takes these bounds as the
// state before it, so this must not run until that record is made.
void ImageEditControl::NoteBounds() {
    _bounds = PictureRect();
}

// Sets the two ratios SizeCorner keeps. The bitmap's pixels come first and the shown rectangle is
// the fallback: 400 by 200 pixels give 2 and 0.5. A picture shown stretched therefore takes on its
// bitmap's ratio with the next sizing step.
void ImageEditControl::UpdateAspect() {
    // A bitmap or frame without area gives no ratio: sizing then keeps a square ratio.
    double w = _workingBitmap.width();
    double h = _workingBitmap.height();
    if (w <= 0 || h <= 0) {
        const QRectF picture = PictureRect();
        w = picture.width();
        h = picture.height();
    }
    // The finite checks catch sides so unequal that a quotient overflows; an infinite ratio would
    // spoil each later size.
    if (w > 0 && h > 0 && std::isfinite(w / h) && std::isfinite(h / w)) {
        _aspectWidthOverHeight = w / h;
        _aspectHeightOverWidth = h / w;
    } else {
        _aspectWidthOverHeight = 1;
        _aspectHeightOverWidth = 1;
    }
}

// Turns a movement measured in the viewport into host units, so a drag keeps up with the pointer
// at any zoom. At a zoom of 2, a movement of 10 becomes 5.
QPointF ImageEditControl::HostDelta(QPointF viewportDelta) const {
    if (!_host || !_host->View())
        return viewportDelta;
    bool invertible = false;
    const QTransform toHost = _host->TransformToVisual(nullptr).inverted(&invertible);
    if (!invertible)
        return viewportDelta;
    // Subtracting the mapped origin removes the transform's offset and leaves its scale, which is
    // what a difference between two points needs.
    return toHost.map(viewportDelta) - toHost.map(QPointF(0, 0));
}

void ImageEditControl::Record(std::shared_ptr<StateRecord> record) {
    // A missing record must never reach the undo stack.
    if (_recorder && record)
        _recorder->RecordFromUserChange(std::move(record));
}

void ImageEditControl::TopLeft_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    CornerDelta(ImageEditingHandel::TopLeft, e);
}

void ImageEditControl::TopRight_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    CornerDelta(ImageEditingHandel::TopRight, e);
}

void ImageEditControl::BottomLeft_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    CornerDelta(ImageEditingHandel::BottomLeft, e);
}

void ImageEditControl::BottomRight_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    CornerDelta(ImageEditingHandel::BottomRight, e);
}

// Shared by the four corners: applies one drag step by the current mode, then brings the covers
// and the toolbar to the new rectangles.
void ImageEditControl::CornerDelta(ImageEditingHandel corner, platform::ManipulationDeltaRoutedEventArgs& e) {
    e.Handled = true;
    // A pinch on a handle is no corner drag.
    if (e.Cumulative.Expansion != 0)
        return;
    // Set in cropping as well; ImageCover_ManipulationCompleted resizes the bitmap in sizing mode
    // alone and clears the flag in both cases.
    _resizePending = true;
    const QPointF step = HostDelta(e.Delta.Translation);
    if (_editingMode == ImageEditingMode::Cropping)
        CropCorner(corner, step);
    else
        SizeCorner(corner, step);
    PositionCovers();
    PositionToolbar();
}

// Moves the two edges that meet at the corner, each axis on its own. A step that would leave a
// side of 1 or less is dropped for that axis: at a width of 100, 98 inwards gives 2 and is taken,
// 99 is not.
void ImageEditControl::CropCorner(ImageEditingHandel corner, QPointF step) {
    const QRectF before = FrameRect();
    QRectF frame = before;
    const double dx = step.x();
    const double dy = step.y();
    // setLeft and setTop keep the opposite edge in place, while setWidth and setHeight keep the
    // left and top edges, so in each case just the dragged edge moves.
    if (IsLeft(corner)) {
        if (frame.width() - dx > 1)
            frame.setLeft(frame.left() + dx);
    } else if (frame.width() + dx > 1) {
        frame.setWidth(frame.width() + dx);
    }
    if (IsTop(corner)) {
        if (frame.height() - dy > 1)
            frame.setTop(frame.top() + dy);
    } else if (frame.height() + dy > 1) {
        frame.setHeight(frame.height() + dy);
    }
    // The frame may not leave the picture by its left or top edge.
    if ((frame.left() != before.left() || frame.top() != before.top()) && !AnyCornerInside(frame, PictureRect())) {
        // Both edges go back, even if one of them alone had moved; a change to the width or height
        // made from the right or bottom edge in the same step stays.
        frame.setLeft(before.left());
        frame.setTop(before.top());
    }
    SetFrameRect(frame);
}

// Scales the picture with its ratio kept. Dragging the top left corner of a 400 by 200 picture by
// -40, -10 gives dx 40 and dy 10; the width leads, so it becomes 440 by 220 and its right and
// bottom edges stay. When both axes are equal, the height leads.
void ImageEditControl::SizeCorner(ImageEditingHandel corner, QPointF step) {
    const QRectF picture = PictureRect();
    // Dragging a left or top corner outwards is a negative step.
    const double dx = IsLeft(corner) ? -step.x() : step.x();
    const double dy = IsTop(corner) ? -step.y() : step.y();
    double w = picture.width();
    double h = picture.height();
    // The step's larger axis leads, whichever way it points.
    if (dx != 0 && std::abs(dx) > std::abs(dy)) {
        w += dx;
        h = w * _aspectHeightOverWidth;
    } else if (dy != 0) {
        h += dy;
        w = h * _aspectWidthOverHeight;
    } else {
        return;
    }
    // The picture never shrinks to nothing: its bitmap could not be resized to that.
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h))
        return;
    // The corner opposite the dragged one stays where it was.
    const double left = IsLeft(corner) ? picture.right() - w : picture.left();
    const double top = IsTop(corner) ? picture.bottom() - h : picture.top();
    // Just the shown size changes during the drag. The bitmap is resampled once, when the gesture
    // completes, and not at each step.
    SetCanvasRect(_editingImage, {left, top, w, h});
    PlaceOverPicture();
}

void ImageEditControl::Handel_OnImageEditHandel(ImageEditHandel*, const ImageEditHandelEventArgs& e) {
    _handelPressed = e.Pressed;
    // A release puts the selection back to None, while the press point keeps its last value.
    _selectedHandel = e.Pressed ? e.Handel : ImageEditingHandel::None;
    if (e.Pressed && e.PointerEventArgs && _host)
        _pressPoint = e.PointerEventArgs->GetPosition(_host);
}

void ImageEditControl::Frame_PointerPressed(platform::PointerRoutedEventArgs& e) {
    e.Handled = true;
    if (!_host)
        return;
    // Measured on the host because the frame itself moves with the drag; positions relative to the
    // frame would hide that movement.
    const platform::PointerPoint point = e.GetCurrentPoint(_host);
    if (!point.IsInContact)
        return;
    // The right mouse button opens the menu; it does not drag.
    if (point.DeviceType == platform::PointerDeviceType::Mouse && !point.Properties.IsLeftButtonPressed)
        return;
    if (_movePointer) {
        // A second contact makes a pinch: the frame stops following the first one.
        _movePointer.reset();
        return;
    }
    // From here the frame follows this contact until it ends or a second one comes down.
    _movePointer = e.Pointer.PointerId;
    _lastPoint = point.Position;
}

void ImageEditControl::Frame_PointerMoved(platform::PointerRoutedEventArgs& e) {
    // An empty _movePointer equals no id, so moves without a press, or after a pinch began, are
    // ignored.
    if (!_host || _movePointer != e.Pointer.PointerId)
        return;
    e.Handled = true;
    const platform::PointerPoint point = e.GetCurrentPoint(_host);
    if (!point.IsInContact)
        return;
    MoveBy(point.Position - _lastPoint);
    // Taken over even if MoveBy refused the step, so what was refused at the picture's edge is not
    // made up for later.
    _lastPoint = point.Position;
}

void ImageEditControl::Frame_PointerEnded(platform::PointerRoutedEventArgs& e) {
    // The end of another contact leaves the running drag alone.
    if (_movePointer == e.Pointer.PointerId)
        _movePointer.reset();
}

void ImageEditControl::MoveBy(QPointF displacement) {
    if (displacement.isNull())
        return;
    const QRectF frame = FrameRect().translated(displacement);
    if (_editingMode == ImageEditingMode::Cropping) {
        // The crop frame slides over the picture but never off it.
        if (!AnyCornerInside(frame, PictureRect()))
            return;
        SetFrameRect(frame);
        PositionCovers();
    } else {
        // Picture and frame shift by the same displacement, so the frame stays on the picture
        // without being recomputed from it.
        SetCanvasRect(_editingImage, PictureRect().translated(displacement));
        SetFrameRect(frame);
    }
    PositionToolbar();
}

void ImageEditControl::ImageCover_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    e.Handled = true;
    const platform::ManipulationDelta& step = e.Delta;
    // One contact only translates, and the pointer moves do that.
    if (step.Scale == 1 && step.Rotation == 0)
        return;
    if (!_host)
        return;
    QPointF center = e.Position;
    // The gesture's position is relative to its container if there is one, and to the viewport
    // otherwise; the arithmetic below needs it in host coordinates.
    if (e.Container)
        center = e.Container->mapToItem(_host, e.Position);
    else if (_host->View())
        center = _host->TransformToVisual(nullptr).inverted().map(e.Position);
    // The picture turns and scales about the gesture's centre, on top of what it already shows.
    platform::CompositeTransform t = _editingImage->RenderTransform();
    const QPointF position(_editingImage->CanvasLeft(), _editingImage->CanvasTop());
    // The vector from the gesture's centre to the picture's origin as shown now. Turned and scaled
    // about that centre, it gives the new origin. With the picture at 100, 100, the centre at 200,
    // 200 and a scale of 2, the offset is -100, -100, moved is -200, -200 and the translation
    // -100, -100, which shows the origin at 0, 0.
    const QPointF offset = position + QPointF(t.TranslateX, t.TranslateY) - center;
    const QPointF moved = QTransform().rotate(step.Rotation).scale(step.Scale, step.Scale).map(offset);
    const QPointF translate = moved + center - position;
    // The translation is worked out for turning and scaling about the element's own origin, so the
    // transform's centre has to be 0.
    t.CenterX = 0;
    t.CenterY = 0;
    // The step holds just the change since the last event, so scale is multiplied and rotation
    // added onto what is there.
    t.ScaleX *= step.Scale;
    t.ScaleY *= step.Scale;
    t.Rotation += step.Rotation;
    t.TranslateX = translate.x();
    t.TranslateY = translate.y();
    _editingImage->SetRenderTransform(t);
}

// Ends a gesture on the frame or a handle. After a corner drag in sizing mode the bitmap is
// resampled to the shown size and copied back; after other gestures the earlier bounds are
// recorded for undo and the new ones go to the book.
void ImageEditControl::ImageCover_ManipulationCompleted(platform::ManipulationCompletedRoutedEventArgs& e) {
    e.Handled = true;
    if (_editingMode == ImageEditingMode::Sizing && _resizePending) {
        _resizePending = false;
        const QRectF picture = PictureRect();
        const platform::WriteableBitmap resized = platform::ResizeBitmap(
            _workingBitmap, static_cast<int>(std::lround(picture.width())),
            static_cast<int>(std::lround(picture.height())), platform::BitmapInterpolationMode::Linear);
        // No bitmap to resize, or nothing to resize it to: keep the one there is.
        if (!resized.isNull()) {
            // The resized bitmap replaces the working one, so the next sizing starts from it:
            // detail lost by shrinking does not return on enlarging.
            _workingBitmap = resized;
            _editingImage->SetSource(_workingBitmap);
            CopyEditingImageBackToOriginal();
        }
        NoteBounds();
        return;
    }
    // A crop frame's drag leaves no resize behind for the next gesture.
    _resizePending = false;
    if (LoadedDrawingBook::Book) {
        auto before = std::make_shared<ImageData>();
        before->Id = ImageId;
        // _bounds still holds the place from before the gesture here, which is what undo has to
        // restore.
        before->Bounds = FloatRect::FromRectF(_bounds);
        auto record = std::make_shared<ImageMovedRecord>();
        record->PageId = LoadedDrawingBook::Book->ActivePageId();
        record->ImageData = before;
        Record(record);
    }
    // Must follow the record, which needs the old bounds, and precede the update of the book,
    // which needs the new ones.
    NoteBounds();
    LoadedDrawingBook::UpdateActivePageImageData(ImageId, _bounds);
}

// Lays the covers over what a crop would cut off. For a picture of 400 by 300 at 0, 0 and a frame
// of 200 by 100 at 100, 50, the top strip is 400 by 50, the bottom one 400 by 150, and the left
// and right ones 100 by 100 each.
void ImageEditControl::PositionCovers() {
    if (_editingMode == ImageEditingMode::Sizing || !_isEditing) {
        for (const QPointer<ImageEditRectangle>& cover : _covers)
            cover->SetVisibility(platform::Visibility::Collapsed);
        return;
    }
    const QRectF frame = FrameRect();
    const QRectF picture = PictureRect();
    const QRectF& wider = frame.width() > picture.width() ? frame : picture;
    // The side strips reach just over the height frame and picture share, so they do not overlap
    // the top and bottom strips, where the pale layer would double.
    const double bandTop = std::max(frame.top(), picture.top());
    const double bandBottom = std::min(frame.bottom(), picture.bottom());
    const double bandHeight = std::max(0.0, bandBottom - bandTop);
    const std::array<QRectF, 4> strips{
        QRectF(wider.left(), picture.top(), wider.width(), frame.top() - picture.top()),
        QRectF(wider.left(), frame.bottom(), wider.width(), picture.bottom() - frame.bottom()),
        QRectF(picture.left(), bandTop, frame.left() - picture.left(), bandHeight),
        QRectF(frame.right(), bandTop, picture.right() - frame.right(), bandHeight),
    };
    for (int i = 0; i < 4; ++i) {
        ImageEditRectangle* cover = _covers[i];
        const QRectF& strip = strips[i];
        // Where the frame reaches or passes an edge of the picture, that strip comes out with a
        // zero or negative side, and there is nothing to cover.
        if (strip.width() <= 0 || strip.height() <= 0) {
            cover->SetVisibility(platform::Visibility::Collapsed);
            continue;
        }
        SetCanvasRect(cover, strip);
        cover->SetVisibility(platform::Visibility::Visible);
    }
}

// Cuts the working bitmap to the frame and copies the result back. If nothing can be cut, the
// bitmap and the mode stay, but the frame still returns to the whole picture.
void ImageEditControl::CropImage() {
    const QRectF picture = PictureRect();
    const QRectF frame = FrameRect();
    const int bitmapWidth = _workingBitmap.width();
    const int bitmapHeight = _workingBitmap.height();
    if (AnyCornerInside(frame, picture) && bitmapWidth > 0 && bitmapHeight > 0) {
        // Only what the frame shows of the picture is kept, whichever side the frame overhangs.
        const QRectF kept = frame & picture;
        // The frame is in page units; the bitmap may be shown larger or smaller than its pixels.
        const double sx = bitmapWidth / picture.width();
        const double sy = bitmapHeight / picture.height();
        // Rounds to the nearest pixel edge and keeps it within the bitmap, so the copied rectangle
        // cannot reach outside it.
        const auto pixel = [](double value, int limit) {
            return std::clamp(static_cast<int>(std::lround(value)), 0, limit);
        };
        // For a bitmap 800 wide shown at 400, sx is 2: a frame from 100 to 300 inside the picture
        // keeps pixels 200 to 600.
        const int x0 = pixel((kept.left() - picture.left()) * sx, bitmapWidth);
        const int x1 = pixel((kept.right() - picture.left()) * sx, bitmapWidth);
        const int y0 = pixel((kept.top() - picture.top()) * sy, bitmapHeight);
        const int y1 = pixel((kept.bottom() - picture.top()) * sy, bitmapHeight);
        // A narrow frame over an enlarged bitmap can round to no pixel at all. With 100 pixels
        // shown at 400, a strip from 100 to 101 gives 25 and 25, and nothing is cut.
        if (x1 - x0 >= 1 && y1 - y0 >= 1) {
            _workingBitmap = platform::ToBitmap(_workingBitmap.copy(QRect(x0, y0, x1 - x0, y1 - y0)));
            _editingImage->SetSource(_workingBitmap);
            UpdateAspect();
            SetCanvasRect(_editingImage, kept);
            CopyEditingImageBackToOriginal();
            SetMode(ImageEditingMode::Sizing);
            NoteBounds();
        }
    }
    PlaceOverPicture();
    PositionToolbar();
    PositionCovers();
}

// The sign of the angle picks the direction, and each accepted call makes one quarter turn. The
// turned bitmap reaches the page and the book with the next copy back, not here.
void ImageEditControl::RotateImage(float angle) {
    if (!std::isfinite(angle) || angle == 0 || std::fmod(std::trunc(angle), RotationStep) != 0)
        return;
    if (_workingBitmap.isNull())
        return;
    const platform::WriteableBitmap turned =
        platform::ToBitmap(_workingBitmap.transformed(QTransform().rotate(angle > 0 ? 90 : 270)));
    _workingBitmap = turned;
    _editingImage->SetSource(turned);
    // The picture keeps its place and its scale: its shown sides swap as its pixels do.
    const QRectF picture = PictureRect();
    // The top left corner stays: 400 by 200 at 50, 50 becomes 200 by 400 at 50, 50. The old
    // rectangle is held in a copy, so setting the width does not disturb the height.
    _editingImage->SetWidth(picture.height());
    _editingImage->SetHeight(picture.width());
    UpdateAspect();
    PlaceOverPicture();
    NoteBounds();
    PositionToolbar();
    PositionCovers();
}

void ImageEditControl::CopyEditingImageBackToOriginal() {
    const platform::WriteableBitmap bitmap = _editingImage->Source();
    if (!_pagePicture || bitmap.isNull())
        return;
    const QRectF picture = PictureRect();
    SetCanvasRect(_pagePicture, picture);
    _pagePicture->SetSource(platform::Clone(bitmap));
    // The item in the book keeps in step with its element on the page.
    LoadedDrawingBook::UpdateActivePageImageData(ImageId, picture);
    // The book's image is written by a task that is not awaited, so editing goes on meanwhile; the
    // task gets a clone of its own.
    platform::FireAndForget(LoadedDrawingBook::UpdateActivePageImageDataImage(ImageId, platform::Clone(bitmap)),
                            "writing the edited picture");
}

void ImageEditControl::ToolBar_OnButtonPressed(ImageEditToolbar*, const ImageEditToolbarEventArgs& e) {
    switch (e.Button) {
    case ImageEditToolBarButtons::Undo:
        // Undo and Redo on this toolbar are turns to the left and right and do not touch the undo
        // stack.
        RotateImage(-RotationStep);
        break;
    case ImageEditToolBarButtons::Redo:
        RotateImage(RotationStep);
        break;
    case ImageEditToolBarButtons::Crop:
        CropImage();
        // CropImage goes back to sizing just when it has cut something, so the mode is set here
        // for the other case too.
        SetMode(ImageEditingMode::Sizing);
        PlaceOverPicture();
        PositionToolbar();
        break;
    case ImageEditToolBarButtons::Delete:
        StopEditing(false);
        NotifyImageEditingClosed();
        break;
    case ImageEditToolBarButtons::SwitchMode:
        // Before the switch, the present frame is applied. In sizing mode it lies on the picture,
        // so the whole bitmap is kept. The requested mode must be set afterwards, because a crop
        // sets Sizing itself.
        CropImage();
        SetMode(e.Mode);
        break;
    case ImageEditToolBarButtons::Copy:
        break;
    }
}

void ImageEditControl::Host_Tapped(platform::PointerRoutedEventArgs&) {
    if (_style == ImageEditingControlStyle::Background || !_isEditing)
        return;
    CloseMenu();
    // In cropping, a tap beside the editor applies the crop and editing goes on; in sizing, it
    // keeps the result and ends the session.
    if (_editingMode == ImageEditingMode::Cropping) {
        CropImage();
    } else {
        StopEditing(true);
        // Sent after StopEditing, so listeners find the page's picture already updated and
        // visible.
        NotifyImageEditingClosed();
    }
    LoadedDrawingBook::UpdateActivePageImageData(ImageId, PictureRect());
}

void ImageEditControl::CropMenuItem_Click() {
    SetMode(ImageEditingMode::Cropping);
    _toolbar->SetVisibility(this->Visibility());
    // In the Background style the panel with the frame and handles has been collapsed since
    // construction, so it has to be shown for cropping.
    _relativePanel->SetVisibility(platform::Visibility::Visible);
    // The crop frame starts over the whole picture, which leaves no strip for the covers until the
    // user drags it.
    PlaceOverPicture();
    PositionToolbar();
    PositionCovers();
}

// Position is in the control's own coordinates, as the menu is its child. Outside a session the
// menu stays closed.
void ImageEditControl::OpenMenu(QPointF position) {
    if (!_isEditing)
        return;
    _menu->SetCanvasLeft(position.x());
    _menu->SetCanvasTop(position.y());
    _menu->SetVisibility(platform::Visibility::Visible);
}

void ImageEditControl::CloseMenu() {
    _menu->SetVisibility(platform::Visibility::Collapsed);
}

void ImageEditControl::OnRoutedEvent(platform::RoutedEvent event, platform::PointerRoutedEventArgs& e) {
    // Taps on the editor are the editor's: on the host they would end the editing.
    switch (event) {
    case platform::RoutedEvent::Tapped:
    case platform::RoutedEvent::DoubleTapped:
        e.Handled = true;
        break;
    case platform::RoutedEvent::RightTapped:
        e.Handled = true;
        OpenMenu(e.GetPosition(this));
        break;
    default:
        break;
    }
}

} // namespace mq
