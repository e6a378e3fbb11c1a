#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "book/PageImageGenerator.h"
#include "book/StateRecorder.h"
#include "canvas/Controls/SelectRectangle.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/ImageEditor.h"
#include "canvas/Tools/LassoSelector.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ElementRenderable.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/PageIndexControl.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Global.h"
#include "shell/MainPage.h"
#include "shell/Toolbar/ToolbarControl.h"

#include <QLoggingCategory>
#include <algorithm>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcPages, "marqueboard.mainpage.pages")

void SetPageButtonEnabled(ToolbarImageButton* button, bool enabled) {
    if (!button)
        return;
    if (enabled) {
        button->SetIsDisabled(false);
        button->ShowState(false);
    } else {
        button->SetIsOn(false);
        button->SetIsDisabled(true);
        button->ShowDisabledState();
    }
    button->update();
}
} // namespace

QCoro::Task<void> MainPage::SaveCurrentPage(PageSaveTarget target) {
    QPointer<MainPage> self(this);
    if (!CurrentPage || !DrawingBook)
        co_return;
    // The book's own page object: everything below lands in it, whatever is
    // shown by the time a wait ends.
    const DrawingPagePtr page = DrawingBook->AccessPage(CurrentPage->Id);
    if (!page)
        co_return;
    // Every take-over holds what is typed into a note still being edited.
    ImageEditor->CommitNoteEdits(true);

    if (target == PageSaveTarget::FollowingMajorMode)
        target = Global::GetMajorMode() == MajorMode::ImageEditingMode ? PageSaveTarget::Background
                                                                       : PageSaveTarget::InkOnly;
    const bool ink = target == PageSaveTarget::Complete || target == PageSaveTarget::InkOnly;
    const bool background = target == PageSaveTarget::Complete || target == PageSaveTarget::Background ||
                            target == PageSaveTarget::BackgroundImage;

    bool takenOver = false;
    if (ink && RenderManager->IsModified) {
        // A snapshot shares every stroke the last take-over or undo record froze
        // already, so this costs the strokes changed since, not the page.
        page->SetInkStrokes(RenderManager->InkContainer.TakeSnapshot());
        takenOver = true;
    }
    if (background) {
        // Rendered now, before anything else can change what is shown.
        const platform::ElementRenderable grid(BackgroundGrid);
        platform::WriteableBitmap rendered = co_await PageImageGenerator::GetBackgroundBitmap(grid);
        page->SavedBackgroundImage = rendered;
        takenOver = true;
    }
    if (takenOver && self)
        co_await UpdateThumbnail(page);
}

QCoro::Task<void> MainPage::UpdateThumbnail(DrawingPagePtr page) {
    if (!page)
        co_return;
    co_await LoadedDrawingBook::RefreshThumbnail(page);
}

QCoro::Task<void> MainPage::SaveDrawingPageToFile(QString pageId) {
    // All four start at once; each is waited for on its own.
    QCoro::Task<void> ink = LoadedDrawingBook::WritePageInkToFile(pageId);
    QCoro::Task<void> background = LoadedDrawingBook::WritePageBackgroundToFile(pageId);
    QCoro::Task<void> picture = LoadedDrawingBook::WritePageBackgroundImageToFile(pageId);
    QCoro::Task<void> items = LoadedDrawingBook::SaveImageDataForPage(pageId);
    co_await platform::CatchAndLog(std::move(ink), "the page's ink");
    co_await platform::CatchAndLog(std::move(background), "the page's rendered background");
    co_await platform::CatchAndLog(std::move(picture), "the page's background picture");
    co_await platform::CatchAndLog(std::move(items), "the page's item record");
}

void MainPage::PrepareCurrentPageDisplay() {
    if (!DrawingBook || !CurrentPage)
        return;
    SetCurrentPageIndex(DrawingBook->PageNumber());
    SetTotalPages(DrawingBook->TotalPages());

    RenderManager->ReplaceStrokes(CurrentPage->CloneStrokes());

    LassoSelector->HasSelection = false;
    if (LassoSelector->SelectRectangle)
        LassoSelector->SelectRectangle->SetVisibility(platform::Visibility::Collapsed);

    PageBackgroundImage->SetSource(CurrentPage->BackgroundImage);

    // The controls of the page left go; the editor keeps only guarded pointers to them.
    const QList<QGraphicsItem*> shown = myImageCanvas->Children();
    for (QGraphicsItem* item : shown) {
        myImageCanvas->Remove(item);
        if (auto* element = dynamic_cast<QGraphicsObject*>(item))
            element->deleteLater();
        else
            delete item;
    }
    for (const ImageDataPtr& item : CurrentPage->Images)
        ImageEditor->AddImageDataToCanvas(item);
}

void MainPage::SetPrevNextButtonState() {
    // Construction sets the page count before the toolbar and pickers exist.
    if (!MainToolBar || !ColorPickerLeft || !ColorPickerRight)
        return;
    // Every page button follows the position, wherever it is; without a
    // position none turns a page.
    const bool placed = _currentPageIndex != 0 && _totalPages != 0 && DrawingBook;
    const bool canGoBack = placed && _currentPageIndex != 1;
    const bool canGoOn = placed && _currentPageIndex != DrawingBook->TotalPages();
    for (ColorPicker* picker : {ColorPickerLeft, ColorPickerRight}) {
        SetPageButtonEnabled(picker->PrevPageButton(), canGoBack);
        SetPageButtonEnabled(picker->NextPageButton(), canGoOn);
    }
    SetPageButtonEnabled(MainToolBar->GetButton(Tools::PrevPage), canGoBack);
    SetPageButtonEnabled(MainToolBar->GetButton(Tools::NextPage), canGoOn);
}

bool MainPage::CanChangePage(Tools tool) const {
    if (!DrawingBook)
        return false;
    if (tool == Tools::PrevPage)
        return DrawingBook->ActivePageIndex() > 0;
    if (tool == Tools::NextPage)
        return _currentPageIndex < DrawingBook->TotalPages();
    return false;
}

QCoro::Task<void> MainPage::ChangePage(Tools tool) {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self)
        co_return;
    co_await ChangePageUnlocked(tool);
}

QCoro::Task<void> MainPage::ChangePageUnlocked(Tools tool) {
    QPointer<MainPage> self(this);
    if (!CanChangePage(tool))
        co_return;
    const QString leftPageId = CurrentPage ? CurrentPage->Id : QString();
    co_await ImageEditor->PageChanging();
    if (!self)
        co_return;
    co_await SaveCurrentPage(PageSaveTarget::InkOnly);
    if (!self || !DrawingBook)
        co_return;
    CurrentPage = tool == Tools::NextPage ? DrawingBook->GetNextPage() : DrawingBook->GetPrevPage();
    PrepareCurrentPageDisplay();
    ImageEditor->IsModified = false;
    SetPrevNextButtonState();
    platform::FireAndForget(SaveDrawingPageToFile(leftPageId), "write the page left");
}

QCoro::Task<void> MainPage::PerformPrevNext(Tools tool) {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self)
        co_return;
    co_await ChangePageUnlocked(tool);
    if (self)
        SetPrevNextButtonState();
}

QCoro::Task<void> MainPage::ChangeToPage(QString pageId, bool save) {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self)
        co_return;
    co_await ChangeToPageUnlocked(pageId, save);
}

QCoro::Task<void> MainPage::ChangeToPageUnlocked(QString pageId, bool save) {
    QPointer<MainPage> self(this);
    if (pageId.isEmpty() || (CurrentPage && CurrentPage->Id == pageId) || !DrawingBook)
        co_return;
    if (save) {
        co_await SaveCurrentPage(PageSaveTarget::FollowingMajorMode);
        if (!self)
            co_return;
    }
    const QString leftPageId = CurrentPage ? CurrentPage->Id : QString();
    co_await ImageEditor->PageChanging();
    if (!self || !DrawingBook)
        co_return;
    CurrentPage = DrawingBook->GetPage(pageId);
    PrepareCurrentPageDisplay();
    ImageEditor->IsModified = false;
    SetPrevNextButtonState();
    if (save)
        platform::FireAndForget(SaveDrawingPageToFile(leftPageId), "write the page left");
}

QCoro::Task<void> MainPage::ChangeToPage(int position) {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self)
        co_return;
    co_await ChangeToPositionUnlocked(position);
}

QCoro::Task<void> MainPage::ChangeToPositionUnlocked(int position) {
    const DrawingBookPtr book = LoadedDrawingBook::Book;
    if (!book || position < 0 || position >= book->Pages.Count())
        co_return;
    co_await ChangeToPageUnlocked(LoadedDrawingBook::GetPageId(position), true);
}

QCoro::Task<void> MainPage::PerformUndoRedo(Tools tool) {
    QPointer<MainPage> self(this);
    if (tool != Tools::Undo && tool != Tools::Redo)
        co_return;
    const bool undo = tool == Tools::Undo;
    // The stacks are read only in this turn: an undo started just before
    // this one has already taken its record.
    const auto turn = co_await PageOperations.Lock();
    if (!self)
        co_return;
    const auto topPageId = [this, undo] { return undo ? Recorder->PeekUndoPageId() : Recorder->PeekRedoPageId(); };
    if ((undo ? Recorder->UndoCount() : Recorder->RedoCount()) == 0)
        co_return;
    const QString pageId = topPageId();
    if (!DrawingBook || !DrawingBook->AccessPage(pageId)) {
        // No page of the book can show these records: applied to the page
        // shown they would change the wrong page.
        qCDebug(lcPages) << "undo records of a page the book does not hold dropped:" << pageId;
        Recorder->RemoveForPageId(pageId);
        co_return;
    }
    co_await ChangeToPageUnlocked(pageId, true);
    if (!self)
        co_return;
    // A record is applied only on its own page.
    if (!CurrentPage || topPageId() != CurrentPage->Id) {
        qCDebug(lcPages) << "the page of the undo record could not be shown:" << pageId;
        co_return;
    }
    if (undo)
        Recorder->Undo();
    else
        Recorder->Redo();
    // Item records are applied in steps; they end before the next page operation.
    co_await ImageEditor->WaitForStateChanges();
}

QCoro::Task<void> MainPage::InsertNewPage() {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self || !DrawingBook)
        co_return;
    bool inserted = false;
    try {
        co_await LoadedDrawingBook::InsertNewPage(DrawingBook->ActivePageIndex());
        inserted = true;
    } catch (...) {
        // A full book: nothing changed, and the person hears why.
        if (self)
            ShowFailure(platform::CurrentExceptionText());
    }
    if (!self || !inserted)
        co_return;
    co_await ChangePageUnlocked(Tools::NextPage);
    if (!self)
        co_return;
    SetPrevNextButtonState();
    co_await SaveCurrentPage(PageSaveTarget::Background);
    if (!self || !CurrentPage)
        co_return;
    co_await LoadedDrawingBook::SaveImageDataForPage(CurrentPage->Id);
    co_await LoadedDrawingBook::SaveDrawingBook();
}

QCoro::Task<void> MainPage::DeleteCurrentPage() {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self || !DrawingBook || !CurrentPage)
        co_return;
    co_await DeletePageUnlocked(_currentPageIndex - 1);
}

QCoro::Task<void> MainPage::DeleteBookPage(QString pageId) {
    QPointer<MainPage> self(this);
    const auto turn = co_await PageOperations.Lock();
    if (!self || !DrawingBook)
        co_return;
    // Found in this turn: the operations before it may have moved the page.
    int position = -1;
    for (int i = 0; i < DrawingBook->Pages.Count() && position < 0; ++i)
        if (DrawingBook->Pages[i]->Id == pageId)
            position = i;
    if (position < 0)
        co_return;
    co_await DeletePageUnlocked(position);
}

QCoro::Task<void> MainPage::DeletePageUnlocked(int position) {
    QPointer<MainPage> self(this);
    const DrawingBookPtr book = DrawingBook;
    if (!book || position < 0 || position >= book->Pages.Count())
        co_return;
    const DrawingPagePtr deleted = book->Pages[position];
    const bool shownDeleted = !CurrentPage || CurrentPage->Id == deleted->Id;
    // Left in the history, the deleted page's records would wait for a page
    // that never comes back.
    Recorder->RemoveForPageId(deleted->Id);

    bool failed = false;
    try {
        co_await LoadedDrawingBook::DeletePage(position);
    } catch (...) {
        failed = true;
        qCWarning(lcPages) << "the page was not deleted completely:" << platform::CurrentExceptionText();
    }
    if (!self)
        co_return;
    if (failed) {
        // The deletion may have stopped anywhere: the book still needs a page
        // to show and a record that lists what it holds.
        bool recordWritten = false;
        try {
            if (book->Pages.IsEmpty())
                co_await LoadedDrawingBook::InsertNewPage(-1);
            book->UpdateTotalPages();
            co_await LoadedDrawingBook::SaveDrawingBook();
            recordWritten = true;
        } catch (...) {
            qCWarning(lcPages) << "the book record after a failed deletion:" << platform::CurrentExceptionText();
        }
        if (!self)
            co_return;
        if (!recordWritten)
            book->UpdateTotalPages();
    }
    // The active position stays on a page, so that the page change below
    // never reads past the end of the book.
    if (!book->Pages.IsEmpty() && book->ActivePageIndex() >= book->Pages.Count())
        book->SetActivePageIndex(book->Pages.Count() - 1);

    const int shownPosition = CurrentPage ? book->Pages.IndexOf(CurrentPage) : -1;
    if (!shownDeleted && shownPosition >= 0) {
        // Another page went: the page shown stays, and stays the book's
        // active page at its new position.
        CurrentPage = book->GetPage(shownPosition);
        SetCurrentPageIndex(shownPosition + 1);
        SetTotalPages(book->TotalPages());
        SetPrevNextButtonState();
    } else {
        const int target = position <= 0 || book->Pages.Count() == 1 ? 0 : position - 1;
        // Shown within this turn, so no other page operation sees the book
        // between the deletion and the page that replaces the one deleted.
        co_await ChangeToPositionUnlocked(std::min(target, std::max(0, book->Pages.Count() - 1)));
        if (!self)
            co_return;
        if (!CurrentPage || !book->AccessPage(CurrentPage->Id)) {
            CurrentPage = book->GetPage(book->ActivePageIndex());
            PrepareCurrentPageDisplay();
            ImageEditor->IsModified = false;
            SetPrevNextButtonState();
        }
    }
    if (failed)
        ShowFailure(QStringLiteral("The page could not be deleted completely."));
}

QCoro::Task<void> MainPage::DeletePageButton_OnOnAction(QObject*, ButtonActionEventArgs) {
    QPointer<MainPage> self(this);
    platform::MessageDialog dialog(QStringLiteral("Do you want to delete this page?"));
    dialog.Commands = {platform::UICommand{QStringLiteral("Yes"), 0}, platform::UICommand{QStringLiteral("No"), 1}};
    dialog.CancelCommandIndex = 1;
    const std::optional<platform::UICommand> answer = co_await dialog.ShowAsync(this);
    // Only a clear "Yes" deletes: a dismissed question keeps the page.
    if (!self || !answer || answer->Id != 0)
        co_return;
    co_await DoToolAction(Tools::DeletePage, ToolParam{});
}

QCoro::Task<void> MainPage::InsertNewPageButton_OnOnAction(QObject*, ButtonActionEventArgs e) {
    co_await DoToolAction(Tools::InsertNewPage, ToolParam(e));
}

bool MainPage::CoreWindow_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    // The page key takes the page over after the mode, then turns the page,
    // all in one turn of the page operations.
    const auto turnPage = [](QPointer<MainPage> self, Tools tool) -> QCoro::Task<void> {
        const auto turn = co_await self->PageOperations.Lock();
        if (!self)
            co_return;
        co_await self->SaveCurrentPage(PageSaveTarget::FollowingMajorMode);
        if (!self)
            co_return;
        co_await self->ChangePageUnlocked(tool);
    };
    const auto saveDocument = [](QPointer<MainPage> self) -> QCoro::Task<void> {
        if (self)
            co_await self->SaveDrawingBook();
    };
    switch (key) {
    case Qt::Key_PageDown:
        platform::FireAndForget(turnPage(QPointer<MainPage>(this), Tools::NextPage), "next page key");
        return true;
    case Qt::Key_PageUp:
        platform::FireAndForget(turnPage(QPointer<MainPage>(this), Tools::PrevPage), "previous page key");
        return true;
    case Qt::Key_V:
        if (!control)
            return false;
        platform::FireAndForget(PasteItemsFromClipboard(), "paste from the clipboard");
        return true;
    case Qt::Key_Z:
        if (!control)
            return false;
        platform::FireAndForget(PerformUndoRedo(Tools::Undo), "undo");
        return true;
    case Qt::Key_Y:
        if (!control)
            return false;
        platform::FireAndForget(PerformUndoRedo(Tools::Redo), "redo");
        return true;
    // The document commands, until the main menu offers them.
    case Qt::Key_S:
        if (!control)
            return false;
        platform::FireAndForget(saveDocument(QPointer<MainPage>(this)), "save the document");
        return true;
    case Qt::Key_O:
        if (!control)
            return false;
        platform::FireAndForget(OpenNewFile(), "open a document");
        return true;
    case Qt::Key_N:
        if (!control)
            return false;
        platform::FireAndForget(NewDrawingBook(), "start a new document");
        return true;
    default:
        return false;
    }
}

QCoro::Task<void> MainPage::RecordContentModified(QObject*, ContentModificationType type) {
    _displayedPageWrite.start(DisplayedPageWriteDelayMs);
    co_await SaveCurrentPage(type == ContentModificationType::InkStrokes ? PageSaveTarget::InkOnly
                                                                         : PageSaveTarget::Background);
}

QCoro::Task<void> MainPage::ImageEditor_OnImageEditingFinshed(QObject*) {
    _displayedPageWrite.start(DisplayedPageWriteDelayMs);
    co_await SaveCurrentPage(PageSaveTarget::Background);
}

QCoro::Task<void> MainPage::WriteDisplayedPage() {
    QPointer<MainPage> self(this);
    // In turn with the page operations: a page being deleted is not written back.
    const auto turn = co_await PageOperations.Lock();
    if (!self || !CurrentPage)
        co_return;
    // The person may still be typing: the text so far is written, the edit goes on.
    ImageEditor->CommitNoteEdits(true);
    // The book record too: a book never written yet would not find its page again.
    QCoro::Task<void> record = LoadedDrawingBook::SaveDrawingBook();
    co_await SaveDrawingPageToFile(CurrentPage->Id);
    co_await platform::CatchAndLog(std::move(record), "the book record");
}

QCoro::Task<void> MainPage::BackgroundPicker_OnUpdatePageBackground(QObject*, PageBackgroundImageEvent e) {
    BackgroundPickerFlyout->hide();
    co_await DoToolAction(Tools::BackgroundImage, ToolParam(e));
}

void MainPage::BackgroundSelector_BackgroundImageUpdated(QObject*) {
    platform::FireAndForget(SaveCurrentPageBackground(), "write the page's background picture");
    // New pages take this page's picture.
    if (DrawingBook && DrawingBook->Data)
        DrawingBook->Data->BackGroundImage = DrawingBook->ActivePageId();
}

QCoro::Task<void> MainPage::SaveCurrentPageBackground() {
    if (!CurrentPage)
        co_return;
    // The write takes the picture as it is now; the take-over renders the
    // page now too, before a page change could show another page.
    QCoro::Task<void> write = LoadedDrawingBook::WritePageBackgroundImageToFile(CurrentPage->Id);
    QCoro::Task<void> takeOver = SaveCurrentPage(PageSaveTarget::BackgroundImage);
    co_await platform::CatchAndLog(std::move(write), "the page's background picture");
    co_await std::move(takeOver);
}

void MainPage::GoToIndexButton_OnOnAction(QObject*, const ButtonActionEventArgs&) {
    GoToIndexButton->SetIsOn(false);
    platform::FireAndForget(ShowIndexPage(), "show the page strip");
}

QCoro::Task<void> MainPage::ShowIndexPage() {
    QPointer<MainPage> self(this);
    co_await SaveCurrentPage(PageSaveTarget::FollowingMajorMode);
    if (self)
        PageIndexControl->ShowPageIndex();
}

QCoro::Task<void> MainPage::PageIndexControl_OnOnPageSelected(QObject*, PageIndexChangeEventArgs e) {
    QPointer<MainPage> self(this);
    co_await ChangeToPage(e.PageId, true);
    // The number is the picked page's only when it is the one shown now: a
    // page deleted meanwhile leaves the page shown and its number as they are.
    if (!self || !DrawingBook || !CurrentPage || CurrentPage->Id != e.PageId)
        co_return;
    SetCurrentPageIndex(DrawingBook->Pages.IndexOf(CurrentPage) + 1);
}

void MainPage::PageIndexControl_OnOnPageMoved(QObject*, const PageIndexChangeEventArgs& e) {
    if (!DrawingBook || !CurrentPage)
        return;
    const int position = CurrentPage->Id == e.PageId ? e.Index : DrawingBook->Pages.IndexOf(CurrentPage);
    if (position < 0)
        return;
    DrawingBook->SetActivePageIndex(position);
    SetCurrentPageIndex(position + 1);
    SetPrevNextButtonState();
    // A crash after a reorder must not bring the old order back.
    platform::FireAndForget(DrawingPersistence::SaveDrawingBookData(DrawingBook), "write the new page order");
}

QCoro::Task<void> MainPage::SaveCanvasState(bool clearTempFolder) {
    if (!CurrentPage)
        co_return;
    // What is typed into a note being edited is written too; a minimized
    // window comes back still editing it.
    ImageEditor->CommitNoteEdits(true);
    if (clearTempFolder)
        DrawingPersistence::ClearTempFolder();
    const QString pageId = CurrentPage->Id;
    // Every write runs to its end even when another one fails.
    QCoro::Task<void> ink = LoadedDrawingBook::WritePageInkToFile(pageId);
    QCoro::Task<void> background = LoadedDrawingBook::WritePageBackgroundToFile(pageId);
    QCoro::Task<void> items = LoadedDrawingBook::SaveImageDataForPage(pageId);
    QCoro::Task<void> book = LoadedDrawingBook::SaveDrawingBook();
    co_await platform::CatchAndLog(std::move(ink), "the page's ink");
    co_await platform::CatchAndLog(std::move(background), "the page's rendered background");
    co_await platform::CatchAndLog(std::move(items), "the page's item record");
    co_await platform::CatchAndLog(std::move(book), "the book record");
}

} // namespace mq
