#pragma once

#include "book/BuildInfo.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/input/PointerInputConverter.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/Shapes.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace mq::testing {

// A stroke along a straight line, a point every `spacing` units, each point
// with its own pressure, tilt and time stamp so a copied one can be told apart.
inline platform::InkStrokePtr LineStroke(QPointF from, QPointF to, double spacing,
                                         platform::InkDrawingAttributes attributes = {},
                                         QTransform transform = QTransform()) {
    const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    const int steps = std::max(1, static_cast<int>(std::ceil(length / spacing)));
    QList<platform::InkPoint> points;
    for (int k = 0; k <= steps; ++k) {
        platform::InkPoint point;
        point.Position = from + (to - from) * (double(k) / steps);
        point.Pressure = 0.2f + 0.6f * float(k) / float(steps);
        point.TiltX = float(k % 40);
        point.TiltY = -float(k % 30);
        point.Timestamp = 1000 + 8000 * std::uint64_t(k);
        points.append(point);
    }
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(attributes);
    return builder.CreateStrokeFromInkPoints(points, transform);
}

inline double DistanceTo(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Applies what the eraser reports as the ink surface does: exactly the
// reported strokes go, the pieces come last.
inline void ApplyErased(platform::InkStrokeContainer& container, const StrokesErasedEventArgs& args) {
    std::unordered_set<const platform::InkStroke*> erased;
    for (const platform::InkStrokePtr& stroke : args.ErasedStrokes)
        erased.insert(stroke.get());
    for (const platform::InkStrokePtr& stroke : container.GetStrokes())
        stroke->SetSelected(erased.contains(stroke.get()));
    container.DeleteSelected();
    container.AddStrokes(args.AddedStrokes);
}

inline QPointingDevice& EraserStylus() {
    static QPointingDevice device(
        QStringLiteral("eraser test stylus"), 181, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::Hover, 1, 3,
        QString(), QPointingDeviceUniqueId::fromNumericId(181));
    return device;
}

inline QPointingDevice* EraserTouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

enum class Input { MouseLeft, MouseRight, Pen, Touch };

// A shown page with an ink canvas whose presenter leaves every contact
// unprocessed (as the pen tool sets it for the eraser), the eraser's outline
// above it, and an eraser over a container that the fixture applies the
// reported changes to. The stroke eraser tool is chosen.
class EraserTest : public platform::testing::PageViewTest {
protected:
    void SetUp() override {
        PageViewTest::SetUp();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
        PointEraser::IsErasingWithPenOrMouse = false;
        PointEraser::EraserRect = {};
        inkCanvas = Add<platform::InkCanvas>(QStringLiteral("ink"), {0, 0, 1920, 1080});
        Presenter().SetInputDeviceTypes(platform::CoreInputDeviceTypes::Touch | platform::CoreInputDeviceTypes::Pen |
                                        platform::CoreInputDeviceTypes::Mouse);
        Presenter().InputProcessingConfiguration().Mode = platform::InkInputProcessingMode::None;
        ellipse = Add<platform::Ellipse>(QStringLiteral("eraser"), {0, 0, 60, 60});
        ellipse->SetIsHitTestVisible(false);
        ellipse->SetVisibility(platform::Visibility::Collapsed);
        platform::PointerInputConverter::SetContactSizeSourceForTesting([this](const QEventPoint& point) {
            const auto found = contactSizes.find(point.id());
            return found == contactSizes.end() ? QSizeF() : found->second;
        });
        Make();
        eraser->ToolSelected(Tools::StrokeEraser, {});
    }

    void TearDown() override {
        eraser.reset();
        platform::PointerInputConverter::SetContactSizeSourceForTesting({});
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
    }

    void Make() {
        eraser = std::make_unique<PointEraser>(inkCanvas, container, ellipse);
        QObject::connect(eraser.get(), &PointEraser::StrokesErased,
                         [this](QObject* sender, const StrokesErasedEventArgs& args) {
                             EXPECT_EQ(sender, eraser.get());
                             erasedEvents.push_back(args);
                             log << QStringLiteral("erased");
                             ApplyErased(container, args);
                         });
        QObject::connect(eraser.get(), &PointEraser::OnRecordInkStrokeState,
                         [this](QObject* sender, const StrokesErasedEventArgs& args) {
                             EXPECT_EQ(sender, nullptr);
                             EXPECT_TRUE(args.AddedStrokes.isEmpty() && args.ErasedStrokes.isEmpty());
                             log << QStringLiteral("record");
                         });
        QObject::connect(eraser.get(), &PointEraser::OnErasingEnded, [this](QObject* sender) {
            EXPECT_EQ(sender, eraser.get());
            log << QStringLiteral("ended");
        });
        eraser->OnPalmEraserStarted = [this] { log << QStringLiteral("started"); };
        eraser->OnPalmEraserStopped = [this] { log << QStringLiteral("stopped"); };
    }

    platform::InkPresenter& Presenter() const { return inkCanvas->InkPresenter(); }

    // One step of a contact; the tablet event types stand for press, move and
    // release of every device. Pen positions are exact, the others whole pixels.
    void Contact(Input input, QEvent::Type type, QPointF pagePoint, int touchId = 0) {
        const QPoint at = At(pagePoint);
        switch (input) {
        case Input::MouseLeft:
        case Input::MouseRight: {
            const Qt::MouseButton button = input == Input::MouseRight ? Qt::RightButton : Qt::LeftButton;
            if (type == QEvent::TabletPress)
                QTest::mousePress(Viewport(), button, {}, at);
            else if (type == QEvent::TabletMove)
                QTest::mouseMove(Viewport(), at);
            else
                QTest::mouseRelease(Viewport(), button, {}, at);
            break;
        }
        case Input::Pen: {
            const QPointF exact = view->PageToViewport(pagePoint);
            const bool release = type == QEvent::TabletRelease;
            QTabletEvent event(type, &EraserStylus(), exact, Viewport()->mapToGlobal(exact), release ? 0 : 0.5, 0, 0, 0,
                               0, 0, Qt::NoModifier, type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                               release ? Qt::NoButton : Qt::LeftButton);
            QCoreApplication::sendEvent(Viewport(), &event);
            break;
        }
        case Input::Touch:
            if (type == QEvent::TabletPress)
                QTest::touchEvent(Viewport(), EraserTouchScreen()).press(touchId, at);
            else if (type == QEvent::TabletMove)
                QTest::touchEvent(Viewport(), EraserTouchScreen()).move(touchId, at);
            else
                QTest::touchEvent(Viewport(), EraserTouchScreen()).release(touchId, at);
            break;
        }
    }

    // Presses at the first point, moves through the others and releases at the last.
    void Drag(Input input, const std::vector<QPointF>& pagePoints, int touchId = 0) {
        Contact(input, QEvent::TabletPress, pagePoints.front(), touchId);
        for (std::size_t k = 1; k < pagePoints.size(); ++k)
            Contact(input, QEvent::TabletMove, pagePoints[k], touchId);
        Contact(input, QEvent::TabletRelease, pagePoints.back(), touchId);
    }

    // The view is told the touches are cancelled; the application, which
    // knows nothing of it, is then told they were lifted (the view has
    // forgotten them by then), so the next test's touches start afresh.
    void CancelTouches(std::initializer_list<int> touchIds) {
        QTouchEvent cancel(QEvent::TouchCancel, EraserTouchScreen());
        QCoreApplication::sendEvent(Viewport(), &cancel);
        for (int id : touchIds)
            QTest::touchEvent(Viewport(), EraserTouchScreen()).release(id, QPoint(1, 1));
    }

    void PenLeavesProximity(QPointF pagePoint) {
        const QPointF at = view->PageToViewport(pagePoint);
        QTabletEvent leave(QEvent::TabletLeaveProximity, &EraserStylus(), at, Viewport()->mapToGlobal(at), 0, 0, 0, 0,
                           0, 0, Qt::NoModifier, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::sendEvent(qApp, &leave);
    }

    // The log without the erase steps in between.
    QStringList Callbacks() const {
        QStringList callbacks = log;
        callbacks.removeAll(QStringLiteral("erased"));
        return callbacks;
    }

    platform::InkCanvas* inkCanvas = nullptr;
    platform::Ellipse* ellipse = nullptr;
    platform::InkStrokeContainer container;
    std::unique_ptr<PointEraser> eraser;
    std::vector<StrokesErasedEventArgs> erasedEvents;
    QStringList log;
    // Contact sizes of touch points by id, in device-independent pixels.
    std::map<int, QSizeF> contactSizes;
};

} // namespace mq::testing
