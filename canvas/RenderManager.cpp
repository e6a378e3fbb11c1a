#include "canvas/RenderManager.h"

#include "book/BuildInfo.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/InkUtils.h"
#include "canvas/Tools/LassoSelector.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/core/FireAndForget.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ui/CanvasDrawingSession.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"
#include "shell/Global.h"

#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

Q_LOGGING_CATEGORY(lcInkSurface, "mq.canvas.ink")

namespace mq {

using platform::InkStrokePtr;

namespace {

// The renderer's outline never reaches further out from a stroke's points
// than this many pen sizes.
constexpr double WidestOutline = 1.125;

// Tiles drawn side by side at once, at most: enough for every core, few
// enough that their pixels stay small at any zoom.
constexpr std::size_t TilesPerBatch = 64;
// A tile is drawn in at most this many pieces a side.
constexpr double MaxPieceSplit = 4;

// The id is empty while no book is open. Snapshots carry it, and StateChange compares it to tell
// whether a record belongs to the page shown.
QString ActivePageId() {
    return LoadedDrawingBook::Book ? LoadedDrawingBook::Book->ActivePageId() : QString();
}

// Two strokes draw the same ink when they share their points, their looks and
// their place.
bool DrawsTheSame(const platform::InkStroke& a, const platform::InkStroke& b) {
    return a.PointData() == b.PointData() && a.PointTransform() == b.PointTransform() &&
           a.DrawingAttributes() == b.DrawingAttributes();
}

// The strokes whose ink differs between two pictures of a page: those only
// one of them draws, and those drawn in another order relative to the rest
// (of two strokes that swapped places the later one in `after` is counted,
// which is enough to cover where they overlap).
QList<InkStrokePtr> ChangedStrokes(const QList<InkStrokePtr>& before, const QList<InkStrokePtr>& after) {
    std::unordered_multimap<const platform::InkPointList*, qsizetype> unmatched;
    unmatched.reserve(static_cast<std::size_t>(before.size()));
    for (qsizetype i = 0; i < before.size(); ++i)
        unmatched.emplace(before[i]->PointData().get(), i);
    QList<InkStrokePtr> changed;
    qsizetype latest = -1;
    for (const InkStrokePtr& stroke : after) {
        auto [first, last] = unmatched.equal_range(stroke->PointData().get());
        auto match =
            std::find_if(first, last, [&](const auto& item) { return DrawsTheSame(*before[item.second], *stroke); });
        if (match == last) {
            changed.append(stroke);
            continue;
        }
        const qsizetype index = match->second;
        unmatched.erase(match);
        if (index < latest)
            changed.append(stroke);
        latest = std::max(latest, index);
    }
    for (const auto& item : unmatched)
        changed.append(before[item.second]);
    return changed;
}

} // namespace

// The ink canvas must not be null, since its presenter is taken here. The lasso and the eraser are
// joined later, so the methods that use them test for null first.
RenderManager::RenderManager(platform::InkCanvas* inkCanvas, platform::CanvasVirtualControl* virtualCanvas,
                             QObject* parent)
    : QObject(parent), VirtualCanvas(virtualCanvas), _inkCanvas(inkCanvas) {
    // The control asks for its whole picture on a new size by itself, so no
    // size handler is needed.
    connect(VirtualCanvas, &platform::CanvasVirtualControl::RegionsInvalidated, this,
            &RenderManager::My2dCanvasControl_RegionsInvalidated);
    InkPresenter = &_inkCanvas->InkPresenter();
    // With custom drying the presenter leaves finished strokes to this class, which takes each
    // batch with BeginDry and closes it with EndDry.
    Synchronizer = InkPresenter->ActivateCustomDrying();
    InkPresenter->SetPredefinedConfiguration(platform::InkPresenterPredefinedConfiguration::SimpleMultiplePointer);
    connect(InkPresenter, &platform::InkPresenter::StrokesCollected, this,
            [this](platform::InkPresenter*, const QList<InkStrokePtr>&) {
                // The strokes in the signal are ignored because BeginDry hands over the batch. A
                // slot cannot wait, so the coroutine is started and left to run.
                platform::FireAndForget(OnStrokesCollected(), "collecting ink");
            });
    // A null Analyzer makes OnStrokesCollected skip recognition even when
    // Global::InkToShapeEnabled is on.
    if (BuildInfo::Build() != Build::Anniversary)
        Analyzer = std::make_unique<platform::InkAnalyzer>();
}

RenderManager::~RenderManager() = default;

// The lasso receives the address of InkContainer and callbacks that hold this object, so it must
// not use them after this object is gone. A finished move is only announced, because MoveStarted
// has already taken its snapshot.
void RenderManager::SetSelector(LassoSelector* selector) {
    Selector = selector;
    Selector->InkContainer = &InkContainer;
    Selector->OnSelection = [this](const QList<QPointF>& points) { DoSelection(points); };
    Selector->OnMoveStarted = [this] { MoveStarted(); };
    Selector->OnMoveCompleted = [this] { AnnounceInkChange(); };
    Selector->OnRemoveSelection = [this] { RemoveSelection(); };
    Selector->OnCutSelection = [this] { CutSelection(); };
    Selector->OnCopySelection = [this] { CopySelection(); };
    Selector->OnDeleteSelection = [this] { DeleteSelection(); };
}

// Connections add up: a second call with the same eraser would handle each of its signals twice.
void RenderManager::SetEraser(PointEraser* eraser) {
    Eraser = eraser;
    connect(Eraser, &PointEraser::OnRecordInkStrokeState, this, &RenderManager::EraserOnRecordInkStrokeState);
    connect(Eraser, &PointEraser::StrokesErased, this, &RenderManager::PointEraser_StrokesErased);
    connect(Eraser, &PointEraser::OnErasingEnded, this, [this](QObject*) { AnnounceInkChange(); });
}

void RenderManager::ReplaceStrokes(const QList<InkStrokePtr>& strokes) {
    IsModified = false;
    HasSelection = false;
    // The page left keeps its outlines until the next page is shown: its
    // write, a moment after, draws its ink file's picture with them. Older
    // pages keep none; only the shown one is drawn again and again.
    const QList<InkStrokePtr> left = InkContainer.GetStrokes();
    InkContainer.Clear();
    InkContainer.AddStrokes(strokes);
    if (Eraser)
        Eraser->RecordPending = true;
    platform::InkRenderer::KeepOutlinesOnly(strokes + left);
    Invalidate();
}

void RenderManager::PasteSelection(QPointF point) {
    RecordInkStrokeState();
    IsModified = true;
    platform::InkStrokeContainer clipboard;
    clipboard.PasteFromClipboard(point);
    QList<InkStrokePtr> pasted;
    for (const InkStrokePtr& stroke : clipboard.GetStrokes()) {
        pasted.append(InkUtils::CreateNewStroke(*stroke));
        InkContainer.AddStroke(pasted.last());
    }
    RemoveSelection();
    // With no selection in force, as after a copy, ending it redraws nothing.
    InvalidateStrokes(pasted);
    AnnounceInkChange();
}

void RenderManager::Zoom(float z) {
    // A scale of zero (a page not yet laid out) would leave no pixels to draw into.
    if (!std::isfinite(z) || z <= 0)
        return;
    // A new scale makes a new tile grid, which asks for the whole picture
    // once; the same scale (the view scrolled) leaves the tiles as they are.
    VirtualCanvas->SetDpiScale(z);
}

void RenderManager::StateChange(const StateChangeEventArgs& e) {
    if (!e.Record || e.Record->Kind != StateRecorded::InkStroke)
        return;
    const auto record = std::dynamic_pointer_cast<InkStrokeRecord>(e.Record);
    // Only the displayed page's ink lives here; a record of a page that is
    // not shown, or gone, is dropped without a change.
    if (!record || record->PageId != ActivePageId())
        return;
    RecordFromStateChange(TakeInkSnapshot(), e.Type);
    const QList<InkStrokePtr> shown = ShownStrokes();
    InkContainer.RestoreSnapshot(record->Snapshot());
    IsModified = true;
    // The restored strokes are unselected, whatever the lasso still shows.
    HasSelection = false;
    if (Selector)
        Selector->CancelSelection();
    emit OnContentModified(this, ContentModificationType::InkStrokes);
    InvalidateStrokes(ChangedStrokes(shown, InkContainer.GetStrokes()));
}

void RenderManager::RecordInkStrokeState() {
    RecordFromUserChange(TakeInkSnapshot());
}

// Ties the ink to the page it was taken from, so that StateChange can refuse it on another page.
std::shared_ptr<InkStrokeRecord> RenderManager::TakeInkSnapshot() const {
    return std::make_shared<InkStrokeRecord>(InkContainer.TakeSnapshot(), ActivePageId());
}

// Moves one finished batch from the presenter into the container, with recognised shapes in place
// of the strokes they were drawn with, and then draws only what was added.
QCoro::Task<void> RenderManager::OnStrokesCollected() {
    IsModified = true;
    QList<InkStrokePtr> strokes = Synchronizer->BeginDry();
    const std::shared_ptr<InkStrokeRecord> before = TakeInkSnapshot();
    RecordFromUserChange(before);
    // New strokes are appended, so this is the index of the first one. With 10 strokes present and
    // a batch of 3 where one becomes a shape, the shape takes index 10 and the other two 11 and
    // 12, and mid(10) below gives all three.
    const int firstNew = InkContainer.Count();
    if (Global::InkToShapeEnabled && Analyzer) {
        // The analysis completes inline, so nothing else runs between the
        // snapshot and the strokes going into the container.
        bool recognised = false;
        try {
            // The batch is passed as a copy and assigned only on success, so after an exception it
            // is still complete and can be added as drawn.
            strokes = co_await RecognizeShapes(strokes);
            recognised = true;
        } catch (...) {
            qCDebug(lcInkSurface) << "shape recognition failed:" << platform::CurrentExceptionText();
        }
        if (!recognised) {
            // The ink goes on as drawn, without any shape added before the failure.
            Analyzer->ClearDataForAllStrokes();
            if (InkContainer.Count() != firstNew)
                InkContainer.RestoreSnapshot(before->Snapshot());
        }
    }
    if (!strokes.isEmpty())
        InkContainer.AddStrokes(strokes);
    if (Eraser)
        Eraser->RecordPending = true;
    // A failed recognition also arrives here, because its exception is caught above, so it does
    // not leave the BeginDry open.
    Synchronizer->EndDry();
    DrawAddedStrokes(InkContainer.GetStrokes().mid(firstNew));
    emit OnContentModified(this, ContentModificationType::InkStrokes);
}

// Gives the strokes that still have to be added; the shapes are already in the container by then.
// If strokes 5 and 6 of a batch 4, 5, 6 form a square, only 4 comes back. Any status other than
// Updated returns the batch whole.
QCoro::Task<QList<InkStrokePtr>> RenderManager::RecognizeShapes(QList<InkStrokePtr> strokes) {
    Analyzer->AddDataForStrokes(strokes);
    const platform::InkAnalysisResult result = co_await Analyzer->AnalyzeAsync();
    if (result.Status == platform::InkAnalysisStatus::Updated) {
        const QList<std::uint32_t> ids = GetShapesFromAnalyzer();
        const std::unordered_set<std::uint32_t> replaced(ids.begin(), ids.end());
        strokes.removeIf([&replaced](const InkStrokePtr& stroke) { return replaced.contains(stroke->Id()); });
    }
    // Empties the analyzer so that the next batch is not analysed together with this one.
    Analyzer->ClearDataForAllStrokes();
    co_return strokes;
}

QList<std::uint32_t> RenderManager::GetShapesFromAnalyzer() {
    QList<std::uint32_t> ids;
    const auto nodes = Analyzer->AnalysisRoot().FindNodes(platform::InkAnalysisNodeKind::InkDrawing);
    for (const auto& node : nodes) {
        const platform::InkAnalysisDrawingKind kind = node->DrawingKind();
        // Drawing is the kind for ink not recognised as a particular shape, so its strokes stay
        // out of ids and are kept.
        if (kind == platform::InkAnalysisDrawingKind::Drawing)
            continue;
        const bool isEllipse =
            kind == platform::InkAnalysisDrawingKind::Circle || kind == platform::InkAnalysisDrawingKind::Ellipse;
        const bool added = isEllipse ? AddInkCircle(*node) : AddInkPolygon(*node);
        // A shape that cannot be drawn leaves its strokes as they were.
        if (!added)
            continue;
        const QList<std::uint32_t> strokeIds = node->GetStrokeIds();
        ids.append(strokeIds);
        Analyzer->RemoveDataForStrokes(strokeIds);
    }
    return ids;
}

// Builds one closed stroke: three corners A, B, C give A, points towards B, B, points towards C,
// C, points back towards A, and A again. It takes the pen now set in the presenter, not that of
// the strokes it replaces.
bool RenderManager::AddInkPolygon(const platform::InkAnalysisInkDrawing& drawing) {
    const QList<QPointF> corners = drawing.Points();
    const qsizetype n = corners.size();
    if (n < 3)
        return false;
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(InkPresenter->CopyDefaultDrawingAttributes());
    QList<QPointF> points;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        points.append(corners[i]);
        points.append(InkUtils::GetPointsBetween(corners[i], corners[i + 1]));
    }
    points.append(corners[n - 1]);
    points.append(InkUtils::GetPointsBetween(corners[n - 1], corners[0]));
    points.append(corners[0]);
    InkContainer.AddStroke(builder.CreateStroke(points));
    return true;
}

// Uses half the bounding box's width and height as radii, so the ellipse's axes lie along the
// page's. Steps of 0.05 from 0 up to 6.25 give 126 points.
bool RenderManager::AddInkCircle(const platform::InkAnalysisInkDrawing& drawing) {
    const double w = drawing.BoundingRect().width() * 0.5;
    const double h = drawing.BoundingRect().height() * 0.5;
    const QPointF c = drawing.Center();
    QList<QPointF> points;
    for (double angle = 0; angle <= 6.283185307179586; angle += 0.05)
        points.append(QPointF(c.x() + w * std::cos(angle), c.y() + h * std::sin(angle)));
    // The last step stops short of a full turn, so the first point is repeated to close the
    // outline. A box without size has equal points throughout and needs none.
    if (points.last().x() != points.first().x() || points.last().y() != points.first().y())
        points.append(points.first());
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(InkPresenter->CopyDefaultDrawingAttributes());
    InkContainer.AddStroke(builder.CreateStroke(points));
    return true;
}

void RenderManager::My2dCanvasControl_RegionsInvalidated(const QList<QRectF>& invalidatedRegions, QRectF) {
    // Tile by tile, several at once on the worker threads while this one
    // waits: nothing changes the strokes meanwhile, each tile has pixels of
    // its own, and the tiles take their pixels back here.
    const QList<InkStrokePtr> strokes = ShownStrokes();
    // A small change covers a few tiles only, which would leave most cores
    // idle: its tiles are drawn in smaller pieces, each with its own pixels.
    const double tileSide = platform::CanvasVirtualControl::TileSize / VirtualCanvas->PixelScale();
    const auto pieces = [&invalidatedRegions](double side) {
        double count = 0;
        for (const QRectF& region : invalidatedRegions)
            count += std::ceil(region.width() / side) * std::ceil(region.height() / side);
        return count;
    };
    const double wanted = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    double side = tileSide;
    while (side > tileSide / MaxPieceSplit && pieces(side) < wanted)
        side /= 2;
    const double snap = 1e-6 * side;
    std::vector<std::unique_ptr<platform::CanvasDrawingSession>> sessions;
    const auto drawBatch = [&sessions, &strokes] {
        QtConcurrent::blockingMap(sessions, [&strokes](std::unique_ptr<platform::CanvasDrawingSession>& session) {
            session->Clear(Qt::transparent);
            session->DrawInk(strokes);
        });
        sessions.clear();
    };
    for (const QRectF& region : invalidatedRegions) {
        for (double top = region.top(); top < region.bottom() - snap; top += side) {
            for (double left = region.left(); left < region.right() - snap; left += side) {
                const QRectF tile = QRectF(left, top, side, side) & region;
                sessions.push_back(VirtualCanvas->CreateDrawingSession(tile));
                if (sessions.size() == TilesPerBatch)
                    drawBatch();
            }
        }
    }
    drawBatch();
}

void RenderManager::PointEraser_StrokesErased(QObject*, const StrokesErasedEventArgs& args) {
    // Exactly the reported strokes go: a flag left by an earlier line test
    // must not take another stroke with them.
    std::unordered_set<const platform::InkStroke*> erased;
    for (const InkStrokePtr& stroke : args.ErasedStrokes)
        erased.insert(stroke.get());
    // Strokes are matched by object, so the eraser must report the container's own strokes; a
    // clone would match nothing. Each stroke's flag is rewritten, including one set by the lasso.
    for (const InkStrokePtr& stroke : InkContainer.GetStrokes())
        stroke->SetSelected(erased.contains(stroke.get()));
    InkContainer.DeleteSelected();
    InkContainer.AddStrokes(args.AddedStrokes);
    // Empty lists mean the eraser deleted strokes itself and only asks for a redraw.
    if (args.ErasedStrokes.isEmpty() && args.AddedStrokes.isEmpty())
        Invalidate();
    else
        InvalidateStrokes(args.ErasedStrokes + args.AddedStrokes);
}

// The eraser chooses when an undo step begins by sending this signal; PointEraser_StrokesErased
// takes no snapshot itself.
void RenderManager::EraserOnRecordInkStrokeState(QObject*, const StrokesErasedEventArgs&) {
    RecordInkStrokeState();
    IsModified = true;
    emit OnContentModified(this, ContentModificationType::InkStrokes);
}

void RenderManager::DoSelection(const QList<QPointF>& points) {
    const QRectF rect = points.size() == 2 ? InkContainer.SelectWithLine(points[0], points[1])
                                           : InkContainer.SelectWithPolyLine(points);
    const QList<InkStrokePtr> shown = ShownStrokes();
    HasSelection = !rect.isEmpty();
    UnselectedStrokes = {};
    QList<InkStrokePtr> selected;
    for (const InkStrokePtr& stroke : InkContainer.GetStrokes())
        (stroke->Selected() ? selected : UnselectedStrokes).append(stroke->Clone());
    if (Selector)
        platform::FireAndForget(Selector->DrawBoundingRect(rect, selected), "showing the ink selection");
    // The selected strokes leave the tiles for the box: only where they were is drawn again.
    InvalidateStrokes(ChangedStrokes(shown, ShownStrokes()));
}

void RenderManager::MoveStarted() {
    RecordInkStrokeState();
}

void RenderManager::RemoveSelection() {
    // The lasso ends its selection on every stop; without one nothing changes.
    const QList<InkStrokePtr> strokes = InkContainer.GetStrokes();
    if (!HasSelection &&
        std::none_of(strokes.begin(), strokes.end(), [](const InkStrokePtr& stroke) { return stroke->Selected(); }))
        return;
    const QList<InkStrokePtr> shown = ShownStrokes();
    QList<InkStrokePtr> moved;
    for (const InkStrokePtr& stroke : InkContainer.GetStrokes()) {
        if (stroke->Selected())
            moved.append(InkUtils::CreateNewStroke(*stroke));
    }
    InkContainer.DeleteSelected();
    InkContainer.AddStrokes(moved);
    HasSelection = false;
    IsModified = true;
    // The strokes come back onto the tiles where they now lie, over the rest.
    InvalidateStrokes(ChangedStrokes(shown, InkContainer.GetStrokes()));
}

// The clipboard copy comes first, because RemoveSelection leaves no stroke selected.
void RenderManager::CopySelection() {
    InkContainer.CopySelectedToClipboard();
    RemoveSelection();
}

void RenderManager::CutSelection() {
    RecordInkStrokeState();
    InkContainer.CopySelectedToClipboard();
    InkContainer.DeleteSelected();
    // No stroke is selected any more, but HasSelection is still on; that takes RemoveSelection
    // past its early return, so it resets the flag and redraws.
    RemoveSelection();
    AnnounceInkChange();
}

void RenderManager::DeleteSelection() {
    RecordInkStrokeState();
    InkContainer.DeleteSelected();
    RemoveSelection();
    AnnounceInkChange();
}

void RenderManager::AnnounceInkChange() {
    IsModified = true;
    emit OnContentModified(this, ContentModificationType::InkStrokes);
}

void RenderManager::Invalidate() {
    VirtualCanvas->Invalidate();
}

// Joins the strokes' boxes, each widened for the pen: a pen of 4 by 2 gives a margin of 4.5, so a
// box from 10 to 20 counts as 5.5 to 24.5. No strokes give an empty rectangle, which callers treat
// as nothing to draw.
QRectF RenderManager::InkBounds(const QList<InkStrokePtr>& strokes) {
    QRectF bounds;
    for (const InkStrokePtr& stroke : strokes) {
        const QSizeF size = stroke->DrawingAttributes().Size;
        const double margin = WidestOutline * std::max(size.width(), size.height());
        bounds |= stroke->BoundingRect().adjusted(-margin, -margin, margin, margin);
    }
    return bounds;
}

void RenderManager::InvalidateStrokes(const QList<InkStrokePtr>& strokes) {
    const QRectF bounds = InkBounds(strokes);
    if (!bounds.isEmpty())
        VirtualCanvas->Invalidate(bounds);
}

void RenderManager::DrawAddedStrokes(const QList<InkStrokePtr>& strokes) {
    // Highlighter ink lies beneath the pen ink already drawn, and a shown
    // selection hides strokes: both need the region drawn again.
    const bool highlighter = std::any_of(strokes.begin(), strokes.end(), [](const InkStrokePtr& stroke) {
        return stroke->DrawingAttributes().DrawAsHighlighter;
    });
    if (highlighter || HasSelection) {
        InvalidateStrokes(strokes);
        return;
    }
    // Pen ink goes on top of everything: drawn over the tiles as they are,
    // drying a stroke costs that stroke, however much ink the page holds.
    const QRectF bounds = InkBounds(strokes);
    if (bounds.isEmpty())
        return;
    // Nothing is cleared here, unlike in the region handler, since the ink already in this area
    // has to stay.
    VirtualCanvas->CreateDrawingSessionOver(bounds)->DrawInk(strokes);
}

} // namespace mq
