// The export figures, through the main page's own writers:
//   pdf_50x500_ms  the whole book as PDF: a book of 50 pages of 500
//                  handwritten strokes of 100 points each (median of 3)
//   peak_rss_mb    the peak resident memory of the process that has loaded
//                  that book, shows it and has written its PDF
//   book_rss_mb    the same process's peak before the export: the book alone
//   pdf_mb         the size of that PDF
//   png_page_ms    the displayed page of 2,000 strokes as PNG (median of 5)
// Each figure is taken in a fresh child process over a working folder the
// parent wrote, so nothing one figure left behind counts for another.
#include "bench/MainPageBench.h"
#include "platform/storage/StorageItems.h"

#include <QDir>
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
constexpr int PngStrokes = 2000;

// Writes the working book into its own data folder and gives the folder back.
QString PrepareWorkingBook(const QString& folder, int pages, int strokes) {
    QDir().mkpath(folder);
    qputenv("MQ_DATA_DIR", folder.toUtf8());
    WriteWorkingBook(pages, strokes, PointsPerStroke);
    return folder;
}

int PdfChild(const QString& folder) {
    qputenv("MQ_DATA_DIR", folder.toUtf8());
    MainPageBench shown;
    // What the open, shown book costs before any export: the part of the peak the export cannot change.
    Report("book_rss_mb", PeakResidentMb());
    const QString path = QDir(folder).filePath(QStringLiteral("Book.pdf"));
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const bool written = platform::WaitFor(shown.page->SaveToFileAsPdf(platform::StorageFile(path)));
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!written || shown.page->TotalPages() != Pages) {
            std::fprintf(stderr, "export: the PDF of %d pages was not written\n", shown.page->TotalPages());
            return 1;
        }
    }
    Report("pdf_50x500_ms", Median(runs));
    Report("peak_rss_mb", PeakResidentMb());
    Report("pdf_bytes", static_cast<double>(QFileInfo(path).size()));
    return 0;
}

int PngChild(const QString& folder) {
    qputenv("MQ_DATA_DIR", folder.toUtf8());
    MainPageBench shown;
    if (shown.StrokesOnSurface() < PngStrokes) {
        std::fprintf(stderr, "export: %d strokes shown\n", shown.StrokesOnSurface());
        return 1;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("Page.png"));
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        platform::WaitFor(shown.page->SaveCurrentPageAsPng(platform::StorageFile(path)));
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    Report("png_page_ms", Median(runs));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--pdf")
        return PdfChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--png")
        return PngChild(QString::fromLocal8Bit(argv[2]));

    const QString book =
        PrepareWorkingBook(QDir(app.DataDir()).filePath(QStringLiteral("book")), Pages, StrokesPerPage);
    const QString page = PrepareWorkingBook(QDir(app.DataDir()).filePath(QStringLiteral("page")), 1, PngStrokes);
    const QMap<QString, double> pdf = RunChild({QStringLiteral("--pdf"), book});
    const QMap<QString, double> png = RunChild({QStringLiteral("--png"), page});
    std::printf("export pdf_50x500_ms=%.0f peak_rss_mb=%.0f book_rss_mb=%.0f png_page_ms=%.0f pdf_mb=%.1f\n",
                pdf.value(QStringLiteral("pdf_50x500_ms"), std::nan("")),
                pdf.value(QStringLiteral("peak_rss_mb"), std::nan("")),
                pdf.value(QStringLiteral("book_rss_mb"), std::nan("")),
                png.value(QStringLiteral("png_page_ms"), std::nan("")),
                pdf.value(QStringLiteral("pdf_bytes"), std::nan("")) / 1e6);
    return 0;
}
