// The document's figures, through the main page's own save and open paths,
// for a book of 50 pages of 500 handwritten strokes of 100 points each
// (blank pages, sharing the empty background):
//   mq_save_ms   the ".mq" save: the page's take-over, its files and the
//                book record written, the working folder zipped (median)
//   mq_open_ms   the open of that document: import, the book loaded and its
//                first page shown and painted (median)
//   book_rss_mb  the peak resident memory of a process that has opened the
//                document and shows it
// Each open is taken in a fresh child process of this program, so nothing
// the save left behind (caches, memory) counts.
#include "bench/MainPageBench.h"
#include "platform/storage/StorageItems.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

using namespace mq;
using namespace mq::bench;

constexpr int Pages = 50;
constexpr int StrokesPerPage = 500;
constexpr int PointsPerStroke = 100;
constexpr int Runs = 3;

std::vector<double> SaveRuns(const QString& path) {
    WriteWorkingBook(Pages, StrokesPerPage, PointsPerStroke);
    MainPageBench shown;
    std::vector<double> runs;
    for (int run = 0; run < Runs; ++run) {
        // A stroke first, as a person writes before saving: the save takes the page over.
        const QList<platform::InkPoint> stroke =
            HandwritingPoints(70000 + static_cast<std::uint64_t>(run), PointsPerStroke, QRectF(400, 400, 300, 110));
        shown.PenDown(stroke);
        shown.PenUp(stroke);
        shown.Idle();
        QElapsedTimer timer;
        timer.start();
        platform::WaitFor(shown.page->SaveToNativeFormat(platform::StorageFile(path)));
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        shown.Idle();
    }
    return runs;
}

// In the child: an empty working folder, the page shown, then the document opened.
int OpenChild(const QString& path) {
    MainPageBench shown;
    const int before = shown.paints.paints;
    QElapsedTimer timer;
    timer.start();
    platform::WaitFor(shown.page->OpenDrawingBookFromFile(platform::StorageFile(path)));
    shown.WaitForScreen(before);
    const double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    shown.Idle();
    if (shown.page->TotalPages() != Pages || shown.StrokesOnSurface() < StrokesPerPage) {
        std::fprintf(stderr, "document: opened %d pages, %d strokes shown\n", shown.page->TotalPages(),
                     shown.StrokesOnSurface());
        return 1;
    }
    Report("mq_open_ms", openMs);
    Report("book_rss_mb", PeakResidentMb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--open")
        return OpenChild(QString::fromLocal8Bit(argv[2]));

    const QTemporaryDir documents;
    const QString path = documents.filePath(QStringLiteral("Book.mq"));
    const double save = Median(SaveRuns(path));
    std::vector<double> opens;
    std::vector<double> memory;
    for (int run = 0; run < Runs; ++run) {
        const QMap<QString, double> figures = RunChild({QStringLiteral("--open"), path});
        opens.push_back(figures.value(QStringLiteral("mq_open_ms"), std::nan("")));
        memory.push_back(figures.value(QStringLiteral("book_rss_mb"), std::nan("")));
    }
    std::printf("document mq_save_ms=%.0f mq_open_ms=%.0f book_rss_mb=%.0f bytes=%lld\n", save, Median(opens),
                Median(memory), static_cast<long long>(QFileInfo(path).size()));
    return 0;
}
