// backdrop_ms: a BackDrop covering a shown 1920 x 1080 window over a page
// view, drawn again as it is when what lies beneath has changed.
#include "platform/ui/BackDrop.h"

#include "bench/BackDropBench.h"
#include "bench/BenchInk.h"
#include "platform/ink/InkRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QPainter>
#include <vector>

namespace mq::bench {

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Strokes = 1500;
constexpr int PointsPerStroke = 100;
constexpr int Runs = 40;

// A page picture with a ruled background and handwriting drawn through the
// stroke renderer, as the dry ink's tiles hold it.
QPixmap PagePicture() {
    QImage page(Width, Height, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient paper(0, 0, Width, Height);
    paper.setColorAt(0, QColor(250, 248, 240));
    paper.setColorAt(1, QColor(232, 238, 246));
    QPainter painter(&page);
    painter.fillRect(page.rect(), paper);
    painter.setPen(QPen(QColor(150, 180, 220), 1));
    for (int y = 60; y < Height; y += 36)
        painter.drawLine(0, y, Width, y);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::InkRenderer::DrawInk(painter, MakeStrokes(Strokes, PointsPerStroke, 7),
                                   platform::InkRenderer::OutlineCaching::UseOnly);
    painter.fillRect(QRect(1200, 200, 500, 320), QColor(240, 90, 60, 200));
    painter.end();
    return QPixmap::fromImage(page);
}

} // namespace

double MeasureBackDropRedrawMs() {
    QWidget window;
    window.resize(Width, Height);
    QGraphicsScene scene(0, 0, Width, Height);
    scene.addItem(new QGraphicsPixmapItem(PagePicture()));
    auto* view = new QGraphicsView(&scene, &window);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(0, 0, Width, Height);
    auto* backdrop = new platform::BackDrop(&window);
    backdrop->setGeometry(0, 0, Width, Height);
    backdrop->SetBlurAmount(10);
    window.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        backdrop->Redraw();
        backdrop->repaint();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    return Median(times);
}

} // namespace mq::bench
