// Dries pen strokes onto a loaded page that already holds many strokes,
// through the real main page in a shown window, and repaints a whole full
// page. The page is written into the working folder first and loaded as the
// application loads it.
#include "bench/InkFigures.h"
#include "bench/MainPageBench.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ui/CanvasVirtualControl.h"

#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {

using namespace mq;
using namespace mq::bench;

constexpr int PointsPerStroke = 100;
constexpr int WarmRepaints = 5;

// Where round `round` writes: a word-sized box over the page's ink.
QList<platform::InkPoint> NewStroke(int round) {
    const QRectF box(120 + (round % 5) * 340, 180 + (round / 5 % 3) * 300, 300, 110);
    return HandwritingPoints(90000 + static_cast<std::uint64_t>(round), PointsPerStroke, box);
}

} // namespace

void mq::bench::CommitFigures(int strokesOnPage) {
    WriteWorkingBook(1, strokesOnPage, PointsPerStroke);
    MainPageBench shown;
    if (shown.StrokesOnSurface() != strokesOnPage) {
        std::fprintf(stderr, "commit: the page shows %d strokes, not %d\n", shown.StrokesOnSurface(), strokesOnPage);
        return;
    }
    const int rounds = strokesOnPage >= 50000 ? 7 : 11;
    std::vector<double> commits;
    std::vector<double> uiCpu;
    std::vector<double> otherCpu;
    for (int round = 0; round < rounds; ++round) {
        const QList<platform::InkPoint> stroke = NewStroke(round);
        shown.PenDown(stroke);
        const int expected = shown.StrokesOnSurface() + 1;
        const qint64 thumbnail = shown.ThumbnailKey();

        const double threadStart = ThreadCpuMs();
        const double processStart = ProcessCpuMs();
        QElapsedTimer timer;
        timer.start();
        shown.PenUp(stroke);
        shown.WaitForShown([&] { return shown.StrokesOnSurface() == expected; });
        commits.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        // What the stroke makes the page do afterwards: the take-over and the thumbnail.
        if (!MainPageBench::WaitUntil([&] { return shown.ThumbnailKey() != thumbnail; }))
            std::fprintf(stderr, "commit: no new thumbnail\n");
        shown.Idle();
        const double thread = ThreadCpuMs() - threadStart;
        uiCpu.push_back(thread);
        otherCpu.push_back(ProcessCpuMs() - processStart - thread);
    }
    Report("commit_ms", Median(commits));
    Report("commit_cpu_ms", Median(uiCpu));
    Report("commit_bg_cpu_ms", Median(otherCpu));
}

void mq::bench::RepaintFigures() {
    WriteWorkingBook(1, 10000, PointsPerStroke);
    MainPageBench shown;
    // Loading the book may already have built outlines (for the thumbnails):
    // say so, as the cold figure is only as cold as the application leaves it.
    std::fprintf(stderr, "repaint: %zu point lists with outlines cached before the first repaint\n",
                 platform::InkRenderer::OutlineCacheSize());
    auto repaint = [&shown] {
        const int before = shown.paints.paints;
        QElapsedTimer timer;
        timer.start();
        shown.page->My2dCanvasControl->Invalidate();
        shown.WaitForScreen(before);
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    Report("repaint_cold_ms", repaint());
    std::vector<double> warm;
    for (int round = 0; round < WarmRepaints; ++round)
        warm.push_back(repaint());
    Report("repaint_warm_ms", Median(warm));
}
