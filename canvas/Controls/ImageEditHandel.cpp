/*
 * Draws the corner handles and the plain rectangles of the picture editor, and turns presses on a
 * handle into one signal. A handle owns two looks as children, an ellipse and a rectangle, and
 * shows one of them by mode; both ignore hits, so the pointer events go to the handle itself.
 * Press and release both pass through Raise, which adds the location and mode the handle has at
 * that moment.
 */
#include "canvas/Controls/ImageEditHandel.h"

#include "platform/ui/PointerRoutedEventArgs.h"

namespace mq {

namespace {
const QColor HandelFill(0xFF, 0xFF, 0xFF);
const QColor HandelEdge(0x00, 0x78, 0xD7);
constexpr double HandelEdgeWidth = 2;
// The look is drawn inside the square, leaving room for a finger around it.
constexpr double LookShare = 0.6;
} // namespace

ImageEditRectangle::ImageEditRectangle(QGraphicsItem* parent) : platform::Shape(parent) {}

QPainterPath ImageEditRectangle::Geometry() const {
    // The path moves in by half the stroke, because a stroke spreads evenly to both sides of it:
    // with thickness 2, a 25 by 25 square gets a path from 1 to 24.
    const double inset = Stroke() ? StrokeThickness() / 2 : 0;
    QPainterPath path;
    const QRectF bounds = QRectF(0, 0, Width(), Height()).adjusted(inset, inset, -inset, -inset);
    // A size no larger than the stroke leaves nothing after the inset, and the path stays empty.
    if (bounds.isValid())
        path.addRect(bounds);
    return path;
}

ImageEditHandel::ImageEditHandel(QGraphicsItem* parent) : platform::UIElement(parent) {
    SetManipulationMode(platform::ManipulationMode::TranslateX | platform::ManipulationMode::TranslateY);
    // The whole square is hit, not only the drawn look.
    SetBackground(platform::SolidColorBrush{Qt::transparent, 1.0});

    _round = new platform::Ellipse(this);
    _round->setObjectName(QStringLiteral("RoundLook"));
    _square = new ImageEditRectangle(this);
    _square->setObjectName(QStringLiteral("SquareLook"));
    for (platform::Shape* look : {static_cast<platform::Shape*>(_round), static_cast<platform::Shape*>(_square)}) {
        look->SetFill(platform::SolidColorBrush{HandelFill, 1.0});
        look->SetStroke(platform::SolidColorBrush{HandelEdge, 1.0});
        look->SetStrokeThickness(HandelEdgeWidth);
        look->SetIsHitTestVisible(false);
    }

    connect(this, &platform::UIElement::PointerPressed, this, [this](platform::PointerRoutedEventArgs& e) {
        e.Handled = true;
        Raise(e, true);
    });
    connect(this, &platform::UIElement::PointerReleased, this, [this](platform::PointerRoutedEventArgs& e) {
        e.Handled = true;
        Raise(e, false);
    });
    // Must come after both looks are built, since SetMode uses them without a check.
    SetMode(ImageEditingMode::Sizing);
}

void ImageEditHandel::SetMode(ImageEditingMode mode) {
    _mode = mode;
    const bool sizing = mode == ImageEditingMode::Sizing;
    _round->SetVisibility(sizing ? platform::Visibility::Visible : platform::Visibility::Collapsed);
    _square->SetVisibility(sizing ? platform::Visibility::Collapsed : platform::Visibility::Visible);
}

void ImageEditHandel::OnSizeChanged() {
    // A handle 30 wide gets a look 18 wide, placed at left (30 - 18) / 2 = 6.
    const double w = Width() * LookShare;
    const double h = Height() * LookShare;
    for (platform::UIElement* look :
         {static_cast<platform::UIElement*>(_round), static_cast<platform::UIElement*>(_square)}) {
        look->SetWidth(w);
        look->SetHeight(h);
        look->SetCanvasLeft((Width() - w) / 2);
        look->SetCanvasTop((Height() - h) / 2);
    }
}

void ImageEditHandel::Raise(platform::PointerRoutedEventArgs& e, bool pressed) {
    ImageEditHandelEventArgs args;
    args.Handel = _location;
    args.Mode = _mode;
    args.Pressed = pressed;
    args.PointerEventArgs = &e;
    emit OnImageEditHandel(this, args);
}

} // namespace mq
