#pragma once

#include "book/DrawingPersistence.h"
#include "book/FileUtils.h"
#include "book/LoadedDrawingBook.h"
#include "book/RecordXml.h"
#include "book/StateRecorder.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace mq::testing {

// A shown page of the open book with the image layer over its background:
// the image canvas, the ink canvas above it (inking with the pen only, so
// mouse and fingers reach the items) and the drawing grid as the movement
// grid. The view shows the whole page at half size with room around it, and
// the page display scale says so: a drag of 50 pixels moves an item by 100
// page units.
class ImageEditorTest : public platform::testing::PageViewTest {
protected:
    static constexpr double Zoom = 0.5;

    void SetUp() override {
        PageViewTest::SetUp();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        // Room around the page, so drags that take items off it stay on the viewport.
        view->resize(1200, 800);
        view->SetZoom(Zoom);
        view->centerOn(960, 540);
        Global::PageScale = static_cast<float>(Zoom);
        Grid().SetBackground(Transparent());
        Grid().SetManipulationMode(platform::ManipulationMode::All);
        const QRectF page(0, 0, 1920, 1080);
        if (pageLayers) {
            // As the main page stacks them: the image canvas, with no background
            // of its own, beside the page's picture, and the ink grid above with
            // the dried ink (a page-sized picture) under the ink canvas.
            auto* backgroundGrid = Add<platform::Canvas>(QStringLiteral("background grid"), page);
            Add<platform::Image>(QStringLiteral("page background"), page, backgroundGrid);
            imageCanvas = Add<platform::Canvas>(QStringLiteral("images"), page, backgroundGrid);
            auto* inkGrid = Add<platform::Canvas>(QStringLiteral("ink grid"), page);
            dryInk = new platform::CanvasVirtualControl;
            dryInk->SetSize(page.size());
            inkGrid->Append(dryInk);
            inkCanvas = Add<platform::InkCanvas>(QStringLiteral("ink"), page, inkGrid);
        } else {
            imageCanvas = Add<platform::Canvas>(QStringLiteral("images"), page);
            imageCanvas->SetBackground(Transparent());
            inkCanvas = Add<platform::InkCanvas>(QStringLiteral("ink"), page);
        }
        inkCanvas->InkPresenter().SetInputDeviceTypes(platform::CoreInputDeviceTypes::Pen);
        toolCanvas = Add<platform::Canvas>(QStringLiteral("tools"), {0, 0, 1920, 1080});
        editor = std::make_unique<ImageEditor>(inkCanvas, imageCanvas, toolCanvas, &Grid());
        editor->Recorder = &recorder;
        QObject::connect(&recorder, &StateRecorder::OnStateChange, editor.get(),
                         [this](const StateChangeEventArgs& e) { editor->StateChange(e); });
        finished = std::make_unique<QSignalSpy>(editor.get(), &ImageEditor::OnImageEditingFinshed);
        modified = std::make_unique<QSignalSpy>(editor.get(), &ImageEditor::OnContentModified);
    }

    void TearDown() override {
        QObject::disconnect(&recorder, nullptr, nullptr, nullptr);
        if (editor)
            Await(editor->WaitForStateChanges());
        finished.reset();
        modified.reset();
        editor.reset();
        Await(DrawingPersistence::Queue().Drain());
        Settle();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
    }

    static void Settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    static platform::WriteableBitmap Picture(int width, int height, QColor color = QColor(200, 40, 40)) {
        return platform::CreateBitmap(width, height, color);
    }

    QString PageId() const { return LoadedDrawingBook::Book->ActivePageId(); }
    QString PageFolder() const {
        return platform::ApplicationData::LocalFolder().Path() + QStringLiteral("/WorkBook/") + PageId();
    }
    QString PictureFile(const QString& id) const {
        return PageFolder() + QLatin1Char('/') + id + QStringLiteral(".png");
    }
    QString TempFile(const QString& name) const {
        return platform::ApplicationData::TemporaryFolder().Path() + QLatin1Char('/') + name;
    }

    // Places a picture as the file and web paths do and gives its control.
    ImageLayerItem* Place(int width, int height, float scale = 1) {
        const QList<ImageLayerItem*> before = editor->GetAllCanvasImages();
        Await(editor->AddNewImageToPage(Picture(width, height), scale, 0));
        const QList<ImageLayerItem*> after = editor->GetAllCanvasImages();
        return after.size() > before.size() ? after.last() : nullptr;
    }

    // An item as a page's record would hold it: at (x, y) by its translation.
    static ImageDataPtr Item(QRectF place, int z, ImageLayerContentType type = ImageLayerContentType::Image) {
        auto data = std::make_shared<ImageData>();
        data->Id = FileUtils::MakeUniqueId();
        data->LayerContentType = type;
        data->Bounds = FloatRect{0, 0, static_cast<float>(place.width()), static_cast<float>(place.height())};
        data->TranslateX = place.x();
        data->TranslateY = place.y();
        data->ScaleCenterX = 0.5 * place.width();
        data->ScaleCenterY = 0.5 * place.height();
        data->Zindex = z;
        if (type == ImageLayerContentType::Image)
            data->Image = Picture(static_cast<int>(place.width()), static_cast<int>(place.height()));
        if (type == ImageLayerContentType::Note)
            data->NoteText = QStringLiteral("note");
        return data;
    }

    // Puts the item on the page, as loading a page does, and shows it.
    ImageLayerItem* Show(const ImageDataPtr& data) {
        Await(LoadedDrawingBook::AddImageDataToActivePage(data));
        editor->AddImageDataToCanvas(data);
        return editor->GetItemById(data->Id);
    }

    // The main page's way into image-editing mode: with its layers, the ink
    // canvas goes and the pointer passes through the dried ink to the items.
    void EnterImageEditing() {
        if (pageLayers) {
            inkCanvas->SetVisibility(platform::Visibility::Collapsed);
            inkCanvas->InkPresenter().SetIsInputEnabled(false);
            dryInk->setEnabled(false);
        }
        Global::ChangeMajorMode(MajorMode::ImageEditingMode);
        editor->IsEnabled = true;
        editor->Enable(true);
        Settle();
    }

    // The fire-and-forget operations end on their own; tests wait for what they leave.
    template <typename Predicate> static bool WaitUntil(Predicate done) { return QTest::qWaitFor(done, 5000); }

    void Undo() {
        recorder.Undo();
        Await(editor->WaitForStateChanges());
    }
    void Redo() {
        recorder.Redo();
        Await(editor->WaitForStateChanges());
    }

    template <typename R> std::shared_ptr<R> TopUndo() const {
        return recorder.UndoCount() ? std::dynamic_pointer_cast<R>(recorder.UndoRecords().last()) : nullptr;
    }

    // A mouse drag from a page point by a number of viewport pixels, in one step.
    void Drag(QPointF from, QPoint by) {
        const QPoint start = At(from);
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(Viewport(), start + by);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + by);
    }

    // One finger dragged from a page point by a number of viewport pixels, in one step.
    void TouchDrag(QPointF from, QPoint by) {
        const QPoint start = At(from);
        QTest::touchEvent(Viewport(), platform::testing::TestTouchScreen()).press(0, start, Viewport());
        QTest::touchEvent(Viewport(), platform::testing::TestTouchScreen()).move(0, start + by, Viewport());
        QTest::touchEvent(Viewport(), platform::testing::TestTouchScreen()).release(0, start + by, Viewport());
    }

    void Wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF position = At(at);
        QWheelEvent event(position, Viewport()->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Viewport(), &event);
    }

    // The item record as it is on disk, once every write asked for has landed.
    std::optional<PageData> WrittenRecord() const {
        Await(DrawingPersistence::Queue().Drain());
        const QByteArray xml = ReadFile(PageFolder() + QLatin1Char('/') + DrawingPersistence::PageDataFileName);
        if (xml.isEmpty())
            return std::nullopt;
        return RecordXml::ReadPageData(xml);
    }
    std::optional<PageImageData> Written(const QString& id) const {
        const std::optional<PageData> record = WrittenRecord();
        if (!record)
            return std::nullopt;
        for (const auto& entry : record->pageImageData) {
            if (entry && entry->Id == id)
                return entry;
        }
        return std::nullopt;
    }
    int WrittenCount(const QString& id) const {
        int count = 0;
        if (const std::optional<PageData> record = WrittenRecord()) {
            for (const auto& entry : record->pageImageData)
                count += entry && entry->Id == id ? 1 : 0;
        }
        return count;
    }
    int PageCount(const QString& id) const {
        int count = 0;
        for (const ImageDataPtr& item : LoadedDrawingBook::Book->ActivePage()->Images)
            count += item && item->Id == id ? 1 : 0;
        return count;
    }

    // Set before SetUp for the main page's stacking of the layers.
    bool pageLayers = false;
    platform::CanvasVirtualControl* dryInk = nullptr;
    platform::Canvas* imageCanvas = nullptr;
    platform::InkCanvas* inkCanvas = nullptr;
    platform::Canvas* toolCanvas = nullptr;
    StateRecorder recorder;
    std::unique_ptr<ImageEditor> editor;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> modified;
};

} // namespace mq::testing
