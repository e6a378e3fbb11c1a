#pragma once

// Handwriting-like strokes for the benchmarks: rows of wavy lines with
// rising pressure and a timestamp every 8 ms.
#include "book/DrawingBook.h"
#include "book/DrawingPersistence.h"
#include "platform/ink/InkStrokeBuilder.h"

#include <QCoroTask>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <cmath>

namespace mq::bench {

inline QList<platform::InkPoint> MakePoints(int stroke, int points, double phase) {
    QList<platform::InkPoint> result;
    result.reserve(points);
    for (int p = 0; p < points; ++p) {
        platform::InkPoint point;
        point.Position =
            QPointF(10 + (stroke % 25) * 75 + p * 0.6, 10 + (stroke / 25 % 20) * 50 + 20 * std::sin(p * 0.2 + phase));
        point.Pressure = 0.3f + 0.5f * static_cast<float>(p) / static_cast<float>(points);
        point.Timestamp = static_cast<std::uint64_t>(p) * 8000;
        result.append(point);
    }
    return result;
}

inline QList<platform::InkStrokePtr> MakeStrokes(int strokes, int points, int seed) {
    platform::InkStrokeBuilder builder;
    QList<platform::InkStrokePtr> result;
    for (int s = 0; s < strokes; ++s)
        result.append(builder.CreateStrokeFromInkPoints(MakePoints(s, points, seed), QTransform()));
    return result;
}

// A book of pages of such strokes, held in memory only.
inline DrawingBookPtr MakeBook(int pages, int strokesPerPage, int pointsPerStroke) {
    auto book = std::make_shared<DrawingBook>();
    for (int i = 0; i < pages; ++i) {
        auto page = std::make_shared<DrawingPage>();
        page->SetInkStrokes(MakeStrokes(strokesPerPage, pointsPerStroke, i));
        book->Pages.Add(page);
    }
    return book;
}

// Writes the book through the working folder's writers: each page's ink,
// item record and background picture (none is written without one), then
// the book record.
inline QCoro::Task<void> WriteBook(DrawingBookPtr book) {
    for (const auto& page : book->Pages) {
        co_await DrawingPersistence::SaveDrawingPageInk(page);
        co_await DrawingPersistence::SavePageImageData(page);
        co_await DrawingPersistence::SavePageBackgroundImage(page);
    }
    co_await DrawingPersistence::SaveDrawingBookData(book);
}

// Counts a widget's paints, so a change is timed until it is on screen.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// An offscreen application with a data folder of its own, for one run.
class BenchApp {
public:
    BenchApp(int& argc, char** argv) : _app(argc, argv) { qputenv("MQ_DATA_DIR", _dir.path().toUtf8()); }
    QString DataDir() const { return _dir.path(); }

private:
    // Set before the application starts: members are made in this order.
    struct OffscreenPlatform {
        OffscreenPlatform() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    } _platform;
    QApplication _app;
    QTemporaryDir _dir;
};

} // namespace mq::bench
