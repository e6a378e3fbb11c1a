#pragma once

#include "book/StateManageable.h"
#include "book/StateRecord.h"
#include "canvas/ContentModificationType.h"
#include "canvas/Tools/StrokesErasedEventArgs.h"
#include "platform/ink/InkAnalyzer.h"
#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeContainer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <memory>

namespace mq::platform {
class CanvasVirtualControl;
class InkCanvas;
class InkPresenter;
class InkSynchronizer;
} // namespace mq::platform

namespace mq {

class LassoSelector;
class PointEraser;

// The ink surface of the displayed page: dries new ink into its own
// container, draws it into the virtual canvas, takes and applies ink undo
// snapshots, and carries out what the lasso and the eraser ask for.
class RenderManager : public QObject, public StateManageable {
    Q_OBJECT
public:
    RenderManager(platform::InkCanvas* inkCanvas, platform::CanvasVirtualControl* virtualCanvas,
                  QObject* parent = nullptr);
    ~RenderManager() override;

    platform::InkPresenter* InkPresenter = nullptr;
    platform::InkSynchronizer* Synchronizer = nullptr;
    platform::CanvasVirtualControl* VirtualCanvas = nullptr;
    // Absent on the 1607 build: ink then stays as drawn.
    std::unique_ptr<platform::InkAnalyzer> Analyzer;
    LassoSelector* Selector = nullptr;
    PointEraser* Eraser = nullptr;
    // The displayed page's dried strokes; the lasso and the eraser work on it too.
    platform::InkStrokeContainer InkContainer;
    // The container holds ink the book's page may not have yet.
    bool IsModified = false;
    // While a lasso selection is in force only the unselected strokes are drawn.
    bool HasSelection = false;
    QList<platform::InkStrokePtr> UnselectedStrokes;

    void SetSelector(LassoSelector* selector);
    void SetEraser(PointEraser* eraser);
    // Shows a page's ink: no snapshot, no event.
    void ReplaceStrokes(const QList<platform::InkStrokePtr>& strokes);
    // Only after the container's CanPasteFromClipboard said yes.
    void PasteSelection(QPointF point);
    void Zoom(float z);
    void StateChange(const StateChangeEventArgs& e) override;
    void RecordInkStrokeState();

    // Adds a shape stroke for each recognised drawing of the last analysis
    // and gives the ids of the strokes the shapes replace.
    virtual QList<std::uint32_t> GetShapesFromAnalyzer();
    // Each gives whether it added a shape stroke: a polygon needs three corners.
    bool AddInkPolygon(const platform::InkAnalysisInkDrawing& drawing);
    bool AddInkCircle(const platform::InkAnalysisInkDrawing& drawing);

signals:
    void OnContentModified(QObject* sender, mq::ContentModificationType type);

private:
    QCoro::Task<void> OnStrokesCollected();
    // The batch without the strokes recognised shapes replaced.
    QCoro::Task<QList<platform::InkStrokePtr>> RecognizeShapes(QList<platform::InkStrokePtr> strokes);
    std::shared_ptr<InkStrokeRecord> TakeInkSnapshot() const;

    void My2dCanvasControl_RegionsInvalidated(const QList<QRectF>& invalidatedRegions, QRectF visibleRegion);
    void PointEraser_StrokesErased(QObject* sender, const StrokesErasedEventArgs& args);
    void EraserOnRecordInkStrokeState(QObject* sender, const StrokesErasedEventArgs& args);

    void DoSelection(const QList<QPointF>& points);
    void MoveStarted();
    void RemoveSelection();
    void CopySelection();
    void CutSelection();
    void DeleteSelection();

    // Every change of the page's ink reaches the open book through this.
    void AnnounceInkChange();
    // What the tiles show: the unselected strokes while a selection is in force.
    QList<platform::InkStrokePtr> ShownStrokes() const {
        return HasSelection ? UnselectedStrokes : InkContainer.GetStrokes();
    }
    void Invalidate();
    // Redraws only what the strokes cover, with room for the widest outline
    // the renderer draws for their pen.
    void InvalidateStrokes(const QList<platform::InkStrokePtr>& strokes);
    // New strokes at the end of the container, drawn without redrawing the ink beneath.
    void DrawAddedStrokes(const QList<platform::InkStrokePtr>& strokes);
    static QRectF InkBounds(const QList<platform::InkStrokePtr>& strokes);

    platform::InkCanvas* _inkCanvas = nullptr;
};

} // namespace mq
