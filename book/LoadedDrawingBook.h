#pragma once

#include "book/DrawingBook.h"
#include "book/ImageData.h"
#include "platform/core/CompositeTransform.h"
#include "platform/imaging/Bitmap.h"
#include "platform/storage/StorageItems.h"

#include <QCoroTask>
#include <QList>
#include <QRectF>

namespace mq {

// The one open book of the process and the page, item and media operations
// every subsystem uses. It owns no format and writes nothing itself: every
// write goes through DrawingPersistence, every change of the page list
// through DrawingBook. Operations that wait pass every failure to their
// caller; the page writers skip a page id the book does not hold.
class LoadedDrawingBook {
public:
    static inline DrawingBookPtr Book;

    // Loads the working folder only while no book is held.
    static QCoro::Task<void> Initialize();
    static QCoro::Task<void> CreateNewDrawingBook();
    static QCoro::Task<void> SaveDrawingBook();

    // A new page after index (a negative position counts as 0); its picture, then the book record, are written.
    // A full book (DrawingBook::MaxPages) refuses it with a failure that says so, and nothing changes.
    static QCoro::Task<void> InsertNewPage(int index);
    // Removes the page, deletes its folder, gives an emptied book a new first page, writes the book record.
    static QCoro::Task<void> DeletePage(int index);
    static QCoro::Task<void> DuplicatePage(int index);
    static QString GetPageId(int index);
    static void UpdateAllPageNumbers();

    // A failed ink write reaches the caller (DrawingPersistence::SaveDrawingPageInk).
    static QCoro::Task<void> WritePageInkToFile(QString pageId);
    static QCoro::Task<void> WritePageBackgroundToFile(QString pageId);
    static QCoro::Task<void> WritePageBackgroundImageToFile(QString pageId);
    static QCoro::Task<void> SaveImageDataForPage(QString pageId);

    // Draws the page's thumbnail from its ink and rendered background off the
    // UI thread, and completes once a thumbnail drawn from them as they were at
    // the call, or later, is the page's. Calls for one page share the drawing:
    // those made while one waits to start, or while one draws, are served by
    // one more after it, so a burst of take-overs draws once after the last.
    static QCoro::Task<void> RefreshThumbnail(DrawingPagePtr page);
    // Whether any page's thumbnail is waiting to draw or drawing.
    static bool IsDrawingThumbnails();

    static QCoro::Task<void> AddImageDataToActivePage(ImageDataPtr item);
    // The picture file goes only when no item left on the page has that id.
    static QCoro::Task<void> RemoveImageDataFromActivePage(ImageDataPtr item);
    static void AddImageForPage(const QString& pageId, const ImageDataPtr& item, const QRectF& bounds);
    // The write goes on by itself; nobody can wait for it.
    static void SaveImageForPage(const QString& pageId, const ImageDataPtr& item);
    static ImageDataPtr GetActivePageImageData(const QString& id);
    static QList<int> GetActivePageZindexList();
    static void UpdateActivePageImageTransform(const QString& id, const platform::CompositeTransform& transform);
    static void SaveNoteDataForActivePage(const ImageData& note);
    static void UpdateActivePageImageData(const QString& id, const QRectF& bounds);
    static QCoro::Task<void> UpdateActivePageImageDataImage(QString id, platform::WriteableBitmap bitmap);
    // Stores a copy; later changes to the caller's bitmap do not reach the page.
    static void SetActivePageBackgroundImage(const platform::WriteableBitmap& bitmap);

    static QCoro::Task<platform::StorageFile> CopyFileToActivePage(platform::StorageFile file, QString pageId);
    static QCoro::Task<platform::StorageFile> GetAvStorageFile(QString pageId, QString fileName);
    static QCoro::Task<QString> DuplicateAvFile(QString pageId, QString fileName);
    static QCoro::Task<void> RemoveFile(QString pageId, QString fileName);
    static QCoro::Task<void> MoveFileToPage(QString pageId, QString fileName);

    static void ResetForTesting() { Book.reset(); }
};

} // namespace mq
