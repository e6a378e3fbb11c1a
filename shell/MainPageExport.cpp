// The main page's exports: the whole book as PDF and the displayed page as
// PNG, each a command that asks for the file and a writer that fills it.
#include "book/PageImageGenerator.h"
#include "canvas/RenderManager.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/AtomicWrite.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ElementRenderable.h"
#include "platform/ui/FileSavePicker.h"
#include "platform/ui/MessageDialog.h"
#include "sharing/OffThread.h"
#include "sharing/PageExport.h"
#include "shell/MainPage.h"
#include "shell/Utils/DialogService.h"

#include <QLoggingCategory>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcExport, "marqueboard.mainpage.export")

const QString PdfFailedText = QStringLiteral("Error Saving PDF file");
const QString PngSavedText = QStringLiteral("Page Saved as PNG");
const QString PngFailedText = QStringLiteral("The page could not be saved as PNG: ");

// Writes the bytes over the file, whole or not at all, off the UI thread.
QCoro::Task<void> WriteWhole(QString path, QByteArray bytes) {
    auto write = [path, bytes] { platform::AtomicWrite(path, bytes); };
    co_await RunOffThread(std::move(write));
}

} // namespace

QCoro::Task<void> MainPage::SaveToPdf() {
    QPointer<MainPage> self(this);
    // 1.
    platform::FileSavePicker picker(this);
    picker.SuggestedStartLocation = platform::PickerLocationId::DocumentsLibrary;
    picker.FileTypeChoices = {{QStringLiteral("PDF files"), {QStringLiteral(".pdf")}}};
    picker.SuggestedFileName = DrawingBook ? DrawingBook->DrawingBookName() : DrawingBookName();
    const std::optional<platform::StorageFile> chosen = co_await picker.PickSaveFileAsync();
    // 2.
    if (!self || !chosen)
        co_return;
    co_await SaveToFileAsPdf(*chosen);
}

QCoro::Task<bool> MainPage::SaveToFileAsPdf(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    QPointer<platform::BusyIndicator> busy(BusyIndicator);
    // 1.
    busy->SetHeader(QStringLiteral("Preparing..."));
    busy->SetIsBusy(true);

    bool written = false;
    try {
        std::vector<PageExport::PageSource> pages;
        {
            // No page change lands between the take-over and the snapshot.
            const auto turn = co_await PageOperations.Lock();
            if (!self)
                co_return false;
            // 2.
            co_await SaveCurrentPage(PageSaveTarget::Complete);
            if (!self)
                co_return false;
            // The pages as they are now: later changes cannot reach the export.
            if (DrawingBook)
                for (const DrawingPagePtr& page : DrawingBook->Pages)
                    if (page)
                        pages.push_back({page->InkSnapshot(), page->SavedBackgroundImage});
        }
        if (pages.empty())
            throw platform::Failure(QStringLiteral("The book has no pages."));

        // 3 to 5. Made in memory on other threads; the busy indicator counts
        // the pages as they are written, in the book's order.
        auto relay = std::make_unique<QObject>();
        QObject* const target = relay.get();
        auto progress = [target, busy](int page) {
            auto show = [busy, page] {
                if (busy)
                    busy->SetHeader(QStringLiteral("Saving Page %1").arg(page));
            };
            QMetaObject::invokeMethod(target, std::move(show), Qt::QueuedConnection);
        };
        const QString path = file.Path();
        auto write = [pages = std::move(pages), progress = std::move(progress), path] {
            platform::AtomicWrite(path, PageExport::WritePdfDocument(pages, progress));
        };
        co_await RunOffThread(std::move(write));
        // The last page's count is shown before the indicator goes.
        QCoreApplication::sendPostedEvents(target, QEvent::MetaCall);
        written = true;
    } catch (...) {
        qCWarning(lcExport) << "the PDF was not written:" << platform::CurrentExceptionText();
    }
    // 6.
    if (busy)
        busy->SetIsBusy(false);
    if (!written)
        DialogService::ShowToast(PdfFailedText, AppDisplayName);
    co_return written;
}

QCoro::Task<void> MainPage::SavePageToFile() {
    QPointer<MainPage> self(this);
    // 1.
    platform::FileSavePicker picker(this);
    picker.SuggestedStartLocation = platform::PickerLocationId::DocumentsLibrary;
    picker.FileTypeChoices = {{QStringLiteral("PNG"), {QStringLiteral(".png")}}};
    picker.SuggestedFileName = DrawingBook ? DrawingBook->DrawingBookName() : DrawingBookName();
    const std::optional<platform::StorageFile> chosen = co_await picker.PickSaveFileAsync();
    // 2.
    if (!self || !chosen)
        co_return;
    // 3.
    QPointer<platform::BusyIndicator> busy(BusyIndicator);
    busy->SetHeader(QStringLiteral("Saving Page..."));
    busy->SetIsBusy(true);
    // 4.
    QString failure;
    try {
        co_await SaveCurrentPageAsPng(*chosen);
    } catch (...) {
        failure = platform::CurrentExceptionText();
    }
    // 5. The indicator goes whatever happened; only a saved page is reported as saved.
    if (busy)
        busy->SetIsBusy(false);
    if (!self)
        co_return;
    if (failure.isNull()) {
        DialogService::ShowToast(PngSavedText, AppDisplayName);
        co_return;
    }
    qCWarning(lcExport) << "the PNG was not written:" << failure;
    platform::MessageDialog message(PngFailedText + failure);
    message.Commands = {platform::UICommand{QStringLiteral("OK"), 0}};
    message.CancelCommandIndex = 0;
    co_await message.ShowAsync(this);
}

QCoro::Task<void> MainPage::SaveCurrentPageAsPng(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    platform::InkStrokeSnapshot strokes;
    platform::WriteableBitmap background;
    {
        // The page as shown, taken in one turn of the page's work.
        const auto turn = co_await PageOperations.Lock();
        if (!self)
            throw platform::Failure(QStringLiteral("The page is gone."));
        // 1, 2.
        strokes = RenderManager->InkContainer.TakeSnapshot();
        const platform::ElementRenderable grid(BackgroundGrid);
        background = co_await PageImageGenerator::GetBackgroundBitmap(grid);
    }
    // 3. The picture is made and encoded off the UI thread, then replaces the file whole.
    auto encode = [strokes, background] { return PageExport::CombinedPng(strokes, background); };
    const QByteArray png = co_await RunOffThread(std::move(encode));
    if (png.isEmpty())
        throw platform::Failure(QStringLiteral("The page picture could not be made."));
    co_await WriteWhole(file.Path(), png);
}

} // namespace mq
