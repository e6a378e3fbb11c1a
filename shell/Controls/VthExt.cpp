/*
 * Walks a widget tree by recursion; child objects that are not widgets cast to null, and the null
 * check at the top passes over them.
 */
#include "shell/Controls/VthExt.h"

#include <QAbstractScrollArea>
#include <QWidget>

namespace mq::VthExt {

QAbstractScrollArea* GetScrollViewer(QWidget* element) {
    if (!element)
        return nullptr;
    if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(element))
        return scrollArea;
    for (QObject* child : element->children()) {
        if (QAbstractScrollArea* found = GetScrollViewer(qobject_cast<QWidget*>(child)))
            return found;
    }
    return nullptr;
}

} // namespace mq::VthExt
