#pragma once

// The real main page in a shown 1600 x 900 window, offscreen, over the
// working folder of the run, with the open book loaded as the application
// loads it; and the pen, as synthetic tablet events through the page view.
#include "bench/BenchInk.h"
#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/WaitFor.h"
#include "platform/ui/PageView.h"
#include "platform/ui/UIElement.h"
#include "shell/MainPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

namespace mq::bench {

class MainPageBench {
public:
    QWidget window;
    MainPage* page = nullptr;
    PaintCounter paints;

    // Loads the working folder's book and shows it.
    MainPageBench() {
        platform::WaitFor(LoadedDrawingBook::Initialize());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new MainPage(&window);
        layout->addWidget(page);
        window.resize(1600, 900);
        Viewport()->installEventFilter(&paints);
        bool loaded = false;
        QObject::connect(page, &MainPage::Loaded, &window, [&loaded] { loaded = true; });
        window.show();
        QElapsedTimer limit;
        limit.start();
        while (!loaded && limit.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!loaded)
            std::fprintf(stderr, "the main page never finished loading\n");
        Idle();
    }

    ~MainPageBench() {
        Idle();
        delete page;
        page = nullptr;
        platform::WaitFor(DrawingPersistence::Queue().Drain());
        QCoreApplication::processEvents();
    }

    QWidget* Viewport() const { return page->MyScrollViewer->viewport(); }
    int StrokesOnSurface() const { return static_cast<int>(page->RenderManager->InkContainer.Count()); }

    // Runs the event loop until the screen shows the last change: a paint
    // has come after `before`, and a whole turn of the loop brings no other.
    void WaitForScreen(int before) {
        WaitUntil([&] { return paints.paints != before; });
        for (int last = -1; last != paints.paints;) {
            last = paints.paints;
            QCoreApplication::processEvents();
        }
    }

    // Runs the event loop until a paint has begun with `shows` holding, and
    // then until a whole turn of the loop brings no other paint.
    void WaitForShown(std::function<bool()> shows) {
        paints.showing = 0;
        paints.Shows = std::move(shows);
        if (!WaitUntil([this] { return paints.showing > 0; }))
            std::fprintf(stderr, "the change never reached the screen\n");
        paints.Shows = nullptr;
        for (int last = -1; last != paints.paints;) {
            last = paints.paints;
            QCoreApplication::processEvents();
        }
    }

    // Runs the event loop until `done` holds (or a minute has gone).
    // It sleeps between events, so the wait itself costs the UI thread no CPU.
    template <typename Condition> static bool WaitUntil(Condition done) {
        QTimer wake;
        wake.start(50);
        QElapsedTimer limit;
        limit.start();
        while (!done() && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    }

    // Everything the page started has run: item records applied, the page's
    // operations ended, every queued write done.
    void Idle() {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        platform::WaitFor(page->ImageEditor->WaitForStateChanges());
        platform::WaitFor(WaitForPageOperations());
        platform::WaitFor(DrawingPersistence::Queue().Drain());
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // The book's record of the displayed page's thumbnail, to see when a new one has landed.
    qint64 ThumbnailKey() const {
        const DrawingPagePtr shown = page->DrawingBook ? page->DrawingBook->AccessPage(page->CurrentPage->Id) : nullptr;
        return shown ? shown->Thumbnail().cacheKey() : 0;
    }

    // One step of the pen (or its eraser end) at a page point.
    void Pen(QEvent::Type type, const platform::InkPoint& at, bool eraser = false) {
        const QPointF onView = page->MyScrollViewer->PageToViewport(at.Position);
        const bool release = type == QEvent::TabletRelease;
        QTabletEvent event(type, eraser ? &EraserEnd() : &PenTip(), onView, Viewport()->mapToGlobal(onView),
                           release ? 0 : at.Pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                           type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                           release ? Qt::NoButton : Qt::LeftButton);
        event.setTimestamp(static_cast<quint64>(at.Timestamp / 1000));
        QCoreApplication::sendEvent(Viewport(), &event);
    }

    // Presses and moves along the points, up to the last one, and lets the
    // wet ink reach the screen; the lift is the caller's, to time it.
    void PenDown(const QList<platform::InkPoint>& points, bool eraser = false) {
        Pen(QEvent::TabletPress, points.front(), eraser);
        for (qsizetype i = 1; i < points.size(); ++i)
            Pen(QEvent::TabletMove, points[i], eraser);
        WaitForScreen(paints.paints - 1);
    }

    void PenUp(const QList<platform::InkPoint>& points, bool eraser = false) {
        Pen(QEvent::TabletRelease, points.back(), eraser);
    }

private:
    QCoro::Task<void> WaitForPageOperations() { auto turn = co_await page->PageOperations.Lock(); }

    static QPointingDevice& PenTip() {
        static QPointingDevice device(QStringLiteral("bench pen"), 91, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Pen,
                                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
                                      QString(), QPointingDeviceUniqueId::fromNumericId(91));
        return device;
    }
    static QPointingDevice& EraserEnd() {
        static QPointingDevice device(QStringLiteral("bench pen eraser"), 92, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Eraser,
                                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
                                      QString(), QPointingDeviceUniqueId::fromNumericId(91));
        return device;
    }
};

// Writes a book of `pages` pages of `strokes` strokes of handwriting into
// the working folder, as the application leaves it, for a MainPageBench to load.
inline void WriteWorkingBook(int pages, int strokes, int pointsPerStroke) {
    platform::WaitFor(WriteBook(MakeBook(pages, strokes, pointsPerStroke)));
    platform::WaitFor(DrawingPersistence::Queue().Drain());
}

} // namespace mq::bench
