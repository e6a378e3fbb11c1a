// Recognises one hand-drawn 500-point square, as the stroke collection does
// inline: the median time of many runs.
#include "bench/InkFigures.h"
#include "platform/core/WaitFor.h"
#include "platform/ink/InkAnalyzer.h"
#include "platform/ink/InkStrokeBuilder.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int Points = 500;
constexpr int Runs = 2001;

// A square of side 300 with rounded corners and a small wobble, started
// mid-side and closed with a little overshoot.
QList<QPointF> HandDrawnSquare() {
    const QPointF corners[] = {{100, 100}, {400, 100}, {400, 400}, {100, 400}};
    QList<QPointF> points;
    for (int i = 0; i < Points; ++i) {
        const double along = 4.05 * i / (Points - 1) + 0.5;
        const int side = static_cast<int>(along) % 4;
        const double t = along - std::floor(along);
        const QPointF a = corners[side];
        const QPointF b = corners[(side + 1) % 4];
        const double wobble = 1.5 * std::sin(i * 0.37) + 0.6 * std::sin(i * 1.9);
        points.append(a + (b - a) * t + QPointF(wobble, -wobble));
    }
    return points;
}

} // namespace

double mq::bench::RecognizeUs() {
    const mq::platform::InkStrokePtr stroke = mq::platform::InkStrokeBuilder().CreateStroke(HandDrawnSquare());
    std::vector<double> micros;
    micros.reserve(Runs);
    mq::platform::InkAnalyzer analyzer;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        analyzer.AddDataForStrokes({stroke});
        // The analysis runs inline: the task is finished when it returns.
        const QCoro::Task<mq::platform::InkAnalysisResult> task = analyzer.AnalyzeAsync();
        micros.push_back(timer.nsecsElapsed() / 1e3);
        if (!task.isReady())
            return std::nan("");
        analyzer.ClearDataForAllStrokes();
    }
    // Time spent on a stroke turned away early would say nothing.
    analyzer.AddDataForStrokes({stroke});
    mq::platform::WaitFor(analyzer.AnalyzeAsync());
    if (analyzer.AnalysisRoot().FindNodes(mq::platform::InkAnalysisNodeKind::InkDrawing).front()->DrawingKind() !=
        mq::platform::InkAnalysisDrawingKind::Square)
        return std::nan("");
    std::nth_element(micros.begin(), micros.begin() + Runs / 2, micros.end());
    return micros[Runs / 2];
}
