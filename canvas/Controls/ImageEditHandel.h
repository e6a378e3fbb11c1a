#pragma once

#include "canvas/Controls/ImageEditTypes.h"
#include "platform/ui/Shapes.h"

namespace mq {

// A rectangle filling Width x Height, its stroke drawn inside the bounds:
// the frame, the covers and the square look of a handle.
class ImageEditRectangle : public platform::Shape {
    Q_OBJECT
public:
    explicit ImageEditRectangle(QGraphicsItem* parent = nullptr);

protected:
    QPainterPath Geometry() const override;
    void OnSizeChanged() override { GeometryChanged(); }
};

// One corner handle of the image edit control: round while sizing, square
// while cropping. Its whole square takes input, and drags on it are
// translations the control turns into frame changes.
class ImageEditHandel : public platform::UIElement {
    Q_OBJECT
public:
    explicit ImageEditHandel(QGraphicsItem* parent = nullptr);

    ImageEditingHandel HandelLocation() const { return _location; }
    void SetHandelLocation(ImageEditingHandel location) { _location = location; }

    ImageEditingMode Mode() const { return _mode; }
    void SetMode(ImageEditingMode mode);

    platform::Ellipse* RoundLook() const { return _round; }
    ImageEditRectangle* SquareLook() const { return _square; }

signals:
    void OnImageEditHandel(mq::ImageEditHandel* sender, const mq::ImageEditHandelEventArgs& e);

protected:
    void OnSizeChanged() override;

private:
    void Raise(platform::PointerRoutedEventArgs& e, bool pressed);

    ImageEditingHandel _location = ImageEditingHandel::None;
    ImageEditingMode _mode = ImageEditingMode::Sizing;
    platform::Ellipse* _round = nullptr;
    ImageEditRectangle* _square = nullptr;
};

} // namespace mq
