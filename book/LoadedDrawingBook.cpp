/*
 * Keeps the process's single open book in a static pointer and runs page, item and media
 * operations on it. Most operations look up a page first, by id or as the active one, change it in
 * memory, and hand any write to DrawingPersistence. Helpers that throw serve operations that need
 * a book or page, while helpers returning null let the others do nothing. Thumbnail drawing is the
 * one part with state of its own: a map of pending refreshes per page, shared by RefreshThumbnail
 * and a background coroutine. That map and the book pointer have no lock, so calls must stay on
 * one thread.
 */
#include "book/LoadedDrawingBook.h"

#include "book/DrawingPersistence.h"
#include "book/FileUtils.h"
#include "book/PageImageGenerator.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPromise>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

Q_LOGGING_CATEGORY(lcLoadedBook, "mq.loadedbook")

namespace mq {

namespace {

// Returns a reference to the static pointer itself. Operations that wait copy it into a local
// first, so replacing Book meanwhile neither frees nor swaps the book they work on.
const DrawingBookPtr& OpenBook() {
    if (!LoadedDrawingBook::Book)
        throw platform::Failure(QStringLiteral("No book is open."));
    return LoadedDrawingBook::Book;
}

DrawingPagePtr ActivePageOrFail() {
    DrawingPagePtr page = OpenBook()->ActivePage();
    if (!page)
        throw platform::Failure(QStringLiteral("The book has no page to show."));
    return page;
}

// Gives null both without a book and without an active page; FirstWithId accepts that null, so
// lookups need no check of their own.
DrawingPagePtr ActivePageOrNone() {
    return LoadedDrawingBook::Book ? LoadedDrawingBook::Book->ActivePage() : nullptr;
}

// Items are looked up from the start of the page's list; the first match wins.
ImageDataPtr FirstWithId(const DrawingPagePtr& page, const QString& id) {
    if (!page)
        return nullptr;
    for (const auto& item : page->Images)
        if (item && item->Id == id)
            return item;
    return nullptr;
}

DrawingPagePtr PageInOrder(const QString& pageId) {
    return LoadedDrawingBook::Book ? LoadedDrawingBook::Book->AccessPage(pageId) : nullptr;
}

// The thumbnail refreshes of one page: whether one is drawing, whether a
// call came since it took its snapshot, and who waits for the next one.
struct ThumbnailRefresh {
    // Set when a drawing coroutine is started and dropped only with the whole entry, which keeps a
    // page to one coroutine at a time.
    bool Drawing = false;
    bool Requested = false;
    std::vector<std::shared_ptr<QPromise<void>>> Waiting;
};

// Held while a page's thumbnail draws, so the drawing keeps the page alive
// and its address names no other page meanwhile.
std::unordered_map<const DrawingPage*, ThumbnailRefresh>& ThumbnailRefreshes() {
    static std::unordered_map<const DrawingPage*, ThumbnailRefresh> refreshes;
    return refreshes;
}

// Loops until a pass finds no new request. If A and B call before the first turn, one drawing
// serves both; if C calls while it runs, Requested is set again and a second drawing serves C. The
// by-value page pointer keeps the map's key valid until the entry is erased.
QCoro::Task<void> DrawThumbnails(DrawingPagePtr page) {
    // One turn of the event loop first: the take-overs of a burst join this drawing.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    auto& refreshes = ThumbnailRefreshes();
    for (;;) {
        ThumbnailRefresh& refresh = refreshes[page.get()];
        if (!refresh.Requested)
            break;
        // Flag and waiters are taken before the ink snapshot, with no suspension in between. A
        // call arriving later therefore lands in the fresh list and gets a drawing that includes
        // its changes.
        refresh.Requested = false;
        const std::vector<std::shared_ptr<QPromise<void>>> served = std::move(refresh.Waiting);
        refresh.Waiting.clear();
        // Drawings of a page follow one another, so each result is the newest yet.
        try {
            page->SetThumbnail(
                co_await PageImageGenerator::CreateThumbnail(page->InkSnapshot(), page->SavedBackgroundImage));
        } catch (...) {
            // A failed drawing ends as a log line. The page keeps its former thumbnail, and the
            // waiters below still complete normally.
            qCDebug(lcLoadedBook) << "thumbnail not drawn:" << platform::CurrentExceptionText();
        }
        for (const auto& promise : served)
            promise->finish();
    }
    // Nothing suspends between the last check of Requested and this erase, so no request can be
    // lost here.
    refreshes.erase(page.get());
}

} // namespace

// Book is assigned only after the load returns, so a load that throws leaves it null and a later
// call tries again.
QCoro::Task<void> LoadedDrawingBook::Initialize() {
    if (Book)
        co_return;
    Book = co_await DrawingPersistence::LoadDrawingBook();
}

QCoro::Task<void> LoadedDrawingBook::CreateNewDrawingBook() {
    Book = co_await DrawingPersistence::NewDrawingBook();
}

QCoro::Task<void> LoadedDrawingBook::SaveDrawingBook() {
    co_await DrawingPersistence::SaveDrawingBookData(OpenBook());
}

QCoro::Task<void> LoadedDrawingBook::InsertNewPage(int index) {
    const DrawingBookPtr book = OpenBook();
    // Index 2 gives position 3, while -1 or lower gives 0, which is how DeletePage asks for a
    // first page.
    const int position = std::max(0, index + 1);
    co_await book->InsertPage(position);
    co_await DrawingPersistence::SavePageBackgroundImage(book->Pages[position]);
    co_await DrawingPersistence::SaveDrawingBookData(book);
}

QCoro::Task<void> LoadedDrawingBook::DeletePage(int index) {
    const DrawingBookPtr book = OpenBook();
    if (index < 0 || index >= book->Pages.Count())
        throw platform::Failure(QStringLiteral("Index was out of range."));
    book->GetPage(index);
    // Holds the page after it leaves the list, because its folder is deleted afterwards.
    const DrawingPagePtr page = book->Pages[index];
    book->Pages.RemoveAt(index);
    // Removing the last page would leave the active index past the end.
    if (book->Pages.Count() > 0 && book->ActivePageIndex() >= book->Pages.Count())
        book->SetActivePageIndex(book->Pages.Count() - 1);
    co_await DrawingPersistence::DeletePage(page);
    if (book->Pages.IsEmpty())
        co_await InsertNewPage(-1);
    book->UpdateTotalPages();
    co_await DrawingPersistence::SaveDrawingBookData(book);
}

QCoro::Task<void> LoadedDrawingBook::DuplicatePage(int index) {
    const DrawingBookPtr book = OpenBook();
    const DrawingPagePtr original = book->Pages.At(index);
    // Refused before the copy's folder is made.
    if (book->Pages.Count() >= DrawingBook::MaxPages)
        throw platform::Failure(DrawingBook::FullBookMessage());
    const DrawingPagePtr copy = co_await DrawingPersistence::Duplicate(original->Id);
    // The copy shows the original's thumbnail at once, without a drawing of its own.
    copy->SetThumbnail(original->Thumbnail());
    book->Pages.Insert(index + 1, copy);
    co_await DrawingPersistence::SaveDrawingBookData(book);
}

QString LoadedDrawingBook::GetPageId(int index) {
    return OpenBook()->Pages.At(index)->Id;
}

void LoadedDrawingBook::UpdateAllPageNumbers() {
    if (!Book)
        return;
    for (int i = 0; i < Book->Pages.Count(); ++i)
        Book->Pages[i]->SetPageNumber(i + 1);
}

// This and the next three writers take the id by value, since a coroutine can outlive the string
// its caller passed.
QCoro::Task<void> LoadedDrawingBook::WritePageInkToFile(QString pageId) {
    if (const DrawingPagePtr page = PageInOrder(pageId))
        co_await DrawingPersistence::SaveDrawingPageInk(page);
}

QCoro::Task<void> LoadedDrawingBook::WritePageBackgroundToFile(QString pageId) {
    if (const DrawingPagePtr page = PageInOrder(pageId))
        co_await DrawingPersistence::SavePageBackground(page);
}

QCoro::Task<void> LoadedDrawingBook::WritePageBackgroundImageToFile(QString pageId) {
    if (const DrawingPagePtr page = PageInOrder(pageId))
        co_await DrawingPersistence::SavePageBackgroundImage(page);
}

QCoro::Task<void> LoadedDrawingBook::SaveImageDataForPage(QString pageId) {
    if (const DrawingPagePtr page = PageInOrder(pageId))
        co_await DrawingPersistence::SavePageImageData(page);
}

QCoro::Task<void> LoadedDrawingBook::RefreshThumbnail(DrawingPagePtr page) {
    if (!page)
        co_return;
    ThumbnailRefresh& refresh = ThumbnailRefreshes()[page.get()];
    auto drawn = std::make_shared<QPromise<void>>();
    drawn->start();
    refresh.Requested = true;
    refresh.Waiting.push_back(drawn);
    // Only the first request starts the coroutine; later ones just join the waiting list. The
    // coroutine yields before drawing, so this call reaches its own wait first.
    if (!refresh.Drawing) {
        refresh.Drawing = true;
        platform::FireAndForget(DrawThumbnails(page), "draw a page's thumbnail");
    }
    co_await drawn->future();
}

// An entry exists from the first request until its coroutine finds nothing left to draw, so an
// empty map means no work is pending.
bool LoadedDrawingBook::IsDrawingThumbnails() {
    return !ThumbnailRefreshes().empty();
}

QCoro::Task<void> LoadedDrawingBook::AddImageDataToActivePage(ImageDataPtr item) {
    const DrawingPagePtr page = ActivePageOrFail();
    page->Images.append(item);
    co_await DrawingPersistence::SavePageImageData(page);
}

// Removal compares pointers, not ids, so of two items sharing an id only the given one goes. The
// item data is written before the picture is removed, and the page is fixed at the start, so a
// change of active page meanwhile has no effect.
QCoro::Task<void> LoadedDrawingBook::RemoveImageDataFromActivePage(ImageDataPtr item) {
    const DrawingPagePtr page = ActivePageOrFail();
    page->Images.removeOne(item);
    co_await DrawingPersistence::SavePageImageData(page);
    // Another item may share the id (a pasted copy); its picture must stay.
    if (item && !FirstWithId(page, item->Id))
        co_await DrawingPersistence::RemoveImageFile(page->Id, item);
}

// Replaces whatever id the item had, even when the page is not found, so read the id only after
// this call. Nothing is written here.
void LoadedDrawingBook::AddImageForPage(const QString& pageId, const ImageDataPtr& item, const QRectF& bounds) {
    item->Bounds = FloatRect::FromRectF(bounds);
    item->Id = FileUtils::MakeUniqueId();
    if (const DrawingPagePtr page = PageInOrder(pageId))
        page->Images.append(item);
    else
        qCWarning(lcLoadedBook) << "item placed on a page the book does not hold:" << pageId;
}

void LoadedDrawingBook::SaveImageForPage(const QString& pageId, const ImageDataPtr& item) {
    platform::FireAndForget(DrawingPersistence::SavePageImage(pageId, item), "SaveImageForPage");
}

ImageDataPtr LoadedDrawingBook::GetActivePageImageData(const QString& id) {
    return FirstWithId(ActivePageOrNone(), id);
}

QList<int> LoadedDrawingBook::GetActivePageZindexList() {
    QList<int> depths;
    if (const DrawingPagePtr page = ActivePageOrNone())
        for (const auto& item : page->Images)
            depths.append(item->Zindex);
    return depths;
}

// Changes memory only; an unknown id is ignored.
void LoadedDrawingBook::UpdateActivePageImageTransform(const QString& id,
                                                       const platform::CompositeTransform& transform) {
    if (const ImageDataPtr item = GetActivePageImageData(id))
        item->UpdateTransform(transform);
}

// Despite its name this starts no write. Text, colour and bounds are copied into the stored item,
// whose rotation, scale and depth stay as they were.
void LoadedDrawingBook::SaveNoteDataForActivePage(const ImageData& note) {
    if (!Book)
        return;
    const DrawingPagePtr page = Book->GetPage(Book->ActivePageIndex());
    if (const ImageDataPtr item = FirstWithId(page, note.Id)) {
        item->NoteText = note.NoteText;
        item->NoteBackgroundColor = note.NoteBackgroundColor;
        item->Bounds = note.Bounds;
    }
}

void LoadedDrawingBook::UpdateActivePageImageData(const QString& id, const QRectF& bounds) {
    if (const ImageDataPtr item = GetActivePageImageData(id))
        item->Bounds = FloatRect::FromRectF(bounds);
}

// Having no active page is a failure, but an unknown id is silently skipped. The bitmap is stored
// without the Clone that SetActivePageBackgroundImage makes.
QCoro::Task<void> LoadedDrawingBook::UpdateActivePageImageDataImage(QString id, platform::WriteableBitmap bitmap) {
    const DrawingPagePtr page = ActivePageOrFail();
    const ImageDataPtr item = FirstWithId(page, id);
    if (!item)
        co_return;
    item->Image = bitmap;
    co_await DrawingPersistence::SavePageImage(page->Id, item);
}

// Thumbnail drawings read SavedBackgroundImage, not the field set here.
void LoadedDrawingBook::SetActivePageBackgroundImage(const platform::WriteableBitmap& bitmap) {
    if (const DrawingPagePtr page = ActivePageOrNone())
        page->BackgroundImage = platform::Clone(bitmap);
}

// The target is the page named by pageId, whether or not it is active.
QCoro::Task<platform::StorageFile> LoadedDrawingBook::CopyFileToActivePage(platform::StorageFile file, QString pageId) {
    co_return co_await DrawingPersistence::CopyFile(file, pageId);
}

QCoro::Task<platform::StorageFile> LoadedDrawingBook::GetAvStorageFile(QString pageId, QString fileName) {
    co_return co_await DrawingPersistence::GetFile(pageId, fileName);
}

// The copy lands beside its source on the same page, so callers must use the returned name, not
// the one they passed.
QCoro::Task<QString> LoadedDrawingBook::DuplicateAvFile(QString pageId, QString fileName) {
    const platform::StorageFile file = co_await DrawingPersistence::GetFile(pageId, fileName);
    const platform::StorageFile copy = co_await DrawingPersistence::CopyFile(file, pageId);
    co_return copy.Name();
}

// The file is moved to the temporary folder, not deleted, so MoveFileToPage can bring it back by
// the same name.
QCoro::Task<void> LoadedDrawingBook::RemoveFile(QString pageId, QString fileName) {
    co_await DrawingPersistence::MoveFileToTempFolder(pageId, fileName);
}

QCoro::Task<void> LoadedDrawingBook::MoveFileToPage(QString pageId, QString fileName) {
    co_await DrawingPersistence::MoveFileFromTempToPage(pageId, fileName);
}

} // namespace mq
