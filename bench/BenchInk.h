#pragma once

// What the benchmarks share: pages of handwriting, the working folder
// written from them, paint counting, CPU and memory readings, and the child
// processes that take each figure in a fresh process.
#include "bench/Handwriting.h"
#include "book/DrawingBook.h"
#include "book/DrawingPersistence.h"
#include "platform/ink/InkStrokeBuilder.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace mq::bench {

// Stroke `stroke` of a page of handwriting (see Handwriting.h).
inline QList<platform::InkPoint> MakePoints(int stroke, int points, int seed) {
    return PageStrokePoints(stroke, points, seed);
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

// Counts a widget's paints, so a change is timed until it is on screen; and
// those that begin once `Shows` holds, so a paint that came too early for the
// change is not taken for the one that shows it.
class PaintCounter : public QObject {
public:
    int paints = 0;
    int showing = 0;
    std::function<bool()> Shows;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (Shows && Shows())
                ++showing;
        }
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

inline double Median(std::vector<double> values) {
    if (values.empty())
        return std::nan("");
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// CPU milliseconds used so far by the calling thread, or by the whole process.
inline double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
inline double ThreadCpuMs() {
    return CpuMs(CLOCK_THREAD_CPUTIME_ID);
}
inline double ProcessCpuMs() {
    return CpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

// The process's peak resident memory so far (VmHWM), in megabytes.
inline double PeakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nan("");
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return std::nan("");
}

// A figure taken by a child: one "name=value" per line on its standard output.
inline void Report(const char* name, double value) {
    std::printf("%s=%.3f\n", name, value);
    std::fflush(stdout);
}

// Runs this program again with `arguments`, so a figure starts from a fresh
// process (no caches, no memory of earlier figures), and reads what it
// reported; a figure it did not report is not a number.
inline QMap<QString, double> RunChild(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(600000);
    QMap<QString, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            figures.insert(QString::fromUtf8(line.left(equals)), line.mid(equals + 1).toDouble());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "%s %s: the child failed\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(arguments.join(u' ')));
    return figures;
}

} // namespace mq::bench
