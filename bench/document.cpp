// Writes a book of 50 pages, each with 500 strokes of 100 points and a
// 1920x1080 background picture, through the working folder's writers, then
// saves it as a document and opens it again; then draws the ink picture and
// the thumbnail of a 2,000-stroke page. One line of figures each.
#include "bench/BenchInk.h"
#include "book/DrawingBook.h"
#include "book/DrawingPersistence.h"
#include "book/ImageUtils.h"
#include "book/PageImageGenerator.h"
#include "platform/core/WaitFor.h"
#include "platform/imaging/Bitmap.h"
#include "platform/storage/StorageItems.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Pages = 50;
constexpr int StrokesPerPage = 500;
constexpr int PointsPerStroke = 100;

QList<mq::platform::InkStrokePtr> MakeStrokes(int seed) {
    return mq::bench::MakeStrokes(StrokesPerPage, PointsPerStroke, seed);
}

// A picture with gradients and lines, so that it compresses as a real one would, not to nothing.
mq::platform::WriteableBitmap MakeBackground(int seed) {
    QImage image = mq::platform::CreateBitmap(1920, 1080, Qt::white);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 60, 250));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 90, 200));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(40, 40, 40, 120), 2));
    for (int y = 40; y < 1080; y += 40)
        painter.drawLine(0, y, 1920, y + (seed % 7) * 3);
    return image;
}

template <typename T> qint64 Timed(QCoro::Task<T> task) {
    QElapsedTimer timer;
    timer.start();
    mq::platform::WaitFor(std::move(task));
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv) {
    const mq::bench::BenchApp app(argc, argv);

    const mq::DrawingBookPtr book = mq::bench::MakeBook(Pages, StrokesPerPage, PointsPerStroke);
    for (int i = 0; i < Pages; ++i)
        book->Pages[i]->BackgroundImage = MakeBackground(i);
    mq::platform::WaitFor(mq::bench::WriteBook(book));

    const mq::platform::StorageFile document(app.DataDir() + QStringLiteral("/Book.mq"));
    const qint64 exportMs = Timed(mq::DrawingPersistence::ExportDrawingBook(document));
    const qint64 importMs = Timed(mq::DrawingPersistence::ImportDrawingbook(document));

    std::printf("document export_ms=%lld import_ms=%lld bytes=%lld\n", static_cast<long long>(exportMs),
                static_cast<long long>(importMs), static_cast<long long>(QFileInfo(document.Path()).size()));

    QList<mq::platform::InkStrokePtr> busyPage;
    for (int i = 0; i < 4; ++i)
        busyPage += MakeStrokes(i);
    const QList<mq::platform::InkStrokePtr> strokes = busyPage.mid(0, 2000);
    const qint64 inkMs = Timed(mq::PageImageGenerator::GetInkBitmap(strokes));
    const qint64 thumbnailMs = Timed(mq::ImageUtils::CreateThumbnailFast(strokes, MakeBackground(1)));
    std::printf("pictures ink_bitmap_ms=%lld thumbnail_ms=%lld strokes=%lld\n", static_cast<long long>(inkMs),
                static_cast<long long>(thumbnailMs), static_cast<long long>(strokes.size()));
    return 0;
}
