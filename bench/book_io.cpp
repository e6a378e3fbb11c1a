// Writes a book of 50 pages with 500 strokes of 100 points each through the
// working folder's writers, loads it again, and prints one line of figures;
// and times the making of one page's ink file of 2,000 strokes, its picture
// of the ink included, the median of a few runs: with the outlines never
// drawn, the most it can cost (ink_gif_ms), and with them drawn by the
// screen, as for the shown page written when it rests and the page just
// turned away from, which keeps them until its write (ink_gif_warm_ms).
#include "bench/BenchInk.h"
#include "book/DrawingBook.h"
#include "book/DrawingPersistence.h"
#include "platform/core/WaitFor.h"
#include "platform/ink/InkFile.h"
#include "platform/ink/InkRenderer.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Pages = 50;
constexpr int StrokesPerPage = 500;
constexpr int PointsPerStroke = 100;
constexpr int InkGifStrokes = 2000;
constexpr int InkGifRuns = 5;

// Adds up only the files named InkFileName at any depth below the root, so item records and the
// book record stay out of the total. An empty tree gives 0.
qint64 InkBytes(const QString& root) {
    qint64 total = 0;
    QDirIterator it(root, {mq::DrawingPersistence::InkFileName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

// The ink file of a page of 2,000 strokes, as the page write makes it.
double InkGifMs(bool drawnOnScreen) {
    const QList<mq::platform::InkStrokePtr> strokes = mq::bench::MakeStrokes(InkGifStrokes, PointsPerStroke, 7);
    // The screen keeps the outlines it draws; the file's picture uses them.
    if (drawnOnScreen) {
        for (const mq::platform::InkStrokePtr& stroke : strokes)
            mq::platform::InkRenderer::StrokeOutline(*stroke);
    }
    std::vector<double> runs;
    for (int run = 0; run < InkGifRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray file = mq::platform::InkFile::Write(strokes);
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (file.isEmpty())
            return std::nan("");
    }
    return mq::bench::Median(runs);
}

} // namespace

int main(int argc, char** argv) {
    const mq::bench::BenchApp app(argc, argv);

    const mq::DrawingBookPtr book = mq::bench::MakeBook(Pages, StrokesPerPage, PointsPerStroke);

    QElapsedTimer timer;
    timer.start();
    mq::platform::WaitFor(mq::bench::WriteBook(book));
    const qint64 writeMs = timer.elapsed();

    timer.restart();
    const mq::DrawingBookPtr loaded = mq::platform::WaitFor(mq::DrawingPersistence::LoadDrawingBook());
    const qint64 loadMs = timer.elapsed();
    qsizetype loadedStrokes = 0;
    for (const auto& page : loaded->Pages)
        loadedStrokes += page->InkContainer.Count();

    const double inkGifMs = InkGifMs(false);
    const double inkGifWarmMs = InkGifMs(true);

    std::printf("book_io write_ms=%lld load_ms=%lld ink_bytes=%lld pages=%lld strokes=%lld ink_gif_ms=%.1f "
                "ink_gif_warm_ms=%.1f\n",
                static_cast<long long>(writeMs), static_cast<long long>(loadMs),
                static_cast<long long>(InkBytes(app.DataDir())), static_cast<long long>(loaded->Pages.Count()),
                static_cast<long long>(loadedStrokes), inkGifMs, inkGifWarmMs);
    return 0;
}
