#pragma once

#include "platform/ui/UIElement.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <optional>

namespace mq::platform {

// A push button in the page scene: a glyph (a path stroked in a 24 x 24 box)
// or a picture on a rounded face that lightens under a hovering pointer and
// darkens while pressed. Click comes when a press is released over the button
// by the pointer that pressed it. A press on the button belongs to it: its
// pointer events, taps, holds and any drag started on it go no further, so a
// button on a draggable element never moves that element.
class Button : public UIElement {
    Q_OBJECT
public:
    static constexpr double GlyphBox = 24;

    explicit Button(QGraphicsItem* parent = nullptr);

    QPainterPath Glyph() const { return _glyph; }
    // In a GlyphBox x GlyphBox box, scaled to the face and stroked with round ends.
    void SetGlyph(const QPainterPath& glyph);
    QImage Picture() const { return _picture; }
    // Shown instead of the glyph, fitted to the face, when set.
    void SetPicture(const QImage& picture);

    // A pointer hovers over the button or touches it.
    bool IsPointerOver() const { return _pointerOver; }
    // Pressed, with the pressing pointer still over the button.
    bool IsPressed() const { return _pressedPointer.has_value() && _pressedOver; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void Click();

protected:
    // The whole face is hit, background or not.
    bool HitTestCore(QPointF localPosition) const override;
    void OnRoutedEvent(RoutedEvent event, PointerRoutedEventArgs& e) override;

private:
    bool IsOverFace(const PointerRoutedEventArgs& e) const;
    void EndPress();

    QPainterPath _glyph;
    QImage _picture;
    bool _pointerOver = false;
    std::optional<quint32> _pressedPointer;
    bool _pressedOver = false;
};

} // namespace mq::platform
