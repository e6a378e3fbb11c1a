#pragma once

#include "platform/ui/Canvas.h"
#include "platform/ui/PageView.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QString>
#include <QStringList>
#include <QTabletEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace mq::platform::testing {

// The tests' pen (pressure, hover) and touch screen.
inline QPointingDevice& TestStylus() {
    static QPointingDevice device(
        QStringLiteral("test stylus"), 91, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::Hover, 1, 3,
        QString(), QPointingDeviceUniqueId::fromNumericId(91));
    return device;
}

inline QPointingDevice* TestTouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

enum class Device { Mouse, Pen, Touch };
enum class Step { Press, Move, Release };

// For the names of parameterised cases.
inline std::string DeviceName(Device device) {
    switch (device) {
    case Device::Mouse:
        return "Mouse";
    case Device::Pen:
        return "Pen";
    case Device::Touch:
        return "Touch";
    }
    return {};
}

// One step of a contact at a viewport point: the left mouse button, the pen
// tip (pressure 0.5) or a finger of the touch screen.
inline void SendContact(QWidget* viewport, Device device, Step step, QPoint at, int touchId = 0) {
    switch (device) {
    case Device::Mouse:
        if (step == Step::Press)
            QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        else if (step == Step::Move)
            QTest::mouseMove(viewport, at);
        else
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        break;
    case Device::Pen: {
        const QEvent::Type type = step == Step::Press  ? QEvent::TabletPress
                                  : step == Step::Move ? QEvent::TabletMove
                                                       : QEvent::TabletRelease;
        QTabletEvent event(type, &TestStylus(), QPointF(at), viewport->mapToGlobal(QPointF(at)),
                           step == Step::Release ? 0 : 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                           step == Step::Move ? Qt::NoButton : Qt::LeftButton,
                           step == Step::Release ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(viewport, &event);
        break;
    }
    case Device::Touch:
        if (step == Step::Press)
            QTest::touchEvent(viewport, TestTouchScreen()).press(touchId, at);
        else if (step == Step::Move)
            QTest::touchEvent(viewport, TestTouchScreen()).move(touchId, at);
        else
            QTest::touchEvent(viewport, TestTouchScreen()).release(touchId, at);
        break;
    }
}

// A pen step sent to a window as the platform sends it: a tablet event, and
// when no widget takes it, the mouse event Qt makes of it for the pen's device.
inline void SendPenToWindow(QWindow* window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPointF global = window->mapToGlobal(QPointF(at));
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent tablet(type, &TestStylus(), QPointF(at), global, buttons ? 0.5 : 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                        button, buttons);
    QCoreApplication::sendEvent(window, &tablet);
    if (tablet.isAccepted())
        return;
    const QEvent::Type mouseType = type == QEvent::TabletPress     ? QEvent::MouseButtonPress
                                   : type == QEvent::TabletRelease ? QEvent::MouseButtonRelease
                                                                   : QEvent::MouseMove;
    QMouseEvent mouse(mouseType, QPointF(at), QPointF(at), global, button, buttons, Qt::NoModifier,
                      Qt::MouseEventSynthesizedByQt, &TestStylus());
    QCoreApplication::sendEvent(window, &mouse);
}

// A shown page view, unzoomed and unturned, with nothing on the grid.
class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<PageView>();
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->centerOn(400, 300);
    }

public:
    Canvas& Grid() const { return *view->DrawingGrid(); }
    QWidget* Viewport() const { return view->viewport(); }
    // Where a page point is on the viewport, in whole pixels as the devices report them.
    QPoint At(QPointF pagePoint) const { return view->PageToViewport(pagePoint).toPoint(); }

    template <typename T> T* Add(const QString& name, QRectF rect, UIElement* parent = nullptr) {
        auto* element = new T;
        element->setObjectName(name);
        element->SetCanvasLeft(rect.x());
        element->SetCanvasTop(rect.y());
        element->SetWidth(rect.width());
        element->SetHeight(rect.height());
        if (auto* canvas = qobject_cast<Canvas*>(parent ? parent : view->DrawingGrid()))
            canvas->Append(element);
        else
            element->setParentItem(parent);
        return element;
    }
    static SolidColorBrush Transparent() { return {Qt::transparent, 1}; }

    std::unique_ptr<PageView> view;
};

} // namespace mq::platform::testing

// Readable failures for the event logs the tests compare.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
