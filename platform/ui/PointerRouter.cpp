/*
 * Turns pointer inputs into routed element events, keeping one state per pointer id from its first
 * input until it leaves or is cancelled. Route offers each input to the interceptors, then a
 * handler for its kind updates the hovered chain before raising the event on the capturing element
 * or the one hit. A press also starts the gesture tracking that later yields Holding, Tapped,
 * DoubleTapped or RightTapped. Handlers run synchronously in the middle of these steps and may
 * capture, release or delete elements, so elements are held through QPointer and the order of the
 * steps matters.
 */
#include "platform/ui/PointerRouter.h"

#include "platform/ui/PageView.h"
#include "platform/ui/UIElement.h"

#include <QLineF>

namespace mq::platform {

struct PointerRouter::PointerState {
    bool pressed = false;
    // Set by Capture, or by the press itself when _capturesOnPress is on. The flag below tells
    // them apart: only an explicit capture is listed by CapturesOf and raises PointerCaptureLost.
    QPointer<UIElement> captured;
    bool explicitCapture = false;
    // The element under the pointer and its ancestors, deepest first.
    QList<QPointer<UIElement>> over;
    // Replayed where no fresh input exists: for cancellation, capture changes and the hold timer.
    PointerInput last;

    // Gestures of the current press.
    QPointer<UIElement> pressElement;
    QPointF pressPosition;
    qint64 pressTime = 0;
    // Stays set until the next press, so a contact that strays beyond TapSlop and comes back is
    // still no tap.
    bool movedAway = false;
    // Mouse right button or pen barrel: this press can only make a RightTapped.
    bool secondary = false;
    std::unique_ptr<QTimer> holdTimer;
    bool holding = false;
    // Remembers who got Holding Started, so that Completed or Canceled goes to the same element
    // even if the pointer is now over another.
    QPointer<UIElement> holdElement;
};

namespace {
// Deepest first, ending at the root; empty for a null element. Elements deleted later turn into
// null entries.
QList<QPointer<UIElement>> ChainOf(UIElement* element) {
    QList<QPointer<UIElement>> chain;
    for (UIElement* e = element; e; e = e->ParentElement())
        chain.append(e);
    return chain;
}

bool Contains(const QList<QPointer<UIElement>>& chain, const UIElement* element) {
    for (const auto& e : chain) {
        if (e == element)
            return true;
    }
    return false;
}
} // namespace

PointerRouter::PointerRouter(PageView* view) : QObject(view), _view(view), _manipulations(view) {
    _clock.start();
}

PointerRouter::~PointerRouter() = default;

PointerRouter::PointerState& PointerRouter::StateOf(const PointerInput& input) {
    // The state lives on the heap, so a reference to it survives other pointers being added, but
    // not the erasure of its own entry in Left.
    auto& slot = _pointers[input.Point.PointerId];
    if (!slot)
        slot = std::make_unique<PointerState>();
    return *slot;
}

void PointerRouter::Route(const PointerInput& input) {
    UIElement* hit = _view->HitTest(input.Point.Position, &input.Point);
    // Iterates over a copy because an interceptor may change the list. One removed during the loop
    // is skipped by the contains check; one added waits for the next input.
    const QList<PointerInputInterceptor*> interceptors = _interceptors;
    for (PointerInputInterceptor* interceptor : interceptors) {
        if (_interceptors.contains(interceptor) && interceptor->InterceptPointerInput(input, hit)) {
            Consumed(input);
            return;
        }
    }
    switch (input.Kind) {
    case PointerEventKind::Pressed:
        Pressed(input, hit);
        break;
    case PointerEventKind::Moved:
        Moved(input, hit);
        break;
    case PointerEventKind::Released:
        Released(input, hit);
        break;
    case PointerEventKind::Canceled:
        Canceled(input);
        break;
    case PointerEventKind::WheelChanged: {
        PointerState& state = StateOf(input);
        UpdateOver(state, hit, input);
        Raise(state.captured ? state.captured.data() : hit, RoutedEvent::PointerWheelChanged, input);
        break;
    }
    case PointerEventKind::Left:
        Left(input);
        break;
    }
}

void PointerRouter::Pressed(const PointerInput& input, UIElement* hit) {
    PointerState& state = StateOf(input);
    const PointerPoint& p = input.Point;
    state.pressed = true;
    state.last = input;
    state.captured = nullptr;
    state.explicitCapture = false;
    state.pressElement = hit;
    state.pressPosition = p.Position;
    state.pressTime = _clock.elapsed();
    state.movedAway = false;
    state.holding = false;
    // A right button pressed while the left is also down is not secondary, so such a press can
    // still become a tap.
    state.secondary = (p.DeviceType == PointerDeviceType::Mouse && p.Properties.IsRightButtonPressed &&
                       !p.Properties.IsLeftButtonPressed) ||
                      (p.DeviceType == PointerDeviceType::Pen && p.Properties.IsBarrelButtonPressed);

    // Hover comes first, so a finger that has just landed gives its elements PointerEntered before
    // PointerPressed.
    UpdateOver(state, hit, input);
    Raise(hit, RoutedEvent::PointerPressed, input);
    // Runs after the handlers, so a capture they took during PointerPressed wins over this
    // implicit one.
    if (_capturesOnPress && !state.captured && hit)
        state.captured = hit;
    _manipulations.Pressed(input, hit);

    // A finger or pen tip held still becomes Holding; the mouse never does.
    if (p.DeviceType != PointerDeviceType::Mouse && !state.secondary) {
        if (!state.holdTimer) {
            state.holdTimer = std::make_unique<QTimer>();
            state.holdTimer->setSingleShot(true);
            // The timer carries the id, and HoldTimedOut looks the state up again.
            const quint32 id = p.PointerId;
            QObject::connect(state.holdTimer.get(), &QTimer::timeout, this, [this, id] { HoldTimedOut(id); });
        }
        state.holdTimer->start(HoldTime);
    }
}

void PointerRouter::Moved(const PointerInput& input, UIElement* hit) {
    PointerState& state = StateOf(input);
    state.last = input;
    UpdateOver(state, hit, input);
    Raise(state.captured ? state.captured.data() : hit, RoutedEvent::PointerMoved, input);
    if (state.pressed)
        _manipulations.Moved(input);

    // Exactly TapSlop still counts as near, matching the test in Released.
    if (state.pressed && !state.movedAway && QLineF(state.pressPosition, input.Point.Position).length() > TapSlop) {
        state.movedAway = true;
        if (state.holdTimer)
            state.holdTimer->stop();
        if (state.holding)
            StopHolding(state, input, HoldingState::Canceled);
    }
}

void PointerRouter::Released(const PointerInput& input, UIElement* hit) {
    PointerState& state = StateOf(input);
    state.last = input;
    if (state.holdTimer)
        state.holdTimer->stop();
    UpdateOver(state, hit, input);
    Raise(state.captured ? state.captured.data() : hit, RoutedEvent::PointerReleased, input);
    // Asked before Ended is called, so that a manipulation finished by this very release still
    // rules out a tap.
    const bool manipulated = _manipulations.IsManipulating(input.Point.PointerId);
    _manipulations.Ended(input);

    if (state.pressed) {
        // The distance is measured again because the release may come at a position that no move
        // reported.
        const bool near =
            !state.movedAway && !manipulated && QLineF(state.pressPosition, input.Point.Position).length() <= TapSlop;
        // A completed hold gives RightTapped, never Tapped. A press that neither held nor ended
        // within TapTime, such as a slow mouse click, gives no gesture.
        if (state.holding) {
            StopHolding(state, input, HoldingState::Completed);
            if (near)
                Raise(hit, RoutedEvent::RightTapped, input);
        } else if (near && state.secondary) {
            Raise(hit, RoutedEvent::RightTapped, input);
        } else if (near && _clock.elapsed() - state.pressTime < TapTime) {
            RaiseTap(state, input, hit);
        }
    }
    // Cleared before LoseCapture: Capture refuses a pointer that is not pressed, so a
    // PointerCaptureLost handler cannot take it back. Left also needs it cleared to erase the
    // entry.
    state.pressed = false;
    LoseCapture(state, input);
    state.captured = nullptr;

    // A finger that lifts leaves the screen, so it leaves every element too.
    if (input.Point.DeviceType == PointerDeviceType::Touch)
        Left(input);
}

void PointerRouter::RaiseTap(PointerState& state, const PointerInput& input, UIElement* hit) {
    const PointerPoint& p = input.Point;
    // Touch is matched by device alone, since the second tap's contact may have another id; mouse
    // and pen must keep theirs.
    const bool sameSource = _lastTap.valid && _lastTap.device == p.DeviceType &&
                            (p.DeviceType == PointerDeviceType::Touch || _lastTap.pointerId == p.PointerId);
    // The interval runs from the end of the first tap to the press of the second, so the length of
    // the second press does not count against it. Clearing the record makes a third quick tap an
    // ordinary Tapped that starts a new pair.
    if (sameSource && QLineF(_lastTap.position, p.Position).length() <= DoubleTapSlop &&
        state.pressTime - _lastTap.time <= DoubleTapTime) {
        // The second tap of a pair is a DoubleTapped instead of a Tapped.
        _lastTap.valid = false;
        // Raise also returns false without an element, so a double tap on empty space is announced
        // too.
        if (!Raise(hit, RoutedEvent::DoubleTapped, input))
            emit DoubleTappedUnhandled(input.Point.Position);
        return;
    }
    // Recorded even when nothing was hit, so two taps on empty space can pair up.
    _lastTap = {true, p.PointerId, p.DeviceType, p.Position, _clock.elapsed()};
    Raise(hit, RoutedEvent::Tapped, input);
}

void PointerRouter::Canceled(const PointerInput& input) {
    auto it = _pointers.find(input.Point.PointerId);
    if (it == _pointers.end())
        return;
    PointerState& state = *it->second;
    if (state.holdTimer)
        state.holdTimer->stop();
    if (state.holding)
        StopHolding(state, input, HoldingState::Canceled);
    // Prefers the capturing element, then the pressed one, then the deepest one hovered, so a
    // hovering pointer's cancellation is reported as well.
    UIElement* target = state.captured ? state.captured.data() : state.pressElement.data();
    if (!target && !state.over.isEmpty())
        target = state.over.first();
    // The canceled input carries no position of its own: report the last one.
    PointerInput canceled = state.last;
    canceled.Kind = PointerEventKind::Canceled;
    canceled.Point.IsInContact = false;
    canceled.Point.Properties.IsInContact = false;
    Raise(target, RoutedEvent::PointerCanceled, canceled);
    _manipulations.Ended(canceled);
    state.pressed = false;
    LoseCapture(state, canceled);
    state.captured = nullptr;
    Left(canceled);
}

void PointerRouter::Left(const PointerInput& input) {
    auto it = _pointers.find(input.Point.PointerId);
    if (it == _pointers.end())
        return;
    // Raises PointerExited on the whole hovered chain. A pressed pointer keeps its state, so a
    // mouse dragged out with its button down can still be released properly; otherwise the entry
    // goes, and its hold timer with it.
    UpdateOver(*it->second, nullptr, input);
    if (!it->second->pressed)
        _pointers.erase(it);
}

// An interceptor that takes over in mid-press ends that press for the elements. Cancelling erases
// the state, so the further inputs it consumes cancel nothing again; a merely hovering pointer is
// left as it is.
void PointerRouter::Consumed(const PointerInput& input) {
    auto it = _pointers.find(input.Point.PointerId);
    if (it != _pointers.end() && it->second->pressed)
        Canceled(input);
}

void PointerRouter::RaiseBubbling(UIElement* origin, RoutedEvent event, PointerRoutedEventArgs& e) {
    // The route is fixed when the event starts; handlers may remove elements on it.
    const QList<QPointer<UIElement>> route = ChainOf(origin);
    for (const QPointer<UIElement>& element : route) {
        if (e.Handled)
            break;
        if (element)
            element->RaiseEvent(event, e);
    }
}

// Returns whether a handler set Handled; false when there is no origin.
bool PointerRouter::Raise(UIElement* origin, RoutedEvent event, const PointerInput& input, HoldingState holding) {
    if (!origin)
        return false;
    PointerRoutedEventArgs e(input, _view, origin);
    e.HoldingState = holding;
    RaiseBubbling(origin, event, e);
    return e.Handled;
}

void PointerRouter::UpdateOver(PointerState& state, UIElement* hit, const PointerInput& input) {
    const QList<QPointer<UIElement>> next = ChainOf(hit);
    const QList<QPointer<UIElement>> previous = state.over;
    // Stored before any handler runs, so a nested update compares against the new chain.
    state.over = next;
    // Entered and exited are per element: leaving a child for its parent
    // exits only the child. Exits first, deepest first; then entries, outermost first.
    for (const QPointer<UIElement>& element : previous) {
        // Moving from A to its sibling B under P compares A, P with B, P: A is exited, B is
        // entered and P hears nothing.
        if (element && !Contains(next, element)) {
            // Each element gets its own arguments, as these events do not bubble: Handled set by
            // one does not silence the next.
            PointerRoutedEventArgs e(input, _view, element);
            element->RaiseEvent(RoutedEvent::PointerExited, e);
        }
    }
    for (auto it = next.crbegin(); it != next.crend(); ++it) {
        if (*it && !Contains(previous, *it)) {
            PointerRoutedEventArgs e(input, _view, *it);
            (*it)->RaiseEvent(RoutedEvent::PointerEntered, e);
        }
    }
}

void PointerRouter::LoseCapture(PointerState& state, const PointerInput& input) {
    // An implicit capture is not cleared here; the callers overwrite or reset it without an event.
    if (!state.explicitCapture)
        return;
    state.explicitCapture = false;
    QPointer<UIElement> lost = state.captured;
    // Cleared before the event, so its handlers find the pointer already free.
    state.captured = nullptr;
    Raise(lost, RoutedEvent::PointerCaptureLost, input);
}

void PointerRouter::HoldTimedOut(quint32 pointerId) {
    auto it = _pointers.find(pointerId);
    if (it == _pointers.end())
        return;
    PointerState& state = *it->second;
    // The element may have been deleted since the press, or a manipulation may have begun without
    // the contact leaving the slop.
    if (!state.pressed || state.movedAway || !state.pressElement || _manipulations.IsManipulating(pointerId))
        return;
    state.holding = true;
    state.holdElement = state.pressElement;
    Raise(state.holdElement, RoutedEvent::Holding, state.last, HoldingState::Started);
}

void PointerRouter::StopHolding(PointerState& state, const PointerInput& input, HoldingState how) {
    state.holding = false;
    Raise(state.holdElement, RoutedEvent::Holding, input, how);
}

bool PointerRouter::Capture(UIElement* element, quint32 pointerId) {
    auto it = _pointers.find(pointerId);
    if (!element || it == _pointers.end() || !it->second->pressed)
        return false;
    PointerState& state = *it->second;
    // Capturing what a press already captured implicitly only makes it explicit; nothing was lost,
    // so no event is raised.
    if (state.captured == element) {
        state.explicitCapture = true;
        return true;
    }
    // The former explicit holder hears of its loss before the new element takes over.
    LoseCapture(state, state.last);
    state.captured = element;
    state.explicitCapture = true;
    return true;
}

void PointerRouter::ReleaseCapture(UIElement* element, quint32 pointerId) {
    auto it = _pointers.find(pointerId);
    // Only the current holder can release. Afterwards, moves go to whatever lies under the
    // pointer.
    if (it == _pointers.end() || it->second->captured != element)
        return;
    PointerState& state = *it->second;
    if (state.explicitCapture)
        LoseCapture(state, state.last);
    state.captured = nullptr;
}

QList<quint32> PointerRouter::CapturesOf(const UIElement* element) const {
    QList<quint32> ids;
    for (const auto& [id, state] : _pointers) {
        // The null check matters: a capturing element that was deleted leaves a null pointer,
        // which would equal a null argument.
        if (element && state->captured == element && state->explicitCapture)
            ids.append(id);
    }
    return ids;
}

UIElement* PointerRouter::CapturedElement(quint32 pointerId) const {
    auto it = _pointers.find(pointerId);
    // Includes implicit captures, unlike CapturesOf.
    return it == _pointers.end() ? nullptr : it->second->captured.data();
}

bool PointerRouter::IsPressed(quint32 pointerId) const {
    auto it = _pointers.find(pointerId);
    return it != _pointers.end() && it->second->pressed;
}

void PointerRouter::AddInterceptor(PointerInputInterceptor* interceptor) {
    // Duplicates are ignored, so an interceptor sees each input once. The raw pointer is kept, so
    // it must be removed before the interceptor is destroyed.
    if (interceptor && !_interceptors.contains(interceptor))
        _interceptors.append(interceptor);
}

void PointerRouter::RemoveInterceptor(PointerInputInterceptor* interceptor) {
    _interceptors.removeAll(interceptor);
}

void PointerRouter::CancelAll() {
    // Ids are collected first because the calls below erase entries, and each is looked up again
    // because a handler may have dropped it meanwhile.
    QList<quint32> ids;
    for (const auto& [id, state] : _pointers)
        ids.append(id);
    for (quint32 id : ids) {
        auto it = _pointers.find(id);
        if (it == _pointers.end())
            continue;
        // A copy, since the stored input dies with its entry. The id is written explicitly because
        // a pointer known only from wheel input never had its last input stored.
        PointerInput input = it->second->last;
        input.Kind = PointerEventKind::Canceled;
        input.Point.PointerId = id;
        // A pointer that is not pressed only leaves its elements, without PointerCanceled.
        if (it->second->pressed)
            Canceled(input);
        else
            Left(input);
    }
}

} // namespace mq::platform
