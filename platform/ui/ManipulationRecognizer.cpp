/*
 * Groups pressed contacts into sessions, one per target element, and turns their movement into
 * bubbling manipulation events. A press joins or opens the session of the element it finds, moves
 * raise the start and then deltas, and the end of the last contact completes the session. A delta
 * is measured from the session's previous positions to the current ones, so code that changes the
 * set of contacts must reset previous too. Handlers run in the middle of this and may end sessions
 * or destroy elements, which is why sessions are looked up again by pointer id after an event.
 */
#include "platform/ui/ManipulationRecognizer.h"

#include "platform/ui/PageView.h"
#include "platform/ui/UIElement.h"

#include <QLineF>
#include <algorithm>

namespace mq::platform {

namespace {
// Manipulation events bubble like pointer events, until one is handled.
template <typename Args> void Bubble(UIElement* origin, void (UIElement::*signal)(Args&), Args& e) {
    // The route is fixed before the first handler runs, so a handler that reparents or deletes an
    // element cannot derail the walk up the tree.
    QList<QPointer<UIElement>> route;
    for (UIElement* element = origin; element; element = element->ParentElement())
        route.append(element);
    for (const QPointer<UIElement>& element : route) {
        if (e.Handled)
            break;
        // Null when an earlier handler destroyed this element; its ancestors still get the event.
        if (element)
            emit(element->*signal)(e);
    }
}
} // namespace

ManipulationRecognizer::~ManipulationRecognizer() = default;

ManipulationRecognizer::Session* ManipulationRecognizer::SessionOf(quint32 pointerId) {
    for (const auto& session : _sessions) {
        for (const Contact& contact : session->contacts) {
            if (contact.pointerId == pointerId)
                return session.get();
        }
    }
    return nullptr;
}

ManipulationRecognizer::Session* ManipulationRecognizer::SessionOn(const UIElement* element) {
    for (const auto& session : _sessions) {
        if (session->element == element)
            return session.get();
    }
    return nullptr;
}

// Drops the session without a Completed event, for when its element is gone and nobody is left to
// tell.
void ManipulationRecognizer::Remove(Session* session) {
    std::erase_if(_sessions, [session](const auto& s) { return s.get() == session; });
}

QList<QPointF> ManipulationRecognizer::Positions(const Session& session) {
    QList<QPointF> positions;
    for (const Contact& contact : session.contacts)
        positions.append(contact.position);
    return positions;
}

// Position is given in the parent's coordinates, since the element itself may move under the
// handlers. Without an element, Container is null and Position stays in viewport pixels.
void ManipulationRecognizer::Fill(ManipulationEventArgsBase& e, const Session& session,
                                  QPointF viewportPosition) const {
    e.PointerDeviceType = session.device;
    e.Container = session.element ? session.element->ParentElement() : nullptr;
    e.Position = _view->ViewportToElement(viewportPosition, e.Container);
    e.Cumulative = session.cumulative;
}

bool ManipulationRecognizer::IsManipulating(quint32 pointerId) const {
    for (const auto& session : _sessions) {
        for (const Contact& contact : session->contacts) {
            if (contact.pointerId == pointerId)
                return session->started;
        }
    }
    return false;
}

void ManipulationRecognizer::Pressed(const PointerInput& input, UIElement* hit) {
    const PointerPoint& p = input.Point;
    // A second press of a pointer already in a session is ignored, so a session never holds two
    // contacts with one id.
    if (SessionOf(p.PointerId))
        return;
    // The right mouse button and the pen barrel make context gestures, not drags.
    if ((p.DeviceType == PointerDeviceType::Mouse && !p.Properties.IsLeftButtonPressed) ||
        (p.DeviceType == PointerDeviceType::Pen && p.Properties.IsBarrelButtonPressed))
        return;
    UIElement* target = hit;
    // The nearest ancestor that takes manipulations gets the contact, so a press on a plain child
    // drags its container.
    while (target && target->ManipulationMode() == ManipulationMode::None)
        target = target->ParentElement();
    if (!target)
        return;

    Session* session = SessionOn(target);
    // A session belongs to one kind of device: a mouse press on an element already held by touch
    // does not join in.
    if (session && session->device != p.DeviceType)
        return;
    if (!session) {
        _sessions.push_back(std::make_unique<Session>());
        session = _sessions.back().get();
        session->element = target;
        session->device = p.DeviceType;
    }
    session->contacts.push_back({p.PointerId, p.Position, p.Position});
    // A new finger changes the centroid and span, not the element: start the next step from here.
    session->previous = Positions(*session);
}

void ManipulationRecognizer::Moved(const PointerInput& input) {
    Session* session = SessionOf(input.Point.PointerId);
    if (!session)
        return;
    if (!session->element) {
        Remove(session);
        return;
    }
    for (Contact& contact : session->contacts) {
        if (contact.pointerId == input.Point.PointerId)
            contact.position = input.Point.Position;
    }
    QPointer<UIElement> element = session->element;
    if (!session->started) {
        // One contact going far enough is sufficient, measured from its own press. From (10, 10) a
        // move to (12, 12) is about 2.8 pixels and waits; a move to (13, 14) is 5 and starts.
        const bool farEnough = std::any_of(session->contacts.begin(), session->contacts.end(), [](const Contact& c) {
            return QLineF(c.start, c.position).length() >= StartThreshold;
        });
        if (!farEnough)
            return;
        session->started = true;
        ManipulationStartedRoutedEventArgs started;
        // previous has not advanced yet, so the start is reported where the contacts were before
        // this move, and the delta below covers the distance since.
        Fill(started, *session, Centroid(session->previous));
        Bubble(element.data(), &UIElement::ManipulationStarted, started);
        // The handler may have ended this pointer's session; then there is nothing to go on with.
        if (!SessionOf(input.Point.PointerId))
            return;
        if (started.CompleteRequested() || !element) {
            Complete(session);
            return;
        }
    }
    const QList<QPointF> current = Positions(*session);
    ManipulationDeltaRoutedEventArgs e;
    e.Delta = DeltaBetween(session->previous, current, element->ManipulationMode());
    // Advanced before the event goes out, so a move arriving from inside a handler is measured
    // from here and not counted twice.
    session->previous = current;
    session->cumulative = Accumulate(session->cumulative, e.Delta);
    Fill(e, *session, Centroid(current));
    Bubble(element.data(), &UIElement::ManipulationDelta, e);
    // The session may be gone after the handlers, so the pointer is compared with the current list
    // before it is used.
    if (e.CompleteRequested() && SessionOf(input.Point.PointerId) == session)
        Complete(session);
}

void ManipulationRecognizer::Ended(const PointerInput& input) {
    Session* session = SessionOf(input.Point.PointerId);
    if (!session)
        return;
    auto& contacts = session->contacts;
    // A release brings a final position; a cancel keeps the last one that was moved to.
    for (Contact& contact : contacts) {
        if (contact.pointerId == input.Point.PointerId && input.Kind != PointerEventKind::Canceled)
            contact.position = input.Point.Position;
    }
    // The other fingers carry on. Without the new baseline, lifting one of two fingers at x 100
    // and 200 would shift the centroid from 150 to 100 and appear as a jump of -50.
    if (contacts.size() > 1) {
        std::erase_if(contacts, [&](const Contact& c) { return c.pointerId == input.Point.PointerId; });
        session->previous = Positions(*session);
        return;
    }
    Complete(session);
}

void ManipulationRecognizer::Complete(Session* session) {
    // The session leaves the list first: handlers may start new input.
    auto it = std::find_if(_sessions.begin(), _sessions.end(), [session](const auto& s) { return s.get() == session; });
    if (it == _sessions.end())
        return;
    std::unique_ptr<Session> ended = std::move(*it);
    _sessions.erase(it);
    // A press that never reached the threshold ends silently: Completed is raised only after
    // Started.
    if (!ended->started || !ended->element)
        return;
    ManipulationCompletedRoutedEventArgs e;
    Fill(e, *ended, Centroid(Positions(*ended)));
    Bubble(ended->element.data(), &UIElement::ManipulationCompleted, e);
}

} // namespace mq::platform
