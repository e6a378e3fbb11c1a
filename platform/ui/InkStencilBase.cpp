#include "platform/ui/InkStencilBase.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/PageView.h"

namespace mq::platform {

InkStencilBase::InkStencilBase(InkStencilHost& host) : _host(host) {
    setObjectName(QStringLiteral("InkStencil"));
    SetManipulationMode(ManipulationMode::TranslateX | ManipulationMode::TranslateY | ManipulationMode::Rotate);
    _transform = QTransform::fromTranslate(PageView::PageWidth / 2, PageView::PageHeight / 2);
    QGraphicsItem::setTransform(_transform);
    if (UIElement* layer = host.StencilLayer()) {
        if (auto* canvas = qobject_cast<Canvas*>(layer))
            canvas->Append(this);
        else
            setParentItem(layer);
    }
    connect(this, &UIElement::ManipulationDelta, this, &InkStencilBase::OnManipulationDelta);
    connect(this, &UIElement::PointerWheelChanged, this, &InkStencilBase::OnWheel);
    host.AddStencil(this);
}

InkStencilBase::~InkStencilBase() {
    _host.RemoveStencil(this);
}

void InkStencilBase::SetIsVisible(bool visible) {
    SetVisibility(visible ? platform::Visibility::Visible : platform::Visibility::Collapsed);
}

void InkStencilBase::SetTransform(const QTransform& transform) {
    _transform = transform;
    QGraphicsItem::setTransform(_transform);
}

void InkStencilBase::ShapeChanged() {
    // The element's size change re-applies its render transform; the placement is ours.
    QGraphicsItem::setTransform(_transform);
    update();
}

std::unique_ptr<InkStencilGuide> InkStencilBase::BeginStroke(QPointF pageStart) const {
    if (!IsVisible())
        return nullptr;
    return GuideFor(_transform.inverted().map(pageStart), pageStart);
}

bool InkStencilBase::PassesPointerThrough(const PointerPoint& point) const {
    // The pen always draws: its contacts belong to the ink canvas beneath.
    return point.DeviceType == PointerDeviceType::Pen;
}

void InkStencilBase::OnManipulationDelta(ManipulationDeltaRoutedEventArgs& e) {
    e.Handled = true;
    // The translation is in unturned screen units: the view maps it into the
    // page units of the layer the stencil is placed in.
    QPointF pageDelta = e.Delta.Translation;
    if (const PageView* view = View()) {
        const UIElement* layer = ParentElement();
        pageDelta = view->ViewportToElement(e.Delta.Translation, layer) - view->ViewportToElement(QPointF(0, 0), layer);
    }
    SetTransform(_transform * QTransform::fromTranslate(pageDelta.x(), pageDelta.y()));
    // Position is in the container's coordinates, the stencil layer's page units.
    if (e.Delta.Rotation != 0)
        TurnAbout(e.Position, e.Delta.Rotation);
}

void InkStencilBase::OnWheel(PointerRoutedEventArgs& e) {
    const int delta = e.GetCurrentPoint(nullptr).Properties.MouseWheelDelta;
    if (delta == 0)
        return;
    e.Handled = true;
    // Turning the wheel away from the user turns the stencil anticlockwise.
    TurnAbout(WheelPivot(e.GetPosition(ParentElement())), -WheelTurnDegrees * delta / 120.0);
}

void InkStencilBase::TurnAbout(QPointF pagePivot, double degrees) {
    QTransform turn;
    turn.translate(pagePivot.x(), pagePivot.y());
    turn.rotate(degrees);
    turn.translate(-pagePivot.x(), -pagePivot.y());
    SetTransform(_transform * turn);
}

} // namespace mq::platform
