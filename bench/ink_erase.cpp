// Moves the point eraser along a row of handwriting on a full page, through
// the real eraser and ink surface: each move is one erase step (the
// container's polygon and line tests, the cuts at the circle) and the
// surface applying what the step reports. The redraw that follows runs later
// in the event loop and is not counted.
#include "bench/BenchInk.h"
#include "bench/InkFigures.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/core/WaitFor.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/PageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace mq;

constexpr int Strokes = 5000;
constexpr int PointsPerStroke = 100;
constexpr int Rounds = 2;
// Along the middle of the fourth row of cells, across the middle half of
// the page, a move every 8 page units.
constexpr double RowY = 3.5 * mq::bench::CellHeight;
constexpr double FromX = 480;
constexpr double ToX = 1440;
constexpr double Step = 8;

} // namespace

double mq::bench::EraseMoveUs() {
    platform::WaitFor(LoadedDrawingBook::CreateNewDrawingBook());
    platform::PageView view;
    view.resize(1920, 1080);
    view.show();
    auto* canvas = new platform::InkCanvas;
    view.DrawingGrid()->Append(canvas);
    auto* dry = new platform::CanvasVirtualControl(canvas);
    RenderManager surface(canvas, dry);
    PointEraser eraser(canvas, surface.InkContainer, nullptr);
    surface.SetEraser(&eraser);

    std::vector<double> costs;
    int split = 0;
    QObject::connect(&eraser, &PointEraser::StrokesErased, [&split](QObject*, const StrokesErasedEventArgs& args) {
        split += int(args.AddedStrokes.size());
    });
    for (int round = 0; round < Rounds; ++round) {
        surface.ReplaceStrokes(MakeStrokes(Strokes, PointsPerStroke, round));
        QApplication::processEvents();
        for (double x = FromX; x <= ToX; x += Step) {
            QElapsedTimer timer;
            timer.start();
            eraser.EraseStrokesIfHit(QPointF(x, RowY));
            costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        }
        QApplication::processEvents();
    }
    // A figure that split nothing measured nothing.
    if (split == 0) {
        std::fprintf(stderr, "erase: no stroke was split\n");
        return std::nan("");
    }
    std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
    return costs[costs.size() / 2];
}
