// Selects a fifth of a full page with a lasso loop drawn by the pen, through
// the real main page's lasso mode: from the loop's end to the selection
// painted (the container's polygon test, the surface's split into selected
// and unselected ink, the selection box with its picture, the redraws).
#include "bench/InkFigures.h"
#include "bench/MainPageBench.h"
#include "canvas/Tools/LassoSelector.h"
#include "shell/Global.h"

#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace mq;
using namespace mq::bench;

constexpr int Strokes = 10000;
constexpr int PointsPerStroke = 100;
constexpr int LoopPoints = 500;
constexpr int Rounds = 7;
constexpr int Expected = Strokes / 5;

// Along the borders of the first ten columns and rows of the page's
// 25 x 20 grid of cells: one fifth of every layer. Corners included.
QList<platform::InkPoint> Loop() {
    const QRectF around(QPointF(2, 2), QPointF(10 * CellWidth, 10 * CellHeight));
    const QPointF corners[] = {around.topLeft(), around.topRight(), around.bottomRight(), around.bottomLeft()};
    const double perimeter = 2 * (around.width() + around.height());
    QList<platform::InkPoint> loop;
    for (int i = 0; i <= LoopPoints; ++i) {
        double along = std::fmod(perimeter * i / LoopPoints, perimeter);
        for (int side = 0; side < 4; ++side) {
            const QPointF from = corners[side];
            const QPointF to = corners[(side + 1) % 4];
            const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            if (along <= length) {
                platform::InkPoint point;
                point.Position = from + (to - from) * (along / length);
                point.Timestamp = static_cast<std::uint64_t>(i) * 5000;
                loop.append(point);
                break;
            }
            along -= length;
        }
    }
    return loop;
}

} // namespace

double mq::bench::LassoMs() {
    WriteWorkingBook(1, Strokes, PointsPerStroke);
    MainPageBench shown;
    Global::ChangeMajorMode(MajorMode::LassoMode);
    shown.Idle();
    LassoSelector* lasso = shown.page->LassoSelector;
    const QList<platform::InkPoint> loop = Loop();

    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        shown.PenDown(loop);
        QElapsedTimer timer;
        timer.start();
        shown.PenUp(loop);
        shown.WaitForShown([lasso] { return lasso->HasSelection && lasso->SelectRectangle; });
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        const qsizetype caught = lasso->SelectedStrokes().size();
        if (caught != Expected) {
            std::fprintf(stderr, "lasso: the loop caught %lld strokes, not %d\n", static_cast<long long>(caught),
                         Expected);
            return std::nan("");
        }
        lasso->CancelSelection();
        shown.WaitForScreen(shown.paints.paints - 1);
        shown.Idle();
    }
    return Median(times);
}
