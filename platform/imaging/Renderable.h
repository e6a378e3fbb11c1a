#pragma once

#include <QPainter>
#include <QSizeF>

namespace mq::platform {

// Anything that can paint itself at a size: the page's background and item
// layer, rendered into a picture of the page.
class IRenderable {
public:
    virtual ~IRenderable() = default;
    // The size it is laid out at, in dips.
    virtual QSizeF RenderSize() const = 0;
    // Paints itself scaled to fill a target of the given size (the painter's
    // device may be larger: the painter is already scaled to it).
    virtual void Render(QPainter& painter, const QSizeF& target) const = 0;
};

} // namespace mq::platform
