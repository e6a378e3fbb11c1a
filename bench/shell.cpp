// The main page's figures:
//   startup_ms      process start to the first painted page, for a book of 50 pages
//   page_switch_ms  the next page of 2,000 strokes shown and painted (median)
//   strip_show_ms   the index button pressed to the page strip painted, for a
//                   book of 200 pages just loaded, its thumbnails not drawn yet (median)
//   backdrop_ms     one redraw of a 1920 x 1080 blurred backdrop over a page of
//                   handwriting, the copy of what lies beneath included (median)
// The start-up is measured in a child process of this program, started on a
// working folder written beforehand, so loading and the first paint are all
// it does.

#include "BackDropBench.h"
#include "BenchInk.h"
#include "book/LoadedDrawingBook.h"
#include "platform/core/WaitFor.h"
#include "platform/ui/GridView.h"
#include "platform/ui/PageView.h"
#include "platform/ui/UIElement.h"
#include "shell/Controls/PageIndexControl.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/MainPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace mq::bench {
namespace {

constexpr int StartupPages = 50;
constexpr int StartupStrokesPerPage = 200;
constexpr int SwitchStrokes = 2000;
constexpr int PointsPerStroke = 60;
constexpr int StripPages = 200;
constexpr int StripStrokesPerPage = 200;

// How long the process had been running when main began, from the kernel's
// start time (whole clock ticks, so coarse) and the system's uptime.
double MillisecondsBeforeMain() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return 0;
    const double startTicks = fields[19].toDouble();
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return std::max(0.0, (now - startTicks / ticks) * 1000.0);
}

struct ShownPage {
    QWidget window;
    MainPage* page = nullptr;
    PaintCounter paints;

    ShownPage() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new MainPage(&window);
        layout->addWidget(page);
        window.resize(1600, 900);
        page->MyScrollViewer->viewport()->installEventFilter(&paints);
    }

    // Shows the window and waits until the loaded page has been painted.
    void ShowAndWaitForPaint() {
        bool loaded = false;
        QObject::connect(page, &MainPage::Loaded, &window, [&loaded] { loaded = true; });
        window.show();
        QElapsedTimer limit;
        limit.start();
        while (!loaded && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        WaitForPaint();
    }

    void WaitForPaint() {
        const int before = paints.paints;
        page->MyScrollViewer->viewport()->update();
        QElapsedTimer limit;
        limit.start();
        while (paints.paints == before && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

int RunStartupChild(int argc, char** argv, const QString& dataDir) {
    const double beforeMain = MillisecondsBeforeMain();
    QElapsedTimer sinceMain;
    sinceMain.start();
    qputenv("MQ_DATA_DIR", dataDir.toUtf8());
    QApplication app(argc, argv);
    platform::WaitFor(LoadedDrawingBook::Initialize());
    ShownPage shown;
    shown.ShowAndWaitForPaint();
    std::printf("%.1f\n", beforeMain + static_cast<double>(sinceMain.nsecsElapsed()) / 1e6);
    return 0;
}

double StartupMs(const QString& program) {
    QTemporaryDir dir;
    {
        qputenv("MQ_DATA_DIR", dir.path().toUtf8());
        platform::WaitFor(WriteBook(MakeBook(StartupPages, StartupStrokesPerPage, PointsPerStroke)));
        platform::WaitFor(DrawingPersistence::Queue().Drain());
    }
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(program, {QStringLiteral("--startup"), dir.path()});
        child.waitForFinished(120000);
        runs.push_back(QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

double PageSwitchMs() {
    LoadedDrawingBook::Book = MakeBook(2, SwitchStrokes, PointsPerStroke);
    ShownPage shown;
    shown.ShowAndWaitForPaint();
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        const Tools direction = run % 2 == 0 ? Tools::NextPage : Tools::PrevPage;
        QElapsedTimer timer;
        timer.start();
        platform::WaitFor(shown.page->PerformPrevNext(direction));
        shown.WaitForPaint();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        platform::WaitFor(DrawingPersistence::Queue().Drain());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void SendMouse(QWidget* widget, QEvent::Type type) {
    const QPointF at = QRectF(widget->rect()).center();
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

double StripShowMs() {
    QTemporaryDir dir;
    qputenv("MQ_DATA_DIR", dir.path().toUtf8());
    platform::WaitFor(WriteBook(MakeBook(StripPages, StripStrokesPerPage, PointsPerStroke)));
    platform::WaitFor(DrawingPersistence::Queue().Drain());
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        // A book as a start leaves it: every thumbnail still to be drawn.
        LoadedDrawingBook::Book.reset();
        platform::WaitFor(LoadedDrawingBook::Initialize());
        ShownPage shown;
        shown.ShowAndWaitForPaint();
        PageIndexControl* strip = shown.page->PageIndexControl;
        PaintCounter stripPaints;
        strip->PageGridView->viewport()->installEventFilter(&stripPaints);
        QElapsedTimer timer;
        timer.start();
        SendMouse(shown.page->GoToIndexButton, QEvent::MouseButtonPress);
        QElapsedTimer limit;
        limit.start();
        while (stripPaints.paints == 0 && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        SendMouse(shown.page->GoToIndexButton, QEvent::MouseButtonRelease);
        if (!strip->isVisible() || strip->PageGridView->Count() != StripPages)
            std::fprintf(stderr, "the strip did not show the book\n");
        platform::WaitFor(DrawingPersistence::Queue().Drain());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace
} // namespace mq::bench

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--startup")
        return mq::bench::RunStartupChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    mq::bench::BenchApp app(argc, argv);
    const double startup = mq::bench::StartupMs(QCoreApplication::applicationFilePath());
    const double pageSwitch = mq::bench::PageSwitchMs();
    const double stripShow = mq::bench::StripShowMs();
    const double backdrop = mq::bench::MeasureBackDropRedrawMs();
    std::printf("shell startup_ms=%.0f page_switch_ms=%.1f strip_show_ms=%.1f backdrop_ms=%.1f\n", startup, pageSwitch,
                stripShow, backdrop);
    return 0;
}
