#pragma once

#include "canvas/Controls/ImageEditTypes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIElement.h"

#include <QPointer>
#include <QRectF>

namespace mq::platform {
class Button;
} // namespace mq::platform

namespace mq {

// The row of commands under the image edit control: turn left, turn right,
// start cropping (while sizing) or crop (while cropping), copy and delete.
// It lies on the host canvas, not inside the control, so it never moves with
// a drag of the frame; taps on it go no further than the toolbar.
class ImageEditToolbar : public platform::UIElement {
    Q_OBJECT
public:
    static constexpr double ButtonSize = 40;
    static constexpr double ButtonSpacing = 4;

    explicit ImageEditToolbar(platform::Canvas* host, QGraphicsItem* parent = nullptr);

    platform::Canvas* Host() const { return _host; }
    ImageEditingMode Mode() const { return _mode; }
    // The start-cropping button shows only while sizing, the crop button only while cropping.
    void SetMode(ImageEditingMode mode);
    // Puts the toolbar just under r, at r's left.
    void Position(const QRectF& r);

    platform::Button* UndoButton() const { return _undoButton; }
    platform::Button* RedoButton() const { return _redoButton; }
    platform::Button* SwitchModeButton() const { return _switchModeButton; }
    platform::Button* CropButton() const { return _cropButton; }
    platform::Button* CopyButton() const { return _copyButton; }
    platform::Button* DeleteButton() const { return _deleteButton; }

signals:
    void OnButtonPressed(mq::ImageEditToolbar* sender, const mq::ImageEditToolbarEventArgs& e);

protected:
    void OnRoutedEvent(platform::RoutedEvent event, platform::PointerRoutedEventArgs& e) override;

private:
    void Press(ImageEditToolBarButtons button);

    QPointer<platform::Canvas> _host;
    ImageEditingMode _mode = ImageEditingMode::Sizing;
    platform::Button* _undoButton = nullptr;
    platform::Button* _redoButton = nullptr;
    platform::Button* _switchModeButton = nullptr;
    platform::Button* _cropButton = nullptr;
    platform::Button* _copyButton = nullptr;
    platform::Button* _deleteButton = nullptr;
};

} // namespace mq
