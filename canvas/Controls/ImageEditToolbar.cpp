#include "canvas/Controls/ImageEditToolbar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"

#include <QPainterPath>

namespace mq {

namespace {

const QColor ToolbarColor(0xFF, 0xFF, 0xFF, 0xE6);
// Undo, redo, the shared slot of start-cropping and crop, copy, delete.
constexpr int SlotCount = 5;

// Glyphs in the button's 24 x 24 box.
QPainterPath TurnGlyph(bool clockwise) {
    QPainterPath path;
    const QRectF circle(5, 5, 14, 14);
    if (clockwise) {
        path.arcMoveTo(circle, 150);
        path.arcTo(circle, 150, -270);
        path.moveTo(19, 5);
        path.lineTo(19, 10);
        path.lineTo(14, 10);
    } else {
        path.arcMoveTo(circle, 30);
        path.arcTo(circle, 30, 270);
        path.moveTo(5, 5);
        path.lineTo(5, 10);
        path.lineTo(10, 10);
    }
    return path;
}

QPainterPath StartCropGlyph() {
    QPainterPath path;
    path.moveTo(7, 2);
    path.lineTo(7, 17);
    path.lineTo(22, 17);
    path.moveTo(2, 7);
    path.lineTo(17, 7);
    path.lineTo(17, 22);
    return path;
}

QPainterPath CropGlyph() {
    QPainterPath path;
    path.moveTo(4, 13);
    path.lineTo(10, 19);
    path.lineTo(20, 5);
    return path;
}

QPainterPath CopyGlyph() {
    QPainterPath path;
    path.moveTo(8, 7);
    path.lineTo(8, 3);
    path.lineTo(20, 3);
    path.lineTo(20, 17);
    path.lineTo(16, 17);
    path.addRoundedRect(QRectF(4, 7, 12, 14), 1.5, 1.5);
    return path;
}

QPainterPath DeleteGlyph() {
    QPainterPath path;
    path.moveTo(4, 6);
    path.lineTo(20, 6);
    path.moveTo(9, 6);
    path.lineTo(9, 3);
    path.lineTo(15, 3);
    path.lineTo(15, 6);
    path.moveTo(6, 6);
    path.lineTo(7, 21);
    path.lineTo(17, 21);
    path.lineTo(18, 6);
    return path;
}

} // namespace

ImageEditToolbar::ImageEditToolbar(platform::Canvas* host, QGraphicsItem* parent)
    : platform::UIElement(parent), _host(host) {
    SetWidth(SlotCount * ButtonSize + (SlotCount + 1) * ButtonSpacing);
    SetHeight(ButtonSize + 2 * ButtonSpacing);
    SetBackground(platform::SolidColorBrush{ToolbarColor, 1.0});

    const auto addButton = [this](const char* name, const QPainterPath& glyph, int slot,
                                  ImageEditToolBarButtons value) {
        auto* button = new platform::Button(this);
        button->setObjectName(QString::fromLatin1(name));
        button->SetGlyph(glyph);
        button->SetWidth(ButtonSize);
        button->SetHeight(ButtonSize);
        button->SetCanvasLeft(ButtonSpacing + slot * (ButtonSize + ButtonSpacing));
        button->SetCanvasTop(ButtonSpacing);
        connect(button, &platform::Button::Click, this, [this, value] { Press(value); });
        return button;
    };
    _undoButton = addButton("UndoButton", TurnGlyph(false), 0, ImageEditToolBarButtons::Undo);
    _redoButton = addButton("RedoButton", TurnGlyph(true), 1, ImageEditToolBarButtons::Redo);
    _switchModeButton = addButton("SwitchModeButton", StartCropGlyph(), 2, ImageEditToolBarButtons::SwitchMode);
    _cropButton = addButton("CropButton", CropGlyph(), 2, ImageEditToolBarButtons::Crop);
    _copyButton = addButton("CopyButton", CopyGlyph(), 3, ImageEditToolBarButtons::Copy);
    _deleteButton = addButton("DeleteButton", DeleteGlyph(), 4, ImageEditToolBarButtons::Delete);
    SetMode(ImageEditingMode::Sizing);
}

void ImageEditToolbar::SetMode(ImageEditingMode mode) {
    _mode = mode;
    const bool sizing = mode == ImageEditingMode::Sizing;
    _switchModeButton->SetVisibility(sizing ? platform::Visibility::Visible : platform::Visibility::Collapsed);
    _cropButton->SetVisibility(sizing ? platform::Visibility::Collapsed : platform::Visibility::Visible);
}

void ImageEditToolbar::Position(const QRectF& r) {
    SetCanvasLeft(r.left());
    SetCanvasTop(r.bottom() + 1);
}

void ImageEditToolbar::OnRoutedEvent(platform::RoutedEvent event, platform::PointerRoutedEventArgs& e) {
    // A tap between the buttons must not reach the host, where it would end the editing.
    if (event == platform::RoutedEvent::Tapped || event == platform::RoutedEvent::DoubleTapped ||
        event == platform::RoutedEvent::RightTapped)
        e.Handled = true;
}

void ImageEditToolbar::Press(ImageEditToolBarButtons button) {
    if (button == ImageEditToolBarButtons::SwitchMode)
        SetMode(ImageEditingMode::Cropping);
    emit OnButtonPressed(this, ImageEditToolbarEventArgs{button, _mode});
}

} // namespace mq
