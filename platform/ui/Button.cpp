/*
 * Paints a push button with a picture or glyph and emits Click when a press ends over its face.
 * OnRoutedEvent holds the state: one pointer owns the press from PointerPressed until it is
 * released, canceled or loses capture, and _pressedOver tells whether it is over the face just
 * now. The colours in paint follow that state and the hover flag, so a change to either is
 * followed by update().
 */
#include "platform/ui/Button.h"

#include <QPainter>
#include <algorithm>

namespace mq::platform {

namespace {

const QColor FaceColor(0xFA, 0xFA, 0xFA);
const QColor HoverFaceColor(0xE5, 0xF1, 0xFB);
const QColor PressedFaceColor(0xCC, 0xE4, 0xF7);
const QColor EdgeColor(0xAD, 0xAD, 0xAD);
const QColor ActiveEdgeColor(0x00, 0x78, 0xD7);
const QColor GlyphColor(0x20, 0x20, 0x20);
// Of the shorter side: the glyph or picture leaves a margin of the face around it.
constexpr double ContentShare = 0.6;
constexpr double GlyphLineWidth = 2;
constexpr double CornerRadius = 4;

} // namespace

Button::Button(QGraphicsItem* parent) : UIElement(parent) {
    // The button is the manipulation's element, so a drag from it never
    // reaches a draggable element beneath; it moves nothing itself.
    SetManipulationMode(ManipulationMode::All);
    connect(this, &UIElement::ManipulationStarted, this,
            [](ManipulationStartedRoutedEventArgs& e) { e.Handled = true; });
    connect(this, &UIElement::ManipulationDelta, this, [](ManipulationDeltaRoutedEventArgs& e) { e.Handled = true; });
    connect(this, &UIElement::ManipulationCompleted, this,
            [](ManipulationCompletedRoutedEventArgs& e) { e.Handled = true; });
}

// Drawn in a square of GlyphBox units and scaled to the button. It shows only while there is no
// picture.
void Button::SetGlyph(const QPainterPath& glyph) {
    _glyph = glyph;
    update();
}

// Takes precedence over the glyph; a null image brings the glyph back.
void Button::SetPicture(const QImage& picture) {
    _picture = picture;
    update();
}

// The whole rectangle counts, including the corners outside the rounded outline. A button without
// width or height is never hit.
bool Button::HitTestCore(QPointF localPosition) const {
    return QRectF(0, 0, Width(), Height()).contains(localPosition);
}

bool Button::IsOverFace(const PointerRoutedEventArgs& e) const {
    return HitTestCore(e.GetPosition(this));
}

// Called before Click is emitted, so a handler finds the press already over. A capture loss that
// arrives after the release then matches no press and changes nothing.
void Button::EndPress() {
    _pressedPointer.reset();
    _pressedOver = false;
    update();
}

void Button::OnRoutedEvent(RoutedEvent event, PointerRoutedEventArgs& e) {
    const quint32 id = e.Pointer.PointerId;
    // False for every pointer while no press is held.
    const bool pressing = _pressedPointer == id;
    switch (event) {
    case RoutedEvent::PointerPressed: {
        e.Handled = true;
        // A second finger or button does not take over a press that is already held.
        if (_pressedPointer)
            return;
        const PointerPoint point = e.GetCurrentPoint(this);
        // The right mouse button asks for a context menu, not a click.
        if (point.DeviceType == PointerDeviceType::Mouse && !point.Properties.IsLeftButtonPressed)
            return;
        _pressedPointer = id;
        _pressedOver = true;
        // With the capture, moves and the release still arrive after the pointer has left the
        // face, so sliding back can restore the pressed look.
        CapturePointer(id);
        update();
        return;
    }
    case RoutedEvent::PointerMoved:
        e.Handled = true;
        // Repaints only when the pointer crosses the edge, not on every move.
        if (pressing && IsOverFace(e) != _pressedOver) {
            _pressedOver = !_pressedOver;
            update();
        }
        return;
    case RoutedEvent::PointerReleased: {
        e.Handled = true;
        if (!pressing)
            return;
        // The place of the release decides, not _pressedOver, which is only as recent as the last
        // move.
        const bool over = IsOverFace(e);
        EndPress();
        // Last: a click may take the button away.
        if (over)
            emit Click();
        return;
    }
    case RoutedEvent::PointerCanceled:
    case RoutedEvent::PointerCaptureLost:
        e.Handled = true;
        // The press ends without a click.
        if (pressing)
            EndPress();
        return;
    case RoutedEvent::PointerEntered:
        // Left unhandled, unlike the press events; only the hover look changes.
        _pointerOver = true;
        update();
        return;
    case RoutedEvent::PointerExited:
        _pointerOver = false;
        update();
        return;
    case RoutedEvent::Tapped:
    case RoutedEvent::DoubleTapped:
    case RoutedEvent::RightTapped:
    case RoutedEvent::Holding:
        // Click comes from the release alone. Gestures made from the same touches are stopped here
        // so that they do not act on elements beneath.
        e.Handled = true;
        return;
    case RoutedEvent::PointerWheelChanged:
        // The page beneath still scrolls.
        return;
    }
}

void Button::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (Width() <= 0 || Height() <= 0)
        return;
    PaintBackground(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    const bool pressed = IsPressed();
    const QColor face = pressed ? PressedFaceColor : _pointerOver ? HoverFaceColor : FaceColor;
    painter->setPen(QPen(pressed || _pointerOver ? ActiveEdgeColor : EdgeColor, 1));
    painter->setBrush(face);
    // Half a unit of inset keeps the 1-wide outline within the button's bounds.
    painter->drawRoundedRect(QRectF(0.5, 0.5, Width() - 1, Height() - 1), CornerRadius, CornerRadius);

    // A 100 by 50 button gives a side of 30 and a content square at (35, 10).
    const double side = std::min(Width(), Height()) * ContentShare;
    const QRectF content((Width() - side) / 2, (Height() - side) / 2, side, side);
    if (!_picture.isNull()) {
        // Small pictures are enlarged as well. One of 200 by 100 becomes 30 by 15 in that square,
        // and centring puts its top at 17.5.
        QSizeF fitted = QSizeF(_picture.size()).scaled(content.size(), Qt::KeepAspectRatio);
        const QRectF target(content.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, _picture);
        return;
    }
    if (_glyph.isEmpty())
        return;
    painter->save();
    painter->translate(content.topLeft());
    // The pen is scaled with the path, so lines grow with the button. The save and restore around
    // this keep the scale from whatever is painted next.
    painter->scale(side / GlyphBox, side / GlyphBox);
    painter->setPen(QPen(GlyphColor, GlyphLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(_glyph);
    painter->restore();
}

} // namespace mq::platform
