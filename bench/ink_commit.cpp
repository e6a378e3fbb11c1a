// Dries one pen stroke onto a page that already holds many strokes, through
// the real ink surface in a shown page view, and times it from the pen's lift
// to the dry canvas repainted; and repaints a whole full page.
#include "bench/BenchInk.h"
#include "bench/InkFigures.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/RenderManager.h"
#include "platform/core/WaitFor.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace mq;

constexpr int PointsPerStroke = 60;
constexpr int Rounds = 15;

// A shown page with the ink surface, its view offscreen.
struct InkPage {
    platform::PageView view;
    platform::InkCanvas* canvas = nullptr;
    platform::CanvasVirtualControl* dry = nullptr;
    std::unique_ptr<RenderManager> surface;
    mq::bench::PaintCounter counter;

    InkPage() {
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(1920, 1080);
        view.show();
        view.centerOn(960, 540);
        platform::WaitFor(LoadedDrawingBook::CreateNewDrawingBook());
        canvas = new platform::InkCanvas;
        canvas->SetWidth(1920);
        canvas->SetHeight(1080);
        view.DrawingGrid()->Append(canvas);
        dry = new platform::CanvasVirtualControl(canvas);
        surface = std::make_unique<RenderManager>(canvas, dry);
        // The filter sits on the viewport because a scroll area's painting happens there. It must
        // be installed before the first WaitForScreen, which would otherwise wait for a count that
        // never rises.
        view.viewport()->installEventFilter(&counter);
        WaitForScreen();
    }

    // Runs the event loop until the screen shows the last change: a paint
    // has come, and a whole turn of the loop brings no other.
    void WaitForScreen() {
        // Only paints after this point count, so call it with a repaint still to come. If the last
        // change has already been painted and nothing else is due, the loop does not end.
        const int before = counter.paints;
        while (counter.paints == before)
            QApplication::processEvents();
        // Starting at -1 forces at least one extra turn. If the count is 8 and that turn makes it
        // 9, another turn follows; when it stays at 9 the loop ends. These turns are part of the
        // measured times.
        for (int last = -1; last != counter.paints;) {
            last = counter.paints;
            QApplication::processEvents();
        }
    }
};

} // namespace

double mq::bench::CommitMs(int strokesOnPage) {
    InkPage page;
    // MakeStrokes repeats its positions after 25 x 20 = 500 strokes, so 1,000 strokes lie in 2
    // layers and 10,000 in 20. A higher count makes the page denser, not more widely covered.
    page.surface->ReplaceStrokes(MakeStrokes(strokesOnPage, PointsPerStroke, 1));
    page.WaitForScreen();

    const QPointingDevice pen(QStringLiteral("bench pen"), 91, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    // Takes page coordinates and delivers the event before returning. The event refers to the pen
    // by pointer, so the device has to outlive each send.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF onView = page.view.PageToViewport(at);
        QTabletEvent event(type, &pen, onView, page.view.viewport()->mapToGlobal(onView), 0.5, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(page.view.viewport(), &event);
    };
    std::vector<double> costs;
    // The strokes stay on the page, so the last round starts with 14 more than the first. Each
    // begins 90 units further right and 20 lower, the last at (1460, 580), which keeps them from
    // being drawn over one another.
    for (int round = 0; round < Rounds; ++round) {
        const QPointF start(200 + round * 90, 300 + round * 20);
        send(QEvent::TabletPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 40; ++i)
            send(QEvent::TabletMove, start + QPointF(i * 2.0, 15 * std::sin(i * 0.3)), Qt::NoButton, Qt::LeftButton);
        // The wet stroke has to be on screen before the timer starts; otherwise its painting would
        // be counted as part of the drying.
        page.WaitForScreen();
        QElapsedTimer timer;
        timer.start();
        send(QEvent::TabletRelease, start + QPointF(80, 0), Qt::LeftButton, Qt::NoButton);
        page.WaitForScreen();
        costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    // Each InkPage creates a book of its own, and the benchmark makes several in one process, so
    // the loaded book is reset before the next figure.
    LoadedDrawingBook::ResetForTesting();
    // With 15 rounds this picks index 7, the eighth smallest time, so a few slow rounds do not
    // move the figure.
    std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
    return costs[costs.size() / 2];
}

double mq::bench::Redraw10kMs() {
    InkPage page;
    page.surface->ReplaceStrokes(MakeStrokes(10000, PointsPerStroke, 2));
    page.WaitForScreen();
    std::vector<double> costs;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Changes no stroke, so each of the five rounds repaints the same 10,000. The wait before
        // the loop keeps their first drawing out of the times.
        page.dry->Invalidate();
        page.WaitForScreen();
        costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    LoadedDrawingBook::ResetForTesting();
    std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
    return costs[costs.size() / 2];
}
