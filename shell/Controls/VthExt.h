#pragma once

class QAbstractScrollArea;
class QWidget;

namespace mq::VthExt {

// The first scroll area in a widget tree: the widget itself when it is one,
// otherwise the first found searching each child widget in child order, depth
// first. Null when there is none, or for a null widget.
QAbstractScrollArea* GetScrollViewer(QWidget* element);

} // namespace mq::VthExt
