#include "platform/ui/InkPresenter.h"

#include "platform/ink/InkOutline.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CoreInkIndependentInputSource.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/PageView.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

namespace mq::platform {

// Strokes drawn over the canvas's area in page units, through the one ink
// renderer, so wet ink looks exactly as it will once dried. Never hit: the
// canvas itself is.
class InkLayer : public QGraphicsItem {
public:
    InkLayer(InkCanvas& canvas, qreal z) : QGraphicsItem(&canvas), _canvas(canvas) {
        setZValue(z);
        setFlag(ItemUsesExtendedStyleOption);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void SetStrokes(QList<InkStrokePtr> strokes) { _strokes = std::move(strokes); }
    const QList<InkStrokePtr>& Strokes() const { return _strokes; }
    void SizeChanged() { prepareGeometryChange(); }

    QRectF boundingRect() const override { return QRectF(QPointF(), _canvas.RenderSize()); }
    QPainterPath shape() const override { return {}; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
        if (_strokes.isEmpty())
            return;
        painter->save();
        painter->setClipRect(option->exposedRect, Qt::IntersectClip);
        InkRenderer::DrawInk(*painter, _strokes);
        painter->restore();
    }

private:
    InkCanvas& _canvas;
    QList<InkStrokePtr> _strokes;
};

struct InkPresenter::Contact {
    Role role = Role::Ignored;
    InkDrawingAttributes attributes;
    std::unique_ptr<InkStencilGuide> guide;
    InkPointList points;
    // The stroke so far as the wet layer draws it: pieces that no longer
    // change, and the tail from tailStart on, rebuilt with each point.
    QList<InkStrokePtr> frozen;
    std::size_t tailStart = 0;
    InkStrokePtr wet;
};

namespace {

// A point changes only the last few spans of the outline, so the wet stroke
// is drawn in pieces of this many points and only the last piece is rebuilt:
// a move costs the same at the end of a long stroke as at its start. Pieces
// overlap by enough points that each span is drawn whole, with its smoothing
// neighbours, by one of them.
constexpr std::size_t WetPiecePoints = 32;
constexpr std::size_t WetPieceOverlap = 4;

// How far ink can reach from its centre line, in page units: the widest nib
// (full pressure, full tilt), smoothing's swing and antialiasing.
double InkReach(const InkDrawingAttributes& attributes) {
    const double nib = std::max(attributes.Size.width(), attributes.Size.height());
    return 0.5 * nib * InkOutline::PressureFactor(1) * InkOutline::TiltFactor(90, 90) + nib + 2;
}

QRectF Widened(QRectF rect, double by) {
    return rect.normalized().adjusted(-by, -by, by, by);
}

QRectF BoundsOf(const QList<InkStrokePtr>& strokes) {
    QRectF bounds;
    for (const InkStrokePtr& stroke : strokes) {
        if (stroke)
            bounds |= Widened(stroke->BoundingRect(), InkReach(stroke->DrawingAttributes()));
    }
    return bounds;
}

} // namespace

QList<InkStrokePtr> InkSynchronizer::BeginDry() {
    return _presenter.BeginDry();
}

void InkSynchronizer::EndDry() {
    _presenter.EndDry();
}

InkPresenter::InkPresenter(InkCanvas& canvas)
    : _canvas(canvas), _unprocessed(new InkUnprocessedInput(this)), _dryLayer(new InkLayer(canvas, 1000)),
      _wetLayer(new InkLayer(canvas, 1001)), _stencilLayer(new Canvas(&canvas)) {
    _stencilLayer->setObjectName(QStringLiteral("StencilLayer"));
    _stencilLayer->setZValue(1002);
    connect(&canvas, &UIElement::LayoutChanged, this, &InkPresenter::LayoutChanged);
}

// The layers are the canvas's children and go with it.
InkPresenter::~InkPresenter() {
    // Stencils unregister from their host as they go: let them go while the
    // presenter is still whole, not later with the canvas's item tree.
    const QList<QGraphicsItem*> stencils = _stencilLayer->childItems();
    for (QGraphicsItem* stencil : stencils)
        delete stencil;
}

void InkPresenter::LayoutChanged() {
    _dryLayer->SizeChanged();
    _wetLayer->SizeChanged();
    _stencilLayer->SetWidth(_canvas.Width());
    _stencilLayer->SetHeight(_canvas.Height());
}

void InkPresenter::SetIsInputEnabled(bool value) {
    _isInputEnabled = value;
}

InkSynchronizer* InkPresenter::ActivateCustomDrying() {
    if (!_synchronizer)
        _synchronizer = std::make_unique<InkSynchronizer>(*this);
    return _synchronizer.get();
}

void InkPresenter::InvalidateDryInk() {
    _dryLayer->SetStrokes(_container.GetStrokes());
    _dryLayer->update();
}

bool InkPresenter::TakesInputFrom(PointerDeviceType device) const {
    return _isInputEnabled && (_inputDeviceTypes & DeviceTypeFlag(device)) != CoreInputDeviceTypes::None;
}

UIElement* InkPresenter::StencilLayer() {
    return _stencilLayer;
}

void InkPresenter::AddStencil(IInkStencil* stencil) {
    if (stencil && !_stencils.contains(stencil))
        _stencils.append(stencil);
}

void InkPresenter::RemoveStencil(IInkStencil* stencil) {
    _stencils.removeAll(stencil);
}

QList<InkStrokePtr> InkPresenter::WetStrokesForTesting() const {
    return _wetLayer->Strokes();
}

PageView* InkPresenter::View() const {
    return _canvas.AttachedView();
}

bool InkPresenter::IsOnCanvas(const PointerPoint& point, UIElement* hit) const {
    if (!hit || !_canvas.isVisible())
        return false;
    if (hit == &_canvas)
        return true;
    if (!_canvas.isAncestorOf(hit))
        return false;
    // The pen draws over the stencils (along their edges); other devices move them.
    if (hit == _stencilLayer || _stencilLayer->isAncestorOf(hit))
        return point.DeviceType == PointerDeviceType::Pen;
    return true;
}

bool InkPresenter::LeavesUnprocessed(const PointerPoint& point) const {
    if (_configuration.Mode == InkInputProcessingMode::None || point.Properties.IsEraser)
        return true;
    const bool rightDrag = point.Properties.IsRightButtonPressed || point.Properties.IsBarrelButtonPressed;
    return rightDrag && _configuration.RightDragAction == InkInputRightDragAction::LeaveUnprocessed;
}

void InkPresenter::Report(void (InkUnprocessedInput::*signal)(InkUnprocessedInput*, const PointerEventArgs&),
                          const PointerInput& input, const PointerPoint& local) {
    PointerEventArgs args;
    args.CurrentPoint = local;
    args.KeyModifiers = input.Modifiers;
    (_unprocessed->*signal)(_unprocessed, args);
}

bool InkPresenter::InterceptPointerInput(const PointerInput& input, UIElement* hit) {
    PageView* view = View();
    if (!view)
        return false;
    const quint32 id = input.Point.PointerId;
    const PointerPoint local = view->PointRelativeTo(input.Point, &_canvas);
    if (auto found = _contacts.find(id); found != _contacts.end())
        return Continue(*found->second, input, local);

    if (!TakesInputFrom(input.Point.DeviceType)) {
        UpdateOver(id, false, input, local);
        return false;
    }
    // A lifted finger is gone, though no contact of ours: one pressed beside
    // the canvas and dragged onto it leaves here.
    const bool gone = input.Kind == PointerEventKind::Left || input.Kind == PointerEventKind::Canceled ||
                      (input.Kind == PointerEventKind::Released && input.Point.DeviceType == PointerDeviceType::Touch);
    const bool over = !gone && IsOnCanvas(input.Point, hit);
    UpdateOver(id, over, input, local);
    if (!over)
        return false;
    if (input.Kind == PointerEventKind::Pressed)
        return Pressed(input, local);
    // Hover stays with the element tree, which keeps its own entered and exited.
    if (input.Kind == PointerEventKind::Moved && !input.Point.IsInContact && LeavesUnprocessed(input.Point))
        Report(&InkUnprocessedInput::PointerHovered, input, local);
    return false;
}

void InkPresenter::UpdateOver(quint32 pointerId, bool over, const PointerInput& input, const PointerPoint& local) {
    if (over == _over.contains(pointerId))
        return;
    CoreInkIndependentPointerEventArgs args{local, pointerId, local.DeviceType, local.Properties.ContactRect, false};
    const auto sources = _independentSources;
    if (over) {
        _over.insert(pointerId);
        for (CoreInkIndependentInputSource* source : sources) {
            if (source)
                emit source->PointerEntering(source, args);
        }
        if (LeavesUnprocessed(input.Point))
            Report(&InkUnprocessedInput::PointerEntered, input, local);
    } else {
        _over.erase(pointerId);
        for (CoreInkIndependentInputSource* source : sources) {
            if (source)
                emit source->PointerExiting(source, args);
        }
        if (LeavesUnprocessed(input.Point))
            Report(&InkUnprocessedInput::PointerExited, input, local);
    }
}

bool InkPresenter::Pressed(const PointerInput& input, const PointerPoint& local) {
    auto contact = std::make_unique<Contact>();
    Contact& c = *contact;
    _contacts[input.Point.PointerId] = std::move(contact);

    CoreInkIndependentPointerEventArgs args{local, input.Point.PointerId, local.DeviceType,
                                            local.Properties.ContactRect, false};
    const auto sources = _independentSources;
    for (CoreInkIndependentInputSource* source : sources) {
        if (source)
            emit source->PointerPressing(source, args);
    }
    if (args.Handled)
        return true;

    if (LeavesUnprocessed(input.Point)) {
        c.role = Role::Unprocessed;
        Report(&InkUnprocessedInput::PointerPressed, input, local);
        return true;
    }
    if (_configuration.Mode != InkInputProcessingMode::Inking)
        return true;
    if (_predefined == InkPresenterPredefinedConfiguration::SimpleSinglePointer) {
        const bool another = std::any_of(_contacts.begin(), _contacts.end(),
                                         [](const auto& item) { return item.second->role == Role::Inking; });
        if (another)
            return true;
    }
    c.role = Role::Inking;
    // Read after the pressing listeners, which may have changed the pen for this very contact.
    c.attributes = _attributes;
    for (IInkStencil* stencil : std::as_const(_stencils)) {
        if (!stencil->IsStencilVisible())
            continue;
        if ((c.guide = stencil->BeginStroke(local.Position)))
            break;
    }
    emit StrokeStarted(this, local);
    AddPoint(c, local);
    return true;
}

bool InkPresenter::Continue(Contact& contact, const PointerInput& input, const PointerPoint& local) {
    const quint32 id = input.Point.PointerId;
    switch (input.Kind) {
    case PointerEventKind::Pressed:
    case PointerEventKind::Moved:
        if (contact.role == Role::Inking)
            AddPoint(contact, local);
        else if (contact.role == Role::Unprocessed)
            Report(&InkUnprocessedInput::PointerMoved, input, local);
        return true;
    case PointerEventKind::Released: {
        if (contact.role == Role::Inking) {
            const QPointF end = contact.guide ? contact.guide->Constrain(local.Position) : local.Position;
            if (contact.points.empty() || end != contact.points.back().Position)
                AddPoint(contact, local);
            FinishStroke(contact);
        } else if (contact.role == Role::Unprocessed) {
            Report(&InkUnprocessedInput::PointerReleased, input, local);
        }
        _contacts.erase(id);
        // A lifted finger is gone; a pen or mouse hovers on.
        if (input.Point.DeviceType == PointerDeviceType::Touch)
            UpdateOver(id, false, input, local);
        return true;
    }
    case PointerEventKind::Canceled:
    case PointerEventKind::Left: {
        const QRectF dropped = BoundsOf(contact.frozen + QList<InkStrokePtr>{contact.wet});
        const bool unprocessed = contact.role == Role::Unprocessed;
        _contacts.erase(id);
        if (!dropped.isNull())
            RefreshWetLayer(dropped);
        if (unprocessed)
            Report(&InkUnprocessedInput::PointerLost, input, local);
        UpdateOver(id, false, input, local);
        return true;
    }
    case PointerEventKind::WheelChanged:
        return false;
    }
    return false;
}

void InkPresenter::AddPoint(Contact& contact, const PointerPoint& local) {
    InkPoint point;
    point.Position = contact.guide ? contact.guide->Constrain(local.Position) : local.Position;
    // A device that reports no number leaves no ink there; a pressure or
    // tilt that is no number counts as unknown, as the stroke would take it.
    if (!std::isfinite(point.Position.x()) || !std::isfinite(point.Position.y()))
        return;
    if (std::isfinite(local.Properties.Pressure))
        point.Pressure = local.Properties.Pressure;
    if (!contact.attributes.IgnoreTilt) {
        if (std::isfinite(local.Properties.XTilt))
            point.TiltX = local.Properties.XTilt;
        if (std::isfinite(local.Properties.YTilt))
            point.TiltY = local.Properties.YTilt;
    }
    point.Timestamp = local.Timestamp;
    contact.points.push_back(point);
    const std::size_t count = contact.points.size();
    if (count - contact.tailStart > WetPiecePoints) {
        contact.frozen.append(contact.wet);
        contact.tailStart = count - 1 - WetPieceOverlap;
    }
    const auto tailBegin = contact.points.begin() + static_cast<std::ptrdiff_t>(contact.tailStart);
    contact.wet = std::make_shared<InkStroke>(std::make_shared<const InkPointList>(tailBegin, contact.points.end()),
                                              contact.attributes);

    // Only the end of the outline changes: the last spans (their smoothing
    // reaches a point further on each side), the end cap, and where a new
    // piece starts over the end of the last one.
    const std::size_t from = count > WetPieceOverlap + 2 ? count - WetPieceOverlap - 2 : 0;
    QRectF changed(point.Position, QSizeF(0, 0));
    for (std::size_t i = from; i < count; ++i)
        changed |= QRectF(contact.points[i].Position, QSizeF(0, 0));
    RefreshWetLayer(Widened(changed, InkReach(contact.attributes)));
}

void InkPresenter::FinishStroke(Contact& contact) {
    // No point had a place, so nothing was drawn wet and there is no stroke to collect.
    if (contact.points.empty()) {
        contact.role = Role::Ignored;
        return;
    }
    // The list grew by doubling while the pen moved; the stroke keeps it for
    // as long as the page and its undo history do.
    contact.points.shrink_to_fit();
    InkStrokePtr stroke = std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(contact.points)),
                                                      contact.attributes);
    contact.points.clear();
    contact.frozen.clear();
    contact.wet.reset();
    contact.role = Role::Ignored;
    const QRectF bounds = BoundsOf({stroke});
    if (_synchronizer) {
        _wetCollected.append(stroke);
    } else {
        _container.AddStroke(stroke);
        _dryLayer->SetStrokes(_container.GetStrokes());
        _dryLayer->update(bounds);
    }
    RefreshWetLayer(bounds);
    emit StrokesCollected(this, {stroke});
}

QList<InkStrokePtr> InkPresenter::BeginDry() {
    const QList<InkStrokePtr> batch = _wetCollected;
    _wetDrying.append(batch);
    _wetCollected.clear();
    return batch;
}

void InkPresenter::EndDry() {
    const QRectF bounds = BoundsOf(_wetDrying);
    _wetDrying.clear();
    if (!bounds.isNull())
        RefreshWetLayer(bounds);
}

void InkPresenter::RefreshWetLayer(const QRectF& changed) {
    QList<InkStrokePtr> strokes = _wetDrying + _wetCollected;
    for (const auto& [id, contact] : _contacts) {
        strokes.append(contact->frozen);
        if (contact->wet)
            strokes.append(contact->wet);
    }
    _wetLayer->SetStrokes(std::move(strokes));
    _wetLayer->update(changed);
    _lastWetRepaint = changed;
    ++_wetRepaints;
}

} // namespace mq::platform
