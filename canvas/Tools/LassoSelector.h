#pragma once

#include "canvas/Controls/SelectRectangle.h"
#include "canvas/Tools/IDrawingTool.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeContainer.h"
#include "platform/input/Manipulation.h"
#include "platform/ui/Shapes.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>

namespace mq::platform {
class Canvas;
class InkCanvas;
class PointerRoutedEventArgs;
} // namespace mq::platform

namespace mq {

// Collects selection loops (or taps) over the ink on the tool canvas and shows
// what they caught in a selection box, which is dragged to move the strokes
// and whose menu cuts, copies or deletes them. The ink operations belong to
// the ink surface, which the lasso reaches only through its action fields.
class LassoSelector : public QObject, public IDrawingTool {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LassoSelector() override;

    // The page's ink canvas, hidden while the lasso runs.
    QPointer<platform::InkCanvas> InkCanvas;
    // The overlay above the ink that shows the loop and the box and takes the lasso's input.
    QPointer<platform::Canvas> ToolCanvas;
    // The loop being drawn; a new one each time the lasso starts.
    QPointer<platform::Polyline> Polyline;
    platform::InkStrokeContainer* InkContainer = nullptr;

    std::function<void(const QList<QPointF>& points)> OnSelection;
    std::function<void()> OnMoveStarted;
    // A drag of the selection box that moved ink has ended: the moved ink goes to the open book.
    std::function<void()> OnMoveCompleted;
    std::function<void()> OnRemoveSelection;
    std::function<void()> OnCopySelection;
    std::function<void()> OnCutSelection;
    std::function<void()> OnDeleteSelection;

    // The box shown now, or none.
    QPointer<mq::SelectRectangle> SelectRectangle;
    // A selection is shown; new loops are ignored meanwhile.
    bool HasSelection = false;
    // The lasso mode is on.
    bool IsActive = false;

    void ToolSelected(Tools tool, const ToolParam& param) override;
    void StartSelecting();
    void StopSelecting();
    void AttachEvents();
    void DetachEvents();
    void CancelSelection();

    // Shows the selection: the caught strokes' bounds and copies of them. The
    // box is complete, picture and all, when this returns.
    QCoro::Task<void> DrawBoundingRect(QRectF rect, QList<platform::InkStrokePtr> strokes);
    void MenuItemSelected(mq::SelectRectangle::SelectMenuSelection selection);
    // Moves the selected strokes and the box by an offset in page units.
    void MoveSelectedStrokes(double dx, double dy);

    // The diagonal of the 10 x 10 square centred on p: what a tap selects.
    static QList<QPointF> GetSelectPoints(QPointF p);
    // The outline of the strokes' ink, dashed blue on a transparent
    // width x height picture whose top-left is the strokes' top-left.
    static platform::WriteableBitmap ConvertInkCanvasToWritableBitMap(const QList<platform::InkStrokePtr>& strokes,
                                                                      int width, int height);

    // The selection last shown, while it is shown: its bounds and the copies of its strokes.
    QRectF SelectionRect() const { return _selectionRect; }
    const QList<platform::InkStrokePtr>& SelectedStrokes() const { return _selectedStrokes; }

private:
    void UnprocessedInput_PointerMoved(platform::PointerRoutedEventArgs& e);
    void UnprocessedInput_PointerReleased(platform::PointerRoutedEventArgs& e);
    void MyCanvas_Tapped(platform::PointerRoutedEventArgs& e);
    void _rectangle_ManipulationStarted(platform::ManipulationStartedRoutedEventArgs& e);
    void _rectangle_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void _rectangle_ManipulationCompleted(platform::ManipulationCompletedRoutedEventArgs& e);

    void DisconnectToolCanvas();
    void RemovePolyline();
    void RemoveSelectionBox();
    void CollapseSelectionBox();
    void ForgetSelection();
    // Hands ink moved by a drag that is ending to the open book.
    void EndDrag();

    QList<QMetaObject::Connection> _toolCanvasConnections;
    QList<QMetaObject::Connection> _boxConnections;
    bool _dragMoved = false;
    QRectF _selectionRect;
    QList<platform::InkStrokePtr> _selectedStrokes;
};

} // namespace mq
