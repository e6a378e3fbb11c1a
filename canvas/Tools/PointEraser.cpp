/*
 * Erases ink under the stroke eraser, a pen or mouse button, or a palm, cutting strokes where the
 * eraser's circle crosses them. Contacts come in from two sources: the core input source sees a
 * contact as it enters and can claim it as a palm, and the ink canvas's unprocessed input then
 * delivers presses, moves and releases. One contact at a time owns the gesture, held in
 * IsPointerDown and ActivePointerId, and each large enough move runs the hit test and the cutting.
 * Cutting leaves the container's strokes in place and reports the erased strokes and their
 * replacement pieces by signal. When a gesture ends, what it erased stays pending and is announced
 * for recording at the next press.
 */
#include "canvas/Tools/PointEraser.h"

#include "book/BuildInfo.h"
#include "book/DrawingBook.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/InkUtils.h"
#include "canvas/LineF.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ui/CoreInkIndependentInputSource.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"
#include "platform/ui/Shapes.h"
#include "shell/Global.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace mq {

using platform::InkPoint;
using platform::InkPointList;
using platform::InkStrokePtr;

namespace {

// A palm is a contact wider or higher than these, in ink canvas units.
constexpr double PalmMinWidth = 15;
constexpr double PalmMinHeight = 10;
// Moves this short or shorter erase nothing.
constexpr double MinimumMove = 0.2;
// Fills the coordinates of a crossing that does not exist. NaN compares unequal even to itself, so
// callers must go by Count and not test the points.
constexpr double NoIntersection = std::numeric_limits<double>::quiet_NaN();

// A scale that is not yet known (0), or not a number, counts as 1: the
// eraser must never become infinite or vanish.
double UsableScale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

double Distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The stroke's points where the page shows them.
InkPointList PagePoints(const platform::InkStroke& stroke) {
    // Works on a copy, so the stroke keeps its own points. Mapping changes the positions alone;
    // pressure, tilt and timestamps pass through as they are.
    const QTransform& transform = stroke.PointTransform();
    InkPointList points = stroke.GetInkPoints();
    if (!transform.isIdentity()) {
        for (InkPoint& point : points)
            point.Position = transform.map(point.Position);
    }
    return points;
}

// Every point where the page shows it lies in the square, its edges included.
bool WhollyInside(const platform::InkStroke& stroke, const RectangleF& square) {
    // The test is true for a stroke without points, because all_of holds on an empty range.
    const QTransform& transform = stroke.PointTransform();
    const InkPointList& points = stroke.GetInkPoints();
    return std::all_of(points.begin(), points.end(), [&](const InkPoint& point) {
        const QPointF p = transform.map(point.Position);
        return p.x() >= square.Left && p.x() <= square.Right && p.y() >= square.Top && p.y() <= square.Bottom;
    });
}

// Both ends are included: from 0 to 2 gives three points. A reversed range gives an empty list,
// but the indices are not checked against the size, so callers must pass ones that exist.
QList<InkPoint> Range(const InkPointList& pts, int from, int to) {
    QList<InkPoint> points;
    if (from > to)
        return points;
    points.reserve(to - from + 1);
    for (int k = from; k <= to; ++k)
        points.append(pts[static_cast<std::size_t>(k)]);
    return points;
}

} // namespace

PointEraser::PointEraser(platform::InkCanvas* inkCanvas, platform::InkStrokeContainer& inkContainer,
                         platform::Ellipse* eraserEllipse, QObject* parent)
    : QObject(parent), InkCanvas(inkCanvas), InkContainer(&inkContainer), EraserEllipse(eraserEllipse) {
    IsBuild1607 = BuildInfo::Build() == Build::Anniversary;
    if (InkCanvas)
        InputSource = platform::CoreInkIndependentInputSource::Create(InkCanvas->InkPresenter());
    // The position has to be set before the size, because SetEraserSize places the outline around
    // LastPosition.
    ResetEraserPosition();
    SetEraserSize(DefaultEraserSize);
}

// The input source made in the constructor is owned here. Deleting a null pointer does nothing, so
// an eraser without an ink canvas needs no check.
PointEraser::~PointEraser() {
    delete InputSource.data();
}

// Attaches or detaches input to suit the tool. Erasing everything is a single action that leaves
// the handlers and the active state as they were.
void PointEraser::ToolSelected(Tools tool, const ToolParam&) {
    switch (tool) {
    case Tools::EraseAll:
        EraseAll();
        break;
    case Tools::StrokeEraser:
    case Tools::Pen:
        if (!HandlersAttached)
            AttachHandlers();
        // The handlers stay attached for the pen as well, so that a palm or an erasing button
        // still works while writing. IsActive then tells whether a plain press erases too.
        IsActive = tool == Tools::StrokeEraser;
        break;
    case Tools::Laser:
    case Tools::Lasso:
    case Tools::PageManipulationMode:
        // Page manipulation detaches whether it is switched on or off.
        if (HandlersAttached)
            DetachHandlers();
        break;
    default:
        break;
    }
}

void PointEraser::AttachHandlers() {
    HandlersAttached = true;
    if (!InkCanvas)
        return;
    // Unique connections: the main page attaches on entering the inking mode
    // as well, and a second handler would erase every step twice.
    if (InputSource) {
        connect(InputSource, &platform::CoreInkIndependentInputSource::PointerEntering, this,
                &PointEraser::Core_PointerEntering, Qt::UniqueConnection);
        connect(InputSource, &platform::CoreInkIndependentInputSource::PointerExiting, this,
                &PointEraser::Core_PointerExiting, Qt::UniqueConnection);
    }
    // Another tool may have collapsed the ink canvas, as the lasso does while it runs, so it is
    // shown again before input is expected from it.
    InkCanvas->SetVisibility(platform::Visibility::Visible);
    platform::InkUnprocessedInput* input = InkCanvas->InkPresenter().UnprocessedInput();
    connect(input, &platform::InkUnprocessedInput::PointerEntered, this, &PointEraser::UnprocessedInput_PointerEntered,
            Qt::UniqueConnection);
    connect(input, &platform::InkUnprocessedInput::PointerPressed, this, &PointEraser::UnprocessedInput_PointerPressed,
            Qt::UniqueConnection);
    connect(input, &platform::InkUnprocessedInput::PointerMoved, this, &PointEraser::UnprocessedInput_PointerMoved,
            Qt::UniqueConnection);
    connect(input, &platform::InkUnprocessedInput::PointerLost, this, &PointEraser::UnprocessedInput_PointerLost,
            Qt::UniqueConnection);
    connect(input, &platform::InkUnprocessedInput::PointerReleased, this,
            &PointEraser::UnprocessedInput_PointerReleased, Qt::UniqueConnection);
}

// Mirrors AttachHandlers signal by signal; a connection added there needs its disconnect here. A
// gesture still in progress is ended last, which hides the outline and, if ink was erased,
// announces the end of erasing.
void PointEraser::DetachHandlers() {
    HandlersAttached = false;
    if (InkCanvas) {
        if (InputSource) {
            disconnect(InputSource, &platform::CoreInkIndependentInputSource::PointerEntering, this,
                       &PointEraser::Core_PointerEntering);
            disconnect(InputSource, &platform::CoreInkIndependentInputSource::PointerExiting, this,
                       &PointEraser::Core_PointerExiting);
        }
        platform::InkUnprocessedInput* input = InkCanvas->InkPresenter().UnprocessedInput();
        disconnect(input, &platform::InkUnprocessedInput::PointerEntered, this,
                   &PointEraser::UnprocessedInput_PointerEntered);
        disconnect(input, &platform::InkUnprocessedInput::PointerPressed, this,
                   &PointEraser::UnprocessedInput_PointerPressed);
        disconnect(input, &platform::InkUnprocessedInput::PointerMoved, this,
                   &PointEraser::UnprocessedInput_PointerMoved);
        disconnect(input, &platform::InkUnprocessedInput::PointerLost, this,
                   &PointEraser::UnprocessedInput_PointerLost);
        disconnect(input, &platform::InkUnprocessedInput::PointerReleased, this,
                   &PointEraser::UnprocessedInput_PointerReleased);
    }
    // The contact's release no longer reaches us: left claimed, the gesture
    // would keep every later contact away.
    if (IsPointerDown)
        EndGesture();
}

// The record signal goes out first, while the strokes are still in the container, so a listener
// can capture the ink as it was. The strokes are then reported as erased with no replacements, and
// the active page's own strokes are cleared. Without a book or a page the signals are still sent.
void PointEraser::EraseAll() {
    emit OnRecordInkStrokeState(nullptr, StrokesErasedEventArgs{});
    RaiseStrokesErasedEvent({}, InkContainer->GetStrokes());
    if (const DrawingBookPtr& book = LoadedDrawingBook::Book) {
        if (const DrawingPagePtr page = book->GetPage(book->ActivePageIndex()))
            page->ClearInkStrokes();
    }
    emit OnErasingEnded(this);
}

// Sets the size that both the outline and the cutting use. For example, a size of 20 at a page
// scale of 2 becomes 10 page units, so the cut area shrinks together with the outline.
void PointEraser::ShowEraser() {
    const double size = IsPalm ? PalmSize.load() : DefaultEraserSize;
    // Divided by the page's scale, the outline keeps its size on the screen.
    SetEraserSize(size / UsableScale(Global::PageScale));
    if (EraserEllipse)
        EraserEllipse->SetVisibility(platform::Visibility::Visible);
}

void PointEraser::HideEraser() {
    if (EraserEllipse)
        EraserEllipse->SetVisibility(platform::Visibility::Collapsed);
}

// Size and radius must change together: the hit test takes its square from the size and its circle
// from the radius.
void PointEraser::SetEraserSize(double size) {
    EraserSize = size;
    EraserRadius = size * 0.5;
    if (EraserEllipse) {
        EraserEllipse->SetWidth(size);
        EraserEllipse->SetHeight(size);
    }
    // The outline is positioned by its top left corner, so a new size would shift its centre if it
    // were not placed again.
    PlaceEraserRect(LastPosition);
}

// Centres the outline on the position: 20 wide and high at (50, 30), its left is 40 and its top
// 20. EraserRect, which the hit test uses, is not touched here.
void PointEraser::PlaceEraserRect(QPointF position) {
    if (!EraserEllipse)
        return;
    EraserEllipse->SetCanvasLeft(position.x() - EraserEllipse->Width() * 0.5);
    EraserEllipse->SetCanvasTop(position.y() - EraserEllipse->Height() * 0.5);
}

void PointEraser::ResetEraserPosition() {
    LastPosition = QPointF(-1, -1);
}

void PointEraser::InkCanvasOnManipulationStarted() {
    PlaceEraserRect(LastPosition);
}

void PointEraser::InkCanvasOnManipulationStarting() {}

// Decides whether a press erases regardless of the chosen tool: a pen by its left button state, a
// mouse by its right button, other devices not at all. A left mouse press therefore erases only
// while the stroke eraser is active.
void PointEraser::SetIsErasingWithPenOrMouse(const platform::PointerPoint& point) {
    switch (point.DeviceType) {
    case platform::PointerDeviceType::Pen:
        IsErasingWithPenOrMouse = point.Properties.IsLeftButtonPressed;
        break;
    case platform::PointerDeviceType::Mouse:
        IsErasingWithPenOrMouse = point.Properties.IsRightButtonPressed;
        break;
    default:
        IsErasingWithPenOrMouse = false;
        break;
    }
}

// One dimension over its limit is enough, and the limits themselves do not count: 16 x 4 is a
// palm, 15 x 10 is not.
bool PointEraser::IsPalmContact(const QRectF& contactRect) {
    return contactRect.width() > PalmMinWidth || contactRect.height() > PalmMinHeight;
}

// Sends the record signal if this gesture or the one before it erased ink. It leaves RecordPending
// set, so the caller has to clear that, or the same gesture would be announced again.
void PointEraser::NotifyRecordInkState() {
    if (ErasedSomething || RecordPending) {
        ErasedSomething = false;
        emit OnRecordInkStrokeState(nullptr, StrokesErasedEventArgs{});
    }
}

void PointEraser::UnprocessedInput_PointerEntered(platform::InkUnprocessedInput*, const platform::PointerEventArgs&) {
    // A reported contact reaches no element beneath the ink canvas, so there
    // is nothing to hold back from them while a contact erases.
}

void PointEraser::UnprocessedInput_PointerPressed(platform::InkUnprocessedInput*,
                                                  const platform::PointerEventArgs& args) {
    const platform::PointerPoint& point = args.CurrentPoint;
    // A contact already claimed as a palm erases whatever the tool, so its device and buttons are
    // not asked.
    if (IsPalm)
        IsErasingWithPenOrMouse = true;
    else
        SetIsErasingWithPenOrMouse(point);
    if (!IsErasingWithPenOrMouse && !IsActive)
        return;
    // One contact erases at a time.
    if (IsPointerDown && ActivePointerId != point.PointerId)
        return;
    // A palm set IsPointerDown and its id when it entered, so its own press passes the check above
    // and goes on to show the eraser.
    ActivePointerId = point.PointerId;
    // The previous gesture's record goes out here, before this gesture can change any ink. Once it
    // has, ErasedSomething starts from false for the new gesture.
    if (RecordPending) {
        NotifyRecordInkState();
        RecordPending = false;
    }
    IsPointerDown = true;
    ShowEraser();
    // The press point is the base for the first move. A press erases nothing by itself, so a tap
    // that does not move leaves the ink alone.
    LastPosition = point.Position;
    PlaceEraserRect(LastPosition);
}

void PointEraser::UnprocessedInput_PointerMoved(platform::InkUnprocessedInput*,
                                                const platform::PointerEventArgs& args) {
    if (!IsPointerDown || ActivePointerId != args.CurrentPoint.PointerId)
        return;
    const QPointF position = args.CurrentPoint.Position;
    // Each move is compared with the last one, not summed up.
    const double moved = Distance(LastPosition, position);
    // The distance has to be taken before this overwrites the last position. Because it is
    // overwritten on small moves too, ten moves of 0.1 each erase nothing although they add up to
    // 1.
    LastPosition = position;
    PlaceEraserRect(position);
    if (moved > MinimumMove)
        EraseStrokesIfHit(position);
}

void PointEraser::UnprocessedInput_PointerReleased(platform::InkUnprocessedInput*,
                                                   const platform::PointerEventArgs& args) {
    // The release of a different contact during a gesture changes nothing. With no gesture in
    // progress, a release clears what the last one left in ErasedSomething.
    if (IsPointerDown && ActivePointerId == args.CurrentPoint.PointerId)
        EndGesture();
    else if (!IsPointerDown)
        ErasedSomething = false;
}

void PointEraser::UnprocessedInput_PointerLost(platform::InkUnprocessedInput*, const platform::PointerEventArgs& args) {
    // Only the erasing contact's loss ends its gesture.
    if (IsPointerDown && ActivePointerId == args.CurrentPoint.PointerId)
        EndGesture();
    else if (!IsPointerDown)
        ErasedSomething = false;
}

// Looks at a contact as it enters, ahead of the press. One too small for a palm is left unhandled
// and goes on as an ordinary press.
void PointEraser::Core_PointerEntering(platform::CoreInkIndependentInputSource*,
                                       platform::CoreInkIndependentPointerEventArgs& args) {
    if (IsPointerDown)
        return;
    if (!IsPalmContact(args.ContactRect)) {
        IsPalm = false;
        return;
    }
    // The palm claims the gesture; a contact that got there first keeps it.
    bool idle = false;
    // The check and the claim are one atomic step. The test at the top is just an early way out:
    // another contact could take the gesture between that test and this line.
    if (!IsPointerDown.compare_exchange_strong(idle, true))
        return;
    ActivePointerId = args.PointerId;
    // Takes out the display scale alone; ShowEraser divides by the page scale at the press. A size
    // of 60 at display scale 1.5 is stored as 40, and at page scale 2 it is shown as 20. Until
    // then the outline has the provisional ClaimedPalmSize.
    PalmSize = PalmEraserSize / UsableScale(Global::DisplayScale);
    IsPalm = true;
    args.Handled = true;
    // The work posted to the UI thread runs at once, before the contact is routed.
    SetEraserSize(ClaimedPalmSize);
    if (OnPalmEraserStarted)
        OnPalmEraserStarted();
}

void PointEraser::Core_PointerExiting(platform::CoreInkIndependentInputSource*,
                                      platform::CoreInkIndependentPointerEventArgs& args) {
    // A palm that claimed the gesture is let go in every mode; otherwise its
    // gesture would keep every later contact away.
    if (IsPalm && IsPointerDown && ActivePointerId == args.PointerId) {
        args.Handled = true;
        EndGesture();
        return;
    }
    // Outside the inking mode an exit is left unhandled, for others to use.
    if (Global::GetMajorMode() != MajorMode::InkingMode)
        return;
    args.Handled = true;
    // Another contact leaving says nothing about the gesture in progress.
    if (!IsPointerDown)
        ErasedSomething = false;
}

// The single end of a gesture, reached by release, loss, a palm's exit or detaching. The exchange
// reads and clears IsPalm in one step, so a second call finds it false and does not stop the palm
// again.
void PointEraser::EndGesture() {
    // Exactly one stop for the palm's one start, however the gesture ends.
    if (IsPalm.exchange(false) && OnPalmEraserStopped)
        OnPalmEraserStopped();
    IsErasingWithPenOrMouse = false;
    // Freeing the gesture comes after IsPalm is cleared. The other way round, a new palm could
    // claim it in between and have its own IsPalm wiped.
    IsPointerDown = false;
    HideEraser();
    const bool erased = ErasedSomething;
    // Kept apart from ErasedSomething, which a stray release after the end clears. After a palm's
    // exit, for example, its late release resets ErasedSomething, but the record still goes out at
    // the next press.
    RecordPending = erased;
    if (erased)
        emit OnErasingEnded(this);
}

void PointEraser::RaiseStrokesErasedEvent(const QList<InkStrokePtr>& added, const QList<InkStrokePtr>& erased) {
    emit StrokesErased(this, StrokesErasedEventArgs{added, erased});
}

// Leaves selected no strokes but those about to be reported, since the selection tells the surface
// what to delete. An empty list deselects everything. The raw pointers are used for lookup alone
// and stay valid because the caller's list holds the strokes.
void PointEraser::ClearSelectionExcept(const QList<InkStrokePtr>& erased) {
    std::unordered_set<const platform::InkStroke*> reported;
    for (const InkStrokePtr& stroke : erased)
        reported.insert(stroke.get());
    for (const InkStrokePtr& stroke : InkContainer->GetStrokes()) {
        if (!reported.contains(stroke.get()))
            stroke->SetSelected(false);
    }
}

// Runs in two passes, each with its own report, so one move can raise StrokesErased twice. The
// first takes strokes lying wholly in the square; the second finds strokes crossing the square's
// outline and cuts them at the circle inscribed in it.
void PointEraser::EraseStrokesIfHit(QPointF position) {
    // 1. The square around the position, and its corners, closed.
    const double r = EraserRadius;
    const double s = EraserSize;
    // With a radius of 10 at (50, 30) the square runs from 40 to 60 across and from 20 to 40 down.
    EraserRect = RectangleF(position.x() - r, position.y() - r, s, s);
    const QPointF topLeft(EraserRect.Left, EraserRect.Top);
    const QPointF topRight(EraserRect.Right, EraserRect.Top);
    const QPointF bottomRight(EraserRect.Right, EraserRect.Bottom);
    const QPointF bottomLeft(EraserRect.Left, EraserRect.Bottom);
    // The first corner is repeated so that the polygon closes and the fourth edge below can read
    // corners[edge + 1].
    const QList<QPointF> corners{topLeft, topRight, bottomRight, bottomLeft, topLeft};

    // 2. Strokes wholly inside go, reported so that the surface deletes
    // exactly them and redraws only where they were. The polygon selection
    // also takes a stroke with a fifth of its points outside, which must be
    // cut below instead, so only those with every point in the square go.
    const QRectF inside = InkContainer->SelectWithPolyLine(corners);
    QList<InkStrokePtr> insideStrokes;
    if (!inside.isEmpty() && inside.width() * inside.height() > 0) {
        for (const InkStrokePtr& stroke : InkContainer->GetStrokes()) {
            if (stroke->Selected() && WhollyInside(*stroke, EraserRect))
                insideStrokes.append(stroke);
        }
    }
    ClearSelectionExcept(insideStrokes);
    if (!insideStrokes.isEmpty()) {
        ErasedSomething = true;
        // Reported before the container is read again, so strokes that a listener removes at once
        // do not reach the second pass.
        RaiseStrokesErasedEvent({}, insideStrokes);
    }

    // 3. Strokes crossing the outline, edge by edge: top, right, bottom, left.
    const QList<InkStrokePtr> all = InkContainer->GetStrokes();
    QList<InkStrokePtr> hits;
    for (int edge = 0; edge < 4; ++edge) {
        const QRectF crossed = InkContainer->SelectWithLine(corners[edge], corners[edge + 1]);
        if (crossed.isEmpty() || crossed.width() * crossed.height() <= 0)
            continue;
        // A stroke that crosses two edges can be gathered twice here; the duplicates are dropped
        // before cutting.
        for (const InkStrokePtr& stroke : all) {
            if (stroke->Selected())
                hits.append(stroke);
        }
    }

    // 4.
    if (hits.isEmpty()) {
        ClearSelectionExcept({});
        return;
    }

    // 5. Cut each stroke hit at the circle.
    ErasedSomething = true;
    QList<InkStrokePtr> added;
    const QPointF centre(EraserRect.Left + r, EraserRect.Top + r);
    QList<InkStrokePtr> erased;
    for (const InkStrokePtr& stroke : hits) {
        if (!erased.contains(stroke))
            erased.append(stroke);
    }
    // The loop removes strokes from erased as it goes, so it has to walk a separate list.
    const QList<InkStrokePtr> candidates = erased;
    for (const InkStrokePtr& stroke : candidates) {
        // Cut where the stroke is shown, whatever its point transform.
        const InkPointList pts = PagePoints(*stroke);
        // A stroke of a single point cannot be cut. It stays in erased without any pieces, so
        // being hit removes it whole.
        if (pts.size() < 2)
            continue;
        const int last = static_cast<int>(pts.size()) - 1;
        QList<QList<InkPoint>> pieces;
        // Set when the circle does not cut the stroke. Such a stroke merely touched the square, or
        // has no point outside the circle to build a piece from.
        bool stays = false;
        // Three cases: the start is in the circle and the front is cut off, the end is in it and
        // the tail is cut off, or both ends are outside and the stroke is split in the middle. The
        // first two give one piece, the last gives two.
        if (IsInCircle(pts.front().Position, centre)) {
            pieces.append(SplitLineForward(pts, 0, centre));
            stays = pieces.front().isEmpty();
        } else if (IsInCircle(pts.back().Position, centre)) {
            pieces.append(SplitLineBack(pts, last, centre));
            stays = pieces.front().isEmpty();
        } else if (const std::optional<SplitPieces> split = SplitLineNew(pts, centre)) {
            pieces.append(split->Left);
            pieces.append(split->Right);
        } else {
            stays = true;
        }
        // A stroke that stays must leave both the erased list and the selection, or the surface
        // would delete it with nothing to replace it.
        if (stays) {
            erased.removeOne(stroke);
            stroke->SetSelected(false);
            continue;
        }
        for (QList<InkPoint>& piece : pieces) {
            if (!piece.isEmpty())
                added.append(CreatePiece(*stroke, std::move(piece)));
        }
    }
    // The selection has to match the erased list before the report goes out.
    ClearSelectionExcept(erased);

    // 6.
    if (!erased.isEmpty() || !added.isEmpty())
        RaiseStrokesErasedEvent(added, erased);
}

// Builds a new stroke with the look of the erased one. The points are taken by value, so clearing
// fields below does not reach the caller's data.
InkStrokePtr PointEraser::CreatePiece(const platform::InkStroke& erased, QList<InkPoint> points) const {
    // On this build tilt and timestamp are zeroed for the whole piece, so copied points agree with
    // the ones EdgePoint made.
    if (IsBuild1607) {
        for (InkPoint& point : points) {
            point.TiltX = 0;
            point.TiltY = 0;
            point.Timestamp = 0;
        }
    }
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(erased.DrawingAttributes());
    // The points are where the page showed them, so the piece needs no transform.
    return builder.CreateStrokeFromInkPoints(points, QTransform());
}

// Makes the point where a cut meets the circle. It borrows the pressure of the nearest kept point
// so that the stroke's width does not jump at the cut.
InkPoint PointEraser::EdgePoint(QPointF position, const InkPoint& neighbour) const {
    InkPoint point;
    point.Position = position;
    point.Pressure = neighbour.Pressure;
    if (!IsBuild1607) {
        point.TiltX = neighbour.TiltX;
        point.TiltY = neighbour.TiltY;
        point.Timestamp = neighbour.Timestamp;
    }
    return point;
}

// A point exactly on the radius counts as outside, so a piece may begin or end on the circle
// itself.
bool PointEraser::IsInCircle(QPointF point, QPointF centre) const {
    return Distance(point, centre) < EraserRadius;
}

// Walks from index by step, which must be 1 or -1, without testing the point at index itself. If
// the list ends first the default result comes back; callers recognise it by its empty Point or
// its negative Index.
PointEraser::OutsidePoint PointEraser::GetNextPointOutsideCircle(const InkPointList& pts, int index, int step,
                                                                 QPointF centre) const {
    const int count = static_cast<int>(pts.size());
    for (int k = index + step; k >= 0 && k < count; k += step) {
        if (!IsInCircle(pts[static_cast<std::size_t>(k)].Position, centre))
            return {pts[static_cast<std::size_t>(k)], k};
    }
    return {};
}

// Keeps the part after the circle, for a stroke that starts inside it. With radius 5 around (0, 0)
// and points at x = 0, 3, 10 and 20 on the axis, the first outside point is 10, the crossing is at
// 5, and the piece is 5, 10, 20.
QList<InkPoint> PointEraser::SplitLineForward(const InkPointList& pts, int index, QPointF centre) const {
    const OutsidePoint next = GetNextPointOutsideCircle(pts, index, 1, centre);
    if (!next.Point)
        return {};
    QList<InkPoint> piece;
    const CircleIntersections crossing = FindLineCircleIntersections(
        centre.x(), centre.y(), EraserRadius, pts[static_cast<std::size_t>(index)].Position, next.Point->Position);
    if (crossing.Count > 0)
        piece.append(EdgePoint(crossing.First, *next.Point));
    piece.append(Range(pts, next.Index, static_cast<int>(pts.size()) - 1));
    return piece;
}

// The counterpart for a stroke that ends inside the circle. The edge point is appended last, so
// the piece keeps the drawing order.
QList<InkPoint> PointEraser::SplitLineBack(const InkPointList& pts, int index, QPointF centre) const {
    const OutsidePoint next = GetNextPointOutsideCircle(pts, index, -1, centre);
    if (!next.Point)
        return {};
    QList<InkPoint> piece = Range(pts, 0, next.Index);
    const CircleIntersections crossing = FindLineCircleIntersections(
        centre.x(), centre.y(), EraserRadius, pts[static_cast<std::size_t>(index)].Position, next.Point->Position);
    if (crossing.Count > 0)
        piece.append(EdgePoint(crossing.First, *next.Point));
    return piece;
}

// Splits a stroke whose ends are both outside. With radius 5 around (0, 0) and points at x = -20,
// -10, 0, 10 and 20 on the axis, f is 1 and i is 3, the middle point 0 gives crossings at -5 and
// 5, and the pieces are -20, -10, -5 and 5, 10, 20. No result means the stroke is not cut.
std::optional<PointEraser::SplitPieces> PointEraser::SplitLineNew(const InkPointList& pts, QPointF centre) const {
    // 1. Where the stroke comes into the square, then on to where it reaches
    // the circle: a segment through a corner of the square alone cuts nothing.
    int f = GetClosestLeft(pts);
    if (f >= 0)
        f = GetFirstSegmentIntoCircle(pts, f, centre);
    // 2.
    const int i = GetNextNotInCircle(pts, f, centre);
    // 3.
    if (f < 0 || i < 0)
        return std::nullopt;
    // 4.
    const std::optional<std::pair<QPointF, QPointF>> mid = FindMidPoints(pts, f, i, centre);
    if (!mid)
        return std::nullopt;
    const InkPoint& before = pts[static_cast<std::size_t>(f)];
    const InkPoint& after = pts[static_cast<std::size_t>(i)];
    // 5.
    const std::optional<QPointF> e1 = GetPointOnEdgeOfEraser(mid->first, before.Position, centre);
    const std::optional<QPointF> e2 = GetPointOnEdgeOfEraser(mid->second, after.Position, centre);
    // 6.
    SplitPieces pieces;
    pieces.Left = Range(pts, 0, f);
    if (e1)
        pieces.Left.append(EdgePoint(*e1, before));
    if (e2)
        pieces.Right.append(EdgePoint(*e2, after));
    pieces.Right.append(Range(pts, i, static_cast<int>(pts.size()) - 1));
    // 7.
    if (pieces.Left.isEmpty() || pieces.Right.isEmpty())
        return std::nullopt;
    return pieces;
}

// Finds the first segment touching the square, or -1. A stroke of two points has a single segment,
// so it is returned untested and the circle tests that follow decide.
int PointEraser::GetClosestLeft(const InkPointList& pts) const {
    if (pts.size() == 2)
        return 0;
    for (std::size_t f = 0; f + 1 < pts.size(); ++f) {
        const LineF segment(pts[f].Position, pts[f + 1].Position);
        if (!segment.Intersects(EraserRect).isEmpty())
            return static_cast<int>(f);
    }
    return -1;
}

// Goes on from the segment that touched the square, since that one may merely clip a corner. With
// radius 5 around (0, 0), the segment from (3, 6) to (6, 3) cuts the corner at (5, 5) but stays
// about 6.4 from the centre.
int PointEraser::GetFirstSegmentIntoCircle(const InkPointList& pts, int from, QPointF centre) const {
    for (std::size_t f = static_cast<std::size_t>(from); f + 1 < pts.size(); ++f) {
        if (IsInCircle(pts[f + 1].Position, centre) ||
            FindWayPointInCircle(pts[f].Position, pts[f + 1].Position, centre))
            return static_cast<int>(f);
    }
    return -1;
}

int PointEraser::GetNextNotInCircle(const InkPointList& pts, int from, QPointF centre) const {
    if (from < 0)
        return -1;
    return GetNextPointOutsideCircle(pts, from, 1, centre).Index;
}

// Gives the points inside the circle from which the two crossings are sought. With f = 1 and i = 4
// these are points 2 and 3. If i directly follows f, no stored point lies between them, so one
// point on the segment serves for both.
std::optional<std::pair<QPointF, QPointF>> PointEraser::FindMidPoints(const InkPointList& pts, int f, int i,
                                                                      QPointF centre) const {
    const QPointF from = pts[static_cast<std::size_t>(f)].Position;
    const QPointF to = pts[static_cast<std::size_t>(i)].Position;
    if (i - f < 2) {
        const std::optional<QPointF> way = FindWayPointInCircle(from, to, centre);
        if (!way)
            return std::nullopt;
        return std::pair{*way, *way};
    }
    return std::pair{pts[static_cast<std::size_t>(f + 1)].Position, pts[static_cast<std::size_t>(i - 1)].Position};
}

// Samples the segment at fixed fractions and returns the first sample inside the circle, in the
// order the fractions are listed.
std::optional<QPointF> PointEraser::FindWayPointInCircle(QPointF from, QPointF to, QPointF centre) const {
    for (double t : WayPointFractions) {
        const QPointF way = InkUtils::WayPoint(from, to, t);
        if (IsInCircle(way, centre))
            return way;
    }
    return std::nullopt;
}

// Finds where the way from an inside point to an outside one leaves the circle. Without a result,
// or with a crossing more than a radius from the inside point, the piece simply begins or ends at
// its stored point.
std::optional<QPointF> PointEraser::GetPointOnEdgeOfEraser(QPointF inside, QPointF outside, QPointF centre) const {
    if (IsInCircle(outside, centre))
        return std::nullopt;
    const CircleIntersections crossing =
        FindLineCircleIntersections(centre.x(), centre.y(), EraserRadius, inside, outside);
    if (crossing.Count == 0 || Distance(crossing.First, inside) > EraserRadius)
        return std::nullopt;
    return crossing.First;
}

// Solves for t in p1 + t * (p2 - p1) at the given radius from the centre, as a quadratic with
// coefficients a, b and c. The line is not limited to the segment: t may lie below 0 or above 1.
PointEraser::CircleIntersections PointEraser::FindLineCircleIntersections(double cx, double cy, double radius,
                                                                          QPointF p1, QPointF p2) {
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    const double a = dx * dx + dy * dy;
    const double b = 2 * (dx * (p1.x() - cx) + dy * (p1.y() - cy));
    const double c = (p1.x() - cx) * (p1.x() - cx) + (p1.y() - cy) * (p1.y() - cy) - radius * radius;
    const double det = b * b - 4 * a * c;
    const QPointF none(NoIntersection, NoIntersection);
    // Points that nearly coincide give no direction, and dividing by 2 * a would blow up. A
    // negative discriminant means the line misses the circle.
    if (a <= 0.0000001 || det < 0)
        return {0, none, none};
    const auto at = [&](double t) { return QPointF(p1.x() + t * dx, p1.y() + t * dy); };
    if (det == 0)
        return {1, at(-b / (2 * a)), none};
    const double root = std::sqrt(det);
    // The larger t comes first, and callers rely on that: with p1 inside, it is the crossing on
    // the way towards p2. From (0, 0) to (10, 0) with radius 5 around (0, 0), t is 0.5 and -0.5,
    // so First is (5, 0) and the other point is (-5, 0).
    return {2, at((-b + root) / (2 * a)), at((-b - root) / (2 * a))};
}

} // namespace mq
