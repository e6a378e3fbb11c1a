/*
 * Lays out a row of command buttons and reports their clicks through one signal. The buttons are
 * built by one lambda, which ties each click to a fixed command value; Press makes the mode switch
 * if that was the command, then emits the command with the current mode. Two buttons share a slot,
 * and SetMode shows one while hiding the other. The commands on the picture are not carried out
 * here but left to whoever listens.
 */
#include "canvas/Controls/ImageEditToolbar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Glyphs.h"

#include <QPainterPath>

namespace mq {

namespace {

const QColor ToolbarColor(0xFF, 0xFF, 0xFF, 0xE6);
// Undo, redo, the shared slot of start-cropping and crop, copy, delete.
constexpr int SlotCount = 5;

} // namespace

ImageEditToolbar::ImageEditToolbar(platform::Canvas* host, QGraphicsItem* parent)
    : platform::UIElement(parent), _host(host) {
    // Five buttons of 40 with gaps of 4 before, between and after them make 5 * 40 + 6 * 4 = 224;
    // the height is 40 + 2 * 4 = 48.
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
        // Slot 2 starts at 4 + 2 * 44 = 92. The last slot, 4, ends at 220, which leaves the
        // closing gap of 4.
        button->SetCanvasLeft(ButtonSpacing + slot * (ButtonSize + ButtonSpacing));
        button->SetCanvasTop(ButtonSpacing);
        // The value is captured by copy, because the parameter is gone by the time of a click.
        connect(button, &platform::Button::Click, this, [this, value] { Press(value); });
        return button;
    };
    _undoButton = addButton("UndoButton", platform::Glyphs::Turn(false), 0, ImageEditToolBarButtons::Undo);
    _redoButton = addButton("RedoButton", platform::Glyphs::Turn(true), 1, ImageEditToolBarButtons::Redo);
    _switchModeButton =
        addButton("SwitchModeButton", platform::Glyphs::CropFrame(), 2, ImageEditToolBarButtons::SwitchMode);
    _cropButton = addButton("CropButton", platform::Glyphs::Check(), 2, ImageEditToolBarButtons::Crop);
    _copyButton = addButton("CopyButton", platform::Glyphs::Copy(), 3, ImageEditToolBarButtons::Copy);
    _deleteButton = addButton("DeleteButton", platform::Glyphs::Trash(), 4, ImageEditToolBarButtons::Delete);
    SetMode(ImageEditingMode::Sizing);
}

void ImageEditToolbar::SetMode(ImageEditingMode mode) {
    _mode = mode;
    const bool sizing = mode == ImageEditingMode::Sizing;
    _switchModeButton->SetVisibility(sizing ? platform::Visibility::Visible : platform::Visibility::Collapsed);
    _cropButton->SetVisibility(sizing ? platform::Visibility::Collapsed : platform::Visibility::Visible);
}

void ImageEditToolbar::Position(const QRectF& r) {
    // r must be in the coordinates of the toolbar's parent; nothing here keeps the toolbar inside
    // the host.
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
    // The mode changes before the signal, so a SwitchMode press reports Cropping. Pressing crop
    // does not lead back to Sizing here; that takes a SetMode call from outside.
    if (button == ImageEditToolBarButtons::SwitchMode)
        SetMode(ImageEditingMode::Cropping);
    emit OnButtonPressed(this, ImageEditToolbarEventArgs{button, _mode});
}

} // namespace mq
