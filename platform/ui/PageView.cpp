#include "platform/ui/PageView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/PointerRouter.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

namespace mq::platform {

PageView::PageView(QWidget* parent)
    : QGraphicsView(parent), _scene(new QGraphicsScene(this)), _grid(new Canvas), _router(new PointerRouter(this)) {
    setScene(_scene);
    _grid->setObjectName(QStringLiteral("DrawingGrid"));
    _grid->SetWidth(PageWidth);
    _grid->SetHeight(PageHeight);
    _scene->addItem(_grid);
    connect(_grid, &UIElement::LayoutChanged, this, &PageView::UpdateSceneRect);
    UpdateSceneRect();

    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    viewport()->setAttribute(Qt::WA_TabletTracking);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking);
    // Leaving proximity is told to the application, not to the widget under the pen.
    qApp->installEventFilter(this);
}

PageView::~PageView() {
    qApp->removeEventFilter(this);
    // The items go while the view is still whole: an ink canvas detaching
    // from it must not meet a half-destroyed view.
    setScene(nullptr);
    delete _scene;
    _scene = nullptr;
}

void PageView::SetZoom(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0)
        return;
    _zoom = zoom;
    setTransform(QTransform::fromScale(zoom, zoom));
}

void PageView::SetRotationQuarterTurns(int quarterTurns) {
    CompositeTransform transform = _grid->RenderTransform();
    transform.CenterX = PageWidth / 2;
    transform.CenterY = PageHeight / 2;
    transform.Rotation = 90.0 * (((quarterTurns % 4) + 4) % 4);
    _grid->SetRenderTransform(transform);
}

int PageView::RotationQuarterTurns() const {
    const long turns = std::lround(_grid->RenderTransform().Rotation / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

void PageView::UpdateSceneRect() {
    _scene->setSceneRect(_grid->mapRectToScene(QRectF(0, 0, PageWidth, PageHeight)));
}

void PageView::AddInputInterceptor(PointerInputInterceptor* interceptor) {
    _router->AddInterceptor(interceptor);
}

void PageView::RemoveInputInterceptor(PointerInputInterceptor* interceptor) {
    _router->RemoveInterceptor(interceptor);
}

QPointF PageView::ViewportToScene(QPointF viewportPosition) const {
    return viewportTransform().inverted().map(viewportPosition);
}

QPointF PageView::SceneToViewport(QPointF scenePosition) const {
    return viewportTransform().map(scenePosition);
}

QPointF PageView::ViewportToElement(QPointF viewportPosition, const UIElement* element) const {
    return element ? element->mapFromScene(ViewportToScene(viewportPosition)) : viewportPosition;
}

QPointF PageView::ElementToViewport(QPointF position, const UIElement* element) const {
    return element ? SceneToViewport(element->mapToScene(position)) : position;
}

QPointF PageView::ViewportToPage(QPointF viewportPosition) const {
    return ViewportToElement(viewportPosition, _grid);
}

QPointF PageView::PageToViewport(QPointF pagePosition) const {
    return ElementToViewport(pagePosition, _grid);
}

PointerPoint PageView::PointRelativeTo(const PointerPoint& viewportPoint, const UIElement* element) const {
    PointerPoint point = viewportPoint;
    if (!element)
        return point;
    const QTransform toElement = viewportTransform().inverted() * element->sceneTransform().inverted();
    point.Position = toElement.map(viewportPoint.Position);
    const QRectF contact = viewportPoint.Properties.ContactRect;
    // A contact known in one direction only (a driver that reports one
    // diameter) keeps that extent: it may be a palm.
    point.Properties.ContactRect = contact.isNull() ? QRectF(toElement.map(contact.center()), QSizeF(0, 0))
                                                    : toElement.mapRect(contact.normalized());
    return point;
}

UIElement* PageView::HitTest(QPointF viewportPosition, const PointerPoint* point) const {
    const QPointF scenePosition = ViewportToScene(viewportPosition);
    const QList<QGraphicsItem*> items = _scene->items(Qt::DescendingOrder);
    for (QGraphicsItem* item : items) {
        if (item->parentItem())
            continue;
        if (UIElement* root = AsUIElement(item)) {
            if (UIElement* hit = root->HitTest(scenePosition, point))
                return hit;
        }
    }
    return nullptr;
}

void PageView::RoutePointerInput(const PointerInput& input) {
    _router->Route(input);
}

bool PageView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        auto* tablet = static_cast<QTabletEvent*>(event);
        if (auto input = _converter.FromTablet(*tablet))
            _router->Route(*input);
        // Accepted, so Qt makes no mouse events of it.
        tablet->accept();
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        for (const PointerInput& input : _converter.FromTouch(*touch))
            _router->Route(input);
        touch->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse events made from touch or pen are dropped: their contact was routed already.
        if (auto input = _converter.FromMouse(*mouse))
            _router->Route(*input);
        mouse->accept();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (auto input = _converter.FromWheel(*wheel))
            _router->Route(*input);
        wheel->accept();
        return true;
    }
    case QEvent::Leave:
        _router->Route(_converter.MouseLeft());
        return QGraphicsView::viewportEvent(event);
    default:
        return QGraphicsView::viewportEvent(event);
    }
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::TabletLeaveProximity) {
        if (auto input = _converter.FromTablet(*static_cast<QTabletEvent*>(event)))
            _router->Route(*input);
    }
    return QGraphicsView::eventFilter(watched, event);
}

} // namespace mq::platform
