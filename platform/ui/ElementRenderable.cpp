/*
 * Draws an element and its descendants with a given painter, outside the scene's own painting.
 * Render scales the painter to the target and passes its world transform down as a fixed base.
 * PaintSubtree then recurses: children stacked behind, the item itself, children in front, with
 * the painter's state restored after each level.
 */
#include "platform/ui/ElementRenderable.h"

#include <QGraphicsItem>
#include <QStyleOptionGraphicsItem>

namespace mq::platform {

namespace {

constexpr qreal Invisible = 0.0001;

// Paints item and its shown descendants the way the scene would, in the
// coordinates of root. parentOpacity is what item inherits (1 at the root:
// the picture leaves out the root's own opacity).
void PaintSubtree(QPainter& painter, QGraphicsItem* item, const QGraphicsItem* root, const QTransform& base,
                  qreal parentOpacity) {
    const QGraphicsItem::GraphicsItemFlags flags = item->flags();
    qreal opacity = 1;
    // Two nested items at 0.5 below the root paint at 0.25; if the inner one ignores its parent's
    // opacity, it paints at 0.5.
    if (item != root)
        opacity = (flags & QGraphicsItem::ItemIgnoresParentOpacity) ? item->opacity() : parentOpacity * item->opacity();
    const qreal childrenOpacity = (flags & QGraphicsItem::ItemDoesntPropagateOpacityToChildren) ? 1.0 : opacity;
    const QTransform transform = (item == root ? QTransform() : item->itemTransform(root)) * base;

    QList<QGraphicsItem*> behind;
    QList<QGraphicsItem*> inFront;
    // In stacking order already: ZIndex, then insertion order.
    for (QGraphicsItem* child : item->childItems()) {
        if (!child->isVisibleTo(item))
            continue;
        (child->flags() & QGraphicsItem::ItemStacksBehindParent ? behind : inFront).append(child);
    }

    painter.save();
    painter.setWorldTransform(transform);
    if (flags & QGraphicsItem::ItemClipsChildrenToShape)
        painter.setClipPath(item->shape(), Qt::IntersectClip);
    for (QGraphicsItem* child : behind)
        PaintSubtree(painter, child, root, base, childrenOpacity);

    // Near-zero opacity skips only the item's own paint, since a child that ignores its parent's
    // opacity may still show.
    if (!(flags & QGraphicsItem::ItemHasNoContents) && opacity > Invisible) {
        painter.save();
        painter.setWorldTransform(transform);
        if (flags & QGraphicsItem::ItemClipsToShape)
            painter.setClipPath(item->shape(), Qt::IntersectClip);
        painter.setOpacity(painter.opacity() * opacity);
        QStyleOptionGraphicsItem option;
        option.exposedRect = item->boundingRect();
        option.rect = option.exposedRect.toAlignedRect();
        // The null widget keeps a CanvasVirtualControl from taking this painter's scale for a
        // view's.
        item->paint(&painter, &option, nullptr);
        painter.restore();
    }

    for (QGraphicsItem* child : inFront)
        PaintSubtree(painter, child, root, base, childrenOpacity);
    painter.restore();
}

} // namespace

QSizeF ElementRenderable::RenderSize() const {
    return _element ? _element->RenderSize() : QSizeF();
}

void ElementRenderable::Render(QPainter& painter, const QSizeF& target) const {
    // Asked relative to itself, the element is hidden only by its own state; a hidden ancestor
    // does not stop the picture.
    if (!_element || _element->Visibility() == Visibility::Collapsed || !_element->isVisibleTo(_element))
        return;
    painter.save();
    const QSizeF size = _element->RenderSize();
    // A 200 x 100 element on a 400 x 100 target scales by 2 and 1; the check on size also prevents
    // dividing by zero.
    if (!size.isEmpty() && !target.isEmpty())
        painter.scale(target.width() / size.width(), target.height() / size.height());
    PaintSubtree(painter, _element, _element, painter.worldTransform(), 1.0);
    painter.restore();
}

} // namespace mq::platform
