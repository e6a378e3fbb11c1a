#include "canvas/Tools/LassoSelector.h"

namespace mq {

QCoro::Task<void> LassoSelector::DrawBoundingRect(QRectF rect, QList<platform::InkStrokePtr> strokes) {
    _selectionRect = rect;
    _selectedStrokes = std::move(strokes);
    HasSelection = !rect.isEmpty();
    co_return;
}

void LassoSelector::CancelSelection() {
    const bool shown = HasSelection;
    HasSelection = false;
    _selectionRect = QRectF();
    _selectedStrokes.clear();
    if (shown && OnRemoveSelection)
        OnRemoveSelection();
}

} // namespace mq
