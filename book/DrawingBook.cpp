/*
 * Keeps the page list, the active index, the page number and total that views read, and the id
 * order in the book record in step with one another. A change of Pages comes back through
 * PagesChanged, which recounts the pages and rewrites the order from them. Most lookups by id turn
 * the id into a position in that order and use it as an index into Pages, so both must run in the
 * same sequence. The GetPage overloads also move the active page, while AccessPage and GetPageById
 * leave it alone.
 */
#include "book/DrawingBook.h"

#include "book/DrawingPersistence.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Resize.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBook, "mq.book")

namespace mq {

// With no pages yet, index 0 is refused, but the field already holds 0, so the page number starts
// at 1 and the total at 0.
DrawingBook::DrawingBook() {
    SetActivePageIndex(0);
    UpdateTotalPages();
    connect(&Pages, &platform::ObservableListNotifier::CollectionChanged, this, [this] { PagesChanged(); });
}

void DrawingBook::SetPageNumber(int value) {
    _pageNumber = value;
    RaisePropertyChanged(QStringLiteral("PageNumber"));
}

void DrawingBook::SetTotalPages(int value) {
    if (value >= 0 && value <= Pages.Count())
        _totalPages = value;
    RaisePropertyChanged(QStringLiteral("TotalPages"));
}

void DrawingBook::SetActivePageIndex(int value) {
    if (value >= 0 && value < Pages.Count())
        _activePageIndex = value;
    RaisePropertyChanged(QStringLiteral("ActivePageIndex"));
    SetPageNumber(_activePageIndex + 1);
}

DrawingPagePtr DrawingBook::ActivePage() const {
    if (_activePageIndex < 0 || _activePageIndex >= Pages.Count())
        return nullptr;
    return Pages[_activePageIndex];
}

QString DrawingBook::ActivePageId() const {
    const DrawingPagePtr page = ActivePage();
    return page ? page->Id : QString();
}

QString DrawingBook::DrawingBookName() const {
    if (!Data || !Data->Name)
        return QString();
    return *Data->Name;
}

void DrawingBook::SetDrawingBookName(const QString& value) {
    if (Data)
        Data->Name = value;
    RaisePropertyChanged(QStringLiteral("DrawingBookName"));
}

// An index outside the list changes nothing and gives the active page back: with 3 pages and the
// last one active, GetNextPage asks for index 3 and gets the page at index 2 again.
DrawingPagePtr DrawingBook::GetPage(int index) {
    if (index < 0 || index > Pages.Count() - 1)
        return ActivePage();
    SetActivePageIndex(index);
    UpdateTotalPages();
    SetPageNumber(index + 1);
    return Pages[index];
}

int DrawingBook::PageOrderPosition(const QString& pageId) const {
    if (!Data || pageId.isNull())
        return -1;
    for (int i = 0; i < Data->PageOrder.size(); ++i)
        if (Data->PageOrder[i] && *Data->PageOrder[i] == pageId)
            return i;
    return -1;
}

// An id missing from the order becomes -1, so the caller gets the active page, not null.
DrawingPagePtr DrawingBook::GetPage(const QString& pageId) {
    return GetPage(PageOrderPosition(pageId));
}

DrawingPagePtr DrawingBook::AccessPage(const QString& pageId) const {
    const int position = PageOrderPosition(pageId);
    // During a bulk load the order may list more ids than there are pages.
    if (position < 0 || position >= Pages.Count())
        return nullptr;
    return Pages[position];
}

DrawingPagePtr DrawingBook::GetPageById(const QString& id) const {
    for (const auto& page : Pages)
        if (page->Id == id)
            return page;
    return nullptr;
}

QCoro::Task<platform::WriteableBitmap> DrawingBook::GetLastSelectedBackgroundImage() {
    if (Data && Data->BackGroundImage) {
        const DrawingPagePtr page = GetPageById(*Data->BackGroundImage);
        // A copy of the handle (the pixels stay shared): QCoro moves from a
        // non-const lvalue given to co_return, which would empty the page's picture.
        if (page && !page->BackgroundImage.isNull())
            co_return platform::WriteableBitmap(page->BackgroundImage);
    }
    co_return co_await DrawingPersistence::GetEmptyPageImage();
}

QString DrawingBook::FullBookMessage() {
    return QStringLiteral("A book holds at most %1 pages; this one is full.").arg(MaxPages);
}

QCoro::Task<void> DrawingBook::InsertPage(int index) {
    if (Pages.Count() >= MaxPages)
        throw platform::Failure(FullBookMessage());
    auto page = std::make_shared<DrawingPage>();
    if (index < 0)
        index = 0;
    // C++ allows no co_await inside a catch handler, so the handler only sets this flag and the
    // blank picture is fetched after it.
    bool useBlankPage = false;
    try {
        page->BackgroundImage = co_await GetLastSelectedBackgroundImage();
        page->SavedBackgroundImage = platform::Clone(page->BackgroundImage);
    } catch (...) {
        qCDebug(lcBook) << "last background picture unavailable:" << platform::CurrentExceptionText();
        useBlankPage = true;
    }
    if (useBlankPage) {
        page->BackgroundImage = co_await DrawingPersistence::GetEmptyPageImage();
        page->SavedBackgroundImage = platform::Clone(page->BackgroundImage);
    }
    page->SetThumbnail(
        platform::ResizeBitmap(page->BackgroundImage, 300, 177, platform::BitmapInterpolationMode::NearestNeighbor));
    // Tested after the awaits, against the page count at the moment of inserting: with 3 pages,
    // index 3 appends and 4 throws.
    if (index > Pages.Count())
        throw platform::Failure(QStringLiteral("Index must be within the bounds of the List."));
    Pages.Insert(index, page);
    UpdatePageNumber();
}

void DrawingBook::PagesChanged() {
    // The page order must survive while pages are added one by one: rewriting it after the first
    // of 5 pages would cut it to a single id. Code that sets the flag has to bring the total and
    // the order up to date itself afterwards.
    if (SuspendPageUpdates)
        return;
    UpdateTotalPages();
    UpdatePageOrder();
}

void DrawingBook::UpdatePageOrder() {
    if (!Data)
        return;
    Data->PageOrder.clear();
    for (const auto& page : Pages)
        Data->PageOrder.append(page->Id);
}

void DrawingBook::UpdateTotalPages() {
    SetTotalPages(Pages.Count());
}

void DrawingBook::UpdatePageNumber() {
    SetPageNumber(_activePageIndex + 1);
}

} // namespace mq
