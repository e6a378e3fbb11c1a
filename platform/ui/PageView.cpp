/*
 * Shows a page of fixed size in a view that scrolls and zooms, and turns Qt's tablet, touch, mouse
 * and wheel events into pointer input for a router. The view is also an interceptor of that
 * router: contacts that hit no element pan and pinch the page. The zoom is the product of a box
 * scale and a zoom factor, while the offsets live in Qt's scroll bars. Code that changes several
 * of these raises _viewChangeDepth meanwhile and calls NotifyViewChanged afterwards, so listeners
 * hear of one finished change instead of its steps.
 */
#include "platform/ui/PageView.h"

#include "platform/input/Manipulation.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ManipulationRecognizer.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QLineF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace mq::platform {

PageView::PageView(QWidget* parent)
    : QGraphicsView(parent), _scene(new QGraphicsScene(this)), _grid(new Canvas), _router(new PointerRouter(this)) {
    setScene(_scene);
    _grid->setObjectName(QStringLiteral("DrawingGrid"));
    _grid->SetWidth(PageWidth);
    _grid->SetHeight(PageHeight);
    // The scene owns the grid from here on; deleting the scene deletes it.
    _scene->addItem(_grid);
    connect(_grid, &UIElement::LayoutChanged, this, &PageView::UpdateSceneRect);
    UpdateSceneRect();

    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // The bars are hidden but still hold the scroll position, which the offset methods and panning
    // read and write.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizes and scene changes move the offsets too.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &PageView::NotifyViewChanged);
        connect(bar, &QScrollBar::rangeChanged, this, &PageView::NotifyViewChanged);
    }
    // First in line, so a contact on no element pans before anything else sees it.
    _router->AddInterceptor(this);
    connect(_router, &PointerRouter::DoubleTappedUnhandled, this, [this](QPointF position) {
        if (_isDoubleTapEnabled)
            emit DoubleTapped(position);
    });
    _clock.start();
    // The starting state counts as announced, so the first ViewChanged reports a real difference
    // from it.
    _announced = CurrentViewState();
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // Tablet and mouse tracking deliver moves with nothing pressed, which hovering needs.
    viewport()->setAttribute(Qt::WA_TabletTracking);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking);
    // Leaving proximity is told to the application, not to the widget under the pen.
    qApp->installEventFilter(this);
}

PageView::~PageView() {
    qApp->removeEventFilter(this);
    _router->RemoveInterceptor(this);
    // Tearing the scene down moves the scroll bars: nobody hears of it.
    horizontalScrollBar()->disconnect(this);
    verticalScrollBar()->disconnect(this);
    // The items go while the view is still whole: an ink canvas detaching
    // from it must not meet a half-destroyed view.
    setScene(nullptr);
    delete _scene;
    _scene = nullptr;
}

// Sets the total zoom and derives the factor from it: with a box scale of 2, a zoom of 3 gives a
// factor of 1.5. The limits on the factor are not applied here.
void PageView::SetZoom(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0)
        return;
    // setTransform moves the scroll bars, whose signals would announce a half-made change; the
    // depth holds them back.
    ++_viewChangeDepth;
    _zoom = zoom;
    _zoomFactor = zoom / _boxScale;
    setTransform(QTransform::fromScale(zoom, zoom));
    --_viewChangeDepth;
    NotifyViewChanged();
}

// Callers raise _viewChangeDepth around this and notify afterwards, since the transform moves the
// scroll bars.
void PageView::ApplyScale(double boxScale, double zoomFactor) {
    _boxScale = boxScale;
    _zoomFactor = zoomFactor;
    _zoom = boxScale * zoomFactor;
    setTransform(QTransform::fromScale(_zoom, _zoom));
}

// The width alone sets the box scale: a box 1.5 times PageWidth wide gives 1.5. The zoom factor is
// kept, so the page grows and shrinks with its box.
void PageView::SetPageBoxSize(QSizeF size) {
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return;
    ++_viewChangeDepth;
    _box = size;
    ApplyScale(size.width() / PageWidth, _zoomFactor);
    UpdateSceneRect();
    --_viewChangeDepth;
    NotifyViewChanged();
}

void PageView::SetPageBoxMargin(const QMarginsF& margin) {
    ++_viewChangeDepth;
    _boxMargin = margin;
    UpdateSceneRect();
    --_viewChangeDepth;
    NotifyViewChanged();
}

void PageView::SetMinZoomFactor(float value) {
    if (!std::isfinite(value) || value <= 0)
        return;
    _minZoomFactor = value;
    // Raising the minimum pushes the maximum up, while SetMaxZoomFactor stops at the minimum. This
    // keeps minimum <= maximum, which std::clamp requires. From 1 and 4, a minimum of 5 makes both
    // 5, and a later maximum of 2 leaves it at 5. The current zoom is not touched.
    _maxZoomFactor = std::max(_maxZoomFactor, value);
}

void PageView::SetMaxZoomFactor(float value) {
    if (!std::isfinite(value) || value <= 0)
        return;
    _maxZoomFactor = std::max(value, _minZoomFactor);
}

double PageView::ClampedZoomFactor(double zoomFactor) const {
    return std::clamp(zoomFactor, static_cast<double>(_minZoomFactor), static_cast<double>(_maxZoomFactor));
}

// Qt's scroll range need not start at 0, so offsets count from the minimum: with a range of -300
// to 500 and a value of 100, the offset is 400 and the scrollable width 800.
double PageView::HorizontalOffset() const {
    return horizontalScrollBar()->value() - horizontalScrollBar()->minimum();
}

double PageView::VerticalOffset() const {
    return verticalScrollBar()->value() - verticalScrollBar()->minimum();
}

double PageView::ScrollableWidth() const {
    return horizontalScrollBar()->maximum() - horizontalScrollBar()->minimum();
}

double PageView::ScrollableHeight() const {
    return verticalScrollBar()->maximum() - verticalScrollBar()->minimum();
}

// An absent argument leaves that part as it is. A value that is not finite, or a factor of zero or
// less, refuses the whole call before anything changes.
bool PageView::ChangeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset,
                          std::optional<float> zoomFactor, bool disableAnimation) {
    // Every change is immediate, so there is no animation to disable.
    Q_UNUSED(disableAnimation);
    const auto finite = [](const auto& value) { return !value || std::isfinite(*value); };
    if (!finite(horizontalOffset) || !finite(verticalOffset) || !finite(zoomFactor) || (zoomFactor && *zoomFactor <= 0))
        return false;
    ++_viewChangeDepth;
    // Read before the scale changes, because scaling moves the bars. An omitted offset thus keeps
    // its number, not its place on the page.
    const double h = horizontalOffset.value_or(HorizontalOffset());
    const double v = verticalOffset.value_or(VerticalOffset());
    if (zoomFactor)
        ApplyScale(_boxScale, ClampedZoomFactor(*zoomFactor));
    // The scroll bars clamp to the scrollable extent.
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum() + static_cast<int>(std::lround(h)));
    verticalScrollBar()->setValue(verticalScrollBar()->minimum() + static_cast<int>(std::lround(v)));
    --_viewChangeDepth;
    // Called once the depth is back down, or the change would go unannounced.
    NotifyViewChanged();
    return true;
}

PageView::ViewState PageView::CurrentViewState() const {
    return {_zoom, _zoomFactor, HorizontalOffset(), VerticalOffset()};
}

// Does nothing inside a compound change, nor when the state equals the last one announced, so
// several scroll bar signals for one change lead to one ViewChanged.
void PageView::NotifyViewChanged() {
    if (_viewChangeDepth > 0)
        return;
    const ViewState now = CurrentViewState();
    if (now == _announced)
        return;
    // Stored before the signal, so a handler that changes the view again is compared with this
    // state.
    _announced = now;
    emit ViewChanged();
}

// Scales, then scrolls so that scenePoint lies under viewportPoint. If the point shows at x 130
// and belongs at 100, the bar moves by 30 and the content shifts 30 pixels left. Offsets are whole
// pixels and stop at the ends of the range, so near an edge the point may not get there.
void PageView::ZoomAbout(double zoomFactor, QPointF scenePoint, QPointF viewportPoint) {
    ++_viewChangeDepth;
    if (zoomFactor != _zoomFactor)
        ApplyScale(_boxScale, zoomFactor);
    // Measured after scaling, so it includes whatever shift the new transform caused.
    const QPointF off = SceneToViewport(scenePoint) - viewportPoint;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(off.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(off.y())));
    --_viewChangeDepth;
    NotifyViewChanged();
}

// One enabled direction or zoom is enough to claim contacts; the separate flags then decide what a
// drag or the wheel does.
bool PageView::IsScrollViewerEnabled() const {
    return _isZoomEnabled || _isHorizontalScrollEnabled || _isVerticalScrollEnabled;
}

// Points into the contacts vector, so the result must not be kept across adding or removing a
// contact.
PageView::ScrollContact* PageView::ScrollContactOf(quint32 pointerId) {
    if (!_scroll)
        return nullptr;
    for (ScrollContact& contact : _scroll->contacts) {
        if (contact.pointerId == pointerId)
            return &contact;
    }
    return nullptr;
}

// Returns true when the input was used for scrolling. A contact that began on the empty page keeps
// scrolling even when it passes over an element, so the session check comes before the look at
// hit.
bool PageView::InterceptPointerInput(const PointerInput& input, UIElement* hit) {
    if (ScrollContactOf(input.Point.PointerId)) {
        switch (input.Kind) {
        case PointerEventKind::Moved:
            ScrollMoved(input);
            break;
        case PointerEventKind::Released:
        case PointerEventKind::Canceled:
        case PointerEventKind::Left:
            ScrollEnded(input);
            break;
        case PointerEventKind::Pressed: {
            // A contact whose end we never saw is pressed anew.
            ScrollContact& contact = *ScrollContactOf(input.Point.PointerId);
            contact.start = contact.position = input.Point.Position;
            contact.pressTime = _clock.elapsed();
            // The contact has jumped to a new place; without a fresh baseline the next move would
            // drag the page by that jump.
            SetScrollBaseline();
            break;
        }
        case PointerEventKind::WheelChanged:
            break;
        }
        return true;
    }
    // New input over an element belongs to that element, wheel turns included.
    if (hit || !IsScrollViewerEnabled())
        return false;
    if (input.Kind == PointerEventKind::WheelChanged)
        return ScrollWheel(input);
    if (input.Kind != PointerEventKind::Pressed)
        return false;
    const PointerPoint& p = input.Point;
    // The right mouse button and the pen barrel make context gestures, not drags.
    if ((p.DeviceType == PointerDeviceType::Mouse && !p.Properties.IsLeftButtonPressed) ||
        (p.DeviceType == PointerDeviceType::Pen && p.Properties.IsBarrelButtonPressed))
        return false;
    ScrollPressed(input);
    return true;
}

// Fixes what later moves are measured against: the centroid, the scene point beneath it, the
// distance between the fingers and the zoom factor. It must run whenever a contact joins, leaves
// or is pressed anew, or the page would jump with the centroid.
void PageView::SetScrollBaseline() {
    ScrollSession& session = *_scroll;
    QList<QPointF> positions;
    for (const ScrollContact& contact : session.contacts)
        positions.append(contact.position);
    session.baseCentroid = Centroid(positions);
    session.anchorScene = ViewportToScene(session.baseCentroid);
    // The first two contacts give the span; a third affects only the centroid. Zero stands for no
    // pinch and also prevents a division by zero in ScrollMoved.
    session.baseSpan = positions.size() >= 2 ? QLineF(positions[0], positions[1]).length() : 0;
    session.baseFactor = _zoomFactor;
}

void PageView::ScrollPressed(const PointerInput& input) {
    if (!_scroll)
        _scroll.emplace();
    const PointerPoint& p = input.Point;
    _scroll->contacts.push_back({p.PointerId, p.DeviceType, p.Position, p.Position, _clock.elapsed()});
    SetScrollBaseline();
}

void PageView::ScrollMoved(const PointerInput& input) {
    ScrollSession& session = *_scroll;
    // Never null here: InterceptPointerInput has just found this contact.
    ScrollContactOf(input.Point.PointerId)->position = input.Point.Position;
    if (!session.started) {
        // Small wobbles of a tap do not move the page.
        const bool farEnough = std::any_of(session.contacts.begin(), session.contacts.end(), [](const auto& c) {
            return QLineF(c.start, c.position).length() >= ManipulationRecognizer::StartThreshold;
        });
        if (!farEnough)
            return;
        // The baseline stays where the press put it, so the first pan includes the threshold
        // distance and the page catches up with the finger.
        session.started = true;
    }
    QList<QPointF> positions;
    for (const ScrollContact& contact : session.contacts)
        positions.append(contact.position);
    const QPointF centroid = Centroid(positions);
    double factor = _zoomFactor;
    if (_isZoomEnabled && positions.size() >= 2 && session.baseSpan > 0) {
        const double span = QLineF(positions[0], positions[1]).length();
        // Spreading the fingers from 100 to 200 pixels at a base factor of 1.5 asks for 3, then
        // the limits apply. Working from the baseline and not from the previous move keeps
        // rounding errors from adding up.
        factor = ClampedZoomFactor(session.baseFactor * span / session.baseSpan);
    }
    // A direction that does not scroll keeps the anchor where it was; zooming still moves it.
    const QPointF target(_isHorizontalScrollEnabled ? centroid.x() : session.baseCentroid.x(),
                         _isVerticalScrollEnabled ? centroid.y() : session.baseCentroid.y());
    ZoomAbout(factor, session.anchorScene, target);
}

void PageView::ScrollEnded(const PointerInput& input) {
    ScrollSession& session = *_scroll;
    auto it = std::find_if(session.contacts.begin(), session.contacts.end(),
                           [&](const ScrollContact& c) { return c.pointerId == input.Point.PointerId; });
    // Copied, because the contact is still needed after it is erased and the session is reset.
    const ScrollContact ended = *it;
    session.contacts.erase(it);
    if (!session.contacts.empty()) {
        // The remaining fingers go on from where they are, without a jump to their new centroid.
        SetScrollBaseline();
        return;
    }
    // A tap is a release, not a cancel or a leave, of the last contact in a session that never
    // started to scroll, close to its press and soon after it.
    const bool tapped = !session.started && input.Kind == PointerEventKind::Released &&
                        QLineF(ended.start, input.Point.Position).length() <= PointerRouter::TapSlop &&
                        _clock.elapsed() - ended.pressTime < PointerRouter::TapTime;
    // The session ends before the tap is announced, so a DoubleTapped handler finds no scroll in
    // progress.
    _scroll.reset();
    if (tapped)
        ScrollTapped(ended, input.Point.Position);
}

// Pairs this tap with the previous one. The pause runs from the first tap's release to the second
// one's press, so how long the second is held does not count here. Pointer ids are compared for
// mouse and pen but not for touch, where a finger may return under another id.
void PageView::ScrollTapped(const ScrollContact& contact, QPointF position) {
    // The same rules as the element tree's double tap.
    const bool sameSource = _lastTap.valid && _lastTap.device == contact.device &&
                            (contact.device == PointerDeviceType::Touch || _lastTap.pointerId == contact.pointerId);
    if (sameSource && QLineF(_lastTap.position, position).length() <= PointerRouter::DoubleTapSlop &&
        contact.pressTime - _lastTap.time <= PointerRouter::DoubleTapTime) {
        // The pair is used up, so a third quick tap starts a new pair and does not make a second
        // double tap.
        _lastTap.valid = false;
        if (_isDoubleTapEnabled)
            emit DoubleTapped(position);
        return;
    }
    _lastTap = {true, contact.pointerId, contact.device, position, _clock.elapsed()};
}

// Ctrl with the wheel zooms, the plain wheel scrolls vertically. False leaves the turn unclaimed
// when the matching feature is off.
bool PageView::ScrollWheel(const PointerInput& input) {
    const int delta = input.Point.Properties.MouseWheelDelta;
    if (input.Modifiers.testFlag(Qt::ControlModifier)) {
        if (!_isZoomEnabled)
            return false;
        // A tenth per notch of the wheel, about the cursor.
        const double factor = ClampedZoomFactor(_zoomFactor * std::pow(1.1, delta / 120.0));
        // The scene point under the cursor is passed together with the cursor, so it stays put
        // while the page scales. Two notches forward (240) multiply the factor by 1.21, one back
        // by about 0.91.
        ZoomAbout(factor, ViewportToScene(input.Point.Position), input.Point.Position);
        return true;
    }
    if (!_isVerticalScrollEnabled)
        return false;
    QScrollBar* bar = verticalScrollBar();
    const double step = QApplication::wheelScrollLines() * bar->singleStep();
    // With 3 lines per notch and a single step of 20, a delta of 120 moves the view 60 pixels up;
    // finer wheels with smaller deltas move it in proportion.
    bar->setValue(bar->value() - static_cast<int>(std::lround(delta / 120.0 * step)));
    return true;
}

void PageView::SetRotationQuarterTurns(int quarterTurns) {
    CompositeTransform transform = _grid->RenderTransform();
    // Turning about the page's centre keeps it in place; the parts of the transform not set here
    // are kept.
    transform.CenterX = PageWidth / 2;
    transform.CenterY = PageHeight / 2;
    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // -1 becomes 3, or 270 degrees, and 5 becomes 1, or 90.
    transform.Rotation = 90.0 * (((quarterTurns % 4) + 4) % 4);
    _grid->SetRenderTransform(transform);
}

int PageView::RotationQuarterTurns() const {
    // Rounded to the nearest quarter, so a rotation of 89.9 degrees still counts as one turn.
    const long turns = std::lround(_grid->RenderTransform().Rotation / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

void PageView::UpdateSceneRect() {
    // Without a box the scene is the page's bounding rectangle, turn included, so a quarter turn
    // swaps its width and height.
    if (_box.isEmpty()) {
        _scene->setSceneRect(_grid->mapRectToScene(QRectF(0, 0, PageWidth, PageHeight)));
        return;
    }
    // The box lays the grid out unturned: its turn and scale happen inside the box.
    const QRectF layout(_grid->pos(), QSizeF(_grid->Width(), _grid->Height()));
    // Dividing by the box scale turns box pixels into scene units. That scale is the box width
    // over PageWidth, so the rectangle comes out PageWidth wide and its height follows the shape
    // of the box.
    QRectF box(QPointF(), _box / _boxScale);
    box.moveCenter(layout.center());
    // The margin is in box pixels too, so it takes the same division and grows with the zoom
    // factor along with the page.
    const QMarginsF margin = _boxMargin / _boxScale;
    _scene->setSceneRect(box.marginsAdded(margin));
}

void PageView::AddInputInterceptor(PointerInputInterceptor* interceptor) {
    _router->AddInterceptor(interceptor);
}

void PageView::RemoveInputInterceptor(PointerInputInterceptor* interceptor) {
    _router->RemoveInterceptor(interceptor);
}

// Depends on the current scroll position and zoom: a scene point kept across a view change stays
// valid, a viewport point does not. SetScrollBaseline relies on this for its anchor.
QPointF PageView::ViewportToScene(QPointF viewportPosition) const {
    return viewportTransform().inverted().map(viewportPosition);
}

QPointF PageView::SceneToViewport(QPointF scenePosition) const {
    return viewportTransform().map(scenePosition);
}

// Without an element the position is returned in viewport pixels, unchanged; ElementToViewport
// mirrors this.
QPointF PageView::ViewportToElement(QPointF viewportPosition, const UIElement* element) const {
    return element ? element->mapFromScene(ViewportToScene(viewportPosition)) : viewportPosition;
}

QPointF PageView::ElementToViewport(QPointF position, const UIElement* element) const {
    return element ? SceneToViewport(element->mapToScene(position)) : position;
}

QPointF PageView::ViewportToPage(QPointF viewportPosition) const {
    return ViewportToElement(viewportPosition, _grid);
}

QPointF PageView::PageToViewport(QPointF pagePosition) const {
    return ElementToViewport(pagePosition, _grid);
}

PointerPoint PageView::PointRelativeTo(const PointerPoint& viewportPoint, const UIElement* element) const {
    PointerPoint point = viewportPoint;
    if (!element)
        return point;
    // Transforms apply from left to right: viewport to scene first, then scene to element.
    const QTransform toElement = viewportTransform().inverted() * element->sceneTransform().inverted();
    point.Position = toElement.map(viewportPoint.Position);
    const QRectF contact = viewportPoint.Properties.ContactRect;
    // A contact known in one direction only (a driver that reports one
    // diameter) keeps that extent: it may be a palm.
    point.Properties.ContactRect = contact.isNull() ? QRectF(toElement.map(contact.center()), QSizeF(0, 0))
                                                    : toElement.mapRect(contact.normalized());
    return point;
}

UIElement* PageView::HitTest(QPointF viewportPosition, const PointerPoint* point) const {
    const QPointF scenePosition = ViewportToScene(viewportPosition);
    // Topmost first, so the first root that reports a hit wins.
    const QList<QGraphicsItem*> items = _scene->items(Qt::DescendingOrder);
    for (QGraphicsItem* item : items) {
        // Children are skipped because their root's HitTest searches its own subtree; asking them
        // here would bypass their ancestors.
        if (item->parentItem())
            continue;
        if (UIElement* root = AsUIElement(item)) {
            if (UIElement* hit = root->HitTest(scenePosition, point))
                return hit;
        }
    }
    return nullptr;
}

void PageView::RoutePointerInput(const PointerInput& input) {
    _router->Route(input);
}

// Pointer events are accepted even when the converter yields nothing, so QGraphicsView never
// applies its own handling to them.
bool PageView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        auto* tablet = static_cast<QTabletEvent*>(event);
        if (auto input = _converter.FromTablet(*tablet))
            _router->Route(*input);
        // Accepted, so Qt makes no mouse events of it.
        tablet->accept();
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // One touch event can carry several fingers, and each resulting input is routed by itself.
        for (const PointerInput& input : _converter.FromTouch(*touch))
            _router->Route(input);
        touch->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    // Qt sends a double click in place of the second press; left out, that press would never reach
    // the router.
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse events made from touch or pen are dropped: their contact was routed already.
        if (auto input = _converter.FromMouse(*mouse))
            _router->Route(*input);
        mouse->accept();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (auto input = _converter.FromWheel(*wheel))
            _router->Route(*input);
        wheel->accept();
        return true;
    }
    case QEvent::Leave:
        _router->Route(_converter.MouseLeft());
        // The base class still needs to see the leave, unlike the pointer events above.
        return QGraphicsView::viewportEvent(event);
    default:
        return QGraphicsView::viewportEvent(event);
    }
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::TabletLeaveProximity) {
        // This filter sees the events of the whole application, so it picks out this one type and
        // passes everything on without consuming it.
        if (auto input = _converter.FromTablet(*static_cast<QTabletEvent*>(event)))
            _router->Route(*input);
    }
    return QGraphicsView::eventFilter(watched, event);
}

} // namespace mq::platform
