#pragma once

#include "platform/core/CompositeTransform.h"
#include "platform/core/SolidColorBrush.h"
#include "platform/input/Manipulation.h"
#include "platform/ui/PointerRoutedEventArgs.h"

#include <QGraphicsObject>
#include <QList>
#include <optional>

namespace mq::platform {

class PageView;

enum class Visibility { Visible, Collapsed };

// The base of every element of the page tree. An element is a graphics item
// in the page scene, laid out at (CanvasLeft, CanvasTop) of its parent with
// its RenderTransform applied about RenderTransformOrigin (relative to its
// size). Pointer events are routed to it by the PageView showing the scene.
class UIElement : public QGraphicsObject {
    Q_OBJECT
public:
    explicit UIElement(QGraphicsItem* parent = nullptr);
    ~UIElement() override;

    // A collapsed element and its children are neither painted nor hit.
    platform::Visibility Visibility() const { return _visibility; }
    void SetVisibility(platform::Visibility visibility);
    // An element that is not hit-test visible takes no input, nor do its children.
    bool IsHitTestVisible() const { return _isHitTestVisible; }
    void SetIsHitTestVisible(bool value) { _isHitTestVisible = value; }
    double Opacity() const { return opacity(); }
    void SetOpacity(double value) { setOpacity(value); }

    double Width() const { return _width; }
    void SetWidth(double width);
    double Height() const { return _height; }
    void SetHeight(double height);
    QSizeF RenderSize() const { return {_width, _height}; }

    // Canvas.Left, Canvas.Top and Canvas.ZIndex. Among equal ZIndex the later child is on top.
    double CanvasLeft() const { return pos().x(); }
    void SetCanvasLeft(double left) { setPos(left, pos().y()); }
    double CanvasTop() const { return pos().y(); }
    void SetCanvasTop(double top) { setPos(pos().x(), top); }
    int ZIndex() const { return static_cast<int>(zValue()); }
    void SetZIndex(int z) { setZValue(z); }

    // No background is not hit; a transparent one is.
    std::optional<SolidColorBrush> Background() const { return _background; }
    void SetBackground(std::optional<SolidColorBrush> background);

    platform::CompositeTransform RenderTransform() const { return _renderTransform; }
    void SetRenderTransform(const platform::CompositeTransform& transform);
    // Relative to the size: (0.5, 0.5) turns about the centre.
    QPointF RenderTransformOrigin() const { return _renderTransformOrigin; }
    void SetRenderTransformOrigin(QPointF origin);

    // The nearest element above this one; nullptr for a root.
    UIElement* ParentElement() const;
    // The view showing this element's scene, if any.
    PageView* View() const;

    // Maps this element's coordinates to visual's; nullptr maps to the view's
    // viewport (window) coordinates, or to the scene when no view shows it.
    QTransform TransformToVisual(const UIElement* visual) const;

    // A pointer can be captured only while it is pressed. Moves and the
    // release of a captured pointer go to this element, wherever it is.
    bool CapturePointer(quint32 pointerId);
    bool CapturePointer(const platform::Pointer& pointer) { return CapturePointer(pointer.PointerId); }
    void ReleasePointerCapture(quint32 pointerId);
    void ReleasePointerCapture(const platform::Pointer& pointer) { ReleasePointerCapture(pointer.PointerId); }
    void ReleasePointerCaptures();
    QList<quint32> PointerCaptures() const;

    // The topmost element of this subtree at scenePosition, children before
    // parents, honouring visibility and hit-test visibility. A plain graphics
    // item counts as part of the element holding it unless it is disabled.
    // With a point, elements that pass that pointer through are skipped.
    UIElement* HitTest(QPointF scenePosition, const PointerPoint* point = nullptr);

    // Raises the event on this element only; the router does the bubbling.
    void RaiseEvent(RoutedEvent event, PointerRoutedEventArgs& e);

    // Drags, pinches and turns pressed on this element (or on a child that
    // does not take them itself) raise manipulation events here. None by default.
    ManipulationModes ManipulationMode() const { return _manipulationMode; }
    void SetManipulationMode(ManipulationModes mode) { _manipulationMode = mode; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void PointerPressed(mq::platform::PointerRoutedEventArgs& e);
    void PointerMoved(mq::platform::PointerRoutedEventArgs& e);
    void PointerReleased(mq::platform::PointerRoutedEventArgs& e);
    void PointerEntered(mq::platform::PointerRoutedEventArgs& e);
    void PointerExited(mq::platform::PointerRoutedEventArgs& e);
    void PointerCanceled(mq::platform::PointerRoutedEventArgs& e);
    void PointerCaptureLost(mq::platform::PointerRoutedEventArgs& e);
    void PointerWheelChanged(mq::platform::PointerRoutedEventArgs& e);
    void Tapped(mq::platform::PointerRoutedEventArgs& e);
    void DoubleTapped(mq::platform::PointerRoutedEventArgs& e);
    void RightTapped(mq::platform::PointerRoutedEventArgs& e);
    void Holding(mq::platform::PointerRoutedEventArgs& e);

    void ManipulationStarted(mq::platform::ManipulationStartedRoutedEventArgs& e);
    void ManipulationDelta(mq::platform::ManipulationDeltaRoutedEventArgs& e);
    void ManipulationCompleted(mq::platform::ManipulationCompletedRoutedEventArgs& e);

    // Qt side: the size or the render transform changed.
    void LayoutChanged();

protected:
    // Whether this element's own content (not its children) is at a local point.
    virtual bool HitTestCore(QPointF localPosition) const;
    // An element that leaves some pointers to the elements beneath, such as
    // an ink canvas for devices it does not ink with, says so here.
    virtual bool PassesPointerThrough(const PointerPoint&) const { return false; }
    // Seen before the event's signal, for elements that react themselves.
    virtual void OnRoutedEvent(RoutedEvent, PointerRoutedEventArgs&) {}
    virtual void OnSizeChanged() {}

    void PaintBackground(QPainter* painter) const;

private:
    void UpdateTransform();

    platform::Visibility _visibility = platform::Visibility::Visible;
    bool _isHitTestVisible = true;
    double _width = 0;
    double _height = 0;
    std::optional<SolidColorBrush> _background;
    platform::CompositeTransform _renderTransform;
    QPointF _renderTransformOrigin;
    ManipulationModes _manipulationMode = ManipulationMode::None;
};

// The element an item stands for: itself, or for a plain graphics item, nullptr.
UIElement* AsUIElement(QGraphicsItem* item);

} // namespace mq::platform
