#include "book/ContentTypeUtils.h"
#include "book/ImageResizer.h"
#include "book/ImageUtils.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/ImageEditor.h"
#include "imagesearch/BingImageSearchControl.h"
#include "imagesearch/ImageGridView.h"
#include "imagesearch/ImageSearchSettings.h"
#include "platform/core/Clipboard.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/FileOpenPicker.h"
#include "platform/ui/PageView.h"
#include "platform/ui/UIElement.h"
#include "shell/Global.h"
#include "shell/MainPage.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QImageReader>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcItems, "marqueboard.mainpage.items")

// The local regular files and folders a drop names, in order, read as a
// paste reads a file list.
QList<platform::StorageItem> DroppedItems(const QMimeData* data) {
    return data ? platform::Clipboard::StorageItemsIn(*data) : QList<platform::StorageItem>();
}

// Whether a file that gave no picture would have been too large to decode:
// a file over the size read, or a declared size beyond the decoder's sides or
// the image reader's allocation limit.
bool TooLargeToDecode(const platform::StorageFile& file) {
    try {
        if (file.Size() > ImageUtils::MaxPictureFileBytes)
            return true;
    } catch (...) {
        return false;
    }
    // Only the header is read.
    QImageReader reader(file.Path());
    const QSize size = reader.size();
    if (!size.isValid())
        return false;
    if (size.width() > platform::MaxImageSide || size.height() > platform::MaxImageSide)
        return true;
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 && qint64(size.width()) * size.height() * 4 > limit;
}

QString TooLargeMessage(const QStringList& names) {
    if (names.size() == 1)
        return QStringLiteral("The picture \"%1\" is too large to be placed on the page.").arg(names.first());
    return QStringLiteral("These pictures are too large to be placed on the page: %1.")
        .arg(names.join(QStringLiteral(", ")));
}

void TakeDrop(MainPage* page, QDropEvent* event) {
    // The dragged data belongs to the drag and goes with it: the file list is
    // read now, before the drop's first wait.
    QList<platform::StorageItem> items = DroppedItems(event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    platform::FireAndForget(page->DrawingGrid_Drop(std::move(items)), "place what was dropped");
}

// The page view hands drags to its scene, which takes none: the page takes
// them where they are over the view too.
class DropForwarder : public QObject {
public:
    DropForwarder(MainPage* page) : QObject(page), _page(page) {}
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
            _page->DrawingGridContainer_DragEnter(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            _page->DrawingGrid_DragOver(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            TakeDrop(_page, static_cast<QDropEvent*>(event));
            return true;
        default:
            return false;
        }
    }

private:
    MainPage* _page;
};

QString FileExtension(const platform::StorageFile& file) {
    QString type = file.FileType().toLower();
    if (type.startsWith(u'.'))
        type.remove(0, 1);
    return type;
}
} // namespace

void MainPage::ConnectItemEvents() {
    setAcceptDrops(true);
    MyScrollViewer->viewport()->setAcceptDrops(true);
    MyScrollViewer->viewport()->installEventFilter(new DropForwarder(this));

    // The search panel is made once and lives as long as the page; its host
    // shows it over the page's cover while a search is under way.
    auto* host = new QFrame(this);
    host->setObjectName(QStringLiteral("BingImageSearchHost"));
    host->setFrameShape(QFrame::StyledPanel);
    host->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    BingImageSearchControl = new BingImageSearch::BingImageSearchControl(host);
    BingImageSearchControl->setObjectName(QStringLiteral("BingImageSearchControl"));
    BingImageSearchControl->SetAPIKey(BingImageSearch::ImageSearchSettings::ReadSubscriptionKey());
    layout->addWidget(BingImageSearchControl);
    host->hide();
    BingImageSearchHost = host;
    SetSizeForWebSearchCtrl(size());

    connect(BingImageSearchControl, &BingImageSearch::BingImageSearchControl::ImagesSelected, this,
            [this](QObject* sender, const BingImageSearch::EventArgs::SelectedImagesArgs& args) {
                platform::FireAndForget(BingImageSearchControl_OnImagesSelected(sender, args),
                                        "place the pictures found");
            });
    connect(BingImageSearchControl, &BingImageSearch::BingImageSearchControl::Canceled, this,
            &MainPage::BingImageSearchControl_OnCanceled);
    connect(BingImageSearchControl, &BingImageSearch::BingImageSearchControl::UnhandledExceptions, this,
            [this](QObject* sender, const auto&) { BingImageSearchControl_OnUnhandledExceptions(sender); });

    ConnectContextMenus();
}

void MainPage::DrawingGridContainer_DragEnter(QDragEnterEvent* e) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void MainPage::DrawingGrid_DragOver(QDragMoveEvent* e) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void MainPage::dragEnterEvent(QDragEnterEvent* event) {
    DrawingGridContainer_DragEnter(event);
}

void MainPage::dragMoveEvent(QDragMoveEvent* event) {
    DrawingGrid_DragOver(event);
}

void MainPage::dropEvent(QDropEvent* event) {
    TakeDrop(this, event);
}

QCoro::Task<std::pair<platform::WriteableBitmap, float>> MainPage::LoadPictureForPage(platform::StorageFile file,
                                                                                      QStringList* tooLarge) {
    const platform::WriteableBitmap picture = co_await ImageUtils::LoadWritableBitmapAsync(file);
    if (picture.isNull()) {
        if (tooLarge && TooLargeToDecode(file))
            tooLarge->append(file.Name());
        co_return std::pair<platform::WriteableBitmap, float>{};
    }
    const float scale = ImageUtils::GetImageScale(picture.width(), picture.height());
    if (!(scale < 1.0f))
        co_return std::pair{picture, scale};
    // A picture larger than the page is kept at the size the page shows it
    // at: the same on the page, and a photo's millions of pixels cost neither
    // every repaint nor the picture file's writing. Resized off the UI thread.
    const int width = std::clamp(static_cast<int>(std::lround(picture.width() * scale)), 1, Global::PageWidth);
    const int height = std::clamp(static_cast<int>(std::lround(picture.height() * scale)), 1, Global::PageHeight);
    const platform::WriteableBitmap fitted = co_await ImageResizer::ResizeImage(
        picture, width, height, platform::BitmapInterpolationMode::Fant, ImageResizer::ImageEncoderType::PNG);
    // One that cannot be resized is placed as it is, at the scale that fits it.
    if (fitted.isNull())
        co_return std::pair{picture, scale};
    co_return std::pair{fitted, 1.0f};
}

QCoro::Task<void> MainPage::DrawingGrid_Drop(QList<platform::StorageItem> items) {
    QPointer<MainPage> self(this);
    if (items.isEmpty())
        co_return;
    bool added = false;
    QStringList tooLarge;
    QStringList failed;
    for (const platform::StorageItem& item : items) {
        const auto* file = std::get_if<platform::StorageFile>(&item);
        if (!file)
            continue;
        // One file that cannot be placed leaves the others to be placed.
        try {
            switch (ContentTypeUtils::GetTypeForExt(FileExtension(*file))) {
            case ImageLayerContentType::Image: {
                const auto [picture, scale] = co_await LoadPictureForPage(*file, &tooLarge);
                if (!self)
                    co_return;
                if (picture.isNull())
                    break;
                added = true;
                co_await ImageEditor->AddNewImageToPage(picture, scale, 0);
                break;
            }
            case ImageLayerContentType::AV:
                co_await ImageEditor->AddNewAvToPage(*file);
                added = true;
                break;
            default:
                break;
            }
        } catch (...) {
            qCWarning(lcItems) << "a dropped file was not placed:" << platform::CurrentExceptionText();
            failed.append(file->Name());
        }
        if (!self)
            co_return;
    }
    if (!tooLarge.isEmpty())
        ShowFailure(TooLargeMessage(tooLarge));
    if (!failed.isEmpty())
        ShowFailure(
            QStringLiteral("These files could not be placed on the page: %1.").arg(failed.join(QStringLiteral(", "))));
    if (!added)
        co_return;
    try {
        Global::SwitchToImageEditingModeChecked();
        co_await RecordContentModified(ImageEditor, ContentModificationType::ImageCanvasUpdate);
    } catch (...) {
        if (self)
            ShowFailure(QStringLiteral("The page could not take in what was dropped: ") +
                        platform::CurrentExceptionText());
    }
}

QCoro::Task<void> MainPage::PasteItemsFromClipboard() {
    QPointer<MainPage> self(this);
    if (!CurrentPage)
        co_return;
    const QString pageId = CurrentPage->Id;
    try {
        if (RenderManager->InkContainer.CanPasteFromClipboard()) {
            // The surface announces the pasted ink, and that announcement takes
            // the page over: taking it over here as well would do it twice.
            const QSizeF canvas = My2dCanvasControl->Size();
            RenderManager->PasteSelection(QPointF(0.5 * canvas.width(), 0.5 * canvas.height()));
            Global::ChangeMajorMode(MajorMode::InkingMode);
        } else {
            co_await ImageEditor->AddItemsFromClipboard();
            if (!self)
                co_return;
            Global::SwitchToImageEditingModeChecked();
            co_await SaveCurrentPage(PageSaveTarget::Background);
            if (!self)
                co_return;
        }
    } catch (...) {
        if (self)
            ShowFailure(QStringLiteral("The clipboard could not be pasted: ") + platform::CurrentExceptionText());
        co_return;
    }
    platform::FireAndForget(SaveDrawingPageToFile(pageId), "write the page after a paste");
}

void MainPage::SelectPasteItem_Click() {
    if (RenderManager->InkContainer.CanPasteFromClipboard())
        RenderManager->PasteSelection(PastePoint);
}

QCoro::Task<void> MainPage::BrowseForImage() {
    QPointer<MainPage> self(this);
    try {
        platform::FileOpenPicker picker(this);
        picker.ViewMode = platform::PickerViewMode::Thumbnail;
        picker.SuggestedStartLocation = platform::PickerLocationId::PicturesLibrary;
        picker.FileTypeFilter = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp")};
        const std::optional<platform::StorageFile> file = co_await picker.PickSingleFileAsync();
        if (!self || !file)
            co_return;
        co_await AddImageFromFile(*file);
    } catch (...) {
        if (self)
            ShowFailure(QStringLiteral("The picture could not be placed: ") + platform::CurrentExceptionText());
    }
}

QCoro::Task<void> MainPage::AddImageFromFile(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    QStringList tooLarge;
    const auto [picture, scale] = co_await LoadPictureForPage(file, &tooLarge);
    if (!self)
        co_return;
    if (!tooLarge.isEmpty())
        ShowFailure(TooLargeMessage(tooLarge));
    if (picture.isNull())
        co_return;
    co_await ImageEditor->AddNewImageToPage(picture, scale, 0);
    if (!self)
        co_return;
    co_await RecordContentModified(ImageEditor, ContentModificationType::ImageCanvasUpdate);
    if (self)
        Global::SwitchToImageEditingModeChecked();
}

QCoro::Task<void> MainPage::DoWebSearch() {
    ShowDialogCoverGrid();
    BingImageSearchControl->ImagesGrid->clearSelection();
    SetSizeForWebSearchCtrl(size());
    BingImageSearchHost->show();
    BingImageSearchHost->raise();
    BingImageSearchControl->tbSearchTerm->setFocus();
    co_return;
}

void MainPage::SetSizeForWebSearchCtrl(QSize size) {
    if (!BingImageSearchHost)
        return;
    const QSize panel(static_cast<int>(std::lround(0.5 * size.width())),
                      static_cast<int>(std::lround(0.7 * size.height())));
    // Centred on the page, above the cover.
    BingImageSearchHost->setGeometry(
        QRect(QPoint((size.width() - panel.width()) / 2, (size.height() - panel.height()) / 2), panel));
}

QCoro::Task<void>
MainPage::BingImageSearchControl_OnImagesSelected(QObject*, BingImageSearch::EventArgs::SelectedImagesArgs args) {
    QPointer<MainPage> self(this);
    BingImageSearchHost->hide();
    HideDialogCoverGrid();
    try {
        bool added = false;
        for (const platform::WriteableBitmap& picture : std::as_const(args.Images)) {
            // An entry neither the picture nor its thumbnail arrived for has nothing to place.
            if (picture.isNull())
                continue;
            co_await ImageEditor->AddNewImageToPage(picture, 1.0f, 0);
            if (!self)
                co_return;
            added = true;
        }
        Global::SwitchToImageEditingModeChecked();
        // Taken over as dropped pictures are, so the thumbnail, the rendered
        // background and a page read back after a crash show them.
        if (added)
            co_await RecordContentModified(ImageEditor, ContentModificationType::ImageCanvasUpdate);
    } catch (...) {
        if (self)
            ShowFailure(QStringLiteral("The pictures found could not be placed: ") + platform::CurrentExceptionText());
    }
}

void MainPage::BingImageSearchControl_OnCanceled(QObject*) {
    BingImageSearchHost->hide();
    HideDialogCoverGrid();
}

void MainPage::BingImageSearchControl_OnUnhandledExceptions(QObject* sender) {
    BingImageSearchControl_OnCanceled(sender);
}

} // namespace mq
