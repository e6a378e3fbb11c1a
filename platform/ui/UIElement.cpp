/*
 * Implements the page tree's base element on top of Qt graphics items: size, transform,
 * background, hit testing and pointer events. A change of size or transform goes through
 * UpdateTransform and ends in LayoutChanged. HitTest walks the subtree from the top down to find
 * the element under a point, and RaiseEvent delivers an event to one element. Pointer captures are
 * not stored here; those calls go to the router of the view that shows the scene.
 */
#include "platform/ui/UIElement.h"

#include "platform/ui/PageView.h"
#include "platform/ui/PointerRouter.h"

#include <QGraphicsScene>
#include <QPainter>

namespace mq::platform {

UIElement* AsUIElement(QGraphicsItem* item) {
    if (!item)
        return nullptr;
    // toGraphicsObject gives null for an item that is no QObject, and qobject_cast passes that
    // null on.
    return qobject_cast<UIElement*>(item->toGraphicsObject());
}

namespace {
// A plain graphics item (not an element) counts as part of the element that
// holds it. A disabled one takes no input, as Qt means it: it is the plain
// item's way of not being hit-testable, so a page-sized picture such as the
// dry ink can let the pointer through to what lies beneath while still shown.
bool PlainItemHit(QGraphicsItem* item, QPointF scenePosition) {
    if (!item->isVisible() || !item->isEnabled())
        return false;
    const QList<QGraphicsItem*> children = item->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (PlainItemHit(*it, scenePosition))
            return true;
    }
    return item->contains(item->mapFromScene(scenePosition));
}
} // namespace

UIElement::UIElement(QGraphicsItem* parent) : QGraphicsObject(parent) {
    // The page view routes pointer input itself; the scene's own mouse delivery stays out of it.
    setAcceptedMouseButtons(Qt::NoButton);
}

UIElement::~UIElement() = default;

void UIElement::SetVisibility(platform::Visibility visibility) {
    _visibility = visibility;
    setVisible(visibility == platform::Visibility::Visible);
}

void UIElement::SetWidth(double width) {
    if (width == _width)
        return;
    // Must come before the new width is stored: Qt has to learn of the change while boundingRect
    // still returns the old area.
    prepareGeometryChange();
    _width = width;
    // The transform's origin is a fraction of the size, so a new size moves it. The subclass hook
    // runs next, and listeners hear of the change only once the element has adjusted.
    UpdateTransform();
    OnSizeChanged();
    emit LayoutChanged();
}

void UIElement::SetHeight(double height) {
    if (height == _height)
        return;
    prepareGeometryChange();
    _height = height;
    UpdateTransform();
    OnSizeChanged();
    emit LayoutChanged();
}

void UIElement::SetBackground(std::optional<SolidColorBrush> background) {
    _background = background;
    update();
}

void UIElement::SetRenderTransform(const platform::CompositeTransform& transform) {
    _renderTransform = transform;
    UpdateTransform();
    emit LayoutChanged();
}

void UIElement::SetRenderTransformOrigin(QPointF origin) {
    _renderTransformOrigin = origin;
    UpdateTransform();
    emit LayoutChanged();
}

void UIElement::UpdateTransform() {
    // QTransform products apply the left factor first: the origin goes to zero, the render
    // transform acts, and the origin goes back. For a 200 x 100 element with origin (0.5, 0.5)
    // that point is (100, 50), so a half turn takes the corner (0, 0) to (200, 100).
    const QPointF origin(_renderTransformOrigin.x() * _width, _renderTransformOrigin.y() * _height);
    setTransform(QTransform::fromTranslate(-origin.x(), -origin.y()) * _renderTransform.ToQTransform() *
                 QTransform::fromTranslate(origin.x(), origin.y()));
}

UIElement* UIElement::ParentElement() const {
    // Plain graphics items between two elements are stepped over.
    for (QGraphicsItem* item = parentItem(); item; item = item->parentItem()) {
        if (UIElement* element = AsUIElement(item))
            return element;
    }
    return nullptr;
}

PageView* UIElement::View() const {
    if (!scene())
        return nullptr;
    for (QGraphicsView* view : scene()->views()) {
        if (auto* page = qobject_cast<PageView*>(view))
            return page;
    }
    return nullptr;
}

QTransform UIElement::TransformToVisual(const UIElement* visual) const {
    if (visual)
        return itemTransform(visual);
    // Scene coordinates come first, then the view's scrolling and zoom.
    if (const PageView* view = View())
        return sceneTransform() * view->viewportTransform();
    return sceneTransform();
}

bool UIElement::CapturePointer(quint32 pointerId) {
    PageView* view = View();
    // Fails without a view, as an element outside a shown scene has no router to ask.
    return view && view->Router().Capture(this, pointerId);
}

void UIElement::ReleasePointerCapture(quint32 pointerId) {
    if (PageView* view = View())
        view->Router().ReleaseCapture(this, pointerId);
}

void UIElement::ReleasePointerCaptures() {
    // PointerCaptures returns its own list, so releasing does not change what is being walked.
    for (quint32 id : PointerCaptures())
        ReleasePointerCapture(id);
}

QList<quint32> UIElement::PointerCaptures() const {
    const PageView* view = View();
    return view ? view->Router().CapturesOf(this) : QList<quint32>();
}

UIElement* UIElement::HitTest(QPointF scenePosition, const PointerPoint* point) {
    if (!isVisible() || !_isHitTestVisible)
        return nullptr;
    // Asked before the children, so an element that passes this pointer through takes its whole
    // subtree out of the test.
    if (point && PassesPointerThrough(*point))
        return nullptr;
    // Stacking order, bottom first: the last child is the topmost.
    const QList<QGraphicsItem*> children = childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (UIElement* child = AsUIElement(*it)) {
            // Children are tried without first checking this element's own area, so a child lying
            // outside its parent's rectangle can still be hit.
            if (UIElement* hit = child->HitTest(scenePosition, point))
                return hit;
        } else if (PlainItemHit(*it, scenePosition)) {
            return this;
        }
    }
    return HitTestCore(mapFromScene(scenePosition)) ? this : nullptr;
}

bool UIElement::HitTestCore(QPointF localPosition) const {
    // What counts is whether a brush is set, not its alpha. An element of zero width or height is
    // not hit here, because an empty QRectF contains no point.
    return _background.has_value() && QRectF(0, 0, _width, _height).contains(localPosition);
}

void UIElement::RaiseEvent(RoutedEvent event, PointerRoutedEventArgs& e) {
    // The virtual hook and the signal share the same e, so what the hook changes in it is what
    // directly connected slots see.
    OnRoutedEvent(event, e);
    switch (event) {
    case RoutedEvent::PointerPressed:
        emit PointerPressed(e);
        break;
    case RoutedEvent::PointerMoved:
        emit PointerMoved(e);
        break;
    case RoutedEvent::PointerReleased:
        emit PointerReleased(e);
        break;
    case RoutedEvent::PointerEntered:
        emit PointerEntered(e);
        break;
    case RoutedEvent::PointerExited:
        emit PointerExited(e);
        break;
    case RoutedEvent::PointerCanceled:
        emit PointerCanceled(e);
        break;
    case RoutedEvent::PointerCaptureLost:
        emit PointerCaptureLost(e);
        break;
    case RoutedEvent::PointerWheelChanged:
        emit PointerWheelChanged(e);
        break;
    case RoutedEvent::Tapped:
        emit Tapped(e);
        break;
    case RoutedEvent::DoubleTapped:
        emit DoubleTapped(e);
        break;
    case RoutedEvent::RightTapped:
        emit RightTapped(e);
        break;
    case RoutedEvent::Holding:
        emit Holding(e);
        break;
    }
}

QRectF UIElement::boundingRect() const {
    // Covers this element alone; children may reach beyond it, as Qt keeps their bounds
    // separately.
    return {0, 0, _width, _height};
}

void UIElement::PaintBackground(QPainter* painter) const {
    if (!_background || _width <= 0 || _height <= 0)
        return;
    QColor color = _background->Color;
    // The brush's opacity multiplies the colour's own alpha: 0.5 and 0.5 paint at 0.25. The
    // element's Opacity is applied by Qt on top of that.
    color.setAlphaF(float(color.alphaF() * _background->Opacity));
    painter->fillRect(QRectF(0, 0, _width, _height), color);
}

void UIElement::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    PaintBackground(painter);
}

} // namespace mq::platform
