// Writes a book of 50 pages with 500 strokes of 100 points each through the
// working folder's writers and prints one line of figures.
#include "book/DrawingBook.h"
#include "book/DrawingPersistence.h"
#include "platform/ink/InkStrokeBuilder.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Pages = 50;
constexpr int StrokesPerPage = 500;
constexpr int PointsPerStroke = 100;

QList<mq::platform::InkStrokePtr> MakeStrokes(int seed) {
    mq::platform::InkStrokeBuilder builder;
    QList<mq::platform::InkStrokePtr> strokes;
    for (int s = 0; s < StrokesPerPage; ++s) {
        QList<mq::platform::InkPoint> points;
        for (int p = 0; p < PointsPerStroke; ++p) {
            mq::platform::InkPoint point;
            point.Position = QPointF(10 + (s % 25) * 75 + p * 0.6, 10 + (s / 25) * 50 + 20 * std::sin(p * 0.2 + seed));
            point.Pressure = 0.3f + 0.5f * static_cast<float>(p) / PointsPerStroke;
            point.Timestamp = static_cast<std::uint64_t>(p) * 8000;
            points.append(point);
        }
        strokes.append(builder.CreateStrokeFromInkPoints(points, QTransform()));
    }
    return strokes;
}

qint64 InkBytes(const QString& root) {
    qint64 total = 0;
    QDirIterator it(root, {mq::DrawingPersistence::InkFileName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

QCoro::Task<void> WriteBook(mq::DrawingBookPtr book) {
    for (const auto& page : book->Pages) {
        co_await mq::DrawingPersistence::SaveDrawingPageInk(page);
        co_await mq::DrawingPersistence::SavePageImageData(page);
    }
    co_await mq::DrawingPersistence::SaveDrawingBookData(book);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("MQ_DATA_DIR", dir.path().toUtf8());

    auto book = std::make_shared<mq::DrawingBook>();
    for (int i = 0; i < Pages; ++i) {
        auto page = std::make_shared<mq::DrawingPage>();
        page->SetInkStrokes(MakeStrokes(i));
        book->Pages.Add(page);
    }

    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(WriteBook(book));
    const qint64 writeMs = timer.elapsed();

    std::printf("book_io write_ms=%lld ink_bytes=%lld pages=%d strokes=%d points=%d\n", static_cast<long long>(writeMs),
                static_cast<long long>(InkBytes(dir.path())), Pages, Pages * StrokesPerPage,
                Pages * StrokesPerPage * PointsPerStroke);
    return 0;
}
