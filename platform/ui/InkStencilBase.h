#pragma once

#include "platform/ui/InkStencil.h"
#include "platform/ui/UIElement.h"

#include <QTransform>

namespace mq::platform {

// What the ruler and the protractor share: they sit in the host's stencil
// layer (page units), are placed by a rigid transform of their own shape's
// coordinates (each shape says where its origin lies), let the pen through to the ink beneath,
// follow a finger or the mouse, turn with two fingers or the wheel, and
// offer a guide to strokes that start along them.
class InkStencilBase : public UIElement, public IInkStencil {
    Q_OBJECT
public:
    // Degrees per wheel notch of 120.
    static constexpr double WheelTurnDegrees = 5;
    // How far outside its edge a stroke may start and still follow it.
    static constexpr double GuideReach = 20;

    ~InkStencilBase() override;

    // Hidden: not drawn, takes no input, guides no stroke.
    bool IsVisible() const { return Visibility() == platform::Visibility::Visible; }
    void SetIsVisible(bool visible);

    // Local (shape) coordinates to page units: a rotation and a translation.
    // It places the stencil in place of the element's render transform.
    QTransform Transform() const { return _transform; }
    void SetTransform(const QTransform& transform);

    bool IsStencilVisible() const override { return IsVisible(); }
    std::unique_ptr<InkStencilGuide> BeginStroke(QPointF pageStart) const override;

protected:
    explicit InkStencilBase(InkStencilHost& host);

    // The guide for a stroke starting at this point of the shape's own
    // coordinates, when it starts along the stencil.
    virtual std::unique_ptr<InkStencilGuide> GuideFor(QPointF localStart, QPointF pageStart) const = 0;
    // The point the wheel turns the stencil about, in page units.
    virtual QPointF WheelPivot(QPointF pagePointer) const { return pagePointer; }
    // Called after a size change so the graphics item keeps its placement.
    void ShapeChanged();

    bool PassesPointerThrough(const PointerPoint& point) const override;

private:
    void OnManipulationDelta(ManipulationDeltaRoutedEventArgs& e);
    void OnWheel(PointerRoutedEventArgs& e);
    void TurnAbout(QPointF pagePivot, double degrees);

    InkStencilHost& _host;
    QTransform _transform;
};

} // namespace mq::platform
