#pragma once

#include "book/ImageData.h"
#include "platform/core/CompositeTransform.h"
#include "platform/ui/UIElement.h"

#include <QColor>
#include <QRectF>
#include <QString>

namespace mq::platform {
class Image;
class MediaElement;
} // namespace mq::platform

namespace mq {

class NoteEditControl;

// Shows one placed item of the displayed page on the image canvas: a
// picture, a media player or a sticky note, by the item's content type. The
// control's canvas left, top, width and height are the item's untransformed
// bounds; its inner grid carries the item's transform, so everything inside
// (picture, video, note text and grips) turns and scales with it.
class ImageLayerItem : public platform::UIElement {
    Q_OBJECT
public:
    explicit ImageLayerItem(QGraphicsItem* parent = nullptr);
    explicit ImageLayerItem(ImageDataPtr data, QGraphicsItem* parent = nullptr);
    ~ImageLayerItem() override;

    // Normally the very object in the page's item list.
    ImageDataPtr MyData;
    // Its note is being edited.
    bool IsEditing = false;

    // MyData's id, or "-1" without data or id.
    QString Id() const;

    // The transform the inner grid shows; SetMyTransform shows a new one.
    platform::CompositeTransform MyTransform() const;
    void SetMyTransform(const platform::CompositeTransform& transform);

    NoteEditControl* NoteEditor() const { return _noteEditor; }
    platform::Image* Picture() const { return _picture; }
    platform::MediaElement* MediaPlayer() const { return _mediaPlayer; }

    // Sizes the control from MyData and shows the part its content type
    // needs; also called by undo.
    void InitSelf();
    // Raises NotifyOutsideTap with this control.
    void NotifyTap();
    // A note stops editing; other items do nothing.
    void TappedOutsideControl();
    void ShiftLeft(double dx);
    void ShiftTop(double dy);
    void SetNoteColor(QColor color);

    // The note editor's events: a committed text, a size change a grip made
    // (already shown by the editor) and the end of a grip drag.
    void NoteEditor_TextUpdated(const QString& text);
    void NoteEditor_NoteSizeChanged(double dx, double dy);
    void NoteEditor_NoteSizeChangeCompleted(ImageDataPtr snapshot);

signals:
    // A note is about to change; the argument is a copy of its data before.
    void NoteAltered(mq::ImageDataPtr before);
    // This note started editing: every other note must stop.
    void NotifyOutsideTap(mq::ImageLayerItem* item);

protected:
    // Entering a scene is the control's loading: it shows its data then.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void OnSizeChanged() override;

private:
    platform::UIElement* _rootGrid = nullptr;
    NoteEditControl* _noteEditor = nullptr;
    platform::Image* _picture = nullptr;
    platform::MediaElement* _mediaPlayer = nullptr;
};

namespace ImageUtils {
// The control's rectangle on its canvas: canvas left, top, width, height.
QRectF ImageBoundingRect(const ImageLayerItem* item);
} // namespace ImageUtils

} // namespace mq
