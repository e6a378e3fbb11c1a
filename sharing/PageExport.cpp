#include "sharing/PageExport.h"

#include "platform/core/Failure.h"
#include "platform/imaging/Resize.h"
#include "platform/ink/InkRenderer.h"
#include "sharing/PdfFile.h"
#include "sharing/PngFile.h"
#include "sharing/SplitDeflate.h"
#include "shell/Global.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>

namespace mq::PageExport {

namespace {
Q_LOGGING_CATEGORY(lcExport, "marqueboard.export")

constexpr int InkDpi = 150;
constexpr int PageDpi = 96;
// Lossless at every level; on pages of ink the fastest level is several
// times quicker than the default for a file a percent or two larger.
constexpr int DeflateLevel = 1;
// Enough bands to keep the cores of a single page busy.
constexpr int MaxBands = 8;
// The pictures the PDF's workers hold at once stay within this; beyond it
// more workers cost a tablet memory it lacks for time that is already short.
constexpr qint64 MaxWorkingBytes = qint64(48) * 1024 * 1024;

QSize PageSize() {
    return QSize(Global::PageWidth, Global::PageHeight);
}

// The ink is drawn at 150 dpi, as a render target of the page's size in dips would be.
QSize InkSize() {
    const double scale = InkDpi / 96.0;
    return QSize(static_cast<int>(std::lround(Global::PageWidth * scale)),
                 static_cast<int>(std::lround(Global::PageHeight * scale)));
}

// The picture is made in horizontal bands, each on its own core. A band's
// ink rows shrink onto its page rows alone only when the band count divides
// both heights (1688 and 1080 share 8): the bilinear taps then fall on the
// same source rows as for the whole picture, so the bands join seamlessly.
int BandCount() {
    const int shared = std::gcd(InkSize().height(), Global::PageHeight);
    for (int bands = MaxBands; bands > 1; --bands)
        if (shared % bands == 0)
            return bands;
    return 1;
}

// The most one page can add to the document: its pixels stored, as deflate
// does with what it cannot shrink, and its objects.
qsizetype LargestPageBytes() {
    const qsizetype pixels = qsizetype(Global::PageWidth) * Global::PageHeight * 3;
    return pixels + pixels / 256 + 64 * BandCount() + 4096;
}

// What every band of one page draws from, made once per page.
struct PageInputs {
    QList<platform::InkStrokePtr> Strokes;
    // Null, or exactly the page's size.
    platform::WriteableBitmap Background;
};

PageInputs Prepare(const platform::InkStrokeSnapshot& strokes, const platform::WriteableBitmap& background) {
    PageInputs inputs;
    inputs.Strokes = strokes.ToClones();
    // Any other size is scaled to the page, bilinear.
    if (!background.isNull())
        inputs.Background = background.size() == PageSize()
                                ? background
                                : platform::ResizeBitmap(background, Global::PageWidth, Global::PageHeight,
                                                         platform::BitmapInterpolationMode::Linear);
    return inputs;
}

// The pictures one band is made with, kept by a worker from band to band so
// that its memory is taken once, not once a band.
struct BandScratch {
    QImage Ink;
    QImage Band;
    QByteArray Row;
    SplitDeflate::Compressor Compressor{DeflateLevel};
};

// Draws band `band` of `bands` of the combined picture into out (the page's
// width, the band's rows, opaque): white, the background, and the ink drawn
// at 150 dpi and shrunk bilinear. False when the ink could not be drawn; the
// band then holds the background alone.
bool DrawBand(const PageInputs& page, int band, int bands, bool withInk, QImage& out, QImage& ink) {
    const int pageRows = Global::PageHeight / bands;
    const QSize inkSize = InkSize();
    const int inkRows = inkSize.height() / bands;
    out.fill(Qt::white);
    QPainter painter(&out);
    if (!page.Background.isNull())
        painter.drawImage(QPoint(0, 0), page.Background, QRect(0, band * pageRows, Global::PageWidth, pageRows));
    if (!withInk || page.Strokes.isEmpty())
        return true;
    try {
        if (ink.size() != QSize(inkSize.width(), inkRows))
            ink = platform::CreateBitmap(inkSize.width(), inkRows, Qt::transparent);
        else
            ink.fill(Qt::transparent);
        if (ink.isNull())
            throw platform::Failure(QStringLiteral("There is no memory for the ink picture."));
        {
            QPainter inkPainter(&ink);
            inkPainter.translate(0, -band * inkRows);
            inkPainter.scale(InkDpi / 96.0, InkDpi / 96.0);
            platform::InkRenderer::DrawInk(inkPainter, page.Strokes, platform::InkRenderer::OutlineCaching::UseOnly);
        }
        const QImage shrunk =
            platform::ResizeBitmap(ink, Global::PageWidth, pageRows, platform::BitmapInterpolationMode::Linear);
        if (shrunk.isNull())
            throw platform::Failure(QStringLiteral("The ink picture could not be scaled."));
        painter.drawImage(QPoint(0, 0), shrunk);
        return true;
    } catch (const std::exception& e) {
        qCDebug(lcExport) << "ink picture failed:" << e.what();
        return false;
    }
}

// Band `band` drawn and compressed as its piece of the picture's zlib
// stream: 8-bit red, green, blue rows, each led by a filter type byte (none)
// when it is for a PNG, fed to the compressor a row at a time.
SplitDeflate::Piece EncodeBand(const PageInputs& page, int band, int bands, bool withInk, bool filterBytes,
                               bool* inkDrawn, BandScratch& scratch) {
    const QSize size(Global::PageWidth, Global::PageHeight / bands);
    if (scratch.Band.size() != size)
        scratch.Band = QImage(size, QImage::Format_RGB32);
    if (scratch.Band.isNull())
        throw platform::Failure(QStringLiteral("There is no memory for the page picture."));
    const bool drawn = DrawBand(page, band, bands, withInk, scratch.Band, scratch.Ink);
    if (inkDrawn)
        *inkDrawn = drawn;
    const int width = size.width();
    scratch.Row.resize(qsizetype(width) * 3 + (filterBytes ? 1 : 0));
    scratch.Compressor.Start();
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(scratch.Band.constScanLine(y));
        auto* out = reinterpret_cast<uchar*>(scratch.Row.data());
        if (filterBytes)
            *out++ = 0;
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<uchar>(qRed(in[x]));
            *out++ = static_cast<uchar>(qGreen(in[x]));
            *out++ = static_cast<uchar>(qBlue(in[x]));
        }
        scratch.Compressor.Add(scratch.Row);
    }
    return scratch.Compressor.Finish(band == bands - 1);
}

// Runs work(0) to work(count - 1) on the calling thread and on helpers from
// the shared pool, returning when all have run. The calling thread takes its
// share, so it never waits on a pool that is busy (with its own caller, say).
void RunBands(int count, const std::function<void(int)>& work) {
    struct Shared {
        std::atomic<int> Next{0};
        std::mutex Mutex;
        std::condition_variable Finished;
        int Done = 0;
        std::exception_ptr Failure;
    };
    auto shared = std::make_shared<Shared>();
    // A helper that starts after every band is taken returns at once, without touching work.
    auto run = [shared, count, &work] {
        for (int i; (i = shared->Next.fetch_add(1)) < count;) {
            std::exception_ptr failure;
            try {
                work(i);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(shared->Mutex);
            if (failure && !shared->Failure)
                shared->Failure = failure;
            if (++shared->Done == count)
                shared->Finished.notify_all();
        }
    };
    for (int helper = 1; helper < count; ++helper)
        QThreadPool::globalInstance()->start(run);
    run();
    std::unique_lock lock(shared->Mutex);
    shared->Finished.wait(lock, [&] { return shared->Done == count; });
    if (shared->Failure)
        std::rethrow_exception(shared->Failure);
}

// The whole picture as one zlib stream of its rows, made band by band on
// several cores. A page whose ink fails in any band is made again without
// ink, so it shows its background alone, never part of its ink.
QByteArray EncodePicture(const PageInputs& page, bool filterBytes) {
    const int bands = BandCount();
    std::vector<SplitDeflate::Piece> pieces(static_cast<std::size_t>(bands));
    std::atomic<bool> inkFailed{false};
    RunBands(bands, [&](int band) {
        BandScratch scratch;
        bool drawn = true;
        pieces[static_cast<std::size_t>(band)] = EncodeBand(page, band, bands, true, filterBytes, &drawn, scratch);
        if (!drawn)
            inkFailed = true;
    });
    if (inkFailed)
        RunBands(bands, [&](int band) {
            BandScratch scratch;
            pieces[static_cast<std::size_t>(band)] =
                EncodeBand(page, band, bands, false, filterBytes, nullptr, scratch);
        });
    return SplitDeflate::Join(pieces);
}

} // namespace

int PictureWorkers() {
    // A worker holds a band's ink at 150 dpi, the band on the page, the ink
    // shrunk to it, and the compressor's state and output.
    const int bands = BandCount();
    const QSize ink = InkSize();
    const qint64 perWorker = qint64(ink.width()) * (ink.height() / bands) * 4 +
                             2 * qint64(Global::PageWidth) * (Global::PageHeight / bands) * 4 + 512 * 1024;
    const int affordable = static_cast<int>(std::max<qint64>(1, MaxWorkingBytes / perWorker));
    // Every core but the UI thread's.
    return std::clamp(QThread::idealThreadCount() - 1, 1, affordable);
}

platform::WriteableBitmap CombinedPicture(const platform::InkStrokeSnapshot& strokes,
                                          const platform::WriteableBitmap& background) {
    const PageInputs page = Prepare(strokes, background);
    QImage picture(PageSize(), QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    const int bands = BandCount();
    const int rows = Global::PageHeight / bands;
    // Each band draws straight into its own rows of the picture.
    uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const auto draw = [&](bool withInk, std::atomic<bool>* inkFailed) {
        RunBands(bands, [&](int band) {
            QImage rowsOfBand(bits + band * rows * stride, Global::PageWidth, rows, stride, QImage::Format_RGB32);
            QImage ink;
            if (!DrawBand(page, band, bands, withInk, rowsOfBand, ink) && inkFailed)
                *inkFailed = true;
        });
    };
    std::atomic<bool> inkFailed{false};
    draw(true, &inkFailed);
    if (inkFailed)
        draw(false, nullptr);
    return picture;
}

QByteArray CombinedPng(const platform::InkStrokeSnapshot& strokes, const platform::WriteableBitmap& background) {
    try {
        return PngFile::FromDeflatedRows(PageSize(), PageDpi, EncodePicture(Prepare(strokes, background), true));
    } catch (const std::exception& e) {
        qCWarning(lcExport) << "the page picture was not encoded:" << e.what();
        return {};
    }
}

QByteArray WritePdfDocument(const std::vector<PageSource>& pages, const std::function<void(int)>& progress) {
    if (pages.empty())
        throw platform::Failure(QStringLiteral("The book has no pages."));
    const int bands = BandCount();
    const int workers = PictureWorkers();
    const int total = static_cast<int>(pages.size()) * bands;
    // Each task is one band of one page. A worker holds a band's pictures
    // (a few MB) only while it makes them; what stays is the band's
    // compressed piece. The window keeps the workers a few pages ahead of
    // the writing, so the pieces waiting are those of a few pages.
    const int window = std::max(2, workers / bands + 2);

    struct PageWork {
        std::once_flag Prepared;
        PageInputs Inputs;
        std::vector<SplitDeflate::Piece> Pieces;
        int Left = 0;
        bool InkFailed = false;
    };
    std::vector<PageWork> work(pages.size());
    for (PageWork& page : work) {
        page.Pieces.resize(static_cast<std::size_t>(bands));
        page.Left = bands;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
    int written = 0;
    bool stop = false;
    std::exception_ptr failure;

    const auto worker = [&] {
        BandScratch scratch;
        for (;;) {
            int task = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= total || next / bands < written + window; });
                if (stop || next >= total)
                    return;
                task = next++;
            }
            const auto index = static_cast<std::size_t>(task / bands);
            const int band = task % bands;
            PageWork& page = work[index];
            try {
                std::call_once(page.Prepared,
                               [&] { page.Inputs = Prepare(pages[index].Strokes, pages[index].Background); });
                bool drawn = true;
                SplitDeflate::Piece piece = EncodeBand(page.Inputs, band, bands, true, false, &drawn, scratch);
                std::lock_guard lock(mutex);
                page.Pieces[static_cast<std::size_t>(band)] = std::move(piece);
                page.InkFailed = page.InkFailed || !drawn;
                if (--page.Left == 0)
                    changed.notify_all();
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
        }
    };

    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    // However the writing ends, the workers stop and end before what they use goes.
    struct StopWorkers {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        QThreadPool& pool;
        ~StopWorkers() {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            pool.waitForDone();
        }
    } stopWorkers{mutex, changed, stop, pool};
    for (int i = 0; i < workers; ++i)
        pool.start(worker);

    PdfFile pdf(QSizeF(Global::PageWidth, Global::PageHeight), QStringLiteral("Tavrel Marqueboard"));
    // Room for the largest the document could be, so it never moves while it grows
    // (a move holds it twice); the room no page reaches is never touched.
    pdf.Reserve(static_cast<qsizetype>(pages.size()) * LargestPageBytes());
    for (std::size_t i = 0; i < work.size(); ++i) {
        PageWork& page = work[i];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || page.Left == 0; });
            if (failure)
                std::rethrow_exception(failure);
        }
        // A page whose ink failed shows its background alone.
        if (page.InkFailed) {
            BandScratch scratch;
            for (int band = 0; band < bands; ++band)
                page.Pieces[static_cast<std::size_t>(band)] =
                    EncodeBand(page.Inputs, band, bands, false, false, nullptr, scratch);
        }
        if (progress)
            progress(static_cast<int>(i) + 1);
        pdf.AddImagePage(PageSize(), SplitDeflate::Join(page.Pieces));
        page.Pieces = {};
        page.Inputs = {};
        {
            std::lock_guard lock(mutex);
            written = static_cast<int>(i) + 1;
        }
        changed.notify_all();
    }
    return pdf.Finish();
}

} // namespace mq::PageExport
