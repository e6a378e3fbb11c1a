#pragma once

#include "canvas/Controls/ImageEditTypes.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIElement.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace mq::platform {
class Button;
} // namespace mq::platform

namespace mq {

class ImageEditHandel;
class ImageEditRectangle;
class ImageEditToolbar;
class StateManageable;
class StateRecord;

// An editor for one placed picture: a frame with four corner handles laid
// over the picture, to move it, resize it with its aspect ratio kept, crop it
// to the frame and turn it by quarter turns. It edits a copy (the editing
// image, shown on the host in place of the page's own picture element) and
// writes the result back into the page picture element and the open book.
//
// The control, its toolbar, the editing image and the four covers that dim
// the cropped-off parts all lie on the host canvas, in the host's (page)
// coordinates; the frame is the control's rectangle less Margin on each side.
class ImageEditControl : public platform::UIElement {
    Q_OBJECT
public:
    static constexpr double Margin = 15.0;
    static constexpr float RotationStep = 45;

    // Adds itself, its toolbar, the editing image and the covers to host, all
    // collapsed until StartEditing. recorder may be null: nothing is recorded then.
    ImageEditControl(platform::Canvas* host, StateManageable* recorder, ImageEditingControlStyle style);
    ~ImageEditControl() override;

    // The item's id in the active page, set by whoever opens the editor.
    QString ImageId;

    // Lays the editor over pagePicture (an element on the host) and edits a
    // copy of its bitmap; the page picture element is hidden meanwhile.
    void StartEditing(platform::Image* pagePicture);
    bool IsEditing() const { return _isEditing; }

    ImageEditingMode EditingMode() const { return _editingMode; }
    void SetMode(ImageEditingMode mode);
    ImageEditingHandel SelectedHandel() const { return _selectedHandel; }
    bool HandelPressed() const { return _handelPressed; }
    // Where the selected handle was pressed, on the host.
    QPointF PressPoint() const { return _pressPoint; }
    ImageEditingControlStyle Style() const { return _style; }

    void StopEditing(bool keep);
    void NotifyImageEditingClosed();
    void CropImage();
    void RotateImage(float angle);
    void PositionCovers();
    void CopyEditingImageBackToOriginal();

    // The context menu of the frame: only crop does something.
    void CropMenuItem_Click();
    void OpenMenu(QPointF position);
    void CloseMenu();

    // The frame on the host, in page units.
    QRectF FrameRect() const;
    // The picture's bounds as last noted.
    QRectF NotedBounds() const { return _bounds; }
    platform::WriteableBitmap WorkingBitmap() const { return _workingBitmap; }

    platform::Canvas* Host() const { return _host; }
    platform::UIElement* RelativePanel() const { return _relativePanel; }
    ImageEditRectangle* Frame() const { return _frame; }
    ImageEditHandel* Handel(ImageEditingHandel location) const;
    ImageEditToolbar* Toolbar() const { return _toolbar; }
    platform::Image* EditingImage() const { return _editingImage; }
    platform::Image* PagePicture() const { return _pagePicture; }
    // Top, bottom, left, right.
    const std::array<QPointer<ImageEditRectangle>, 4>& Covers() const { return _covers; }
    platform::UIElement* Menu() const { return _menu; }
    platform::Button* CropMenuItem() const { return _cropMenuItem; }
    platform::Button* DuplicateMenuItem() const { return _duplicateMenuItem; }
    platform::Button* DeleteMenuItem() const { return _deleteMenuItem; }
    platform::Button* EditMenuItem() const { return _editMenuItem; }

signals:
    void EditingModeClosed(mq::ImageEditControl* sender);

protected:
    void OnRoutedEvent(platform::RoutedEvent event, platform::PointerRoutedEventArgs& e) override;

private:
    void TopLeft_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void TopRight_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void BottomLeft_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void BottomRight_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void CornerDelta(ImageEditingHandel corner, platform::ManipulationDeltaRoutedEventArgs& e);
    void CropCorner(ImageEditingHandel corner, QPointF step);
    void SizeCorner(ImageEditingHandel corner, QPointF step);
    void ImageCover_ManipulationCompleted(platform::ManipulationCompletedRoutedEventArgs& e);
    void ImageCover_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void ToolBar_OnButtonPressed(ImageEditToolbar* sender, const ImageEditToolbarEventArgs& e);
    void Handel_OnImageEditHandel(ImageEditHandel* sender, const ImageEditHandelEventArgs& e);
    void Host_Tapped(platform::PointerRoutedEventArgs& e);
    void Frame_PointerPressed(platform::PointerRoutedEventArgs& e);
    void Frame_PointerMoved(platform::PointerRoutedEventArgs& e);
    void Frame_PointerEnded(platform::PointerRoutedEventArgs& e);

    void MoveBy(QPointF displacement);
    // Lays the control out so that its frame is frame.
    void SetFrameRect(const QRectF& frame);
    void PlaceOverPicture();
    void PositionToolbar();
    void NoteBounds();
    void UpdateAspect();
    QRectF PictureRect() const;
    // A step measured on the viewport, in the host's units.
    QPointF HostDelta(QPointF viewportDelta) const;
    void Record(std::shared_ptr<StateRecord> record);
    // The parts that Background style takes off the host when editing stops.
    void AttachPartsToHost();

    QPointer<platform::Canvas> _host;
    StateManageable* _recorder = nullptr;
    ImageEditingControlStyle _style;
    ImageEditingMode _editingMode = ImageEditingMode::Sizing;
    ImageEditingHandel _selectedHandel = ImageEditingHandel::None;
    bool _handelPressed = false;
    QPointF _pressPoint;
    bool _isEditing = false;

    platform::UIElement* _relativePanel = nullptr;
    ImageEditRectangle* _frame = nullptr;
    std::array<ImageEditHandel*, 4> _handels{};
    platform::UIElement* _menu = nullptr;
    platform::Button* _cropMenuItem = nullptr;
    platform::Button* _duplicateMenuItem = nullptr;
    platform::Button* _deleteMenuItem = nullptr;
    platform::Button* _editMenuItem = nullptr;

    // On the host, not children of the control.
    QPointer<ImageEditToolbar> _toolbar;
    QPointer<platform::Image> _editingImage;
    std::array<QPointer<ImageEditRectangle>, 4> _covers;
    QPointer<platform::Image> _pagePicture;

    platform::WriteableBitmap _workingBitmap;
    // Width over height and height over width of the current bitmap.
    double _aspectWidthOverHeight = 1;
    double _aspectHeightOverWidth = 1;
    QRectF _bounds;
    bool _resizePending = false;
    // The pointer that moves the frame and where it was last, on the host.
    std::optional<quint32> _movePointer;
    QPointF _lastPoint;
    std::optional<platform::SolidColorBrush> _hostBackground;
};

} // namespace mq
