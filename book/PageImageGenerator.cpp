/*
 * Renders the layers of a page to bitmaps and turns them into a thumbnail or a PNG. The background
 * is painted on the calling thread, while ink drawing, CreateThumbnail's drawing and the PNG
 * encoding run as QtConcurrent jobs that the coroutines await. WriteCombinedImagesToStream merges
 * the two layers and hands the result to WriteBitmapHd, whose exceptions it turns into a false
 * result. A null bitmap stands for a missing layer, so the drawing steps test for it before use.
 * The only state shared between calls is the thumbnail counter.
 */
#include "book/PageImageGenerator.h"

#include "book/ImageResizer.h"
#include "book/ImageUtils.h"
#include "canvas/InkUtils.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"
#include "platform/imaging/Resize.h"
#include "shell/Global.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent>
#include <atomic>
#include <cmath>

Q_LOGGING_CATEGORY(lcPageImages, "mq.pageimages")

namespace mq::PageImageGenerator {

namespace {
constexpr int InkDpi = 150;
constexpr int PageDpi = 96;

QSize PageSize() {
    return QSize(Global::PageWidth, Global::PageHeight);
}

// Atomic because CreateThumbnail jobs can increment it from several pool threads at once.
std::atomic<std::uint64_t> thumbnailsDrawn = 0;
} // namespace

QCoro::Task<platform::WriteableBitmap> GetBackgroundBitmap(const platform::IRenderable& element) {
    // Rendered to fit the page, keeping the element's aspect; any other size is scaled after.
    QSizeF size = element.RenderSize();
    // A zero width or height would make the scale factors below divide by zero.
    if (size.isEmpty())
        size = PageSize();
    // A very flat element can round to nothing: 10000 x 1 fits as 1920 x 0.19, so its height is
    // raised to 1 pixel.
    const QSize fitted = size.scaled(PageSize(), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    platform::WriteableBitmap rendered = platform::CreateBitmap(fitted.width(), fitted.height());
    {
        // The inner block ends the painter before the bitmap is read or returned.
        QPainter painter(&rendered);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Maps the element's own units to the fitted pixels: an element of 960 x 540 fits as 1920
        // x 1080 and is painted at factor 2.
        painter.scale(fitted.width() / size.width(), fitted.height() / size.height());
        element.Render(painter, size);
    }
    if (rendered.size() == PageSize())
        co_return rendered;
    co_return co_await ImageResizer::ResizeImage(rendered, Global::PageWidth, Global::PageHeight,
                                                 platform::BitmapInterpolationMode::Cubic,
                                                 ImageResizer::ImageEncoderType::PNG);
}

QCoro::Task<platform::WriteableBitmap> GetInkBitmap(QList<platform::InkStrokePtr> strokes) {
    // The strokes are copied before the job starts, so the worker draws the copies and not the
    // caller's strokes.
    const QList<platform::InkStrokePtr> copies = InkUtils::CreateNewStrokes(strokes);
    auto draw = [copies] {
        try {
            const auto target =
                InkUtils::ConvertInkCanvasToRenderTarget(copies, Global::PageWidth, Global::PageHeight, InkDpi);
            return platform::ResizeBitmap(target->Bitmap(), Global::PageWidth, Global::PageHeight,
                                          platform::BitmapInterpolationMode::Linear);
        } catch (...) {
            // Caught inside the job, so awaiting it yields a null bitmap instead of an exception.
            qCDebug(lcPageImages) << "ink picture failed:" << platform::CurrentExceptionText();
            return platform::WriteableBitmap();
        }
    };
    co_return co_await QtConcurrent::run(std::move(draw));
}

platform::WriteableBitmap DrawThumbnail(const platform::InkStrokeSnapshot& strokes,
                                        const platform::WriteableBitmap& background) {
    // Relaxed order is enough, as the count guards no other data.
    thumbnailsDrawn.fetch_add(1, std::memory_order_relaxed);
    // Drawing the page at thumbnail resolution gives what drawing it whole and
    // averaging it down did, within a few levels at stroke edges, for a tenth of the pixels.
    platform::CanvasRenderTarget target(Global::PageWidth, Global::PageHeight, 96 * Global::ThumbnailScale);
    // White goes down first, then background, then ink, so a page with neither still gives a plain
    // white picture.
    target.Clear(Qt::white);
    if (!background.isNull())
        target.DrawImage(background);
    if (!strokes.IsEmpty())
        target.DrawInk(strokes.ToClones());
    return target.Bitmap();
}

QCoro::Task<platform::WriteableBitmap> CreateThumbnail(platform::InkStrokeSnapshot strokes,
                                                       platform::WriteableBitmap background) {
    // The closure owns its snapshot and bitmap, so the job doesn't depend on the caller's objects.
    auto draw = [strokes = std::move(strokes), background] { return DrawThumbnail(strokes, background); };
    co_return co_await QtConcurrent::run(std::move(draw));
}

std::uint64_t ThumbnailsDrawn() {
    return thumbnailsDrawn.load(std::memory_order_relaxed);
}

// The stream is held by reference across suspensions and must outlive the task.
QCoro::Task<bool> WriteCombinedImagesToStream(platform::WriteableBitmap ink, platform::WriteableBitmap background,
                                              QIODevice& stream) {
    bool written = false;
    try {
        platform::WriteableBitmap combined;
        if (!ink.isNull()) {
            // The ink sets the size here: a background of another size is scaled to match before
            // the two are combined.
            if (!background.isNull() && background.size() != ink.size())
                background = platform::ResizeBitmap(background, ink.width(), ink.height(),
                                                    platform::BitmapInterpolationMode::Linear);
            if (background.isNull())
                combined = ink;
            else
                combined = co_await ImageUtils::CombineImages(background, ink);
        } else {
            if (!background.isNull())
                background = platform::ResizeBitmap(background, Global::PageWidth, Global::PageHeight,
                                                    platform::BitmapInterpolationMode::Linear);
            combined = co_await ImageUtils::CombineImages(background, platform::WriteableBitmap());
        }
        co_await WriteBitmapHd(combined, stream, PageDpi);
        // Reached only when WriteBitmapHd returned without throwing.
        written = true;
    } catch (...) {
        qCWarning(lcPageImages) << "page picture not written:" << platform::CurrentExceptionText();
    }
    co_return written;
}

QCoro::Task<void> WriteBitmapHd(platform::WriteableBitmap bitmap, QIODevice& stream, int dpi) {
    if (bitmap.isNull())
        throw platform::Failure(QStringLiteral("There is no picture to write."));
    auto encode = [bitmap, dpi] {
        // The size is given in 1/96 inch, so this yields one pixel per bitmap pixel: 3000 wide at
        // 150 dpi is 1920 units, which is 3000 pixels again.
        platform::CanvasRenderTarget target(bitmap.width() * 96.0 / dpi, bitmap.height() * 96.0 / dpi, dpi);
        target.SetUnits(platform::CanvasUnits::Pixels);
        target.Clear(Qt::white);
        target.DrawImage(bitmap);
        const platform::WriteableBitmap page = platform::ResizeBitmap(
            target.Bitmap(), Global::PageWidth, Global::PageHeight, platform::BitmapInterpolationMode::Fant);
        return platform::EncodeImage(page, platform::ImageFormat::Png, dpi);
    };
    const QByteArray png = co_await QtConcurrent::run(std::move(encode));
    // The PNG is complete in memory before the stream is touched, so an encoding failure writes
    // nothing.
    if (png.isEmpty())
        throw platform::Failure(QStringLiteral("The page picture could not be encoded."));
    // A short write counts as a failure too, though some bytes may already be in the stream.
    if (stream.write(png) != png.size())
        throw platform::Failure(QStringLiteral("The page picture could not be written: %1").arg(stream.errorString()));
}

} // namespace mq::PageImageGenerator
