#pragma once

#include "platform/input/Manipulation.h"
#include "platform/input/PointerInputConverter.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace mq::platform {

class PageView;
class UIElement;

// Turns the contacts pressed on an element that takes manipulations into
// ManipulationStarted, ManipulationDelta and ManipulationCompleted: one
// finger or a mouse drag translates, two fingers also scale and turn. A
// manipulation starts once a contact has moved StartThreshold viewport pixels;
// its first delta includes that first movement, so nothing lags the finger.
class ManipulationRecognizer {
public:
    static constexpr double StartThreshold = 4;

    explicit ManipulationRecognizer(PageView* view) : _view(view) {}
    ~ManipulationRecognizer();

    void Pressed(const PointerInput& input, UIElement* hit);
    void Moved(const PointerInput& input);
    // A release or a cancel.
    void Ended(const PointerInput& input);
    // Whether the pointer takes part in a manipulation that has started: it makes no tap or hold then.
    bool IsManipulating(quint32 pointerId) const;

private:
    struct Contact {
        quint32 pointerId;
        QPointF start;
        QPointF position;
    };
    struct Session {
        QPointer<UIElement> element;
        PointerDeviceType device;
        std::vector<Contact> contacts;
        QList<QPointF> previous;
        bool started = false;
        ManipulationDelta cumulative;
    };

    Session* SessionOf(quint32 pointerId);
    Session* SessionOn(const UIElement* element);
    void Remove(Session* session);
    void Complete(Session* session);
    static QList<QPointF> Positions(const Session& session);
    void Fill(ManipulationEventArgsBase& e, const Session& session, QPointF viewportPosition) const;

    PageView* _view;
    std::vector<std::unique_ptr<Session>> _sessions;
};

} // namespace mq::platform
