// The image layer's figures in one line, on the real editor and book,
// offscreen: placing a 4000 x 3000 photo from its file (decoded, fitted to
// the page, added, its picture and the page's items written), and one drag
// step of an item on a page holding 50 items, from the mouse event to the
// item's new transform; and, through the main page, a 6000 x 4000 photo
// dropped from a file manager until it is on screen and its page written.
#include "bench/BenchInk.h"
#include "bench/MainPageBench.h"
#include "book/ImageUtils.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateRecorder.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/WaitFor.h"
#include "platform/imaging/Codecs.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"
#include "shell/Global.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace mq;

constexpr int PlaceRuns = 5;
constexpr int Items = 50;
constexpr int DragSteps = 400;
// These first steps are sent like the others but not recorded, so the drag median rests on 400 -
// 50 = 350 samples.
constexpr int DragWarmup = 50;

// Takes a copy because nth_element reorders it. The list must not be empty. With an even count the
// upper of the two middle values is returned: for 350 samples that is index 175.
double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// A photo-like picture: smooth gradients with fine detail, so the codecs have real work.
QImage Photo(int width = 4000, int height = 3000) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = (x * 255 / image.width() + static_cast<int>(20 * std::sin(y * 0.05))) & 0xFF;
            const int g = (y * 255 / image.height() + ((x * 7 + y * 13) % 17)) & 0xFF;
            const int b = static_cast<int>(128 + 100 * std::sin((x + y) * 0.01)) & 0xFF;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// The member order matters on destruction: the editor is declared last and so goes first, while
// the recorder it points to and the view still exist.
struct Page {
    platform::PageView view;
    platform::Canvas* images = new platform::Canvas;
    platform::InkCanvas* ink = new platform::InkCanvas;
    StateRecorder recorder;
    std::unique_ptr<ImageEditor> editor;

    Page() {
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(1200, 800);
        view.SetZoom(0.5);
        view.show();
        view.centerOn(960, 540);
        // Repeats the zoom given to the view above, so the two numbers must be changed together.
        Global::PageScale = 0.5f;
        for (platform::UIElement* canvas :
             {static_cast<platform::UIElement*>(images), static_cast<platform::UIElement*>(ink)}) {
            canvas->SetWidth(Global::PageWidth);
            canvas->SetHeight(Global::PageHeight);
        }
        view.DrawingGrid()->Append(images);
        view.DrawingGrid()->Append(ink);
        ink->InkPresenter().SetInputDeviceTypes(platform::CoreInputDeviceTypes::Pen);
        editor = std::make_unique<ImageEditor>(ink, images, nullptr, view.DrawingGrid());
        editor->Recorder = &recorder;
        // Lets the pending show and layout events run before a caller maps points or starts a
        // timer.
        QApplication::processEvents();
    }

    // Takes page coordinates and maps them to the viewport. sendEvent delivers at once, so the
    // handlers have run when this returns. The last argument is the button state after the event:
    // left for a press, none for a release.
    void Mouse(QEvent::Type type, QPointF page, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at = view.PageToViewport(page);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
};

double PlaceImageMs(Page& page, const QString& dataDir) {
    const platform::StorageFile file(dataDir + QStringLiteral("/photo.jpg"));
    // The photo is drawn, encoded and stored before the timer starts, so a run begins with reading
    // the file.
    file.Write(platform::EncodeImage(Photo(), platform::ImageFormat::Jpeg, 96));
    std::vector<double> costs;
    QElapsedTimer timer;
    for (int run = 0; run < PlaceRuns; ++run) {
        timer.start();
        const platform::WriteableBitmap photo = platform::WaitFor(ImageUtils::LoadWritableBitmapAsync(file));
        platform::WaitFor(page.editor->AddNewImageToPage(photo, 1, 0));
        // Waiting for the queue inside the timed span makes writes still pending after the
        // placement count too.
        platform::WaitFor(DrawingPersistence::Queue().Drain());
        costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Each run places onto the same light page.
        platform::WaitFor(page.editor->DeleteImage(page.editor->GetAllCanvasImages().last()));
        // Without this second drain, writes left over from the deletion could run into the next
        // run's time.
        platform::WaitFor(DrawingPersistence::Queue().Drain());
        QApplication::processEvents();
    }
    return Median(costs);
}

// The drag of a file manager entering, moving over and dropped on the page's view.
void DropFile(bench::MainPageBench& bench, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = bench.page->MyScrollViewer->PageToViewport(QPointF(960, 540)).toPoint();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bench.Viewport(), &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bench.Viewport(), &move);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bench.Viewport(), &drop);
}

double DropPhotoMs(const QString& dataDir) {
    const QString path = dataDir + QStringLiteral("/dropped-photo.jpg");
    platform::StorageFile(path).Write(platform::EncodeImage(Photo(6000, 4000), platform::ImageFormat::Jpeg, 96));
    bench::MainPageBench bench;
    std::vector<double> costs;
    QElapsedTimer timer;
    for (int run = 0; run < PlaceRuns; ++run) {
        const qint64 thumbnail = bench.ThumbnailKey();
        const int paints = bench.paints.paints;
        timer.start();
        DropFile(bench, path);
        // Shown, taken over (the thumbnail follows the take-over) and written.
        bench::MainPageBench::WaitUntil([&] {
            return bench.page->ImageEditor->GetAllCanvasImages().size() == 1 && bench.ThumbnailKey() != thumbnail;
        });
        bench.WaitForScreen(paints);
        platform::WaitFor(DrawingPersistence::Queue().Drain());
        costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        platform::WaitFor(bench.page->ImageEditor->DeleteImage(bench.page->ImageEditor->GetAllCanvasImages().last()));
        bench.Idle();
    }
    return Median(costs);
}

double DragFrameUs(Page& page) {
    for (int i = 0; i < Items; ++i) {
        auto data = std::make_shared<ImageData>();
        data->Id = QStringLiteral("item%1").arg(i);
        data->Image = platform::CreateBitmap(300, 200, QColor(40 + i * 4, 90, 160));
        data->Bounds = FloatRect{0, 0, 300, 200};
        // Ten items to a row, 160 units apart, so the 300 x 200 pictures overlap. Item 44 lands at
        // (740, 740), and the last one, 49, at (1540, 740).
        data->TranslateX = 100 + (i % 10) * 160;
        data->TranslateY = 100 + (i / 10) * 160;
        data->ScaleCenterX = 150;
        data->ScaleCenterY = 100;
        data->Zindex = 41 + i;
        // The same data object goes to the book's active page and to the canvas, so both sides
        // know the item that is dragged.
        platform::WaitFor(LoadedDrawingBook::AddImageDataToActivePage(data));
        page.editor->AddImageDataToCanvas(data);
    }
    Global::ChangeMajorMode(MajorMode::ImageEditingMode);
    page.editor->IsEnabled = true;
    page.editor->Enable(true);
    QApplication::processEvents();

    // The topmost item, in the middle of the page.
    const QPointF start(100 + 4 * 160 + 150, 100 + 4 * 160 + 100);
    page.Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    std::vector<double> costs;
    QElapsedTimer timer;
    // Kept in viewport pixels, so the zoom of 0.5 turns each step of 6 pixels into 12 page units.
    // The even number of steps brings the pointer back to the start, where the button is released.
    QPointF at = page.view.PageToViewport(start);
    for (int step = 0; step < DragSteps; ++step) {
        // Back and forth, so the item stays where it started.
        at += QPointF(step % 2 == 0 ? 6 : -6, 0);
        // Built here rather than through Mouse(), so that mapping the point and making the event
        // stay outside the timed span.
        QMouseEvent event(QEvent::MouseMove, at, page.view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        timer.start();
        QCoreApplication::sendEvent(page.view.viewport(), &event);
        const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
        if (step >= DragWarmup)
            costs.push_back(us);
    }
    page.Mouse(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    return Median(costs);
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchApp app(argc, argv);
    platform::WaitFor(LoadedDrawingBook::CreateNewDrawingBook());
    // The main page first, on the empty book; its page goes before the editor's own.
    const double drop = DropPhotoMs(app.DataDir());
    Global::ChangeMajorMode(MajorMode::InkingMode);
    Page page;

    const double place = PlaceImageMs(page, app.DataDir());
    const double drag = DragFrameUs(page);
    std::printf("imagelayer place_image_ms=%.1f drag_frame_us=%.1f drop_photo_ms=%.1f\n", place, drag, drop);
    return 0;
}
