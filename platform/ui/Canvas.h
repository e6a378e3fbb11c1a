#pragma once

#include "platform/ui/UIElement.h"

namespace mq::platform {

// An element that holds children at their CanvasLeft/CanvasTop, stacked by
// ZIndex and then by their order in Children. Any graphics item can be a
// child; one that is not an element is hit as part of the canvas.
class Canvas : public UIElement {
    Q_OBJECT
public:
    explicit Canvas(QGraphicsItem* parent = nullptr);

    // In order, bottom first among equal ZIndex.
    QList<QGraphicsItem*> Children() const { return _children; }
    void Append(QGraphicsItem* child);
    void Insert(int index, QGraphicsItem* child);
    // Detaches the child (and gives it back to the caller to own).
    void Remove(QGraphicsItem* child);
    void Clear();
    int IndexOf(QGraphicsItem* child) const { return static_cast<int>(_children.indexOf(child)); }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    QList<QGraphicsItem*> _children;
};

} // namespace mq::platform
