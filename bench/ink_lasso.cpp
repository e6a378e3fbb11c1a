// Selects a fifth of a full page with a lasso loop, through the lasso's
// selection action on the real ink surface: the container's polygon test,
// the surface's split into selected and unselected copies and the selection
// box with its outline picture, which the lasso makes before it returns.
#include "bench/BenchInk.h"
#include "bench/InkFigures.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/LassoSelector.h"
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

constexpr int Strokes = 10000;
constexpr int PointsPerStroke = 60;
constexpr int LoopPoints = 500;
constexpr int Rounds = 9;
constexpr int Expected = 2000;

// A rectangle around the first ten columns and rows of the strokes'
// 25 x 20 grid: one fifth of every layer. Corners included, 500 points.
QList<QPointF> Loop() {
    const QRectF around(QPointF(-10, -20), QPointF(740, 485));
    const QPointF corners[] = {around.topLeft(), around.topRight(), around.bottomRight(), around.bottomLeft()};
    const double perimeter = 2 * (around.width() + around.height());
    QList<QPointF> loop;
    for (int i = 0; i < LoopPoints; ++i) {
        double along = perimeter * i / LoopPoints;
        for (int side = 0; side < 4; ++side) {
            const QPointF from = corners[side];
            const QPointF to = corners[(side + 1) % 4];
            const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            if (along <= length) {
                loop.append(from + (to - from) * (along / length));
                break;
            }
            along -= length;
        }
    }
    return loop;
}

int SelectedCount(const platform::InkStrokeContainer& container) {
    const QList<platform::InkStrokePtr> strokes = container.GetStrokes();
    return static_cast<int>(
        std::count_if(strokes.begin(), strokes.end(), [](const auto& stroke) { return stroke->Selected(); }));
}

} // namespace

double mq::bench::LassoSelectMs() {
    platform::PageView view;
    platform::WaitFor(LoadedDrawingBook::CreateNewDrawingBook());
    auto* dry = new platform::CanvasVirtualControl;
    view.DrawingGrid()->Append(dry);
    auto* ink = new platform::InkCanvas;
    ink->SetWidth(1920);
    ink->SetHeight(1080);
    view.DrawingGrid()->Append(ink);
    auto* tools = new platform::Canvas;
    tools->SetWidth(1920);
    tools->SetHeight(1080);
    view.DrawingGrid()->Append(tools);

    RenderManager surface(ink, dry);
    LassoSelector lasso;
    lasso.InkCanvas = ink;
    lasso.ToolCanvas = tools;
    surface.SetSelector(&lasso);
    surface.ReplaceStrokes(MakeStrokes(Strokes, PointsPerStroke, 0));
    lasso.ToolSelected(Tools::Lasso, {});
    const QList<QPointF> loop = Loop();

    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        lasso.OnSelection(loop);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (SelectedCount(surface.InkContainer) != Expected || !lasso.SelectRectangle) {
            std::fprintf(stderr, "lasso: the loop caught %d strokes, not %d\n", SelectedCount(surface.InkContainer),
                         Expected);
            return std::nan("");
        }
        lasso.CancelSelection();
        QApplication::processEvents();
    }
    lasso.ToolSelected(Tools::Pen, {});
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
