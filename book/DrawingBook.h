#pragma once

#include "book/DrawingBookData.h"
#include "book/DrawingPage.h"
#include "platform/core/ObservableList.h"
#include "platform/core/PropertyChangedNotifier.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>
#include <utility>

namespace mq {

// The open book: its pages in order, the displayed page, and its record.
// The notifications, their names and their order are part of the contract
// with the views that show the book.
class DrawingBook : public platform::PropertyChangedNotifier {
    Q_OBJECT
public:
    DrawingBook();

    // A book holds at most this many pages, so every book that loads can be
    // saved as a document again: a document holds at most 10,000 entries
    // (ZipLimits::MaxEntries) and every page has at least four files (ink,
    // record, two pictures), which leaves room for the book record and
    // some item pictures. It also bounds what a hostile book record can
    // make loading create on disk.
    static constexpr int MaxPages = 2'000;
    // Why a page cannot be added to a full book.
    static QString FullBookMessage();

    // While true, changes of Pages leave TotalPages and the page order alone.
    bool SuspendPageUpdates = false;

    platform::ObservableList<DrawingPagePtr> Pages;
    // The record; may be absent.
    std::shared_ptr<DrawingBookData> Data = std::make_shared<DrawingBookData>();

    int PageNumber() const { return _pageNumber; }
    void SetPageNumber(int value);
    int TotalPages() const { return _totalPages; }
    // Stores the value only when 0 <= value <= page count; raises in every case.
    void SetTotalPages(int value);
    int ActivePageIndex() const { return _activePageIndex; }
    // Stores the value only when it is a page's index; raises in every case.
    void SetActivePageIndex(int value);
    int ActivePageIdx() const { return _activePageIndex; }
    // The displayed page; none when the index names no page.
    DrawingPagePtr ActivePage() const;
    // The displayed page's id; a null string when the index names no page.
    QString ActivePageId() const;
    // The record's name; a null string without a record.
    QString DrawingBookName() const;
    void SetDrawingBookName(const QString& value);

    DrawingPagePtr GetPage(int index);
    DrawingPagePtr GetNextPage() { return GetPage(_activePageIndex + 1); }
    DrawingPagePtr GetPrevPage() { return GetPage(_activePageIndex - 1); }
    DrawingPagePtr GetPage(const QString& pageId);
    // The page at the id's position in the page order, without making it active.
    DrawingPagePtr AccessPage(const QString& pageId) const;
    DrawingPagePtr GetPageById(const QString& id) const;

    // The picture new pages take: that of the page the record names, else the blank page.
    QCoro::Task<platform::WriteableBitmap> GetLastSelectedBackgroundImage();
    // Fails without inserting when index is beyond the page count or the
    // book already holds MaxPages pages.
    QCoro::Task<void> InsertPage(int index);

    // What loading could not bring back, in words for the person; TakeLoadNotices
    // hands them over once and forgets them.
    QStringList LoadNotices;
    QStringList TakeLoadNotices() { return std::exchange(LoadNotices, {}); }

    void UpdatePageOrder();
    void UpdateTotalPages();
    void UpdatePageNumber();

private:
    void PagesChanged();
    int PageOrderPosition(const QString& pageId) const;

    int _pageNumber = 0;
    int _totalPages = 0;
    int _activePageIndex = 0;
};

using DrawingBookPtr = std::shared_ptr<DrawingBook>;

} // namespace mq
