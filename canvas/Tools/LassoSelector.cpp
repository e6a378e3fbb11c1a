#include "canvas/Tools/LassoSelector.h"

#include "canvas/MoveUtils.h"
#include "platform/ink/CanvasGeometry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InkCanvas.h"
// InkCanvas.h hands out its view, whose whole type it does not include.
#include "platform/ui/PageView.h"

#include <QPainter>
#include <QtConcurrent>
#include <utility>
#include <vector>

namespace mq {

using platform::InkStrokePtr;

namespace {

constexpr double LoopThickness = 2.0;
constexpr double OutlineWidth = 1.5;
constexpr double OutlineTolerance = 0.75;
constexpr int PictureBandHeight = 48;
// Half the side of the square a tap selects across.
constexpr double TapReach = 5;
// No selection picture is made larger than this; the box then shows none.
constexpr qint64 MaxPicturePixels = qint64(8192) * 8192;

// The loop is drawn dashed, ten on and two off in units of its thickness.
class LassoLoop : public platform::Polyline {
public:
    LassoLoop() {
        SetStroke(platform::SolidColorBrush{Qt::blue, 1.0});
        SetStrokeThickness(LoopThickness);
        // Only a picture of the loop: the input goes to the tool canvas.
        SetIsHitTestVisible(false);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (Points().size() < 2 || !Stroke())
            return;
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(Stroke()->Color, StrokeThickness(), Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({10, 2});
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(Points());
    }
};

} // namespace

LassoSelector::~LassoSelector() {
    // The box may outlive the lasso in the scene; its menu must not call back.
    if (SelectRectangle)
        SelectRectangle->OnMenuItemSelected = nullptr;
}

void LassoSelector::ToolSelected(Tools tool, const ToolParam&) {
    const bool active = tool == Tools::Lasso;
    if (active == IsActive)
        return;
    IsActive = active;
    if (active)
        StartSelecting();
    else
        StopSelecting();
}

void LassoSelector::StartSelecting() {
    if (InkCanvas)
        InkCanvas->SetVisibility(platform::Visibility::Collapsed);
    AttachEvents();
    if (ToolCanvas && Polyline)
        ToolCanvas->Append(Polyline);
    if (Polyline)
        Polyline->SetPoints({});
}

void LassoSelector::StopSelecting() {
    if (InkCanvas)
        InkCanvas->SetVisibility(platform::Visibility::Visible);
    DetachEvents();
    RemovePolyline();
    HasSelection = false;
    CollapseSelectionBox();
    ForgetSelection();
    if (OnRemoveSelection)
        OnRemoveSelection();
}

void LassoSelector::AttachEvents() {
    // Starting twice (the main page and the tool request both start the lasso)
    // must leave one set of handlers and one loop.
    DisconnectToolCanvas();
    RemovePolyline();
    Polyline = new LassoLoop;
    if (!ToolCanvas)
        return;
    ToolCanvas->SetVisibility(platform::Visibility::Visible);
    ToolCanvas->SetIsHitTestVisible(true);
    ToolCanvas->SetBackground(platform::SolidColorBrush{Qt::transparent, 1.0});
    platform::Canvas* canvas = ToolCanvas;
    _toolCanvasConnections = {
        connect(canvas, &platform::UIElement::Tapped, this, &LassoSelector::MyCanvas_Tapped),
        connect(canvas, &platform::UIElement::PointerMoved, this, &LassoSelector::UnprocessedInput_PointerMoved),
        connect(canvas, &platform::UIElement::PointerPressed, this, &LassoSelector::UnprocessedInput_PointerMoved),
        connect(canvas, &platform::UIElement::PointerReleased, this, &LassoSelector::UnprocessedInput_PointerReleased),
        connect(canvas, &platform::UIElement::PointerEntered, this, [](platform::PointerRoutedEventArgs&) {}),
        connect(canvas, &platform::UIElement::PointerExited, this, [](platform::PointerRoutedEventArgs&) {}),
    };
}

void LassoSelector::DetachEvents() {
    DisconnectToolCanvas();
    // A transparent, hit-testable overlay left behind would take the input
    // meant for the ink canvas beneath it.
    if (ToolCanvas) {
        ToolCanvas->SetIsHitTestVisible(false);
        ToolCanvas->SetBackground(std::nullopt);
    }
}

void LassoSelector::DisconnectToolCanvas() {
    for (const QMetaObject::Connection& connection : std::as_const(_toolCanvasConnections))
        disconnect(connection);
    _toolCanvasConnections.clear();
}

void LassoSelector::RemovePolyline() {
    if (!Polyline)
        return;
    Polyline->SetPoints({});
    if (ToolCanvas)
        ToolCanvas->Remove(Polyline);
    // Never hit, so no input in flight refers to it.
    delete Polyline.data();
    Polyline = nullptr;
}

void LassoSelector::CancelSelection() {
    HasSelection = false;
    CollapseSelectionBox();
    ForgetSelection();
    if (OnRemoveSelection)
        OnRemoveSelection();
}

void LassoSelector::CollapseSelectionBox() {
    if (SelectRectangle)
        SelectRectangle->SetVisibility(platform::Visibility::Collapsed);
}

void LassoSelector::ForgetSelection() {
    _selectionRect = QRectF();
    _selectedStrokes.clear();
}

void LassoSelector::RemoveSelectionBox() {
    if (!SelectRectangle)
        return;
    // Its drag ends with it: moved ink still goes to the book.
    EndDrag();
    for (const QMetaObject::Connection& connection : std::as_const(_boxConnections))
        disconnect(connection);
    _boxConnections.clear();
    mq::SelectRectangle* box = SelectRectangle;
    SelectRectangle = nullptr;
    box->OnMenuItemSelected = nullptr;
    if (ToolCanvas)
        ToolCanvas->Remove(box);
    // Later: the box may be the target of the input being routed now.
    box->deleteLater();
}

QCoro::Task<void> LassoSelector::DrawBoundingRect(QRectF rect, QList<InkStrokePtr> strokes) {
    if (Polyline)
        Polyline->SetPoints({});
    RemoveSelectionBox();
    ForgetSelection();
    if (rect.isEmpty() || rect.width() == 0 || rect.height() == 0) {
        HasSelection = false;
        co_return;
    }
    HasSelection = true;
    _selectionRect = rect;
    _selectedStrokes = strokes;
    if (!ToolCanvas)
        co_return;
    // The picture is made here, before anything else can run: a tap or a stop
    // that came while it was being made would otherwise meet a selection
    // without its box, and leave a second box behind.
    const platform::WriteableBitmap picture =
        ConvertInkCanvasToWritableBitMap(strokes, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
    auto* box = new mq::SelectRectangle;
    box->setObjectName(QStringLiteral("SelectRectangle"));
    box->SetSize(rect.width(), rect.height());
    box->SetBackground(picture);
    ToolCanvas->Append(box);
    box->PlaceAt(rect.left(), rect.top());
    _boxConnections = {
        connect(box, &platform::UIElement::ManipulationStarted, this, &LassoSelector::_rectangle_ManipulationStarted),
        connect(box, &platform::UIElement::ManipulationDelta, this, &LassoSelector::_rectangle_ManipulationDelta),
        connect(box, &platform::UIElement::ManipulationCompleted, this,
                &LassoSelector::_rectangle_ManipulationCompleted),
    };
    box->OnMenuItemSelected = [this](mq::SelectRectangle::SelectMenuSelection selection) {
        MenuItemSelected(selection);
    };
    SelectRectangle = box;
    co_return;
}

platform::WriteableBitmap LassoSelector::ConvertInkCanvasToWritableBitMap(const QList<InkStrokePtr>& strokes, int width,
                                                                          int height) {
    if (width <= 0 || height <= 0 || qint64(width) * height > MaxPicturePixels)
        return {};
    platform::WriteableBitmap picture = platform::CreateBitmap(width, height, Qt::transparent);
    if (picture.isNull() || strokes.isEmpty())
        return picture;
    // The strokes' box starts at the picture's origin.
    QRectF bounds;
    for (const InkStrokePtr& stroke : strokes)
        bounds |= stroke->BoundingRect();
    // The picture shows the ink at its own size, so three quarters of a pixel
    // is as close as the outline needs to follow it (the trace places it far
    // closer); a finer grid costs a selection of a full page twice as much.
    const platform::CanvasGeometry outline = platform::CanvasGeometry::CreateInk(strokes).Outline(OutlineTolerance);
    const QList<QPolygonF> boundaries = outline.Path().toSubpathPolygons();
    std::vector<QRectF> reach;
    reach.reserve(static_cast<std::size_t>(boundaries.size()));
    for (const QPolygonF& boundary : boundaries)
        reach.push_back(boundary.boundingRect().translated(-bounds.topLeft()).adjusted(-2, -2, 2, 2));
    // Bands of the picture are drawn side by side, each with the boundaries
    // that reach it, one at a time: stroking thousands of them as one path
    // costs many times as much. Each band clips the same dashes, so the seams
    // do not show.
    std::vector<int> bandTops;
    for (int top = 0; top < height; top += PictureBandHeight)
        bandTops.push_back(top);
    uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    QtConcurrent::blockingMap(bandTops, [&](int top) {
        const int rows = std::min(PictureBandHeight, height - top);
        QImage band(bits + top * stride, width, rows, stride, picture.format());
        const QRectF covered(0, top, width, rows);
        QPainter painter(&band);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, -top);
        painter.setPen(QPen(Qt::blue, OutlineWidth, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.translate(-bounds.topLeft());
        for (qsizetype i = 0; i < boundaries.size(); ++i) {
            if (reach[static_cast<std::size_t>(i)].intersects(covered))
                painter.drawPolyline(boundaries[i]);
        }
    });
    return picture;
}

void LassoSelector::MenuItemSelected(mq::SelectRectangle::SelectMenuSelection selection) {
    switch (selection) {
    case mq::SelectRectangle::SelectMenuSelection::Cut:
        if (OnCutSelection)
            OnCutSelection();
        break;
    case mq::SelectRectangle::SelectMenuSelection::Copy:
        if (OnCopySelection)
            OnCopySelection();
        break;
    case mq::SelectRectangle::SelectMenuSelection::Delete:
        if (OnDeleteSelection)
            OnDeleteSelection();
        break;
    }
    // The surface has ended its selection in each case (a copy draws the
    // strokes again where they are), so the box goes too.
    CancelSelection();
}

void LassoSelector::MoveSelectedStrokes(double dx, double dy) {
    // Without a selection, strokes flagged by some other line test must stay put.
    if (!HasSelection || !InkContainer || (dx == 0 && dy == 0))
        return;
    const QRectF moved = InkContainer->MoveSelected(QPointF(dx, dy));
    if (moved.isEmpty())
        return;
    _selectionRect = moved;
    if (SelectRectangle)
        SelectRectangle->PlaceAt(moved.left(), moved.top());
}

QList<QPointF> LassoSelector::GetSelectPoints(QPointF p) {
    return {QPointF(p.x() - TapReach, p.y() - TapReach), QPointF(p.x() + TapReach, p.y() + TapReach)};
}

void LassoSelector::UnprocessedInput_PointerMoved(platform::PointerRoutedEventArgs& e) {
    if (HasSelection || !e.Pointer.IsInContact || !Polyline || !ToolCanvas)
        return;
    // A press starts a new loop: points left by a contact that was lost
    // without a release must not join it.
    QPolygonF points = e.Kind() == platform::PointerEventKind::Pressed ? QPolygonF() : Polyline->Points();
    points.append(e.GetPosition(ToolCanvas));
    Polyline->SetPoints(points);
}

void LassoSelector::UnprocessedInput_PointerReleased(platform::PointerRoutedEventArgs&) {
    if (HasSelection || !Polyline || Polyline->Points().isEmpty())
        return;
    const QPolygonF points = Polyline->Points();
    if (OnSelection)
        OnSelection(QList<QPointF>(points.begin(), points.end()));
}

void LassoSelector::MyCanvas_Tapped(platform::PointerRoutedEventArgs& e) {
    if (!ToolCanvas)
        return;
    const QPointF position = e.GetPosition(ToolCanvas);
    if (HasSelection)
        CancelSelection();
    if (OnSelection)
        OnSelection(GetSelectPoints(position));
}

void LassoSelector::_rectangle_ManipulationStarted(platform::ManipulationStartedRoutedEventArgs& e) {
    e.Handled = true;
    // A box whose selection has ended meanwhile moves nothing, so it takes no undo snapshot either.
    if (!HasSelection)
        return;
    if (OnMoveStarted)
        OnMoveStarted();
}

void LassoSelector::_rectangle_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e) {
    e.Handled = true;
    if (!HasSelection)
        return;
    const QPointF offset = MoveUtils::AdjustForRotation(e.Delta.Translation.x(), e.Delta.Translation.y());
    if (offset.isNull())
        return;
    MoveSelectedStrokes(offset.x(), offset.y());
    _dragMoved = true;
}

void LassoSelector::_rectangle_ManipulationCompleted(platform::ManipulationCompletedRoutedEventArgs& e) {
    e.Handled = true;
    EndDrag();
}

void LassoSelector::EndDrag() {
    if (std::exchange(_dragMoved, false) && OnMoveCompleted)
        OnMoveCompleted();
}

} // namespace mq
