// Writes a book of 50 pages with 500 strokes of 100 points each through the
// working folder's writers, loads it again, and prints one line of figures.
#include "bench/BenchInk.h"
#include "book/DrawingBook.h"
#include "book/DrawingPersistence.h"
#include "platform/core/WaitFor.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Pages = 50;
constexpr int StrokesPerPage = 500;
constexpr int PointsPerStroke = 100;

// Adds up only the files named InkFileName at any depth below the root, so item records and the
// book record stay out of the total. An empty tree gives 0.
qint64 InkBytes(const QString& root) {
    qint64 total = 0;
    QDirIterator it(root, {mq::DrawingPersistence::InkFileName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

} // namespace

int main(int argc, char** argv) {
    // Comes first because its constructor points MQ_DATA_DIR at a temporary folder. That folder
    // goes when app does, so InkBytes has to run before main returns.
    const mq::bench::BenchApp app(argc, argv);

    const mq::DrawingBookPtr book = mq::bench::MakeBook(Pages, StrokesPerPage, PointsPerStroke);

    QElapsedTimer timer;
    timer.start();
    mq::platform::WaitFor(mq::bench::WriteBook(book));
    const qint64 writeMs = timer.elapsed();

    timer.restart();
    // The load gets nothing from book, so its strokes come from what WriteBook stored.
    const mq::DrawingBookPtr loaded = mq::platform::WaitFor(mq::DrawingPersistence::LoadDrawingBook());
    const qint64 loadMs = timer.elapsed();
    qsizetype loadedStrokes = 0;
    // A complete load counts 50 x 500 = 25,000 strokes.
    for (const auto& page : loaded->Pages)
        loadedStrokes += page->InkContainer.Count();

    std::printf("book_io write_ms=%lld load_ms=%lld ink_bytes=%lld pages=%lld strokes=%lld\n",
                static_cast<long long>(writeMs), static_cast<long long>(loadMs),
                static_cast<long long>(InkBytes(app.DataDir())), static_cast<long long>(loaded->Pages.Count()),
                static_cast<long long>(loadedStrokes));
    return 0;
}
