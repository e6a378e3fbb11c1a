/*
 * Turns the application's raw mouse, tablet and touch events into enter, move, press, release,
 * exit and cancel signals for single widgets. An application-wide event filter drops repeated
 * sightings of an event and passes the rest to Sample, which finds the trackers under the pointer,
 * compares them with those it was over before and emits the difference. The Contact entries, one
 * per pointer, hold the state between events; trackers register on construction and take
 * themselves out on destruction. Signals are emitted from within the filter, before the widget
 * handles the event, so the lists are copied before handlers run.
 */
#include "shell/Controls/PointerTracker.h"

#include <QApplication>
#include <QHash>
#include <QList>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWindow>
#include <algorithm>
#include <array>

namespace mq {

using platform::PointerDeviceType;

// Sees every pointer event of the application once, before any widget does,
// and tells each tracker what happens over its target. One per application.
class PointerTrackerHub : public QObject {
public:
    // Built with the first tracker, so the application object must exist by then. The application
    // owns the hub, and _hub is a QPointer, so it becomes null by itself once the application has
    // destroyed it.
    static PointerTrackerHub& Instance() {
        if (!_hub) {
            _hub = new PointerTrackerHub(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(_hub);
        }
        return *_hub;
    }
    // Does not create a hub: a tracker destroyed after the application gets null here instead of a
    // new filter on an application that is gone.
    static PointerTrackerHub* Existing() { return _hub; }

    void Add(PointerTracker* tracker) { _trackers.append(tracker); }
    // Runs from the tracker's destructor, so the tracker leaves without Exited or Canceled. The
    // contacts' lists are cleaned along with the registry, because Sample and the counting methods
    // read those.
    void Remove(PointerTracker* tracker) {
        _trackers.removeAll(tracker);
        for (Contact& c : _contacts) {
            c.Over.removeAll(tracker);
            c.Pressed.removeAll(tracker);
        }
    }
    // A hovering mouse or pen has a Contact as well, so it counts like a finger that is down: a
    // hovering mouse and one finger over the same target give 2.
    int PointersOver(const PointerTracker* tracker) const {
        return static_cast<int>(std::count_if(_contacts.begin(), _contacts.end(),
                                              [&](const Contact& c) { return c.Over.contains(tracker); }));
    }
    bool AnyInContact(const PointerTracker* tracker) const {
        return std::any_of(_contacts.begin(), _contacts.end(),
                           [&](const Contact& c) { return c.InContact && c.Over.contains(tracker); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using TrackerList = QList<QPointer<PointerTracker>>;
    enum class Kind { Press, Move, Release };

    // What is known of one pointer between events. Over holds the trackers told Entered and not
    // yet Exited; Pressed holds those the current press reached and that still await Released or
    // Canceled. Mouse and pen entries stay for the next hover, while a finger's entry is erased
    // when it lifts or is cancelled.
    struct Contact {
        quint32 PointerId = platform::MousePointerId;
        PointerDeviceType DeviceType = PointerDeviceType::Mouse;
        bool InContact = false;
        QPointF GlobalPosition;
        TrackerList Over;
        TrackerList Pressed;
    };

    // The same event reaches the window, then the widget Qt picks, then its
    // parents while nobody accepts it; only the first sight counts. Events
    // from the window system carry their time, which the copies keep; a
    // hand-made event without a time is copied up the parents one after the
    // other, so it is compared with the one before it only.
    struct EventKey {
        QEvent::Type Type = QEvent::None;
        quint64 Timestamp = 0;
        QPointF GlobalPosition;
        // Separates events that agree in type, time and position: the device for a pen, a hash
        // over all points for touch, 0 for the mouse.
        quint64 Points = 0;
        bool operator==(const EventKey&) const = default;
    };

    explicit PointerTrackerHub(QObject* parent) : QObject(parent) {}

    // Records the key and tells whether it was there already. The blank entries _recent starts
    // with have time 0, so they cannot match a timed key. Untimed events A, A, B, A give false,
    // true, false, false, as each one replaces _lastUntimed.
    bool SeenBefore(const EventKey& key) {
        if (key.Timestamp == 0) {
            const bool same = key == _lastUntimed;
            _lastUntimed = key;
            return same;
        }
        if (std::find(_recent.begin(), _recent.end(), key) != _recent.end())
            return true;
        _recent[_nextRecent] = key;
        // The oldest entry is overwritten next: after index 7 comes (7 + 1) % 8 = 0.
        _nextRecent = (_nextRecent + 1) % _recent.size();
        return false;
    }

    bool AnyTouchOrPenInContact() const {
        return std::any_of(_contacts.begin(), _contacts.end(),
                           [](const Contact& c) { return c.InContact && c.DeviceType != PointerDeviceType::Mouse; });
    }

    // The type fills the upper 32 bits and the id the lower, so equal ids of different device
    // types stay apart. A type of value 2 with id 5 gives 2 * 4294967296 + 5 = 8589934597.
    static quint64 ContactKey(PointerDeviceType type, quint32 id) { return (static_cast<quint64>(type) << 32) | id; }

    // Gives a pen the same id each time it comes back, by its own unique id if it reports one,
    // else by the device's system id. Entries are not removed, so the map's size is the next free
    // offset: the first pen gets the base, the second the base plus 1. Events without a device
    // share the key -1.
    quint32 PenId(const QPointingDevice* device) {
        const qint64 key =
            !device ? -1 : (device->uniqueId().isValid() ? device->uniqueId().numericId() : device->systemId());
        auto it = _penIds.find(key);
        if (it == _penIds.end())
            it = _penIds.insert(key, platform::PenPointerIdBase + static_cast<quint32>(_penIds.size()));
        return it.value();
    }

    // The widget under a global point, within the window the event came to;
    // an open popup or modal dialog keeps everything outside it from being hit.
    static QWidget* WidgetUnder(QObject* receiver, const QPointF& global) {
        QWidget* top = nullptr;
        if (auto* w = qobject_cast<QWidget*>(receiver)) {
            top = w->window();
        } else if (auto* window = qobject_cast<QWindow*>(receiver)) {
            // The event may have come to the native window rather than to a widget; the top-level
            // widget owning that window is then looked up by its handle. Without a match nothing
            // is hit.
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget* t : tops) {
                if (t->windowHandle() == window) {
                    top = t;
                    break;
                }
            }
        }
        if (!top || !top->isVisible())
            return nullptr;
        const QPoint local = top->mapFromGlobal(global.toPoint());
        // A mouse with a button held still reports to its window from outside it. Returning null
        // there makes Sample send Exited to whatever the pointer was over.
        if (!top->rect().contains(local))
            return nullptr;
        // childAt finds only children, so on the window's bare surface it gives null and the
        // window itself is the hit.
        QWidget* hit = top->childAt(local);
        if (!hit)
            hit = top;
        if (QWidget* popup = QApplication::activePopupWidget(); popup && popup != hit && !popup->isAncestorOf(hit))
            return nullptr;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->window() != hit->window())
            return nullptr;
        return hit;
    }

    // A target counts when it is the hit widget or one of its ancestors, so nested targets are all
    // reported and a child widget does not hide the pointer from its parent's tracker. The result
    // is a copy, which stays iterable when a handler creates or destroys trackers.
    TrackerList TrackersAt(QWidget* hit) {
        TrackerList result;
        _trackers.removeAll(nullptr);
        if (!hit)
            return result;
        for (const auto& t : _trackers) {
            QWidget* target = t ? t->Target() : nullptr;
            if (target && target->isVisible() && (target == hit || target->isAncestorOf(hit)))
                result.append(t);
        }
        return result;
    }

    // The contact flag is passed in, because Entered during a mouse press must still say false
    // while the Contact already says true. Position keeps its default when the target is gone.
    static TrackedPointer Describe(const Contact& c, const PointerTracker* tracker, bool inContact) {
        TrackedPointer p;
        p.PointerId = c.PointerId;
        p.DeviceType = c.DeviceType;
        p.IsInContact = inContact;
        p.GlobalPosition = c.GlobalPosition;
        if (QWidget* target = tracker ? tracker->Target() : nullptr)
            p.Position = target->mapFromGlobal(c.GlobalPosition);
        return p;
    }

    void Sample(QObject* receiver, PointerDeviceType type, quint32 id, const QPointF& global, Kind kind,
                bool inContact);
    void ExitAll(Contact& c, bool inContact);
    void CancelContact(Contact& c);
    void DropTarget(QWidget* gone, bool wholeWindow);

    static inline QPointer<PointerTrackerHub> _hub;
    TrackerList _trackers;
    QHash<quint64, Contact> _contacts;
    QHash<qint64, quint32> _penIds;
    std::array<EventKey, 8> _recent{};
    std::size_t _nextRecent = 0;
    EventKey _lastUntimed;
};

// Updates one pointer and emits in a fixed order: Exited for targets left, Entered for new ones,
// then the signal of the kind itself. A mouse moving from A to B gives A Exited, B Entered, B
// Moved.
void PointerTrackerHub::Sample(QObject* receiver, PointerDeviceType type, quint32 id, const QPointF& global, Kind kind,
                               bool inContact) {
    const quint64 key = ContactKey(type, id);
    // Creates the entry the first time this pointer is seen.
    Contact& c = _contacts[key];
    c.PointerId = id;
    c.DeviceType = type;
    c.GlobalPosition = global;
    // A pen or finger lands in contact; a mouse was hovering before its button went down.
    const bool landing = kind == Kind::Press && type != PointerDeviceType::Mouse;
    c.InContact = kind == Kind::Press ? true : (kind == Kind::Release ? false : inContact);

    const TrackerList under = TrackersAt(WidgetUnder(receiver, global));
    // Iterated in place of c.Over, which the loop shrinks. Over is changed before each signal, so
    // a handler asking PointersOver gets the new count.
    const TrackerList before = c.Over;
    // The flag for Entered and Exited. A finger landing on a target gives Entered and Pressed both
    // in contact; a mouse pressed there without an earlier move gives Entered out of contact, then
    // Pressed in contact. ToolbarButtonPress relies on this to tell a landing or sliding contact
    // from a hover.
    const bool movingInContact = kind == Kind::Press ? landing : c.InContact;
    for (const auto& t : before) {
        if (t && !under.contains(t)) {
            c.Over.removeAll(t);
            emit t->Exited(Describe(c, t, movingInContact));
        }
    }
    for (const auto& t : under) {
        if (t && !c.Over.contains(t)) {
            c.Over.append(t);
            emit t->Entered(Describe(c, t, movingInContact));
        }
    }

    switch (kind) {
    case Kind::Press:
        // Stored before the signals, so that DropTarget finds the press if a handler hides the
        // target.
        c.Pressed = under;
        for (const auto& t : under)
            if (t)
                emit t->Pressed(Describe(c, t, true));
        break;
    case Kind::Move:
        for (const auto& t : under)
            if (t)
                emit t->Moved(Describe(c, t, c.InContact));
        break;
    case Kind::Release: {
        // Both the targets under the pointer and those that saw the press are told. Pressed on A
        // and lifted over B, the contact gives Released to B and to A, and to a target that is
        // both just once.
        TrackerList told = under;
        for (const auto& t : c.Pressed)
            if (!told.contains(t))
                told.append(t);
        // Cleared before the signals, so a target hidden by its Released handler does not get
        // Canceled as well.
        c.Pressed.clear();
        for (const auto& t : told)
            if (t)
                emit t->Released(Describe(c, t, false));
        // A lifted finger is gone; a pen or mouse hovers on.
        if (type == PointerDeviceType::Touch) {
            auto it = _contacts.find(key);
            if (it != _contacts.end()) {
                // ExitAll reads the position and type from the entry, so it must run before the
                // erase. A finger lifted on a target thus ends with Released, then Exited.
                ExitAll(*it, false);
                _contacts.erase(it);
            }
        }
        break;
    }
    }
}

// Empties Over before the signals, so handlers already find the pointer gone. The entry itself
// stays; the caller decides whether to erase it.
void PointerTrackerHub::ExitAll(Contact& c, bool inContact) {
    const TrackerList over = c.Over;
    c.Over.clear();
    for (const auto& t : over)
        if (t)
            emit t->Exited(Describe(c, t, inContact));
}

// Ends a press without a release. Over is left alone, so callers follow with ExitAll, and targets
// hear Canceled before Exited. For a pen that only hovers Pressed is empty and nothing is emitted.
void PointerTrackerHub::CancelContact(Contact& c) {
    const TrackerList pressed = c.Pressed;
    c.Pressed.clear();
    c.InContact = false;
    for (const auto& t : pressed)
        if (t)
            emit t->Canceled(Describe(c, t, false));
}

// Takes targets out of all contacts when they can no longer be used: those in the whole window
// gone, or gone itself and its descendants. InContact stays as it is, since the button or finger
// may still be down. A target already told is out of the lists, so the Hide events of its children
// do not tell it twice.
void PointerTrackerHub::DropTarget(QWidget* gone, bool wholeWindow) {
    auto affected = [&](const QPointer<PointerTracker>& t) {
        QWidget* target = t ? t->Target() : nullptr;
        if (!target)
            return false;
        return wholeWindow ? target->window() == gone : (target == gone || gone->isAncestorOf(target));
    };
    for (Contact& c : _contacts) {
        const TrackerList pressed = c.Pressed;
        for (const auto& t : pressed) {
            if (affected(t)) {
                c.Pressed.removeAll(t);
                emit t->Canceled(Describe(c, t, false));
            }
        }
        const TrackerList over = c.Over;
        for (const auto& t : over) {
            if (affected(t)) {
                c.Over.removeAll(t);
                emit t->Exited(Describe(c, t, false));
            }
        }
    }
}

// Returns false in every case: the hub only watches, and the event goes on to its receiver.
// Pointer events sent to objects other than windows and widgets are passed over.
bool PointerTrackerHub::eventFilter(QObject* watched, QEvent* event) {
    const bool fromWindowOrWidget = watched->isWindowType() || watched->isWidgetType();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        if (!fromWindowOrWidget)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        // Qt makes mouse events from unhandled touch and pen input; the contact was already counted.
        // Qt marks them with the touch or pen device, or, for the move that
        // brings the cursor to a new contact, as made up while that contact is down.
        const QPointingDevice* device = e->pointingDevice();
        if (device && device->type() != QInputDevice::DeviceType::Mouse &&
            device->type() != QInputDevice::DeviceType::TouchPad)
            break;
        if (e->source() != Qt::MouseEventNotSynthesized && AnyTouchOrPenInContact())
            break;
        if (SeenBefore({event->type(), e->timestamp(), e->globalPosition(), 0}))
            break;
        const Kind kind = event->type() == QEvent::MouseButtonPress
                              ? Kind::Press
                              : (event->type() == QEvent::MouseButtonRelease ? Kind::Release : Kind::Move);
        // A second button going down or one of two coming up changes no contact.
        if (kind == Kind::Press && (e->buttons() & ~e->button()) != Qt::NoButton)
            break;
        if (kind == Kind::Release && e->buttons() != Qt::NoButton)
            break;
        Sample(watched, PointerDeviceType::Mouse, platform::MousePointerId, e->globalPosition(), kind,
               e->buttons() != Qt::NoButton);
        break;
    }
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove: {
        if (!fromWindowOrWidget)
            break;
        auto* e = static_cast<QTabletEvent*>(event);
        // Two pens reporting the same position at the same time must not pass for one event.
        const auto deviceKey = static_cast<quint64>(e->pointingDevice() ? e->pointingDevice()->systemId() : -1);
        if (SeenBefore({event->type(), e->timestamp(), e->globalPosition(), deviceKey}))
            break;
        const Kind kind = event->type() == QEvent::TabletPress
                              ? Kind::Press
                              : (event->type() == QEvent::TabletRelease ? Kind::Release : Kind::Move);
        // Used for moves only; for a press or release Sample sets the contact state from the kind.
        const bool touching = (e->buttons() & Qt::LeftButton) || e->pressure() > 0;
        Sample(watched, PointerDeviceType::Pen, PenId(e->pointingDevice()), e->globalPosition(), kind, touching);
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        if (!fromWindowOrWidget)
            break;
        auto* e = static_cast<QTouchEvent*>(event);
        const auto& points = e->points();
        if (points.isEmpty())
            break;
        quint64 pointsKey = 0;
        // Mixes id, position and state of every point, so two updates with the same time and the
        // same first point still differ when only a second finger moved.
        for (const QEventPoint& point : points)
            pointsKey = pointsKey * 1000003u ^ qHash(point.id()) ^ (qHash(point.globalPosition().x()) << 1) ^
                        (qHash(point.globalPosition().y()) << 2) ^ (static_cast<quint64>(point.state()) << 3);
        if (SeenBefore({event->type(), e->timestamp(), points.first().globalPosition(), pointsKey}))
            break;
        for (const QEventPoint& point : points) {
            // The low 16 bits keep touch ids within 65536 numbers from the base: point id 65537
            // becomes base + 1.
            const quint32 id = platform::TouchPointerIdBase + (static_cast<quint32>(point.id()) & 0xFFFF);
            switch (point.state()) {
            case QEventPoint::Pressed:
                Sample(watched, PointerDeviceType::Touch, id, point.globalPosition(), Kind::Press, true);
                break;
            case QEventPoint::Released:
                Sample(watched, PointerDeviceType::Touch, id, point.globalPosition(), Kind::Release, false);
                break;
            case QEventPoint::Updated:
                Sample(watched, PointerDeviceType::Touch, id, point.globalPosition(), Kind::Move, true);
                break;
            // A finger that did not move in this update has nothing to report, so of two fingers
            // only the moving one is sampled.
            default:
                break;
            }
        }
        break;
    }
    case QEvent::TouchCancel: {
        if (!fromWindowOrWidget)
            break;
        // Every finger is ended, whatever the event lists. The copies of the event that reach
        // other receivers find no touch contact left, so this needs no SeenBefore.
        for (auto it = _contacts.begin(); it != _contacts.end();) {
            if (it->DeviceType == PointerDeviceType::Touch) {
                CancelContact(*it);
                ExitAll(*it, false);
                // erase returns the following entry, so the iterator is advanced only in the other
                // branch.
                it = _contacts.erase(it);
            } else {
                ++it;
            }
        }
        break;
    }
    case QEvent::Leave:
        // Only the window's own leave says the mouse is gone; widgets get
        // leaves for every crossing Qt sees.
        if (watched->isWindowType()) {
            auto it = _contacts.find(ContactKey(PointerDeviceType::Mouse, platform::MousePointerId));
            // A mouse with a button held keeps sending moves from outside the window, and Sample
            // handles the exit from those.
            if (it != _contacts.end() && !it->InContact)
                ExitAll(*it, false);
        }
        break;
    // Qt sends this to the application object, so the receiver is not checked. The entries are
    // kept, and a pen coming back is Entered anew.
    case QEvent::TabletLeaveProximity:
        for (Contact& c : _contacts) {
            if (c.DeviceType == PointerDeviceType::Pen) {
                CancelContact(c);
                ExitAll(c, false);
            }
        }
        break;
    // A hidden widget gets no more pointer events, so its press and hover have to be ended here.
    case QEvent::Hide:
        if (auto* w = qobject_cast<QWidget*>(watched))
            DropTarget(w, false);
        break;
    // A modal dialog has opened over this window; releases and leaves may no longer reach it, so
    // all its targets are let go at once.
    case QEvent::WindowBlocked:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
            DropTarget(w, true);
        break;
    default:
        break;
    }
    return false;
}

// Being a child of the target, the tracker is deleted with it, and the destructor then unregisters
// it.
PointerTracker::PointerTracker(QWidget* target) : QObject(target), _target(target) {
    PointerTrackerHub::Instance().Add(this);
}

PointerTracker::~PointerTracker() {
    if (PointerTrackerHub* hub = PointerTrackerHub::Existing())
        hub->Remove(this);
}

int PointerTracker::PointersOver() const {
    const PointerTrackerHub* hub = PointerTrackerHub::Existing();
    return hub ? hub->PointersOver(this) : 0;
}

bool PointerTracker::AnyInContact() const {
    const PointerTrackerHub* hub = PointerTrackerHub::Existing();
    return hub && hub->AnyInContact(this);
}

} // namespace mq
