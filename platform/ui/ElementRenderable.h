#pragma once

#include "platform/imaging/Renderable.h"
#include "platform/ui/UIElement.h"

#include <QPointer>

namespace mq::platform {

// An element and its shown descendants as a picture of the element alone:
// its own render transform, opacity and place in the tree are left out (the
// picture is of the unturned page even when the grid above it is turned), and
// nothing around it, such as the layers above, is painted. Descendants keep
// their transforms, visibility, opacity, stacking and clipping.
class ElementRenderable : public IRenderable {
public:
    explicit ElementRenderable(UIElement* element) : _element(element) {}

    UIElement* Element() const { return _element; }

    // The element's Width x Height; empty once the element is gone.
    QSizeF RenderSize() const override;
    // Paints the element so that its Width x Height fills target. A collapsed
    // or destroyed element paints nothing.
    void Render(QPainter& painter, const QSizeF& target) const override;

private:
    QPointer<UIElement> _element;
};

} // namespace mq::platform
