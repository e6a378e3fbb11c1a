#pragma once

#include "platform/input/PointerInputConverter.h"
#include "platform/ui/ManipulationRecognizer.h"
#include "platform/ui/PointerRoutedEventArgs.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <unordered_map>

namespace mq::platform {

class PageView;
class UIElement;

// Sees every pointer input of a view before the element tree does, in the
// order the interceptors were added. The ink presenter is one: it takes the
// contacts it inks. Returning true consumes the input; a pointer pressed in
// the element tree whose input is consumed later gets PointerCanceled there,
// so no element is left waiting for a release.
class PointerInputInterceptor {
public:
    virtual ~PointerInputInterceptor() = default;
    // input.Point is in viewport coordinates (PageView::PointRelativeTo maps
    // it); hit is the element the router would route it to, or nullptr.
    virtual bool InterceptPointerInput(const PointerInput& input, UIElement* hit) = 0;
};

// Routes pointer inputs through the element tree of one view: hit testing,
// capture, bubbling with Handled, entered and exited, and the gestures
// (Tapped, DoubleTapped, RightTapped, Holding) and manipulations.
class PointerRouter : public QObject {
    Q_OBJECT
public:
    // Gesture limits, in viewport pixels and milliseconds.
    static constexpr double TapSlop = 8;
    static constexpr double DoubleTapSlop = 16;
    static constexpr int TapTime = 500;
    static constexpr int DoubleTapTime = 500;
    static constexpr int HoldTime = 800;

    explicit PointerRouter(PageView* view);
    ~PointerRouter() override;

    void Route(const PointerInput& input);

    // The element a press lands on captures the pointer until its release,
    // unless a handler captured it elsewhere first. On by default.
    bool CapturesOnPress() const { return _capturesOnPress; }
    void SetCapturesOnPress(bool value) { _capturesOnPress = value; }

    bool Capture(UIElement* element, quint32 pointerId);
    void ReleaseCapture(UIElement* element, quint32 pointerId);
    QList<quint32> CapturesOf(const UIElement* element) const;
    UIElement* CapturedElement(quint32 pointerId) const;
    bool IsPressed(quint32 pointerId) const;

    void AddInterceptor(PointerInputInterceptor* interceptor);
    void RemoveInterceptor(PointerInputInterceptor* interceptor);

    // Cancels every pointer that is down, as when the view goes away.
    void CancelAll();

signals:
    // A DoubleTapped that no element handled, or one on no element at all;
    // position in viewport coordinates.
    void DoubleTappedUnhandled(QPointF position);

private:
    struct PointerState;

    PointerState& StateOf(const PointerInput& input);
    void Pressed(const PointerInput& input, UIElement* hit);
    void Moved(const PointerInput& input, UIElement* hit);
    void Released(const PointerInput& input, UIElement* hit);
    void Canceled(const PointerInput& input);
    void Left(const PointerInput& input);
    void Consumed(const PointerInput& input);

    void RaiseBubbling(UIElement* origin, RoutedEvent event, PointerRoutedEventArgs& e);
    // Whether a handler marked the event handled.
    bool Raise(UIElement* origin, RoutedEvent event, const PointerInput& input,
               HoldingState holding = HoldingState::Started);
    void UpdateOver(PointerState& state, UIElement* hit, const PointerInput& input);
    void LoseCapture(PointerState& state, const PointerInput& input);
    void RaiseTap(PointerState& state, const PointerInput& input, UIElement* hit);
    void HoldTimedOut(quint32 pointerId);
    void StopHolding(PointerState& state, const PointerInput& input, HoldingState how);

    PageView* _view;
    bool _capturesOnPress = true;
    QList<PointerInputInterceptor*> _interceptors;
    std::unordered_map<quint32, std::unique_ptr<PointerState>> _pointers;
    QElapsedTimer _clock;
    ManipulationRecognizer _manipulations;

    struct LastTap {
        bool valid = false;
        quint32 pointerId = 0;
        PointerDeviceType device = PointerDeviceType::Mouse;
        QPointF position;
        qint64 time = 0;
    } _lastTap;
};

} // namespace mq::platform
