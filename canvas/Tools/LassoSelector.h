#pragma once

#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeContainer.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>

namespace mq {

// Collects selection loops over the ink and shows what they caught. The ink
// operations belong to the ink surface, which the lasso reaches only through
// its action fields.
class LassoSelector {
public:
    platform::InkStrokeContainer* InkContainer = nullptr;

    std::function<void(const QList<QPointF>& points)> OnSelection;
    std::function<void()> OnMoveStarted;
    // A drag of the selection box has ended: the moved ink goes to the open book.
    std::function<void()> OnMoveCompleted;
    std::function<void()> OnRemoveSelection;
    std::function<void()> OnCopySelection;
    std::function<void()> OnCutSelection;
    std::function<void()> OnDeleteSelection;

    // A selection is shown; new loops are ignored meanwhile.
    bool HasSelection = false;

    // Shows the selection: the caught strokes' bounds and copies of them.
    QCoro::Task<void> DrawBoundingRect(QRectF rect, QList<platform::InkStrokePtr> strokes);
    void CancelSelection();

    QRectF SelectionRect() const { return _selectionRect; }
    const QList<platform::InkStrokePtr>& SelectedStrokes() const { return _selectedStrokes; }

private:
    QRectF _selectionRect;
    QList<platform::InkStrokePtr> _selectedStrokes;
};

} // namespace mq
