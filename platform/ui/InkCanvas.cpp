/*
 * Ties an ink presenter to the view that shows the canvas, and decides which pointers the canvas
 * keeps. A scene change looks up the view again and moves the presenter's interceptor registration
 * to it.
 */
#include "platform/ui/InkCanvas.h"

#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"

namespace mq::platform {

InkCanvas::InkCanvas(QGraphicsItem* parent) : UIElement(parent) {
    _presenter = std::make_unique<platform::InkPresenter>(*this);
    SetWidth(PageView::PageWidth);
    SetHeight(PageView::PageHeight);
}

InkCanvas::~InkCanvas() {
    // The view was given a raw pointer to the presenter, so it is unregistered before the members
    // are destroyed.
    AttachToView(nullptr);
}

PageView* InkCanvas::AttachedView() const {
    return _view;
}

void InkCanvas::AttachToView(PageView* view) {
    if (view == _view)
        return;
    if (_view)
        _view->RemoveInputInterceptor(_presenter.get());
    _view = view;
    if (_view)
        _view->AddInputInterceptor(_presenter.get());
}

QVariant InkCanvas::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemSceneHasChanged)
        AttachToView(View());
    return UIElement::itemChange(change, value);
}

bool InkCanvas::HitTestCore(QPointF localPosition) const {
    return QRectF(QPointF(), RenderSize()).contains(localPosition);
}

bool InkCanvas::PassesPointerThrough(const PointerPoint& point) const {
    if (_presenter->TakesInputFrom(point.DeviceType))
        return false;
    // A stencil on the canvas still takes the pointers the ink leaves alone (a finger moving the ruler).
    if (!_view)
        return true;
    // The stencil layer is tested in scene coordinates, while the pointer arrives in the
    // viewport's, hence the conversion.
    const QPointF scenePosition = _view->ViewportToScene(point.Position);
    return _presenter->StencilLayer()->HitTest(scenePosition, &point) == nullptr;
}

} // namespace mq::platform
