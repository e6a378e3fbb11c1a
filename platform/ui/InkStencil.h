#pragma once

#include <QPointF>
#include <memory>

namespace mq::platform {

class UIElement;

// How a stroke follows a stencil once it has started on it: each input point
// (page units) is moved onto the stencil's edge or arc.
class InkStencilGuide {
public:
    virtual ~InkStencilGuide() = default;
    virtual QPointF Constrain(QPointF pagePoint) const = 0;
};

// A drawing aid over the ink (the ruler, the protractor).
class IInkStencil {
public:
    virtual ~IInkStencil() = default;
    virtual bool IsStencilVisible() const = 0;
    // A guide when a stroke starting at this page point is to be drawn along
    // the stencil; none when the stroke is free.
    virtual std::unique_ptr<InkStencilGuide> BeginStroke(QPointF pageStart) const = 0;
};

// What an ink presenter offers its stencils: a layer over the ink to show
// themselves in (page units), and the list of stencils it consults when a
// stroke starts.
class InkStencilHost {
public:
    virtual ~InkStencilHost() = default;
    virtual UIElement* StencilLayer() = 0;
    virtual void AddStencil(IInkStencil* stencil) = 0;
    virtual void RemoveStencil(IInkStencil* stencil) = 0;
};

} // namespace mq::platform
