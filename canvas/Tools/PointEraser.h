#pragma once

#include "canvas/RectangleF.h"
#include "canvas/Tools/IDrawingTool.h"
#include "canvas/Tools/StrokesErasedEventArgs.h"
#include "platform/ink/InkStrokeContainer.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace mq::platform {
class CoreInkIndependentInputSource;
struct CoreInkIndependentPointerEventArgs;
class Ellipse;
class InkCanvas;
class InkUnprocessedInput;
struct PointerEventArgs;
struct PointerPoint;
} // namespace mq::platform

namespace mq {

// Erases the ink of the surface's container under a circle that follows an
// erasing contact: strokes wholly inside its square go, strokes that cross
// its outline are cut at the circle. It never changes the container's strokes
// itself: StrokesErased says what to delete and add, and
// OnRecordInkStrokeState asks for an undo snapshot first.
//
// The independent input source's handlers may claim a gesture for a palm
// before the presenter routes the contact, so the gesture flags are atomics;
// everything else runs on the UI thread.
class PointEraser : public QObject, public IDrawingTool {
    Q_OBJECT
public:
    static constexpr double DefaultEraserSize = 60.0;
    // Where along a segment the crossing of a circle is looked for, in this order.
    static constexpr std::array<double, 9> WayPointFractions{0.5, 0.55, 0.45, 0.6, 0.4, 0.7, 0.3, 0.8, 0.2};
    // A palm's size at a display scale of 1, and the outline shown while it is claimed.
    static constexpr double PalmEraserSize = 350.0;
    static constexpr double ClaimedPalmSize = 15.0;

    // Shared by every eraser: the current contact erases although the tool is not chosen.
    static inline std::atomic<bool> IsErasingWithPenOrMouse{false};
    // The square of the current erase step.
    static inline RectangleF EraserRect;

    // One cut of a stroke that enters the circle and leaves it between its ends.
    struct SplitPieces {
        QList<platform::InkPoint> Left;
        QList<platform::InkPoint> Right;
    };
    // Where a segment meets a circle; the missing ones are (NaN, NaN).
    struct CircleIntersections {
        int Count = 0;
        QPointF First;
        QPointF Second;
    };
    // The next point outside the circle and its index; no point and -1 when the stroke ends first.
    struct OutsidePoint {
        std::optional<platform::InkPoint> Point;
        int Index = -1;
    };

    PointEraser(platform::InkCanvas* inkCanvas, platform::InkStrokeContainer& inkContainer,
                platform::Ellipse* eraserEllipse, QObject* parent = nullptr);
    ~PointEraser() override;

    platform::InkCanvas* InkCanvas = nullptr;
    platform::InkStrokeContainer* InkContainer = nullptr;
    platform::Ellipse* EraserEllipse = nullptr;
    QPointer<platform::CoreInkIndependentInputSource> InputSource;

    // The main page's palm callbacks; each is called once per palm gesture,
    // the stop only after the start.
    std::function<void()> OnPalmEraserStarted;
    std::function<void()> OnPalmEraserStopped;

    // The side of the eraser's square and the radius of its circle, in ink canvas units.
    double EraserSize = DefaultEraserSize;
    double EraserRadius = DefaultEraserSize * 0.5;
    bool HandlersAttached = false;
    // Split strokes then carry position and pressure only.
    bool IsBuild1607 = false;
    QPointF LastPosition{-1, -1};
    // The stroke eraser tool is chosen.
    bool IsActive = false;

    // The next erasing press asks for an undo snapshot.
    std::atomic<bool> RecordPending{false};
    std::atomic<bool> IsPointerDown{false};
    std::atomic<quint32> ActivePointerId{0};
    // The current gesture has hit ink.
    std::atomic<bool> ErasedSomething{false};
    std::atomic<bool> IsPalm{false};
    std::atomic<double> PalmSize{DefaultEraserSize};

    void ToolSelected(Tools tool, const ToolParam& param) override;

    // Never doubles a handler, however often it is called.
    void AttachHandlers();
    // Ends a gesture in progress: its release would never be seen.
    void DetachHandlers();

    void EraseAll();
    void ShowEraser();
    void SetEraserSize(double size);
    void PlaceEraserRect(QPointF position);
    void ResetEraserPosition();
    // One erase step with the eraser centred on the position.
    void EraseStrokesIfHit(QPointF position);

    void InkCanvasOnManipulationStarted();
    void InkCanvasOnManipulationStarting();

    // The input handlers: the presenter's unprocessed input on the UI thread,
    // and the independent input source, which sees each contact first.
    void UnprocessedInput_PointerEntered(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void UnprocessedInput_PointerPressed(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void UnprocessedInput_PointerMoved(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void UnprocessedInput_PointerReleased(platform::InkUnprocessedInput* sender,
                                          const platform::PointerEventArgs& args);
    void UnprocessedInput_PointerLost(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void Core_PointerEntering(platform::CoreInkIndependentInputSource* sender,
                              platform::CoreInkIndependentPointerEventArgs& args);
    void Core_PointerExiting(platform::CoreInkIndependentInputSource* sender,
                             platform::CoreInkIndependentPointerEventArgs& args);

    // Inside: nearer to the centre than the radius.
    bool IsInCircle(QPointF point, QPointF centre) const;
    QList<platform::InkPoint> SplitLineForward(const platform::InkPointList& pts, int index, QPointF centre) const;
    QList<platform::InkPoint> SplitLineBack(const platform::InkPointList& pts, int index, QPointF centre) const;
    std::optional<SplitPieces> SplitLineNew(const platform::InkPointList& pts, QPointF centre) const;
    int GetClosestLeft(const platform::InkPointList& pts) const;
    int GetNextNotInCircle(const platform::InkPointList& pts, int from, QPointF centre) const;
    std::optional<std::pair<QPointF, QPointF>> FindMidPoints(const platform::InkPointList& pts, int f, int i,
                                                             QPointF centre) const;
    std::optional<QPointF> FindWayPointInCircle(QPointF from, QPointF to, QPointF centre) const;
    std::optional<QPointF> GetPointOnEdgeOfEraser(QPointF inside, QPointF outside, QPointF centre) const;
    OutsidePoint GetNextPointOutsideCircle(const platform::InkPointList& pts, int index, int step,
                                           QPointF centre) const;
    static CircleIntersections FindLineCircleIntersections(double cx, double cy, double radius, QPointF p1, QPointF p2);

signals:
    void OnRecordInkStrokeState(QObject* sender, const mq::StrokesErasedEventArgs& args);
    void StrokesErased(QObject* sender, const mq::StrokesErasedEventArgs& args);
    // A gesture that changed ink has ended, or the whole page was erased: the
    // surface hands the page's ink to the open book.
    void OnErasingEnded(QObject* sender);

private:
    void SetIsErasingWithPenOrMouse(const platform::PointerPoint& point);
    // Wider than 15 or higher than 10: a palm.
    static bool IsPalmContact(const QRectF& contactRect);
    void NotifyRecordInkState();
    void RaiseStrokesErasedEvent(const QList<platform::InkStrokePtr>& added,
                                 const QList<platform::InkStrokePtr>& erased);
    // The release, loss or palm exit of the active contact.
    void EndGesture();
    void HideEraser();
    // The first segment from `from` on that reaches into the circle.
    int GetFirstSegmentIntoCircle(const platform::InkPointList& pts, int from, QPointF centre) const;
    platform::InkPoint EdgePoint(QPointF position, const platform::InkPoint& neighbour) const;
    platform::InkStrokePtr CreatePiece(const platform::InkStroke& erased, QList<platform::InkPoint> points) const;
    // Clears the flags the line and polygon tests left on strokes that are not erased.
    void ClearSelectionExcept(const QList<platform::InkStrokePtr>& erased);
};

} // namespace mq
