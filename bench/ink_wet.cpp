// Draws one long pen stroke through a shown page view, offscreen, and times
// each pen move well into the stroke, from the tablet event to the wet ink
// painted on the viewport.
#include "bench/BenchInk.h"
#include "bench/InkFigures.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Moves run from i = 1 to 2999 and those below Warmup are sent but not recorded, so 2,500 costs
// remain. Warmup must stay below Points, or the median would read an empty vector.
constexpr int Points = 3000;
constexpr int Warmup = 500;

// The path stays inside the 800 by 600 view: y lies within 300 plus or minus 150, and x grows by
// 0.2 per point, reaching 699.8 at i = 2999, just before fmod would wrap it back to 100.
QPointF PathAt(int i) {
    const double t = i * 0.05;
    return {100 + std::fmod(i * 0.2, 600), 300 + 120 * std::sin(t) + 30 * std::cos(t * 3.1)};
}

} // namespace

double mq::bench::WetPointUs() {
    using namespace mq::platform;

    PageView view;
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(800, 600);
    view.show();
    view.centerOn(400, 300);
    auto* canvas = new InkCanvas;
    view.DrawingGrid()->Append(canvas);
    InkDrawingAttributes attributes = canvas->InkPresenter().CopyDefaultDrawingAttributes();
    attributes.Size = {4, 4};
    canvas->InkPresenter().UpdateDefaultDrawingAttributes(attributes);
    // Lets the events queued by showing the view run before the paint counter is installed.
    QApplication::processEvents();

    mq::bench::PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    const QPointingDevice pen(QStringLiteral("bench pen"), 90, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    auto send = [&](QEvent::Type type, QPointF page, double pressure, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        const QPointF at = view.PageToViewport(page);
        QTabletEvent event(type, &pen, at, view.viewport()->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                           button, buttons);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };

    send(QEvent::TabletPress, PathAt(0), 0.5, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<double> costs;
    costs.reserve(Points);
    QElapsedTimer timer;
    for (int i = 1; i < Points; ++i) {
        // Read before the event is sent, so a paint made inside the send also counts and the loop
        // below ends at once.
        const int before = counter.paints;
        timer.start();
        send(QEvent::TabletMove, PathAt(i), 0.3 + 0.4 * std::abs(std::sin(i * 0.01)), Qt::NoButton, Qt::LeftButton);
        // Gives up after eight rounds, so a move that causes no paint cannot hang the run; its
        // time is still recorded.
        for (int round = 0; round < 8 && counter.paints == before; ++round)
            QApplication::processEvents();
        const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
        if (i >= Warmup)
            costs.push_back(us);
    }
    send(QEvent::TabletRelease, PathAt(Points - 1), 0, Qt::LeftButton, Qt::NoButton);

    QApplication::processEvents();
    // Only the middle element has to be in place: index 1250 of 2,500, the upper of the two middle
    // values.
    std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
    return costs[costs.size() / 2];
}
