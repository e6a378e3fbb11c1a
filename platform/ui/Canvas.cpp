#include "platform/ui/Canvas.h"

#include <QGraphicsScene>

namespace mq::platform {

Canvas::Canvas(QGraphicsItem* parent) : UIElement(parent) {}

void Canvas::Append(QGraphicsItem* child) {
    Insert(static_cast<int>(_children.size()), child);
}

void Canvas::Insert(int index, QGraphicsItem* child) {
    if (!child || _children.contains(child))
        return;
    index = std::clamp(index, 0, static_cast<int>(_children.size()));
    // Reparenting puts the child on top of its siblings; the list is updated
    // before, so itemChange does not append it a second time.
    _children.insert(index, child);
    child->setParentItem(this);
    if (index + 1 < _children.size())
        child->stackBefore(_children.at(index + 1));
}

void Canvas::Remove(QGraphicsItem* child) {
    if (!_children.removeOne(child))
        return;
    child->setParentItem(nullptr);
    if (child->scene())
        child->scene()->removeItem(child);
}

void Canvas::Clear() {
    const QList<QGraphicsItem*> children = _children;
    for (QGraphicsItem* child : children)
        Remove(child);
}

QVariant Canvas::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Children parented directly (new Ellipse(canvas)) are kept in order as well.
    if (change == ItemChildAddedChange) {
        auto* child = value.value<QGraphicsItem*>();
        if (child && !_children.contains(child))
            _children.append(child);
    } else if (change == ItemChildRemovedChange) {
        _children.removeOne(value.value<QGraphicsItem*>());
    }
    return UIElement::itemChange(change, value);
}

} // namespace mq::platform
