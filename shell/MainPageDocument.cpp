// The document commands of the main page: save the book as a document, start a
// new book, open a document from the picker or handed over by the desktop.
#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateRecorder.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/FileOpenPicker.h"
#include "platform/ui/FileSavePicker.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/PageIndexControl.h"
#include "shell/Global.h"
#include "shell/MainPage.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <optional>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcDocument, "marqueboard.mainpage.document")

const QString DocumentTypeName = QStringLiteral("Tavrel Marqueboard File");
const QString OpenFailedText = QStringLiteral("Error opening annotation file: ");
const QString SaveFailedText = QStringLiteral("The document could not be saved: ");

enum SaveQuestionAnswer { Yes = 0, No = 1, Cancel = 2 };

// The document's steps with PageOperations already held by the caller.
QCoro::Task<void> WriteDocument(MainPage* page, platform::StorageFile file) {
    QPointer<MainPage> self(page);
    // 1. The displayed page into the book, after the mode.
    co_await page->SaveCurrentPage(PageSaveTarget::FollowingMajorMode);
    if (!self)
        co_return;
    // 2. The displayed page's four files, all complete before the zip reads them.
    if (page->CurrentPage) {
        const QString pageId = page->CurrentPage->Id;
        co_await LoadedDrawingBook::WritePageInkToFile(pageId);
        co_await LoadedDrawingBook::WritePageBackgroundToFile(pageId);
        co_await LoadedDrawingBook::WritePageBackgroundImageToFile(pageId);
        co_await LoadedDrawingBook::SaveImageDataForPage(pageId);
    }
    if (!self)
        co_return;
    // 3, 4. The book record, then the working folder zipped into the file.
    if (page->DrawingBook)
        co_await DrawingPersistence::SaveDrawingBookData(page->DrawingBook);
    co_await DrawingPersistence::ExportDrawingBook(file);
}

// Replaces the open book by the document's, with PageOperations already held.
QCoro::Task<void> ReplaceBook(MainPage* page, platform::StorageFile file) {
    QPointer<MainPage> self(page);
    // 1. All or nothing: a refused document leaves the working folder and the open book as they were.
    co_await DrawingPersistence::ImportDrawingbook(file);
    if (!self)
        co_return;
    // The records name pages of the book that has just gone.
    page->Recorder->Clear();
    // 2. Loads the working folder because no book is held.
    LoadedDrawingBook::Book.reset();
    co_await LoadedDrawingBook::Initialize();
    if (!self)
        co_return;
    // 3.
    page->DrawingBook = LoadedDrawingBook::Book;
    page->CurrentPage = page->DrawingBook->GetPage(0);
    // 4. The name stored in the document, not the file's.
    page->SetDrawingBookName(page->DrawingBook->DrawingBookName());
    // 5.
    page->PrepareCurrentPageDisplay();
    page->SetPrevNextButtonState();
    page->PageIndexControl->UpdateDataContext();
}

} // namespace

QCoro::Task<bool> MainPage::SaveDrawingBook() {
    QPointer<MainPage> self(this);
    const DrawingBookPtr book = DrawingBook;
    if (!book)
        co_return false;

    // 1, 2. The picker is answered before the page's work is held up.
    platform::FileSavePicker picker(this);
    picker.SuggestedStartLocation = platform::PickerLocationId::DocumentsLibrary;
    picker.FileTypeChoices = {{DocumentTypeName, {Global::FileExtension}}};
    picker.SuggestedFileName = book->DrawingBookName();
    const std::optional<platform::StorageFile> chosen = co_await picker.PickSaveFileAsync();
    if (!self || !chosen)
        co_return false;
    const platform::StorageFile file = *chosen;

    // 3.
    BusyIndicator->SetHeader(QStringLiteral("Saving..."));
    BusyIndicator->SetIsBusy(true);

    bool failed = false;
    QString failure;
    {
        const auto turn = co_await PageOperations.Lock();
        if (!self)
            co_return false;
        // A failed save leaves the book named as before.
        const std::optional<QString> previousName = book->Data ? book->Data->Name : std::nullopt;
        const std::optional<QString> previousPath = book->Data ? book->Data->Path : std::nullopt;
        try {
            co_await DrawingPersistence::Queue().Drain();
            // 4. The record written next carries the new name and path.
            if (book->Data)
                book->Data->Path = file.Path();
            book->SetDrawingBookName(QFileInfo(file.Path()).completeBaseName());
            SetDrawingBookName(book->DrawingBookName());
            // 5.
            co_await WriteDocument(this, file);
        } catch (...) {
            failed = true;
            failure = platform::CurrentExceptionText();
        }
        if (!self)
            co_return false;
        if (failed) {
            if (book->Data) {
                book->Data->Name = previousName;
                book->Data->Path = previousPath;
            }
            SetDrawingBookName(book->DrawingBookName());
            // The working folder's record already carries the new name.
            co_await DrawingPersistence::SaveDrawingBookData(book);
            if (!self)
                co_return false;
        }
    }

    // 6. The indicator ends whatever the outcome.
    BusyIndicator->SetIsBusy(false);
    if (!failed)
        co_return true;
    qCWarning(lcDocument) << "saving the document failed:" << failure;
    co_await ShowMessage(SaveFailedText + failure);
    co_return false;
}

QCoro::Task<platform::AsyncMutex::Guard> MainPage::DocumentTurn() {
    auto turn = co_await PageOperations.Lock();
    // Writes asked for before the command go first: the document is made of them.
    co_await DrawingPersistence::Queue().Drain();
    co_return turn;
}

QCoro::Task<void> MainPage::SaveToNativeFormat(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    const auto turn = co_await DocumentTurn();
    if (!self)
        co_return;
    co_await WriteDocument(this, file);
}

QCoro::Task<bool> MainPage::CheckSaveFirst() {
    QPointer<MainPage> self(this);
    platform::MessageDialog question(QStringLiteral("Do you want to export your work before continuing?"));
    question.Commands = {platform::UICommand{QStringLiteral("Yes"), Yes}, platform::UICommand{QStringLiteral("No"), No},
                         platform::UICommand{QStringLiteral("Cancel"), Cancel}};
    question.CancelCommandIndex = 2;
    const std::optional<platform::UICommand> answer = co_await question.ShowAsync(this);
    // A question dismissed without a choice abandons the command, as "Cancel" does.
    if (!self || !answer)
        co_return false;
    switch (answer->Id) {
    case Yes: {
        const bool saved = co_await SaveDrawingBook();
        co_return saved;
    }
    case No:
        co_return true;
    default:
        co_return false;
    }
}

QCoro::Task<void> MainPage::NewDrawingBook() {
    QPointer<MainPage> self(this);
    // 1.
    const bool goOn = co_await CheckSaveFirst();
    if (!self || !goOn)
        co_return;

    const auto turn = co_await DocumentTurn();
    if (!self)
        co_return;
    // 2.
    co_await LoadedDrawingBook::CreateNewDrawingBook();
    if (!self)
        co_return;
    // 3. From here on the records name pages of the book that has gone.
    DrawingBook = LoadedDrawingBook::Book;
    Recorder->Clear();
    CurrentPage = DrawingBook->GetPage(0);
    SetDrawingBookName(DrawingBook->DrawingBookName());
    // 4.
    Global::ChangeMajorMode(MajorMode::InkingMode);
    // 5.
    PrepareCurrentPageDisplay();
    SetPrevNextButtonState();
    // 6.
    co_await SaveCurrentPage(PageSaveTarget::Complete);
    if (!self)
        co_return;
    // 7.
    Recorder->Clear();
    PageIndexControl->UpdateDataContext();
}

QCoro::Task<void> MainPage::OpenNewFile() {
    QPointer<MainPage> self(this);
    // 1.
    const bool goOn = co_await CheckSaveFirst();
    if (!self || !goOn)
        co_return;
    // 2.
    std::optional<platform::StorageFile> chosen;
    bool failed = false;
    QString failure;
    try {
        platform::FileOpenPicker picker(this);
        picker.FileTypeFilter = {Global::FileExtension};
        chosen = co_await picker.PickSingleFileAsync();
    } catch (...) {
        failed = true;
        failure = platform::CurrentExceptionText();
    }
    if (!self)
        co_return;
    if (failed) {
        co_await ReportOpenFailure(failure);
        co_return;
    }
    // 3, 4.
    if (chosen)
        co_await OpenAndForgetHistory(*chosen);
}

QCoro::Task<void> MainPage::OpenDrawingBookFromFile(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    const auto turn = co_await DocumentTurn();
    if (!self)
        co_return;
    co_await ReplaceBook(this, file);
}

QCoro::Task<void> MainPage::LoadFromFile(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    // An activation that names no file has nothing to open.
    if (file.IsEmpty())
        co_return;
    // 1.
    const bool goOn = co_await CheckSaveFirst();
    if (!self || !goOn)
        co_return;
    // 2, 3.
    co_await OpenAndForgetHistory(file);
}

QCoro::Task<void> MainPage::OpenAndForgetHistory(platform::StorageFile file) {
    QPointer<MainPage> self(this);
    bool failed = false;
    QString failure;
    try {
        co_await OpenDrawingBookFromFile(file);
        if (!self)
            co_return;
        Recorder->Clear();
        ShowLoadNotices();
    } catch (...) {
        failed = true;
        failure = platform::CurrentExceptionText();
    }
    if (self && failed)
        co_await ReportOpenFailure(failure);
}

QCoro::Task<void> MainPage::ReportOpenFailure(QString failure) {
    qCWarning(lcDocument) << "opening a document failed:" << failure;
    co_await ShowMessage(OpenFailedText + failure);
}

} // namespace mq
