#pragma once

#include "platform/core/CompositeTransform.h"
#include "platform/input/PointerInputConverter.h"

#include <QGraphicsView>

namespace mq::platform {

class Canvas;
class PointerInputInterceptor;
class PointerRouter;
class UIElement;

// The window's view of the page scene. Tablet, touch and mouse events that
// reach the viewport become pointer inputs here, and nowhere else; each is
// shown to the input interceptors and then routed through the element tree.
// The page is 1920 x 1080 page units under the drawing grid, the scene's root
// element, whose render transform turns and scales the page; the view's zoom
// then maps it to the screen.
class PageView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double PageWidth = 1920;
    static constexpr double PageHeight = 1080;

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    Canvas* DrawingGrid() const { return _grid; }

    double Zoom() const { return _zoom; }
    // Ignores factors that are not finite and positive.
    void SetZoom(double zoom);
    // Turns the drawing grid by quarter turns about the page centre, keeping its scale.
    void SetRotationQuarterTurns(int quarterTurns);
    int RotationQuarterTurns() const;

    PointerRouter& Router() const { return *_router; }
    // Interceptors see each input, in the order added, before the element tree.
    void AddInputInterceptor(PointerInputInterceptor* interceptor);
    void RemoveInputInterceptor(PointerInputInterceptor* interceptor);

    // The viewport is the window's unrotated screen space: manipulation
    // deltas are in its units. Elements map through the scene.
    QPointF ViewportToScene(QPointF viewportPosition) const;
    QPointF SceneToViewport(QPointF scenePosition) const;
    // nullptr stands for the viewport itself.
    QPointF ViewportToElement(QPointF viewportPosition, const UIElement* element) const;
    QPointF ElementToViewport(QPointF position, const UIElement* element) const;
    // Page units: the drawing grid's coordinates.
    QPointF ViewportToPage(QPointF viewportPosition) const;
    QPointF PageToViewport(QPointF pagePosition) const;
    // The point with Position and ContactRect in element's coordinates.
    PointerPoint PointRelativeTo(const PointerPoint& viewportPoint, const UIElement* element) const;

    // The topmost element at a viewport position, over every root in the scene.
    UIElement* HitTest(QPointF viewportPosition, const PointerPoint* point = nullptr) const;

    // Routes one input in viewport coordinates, as the device events do.
    void RoutePointerInput(const PointerInput& input);

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateSceneRect();

    QGraphicsScene* _scene;
    Canvas* _grid;
    PointerRouter* _router;
    PointerInputConverter _converter;
    double _zoom = 1;
};

} // namespace mq::platform
