#pragma once

#include "book/DrawingBook.h"
#include "book/DrawingPage.h"
#include "book/ImageData.h"
#include "book/PageData.h"
#include "platform/imaging/Bitmap.h"
#include "platform/storage/StorageItems.h"
#include "platform/storage/WriteQueue.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

namespace mq {

// The working folder "WorkBook" and its files. Every file operation runs on
// the working folder's write queue, in the order it was asked for; what is
// written is taken from the book on the UI thread when the write is asked
// for, before the call first waits. Files are replaced atomically, so a
// failed write leaves the previous file whole.
class DrawingPersistence {
public:
    static inline const QString WorkBookFolderName = QStringLiteral("WorkBook");
    static inline const QString InkFileName = QStringLiteral("InkStrokes.gif");
    static inline const QString DrawingBookDataFileName = QStringLiteral("WorkBookData.dat");
    static inline const QString PageDataFileName = QStringLiteral("PageData.dat");
    static inline const QString BackgroundImageFileName = QStringLiteral("BackgroundImageFile.png");
    static inline const QString SavedBackgroundImageFileName = QStringLiteral("SavedBackgroundImageFile.png");
    static inline const QString AppDataPrefix = QStringLiteral("ms-appdata:///local/");
    // Not const only so tests can name a picture that does not exist.
    static inline QString EmptyPageImageName = QStringLiteral("EmptyPage");

    // The Version of the book record last loaded; none before the first load.
    static inline std::optional<QString> LoadedVersion;

    static platform::WriteQueue& Queue();

    // "WorkBook" in the local folder, opened or created.
    static QCoro::Task<platform::StorageFolder> GetWorkBookFolder();
    // The page's folder, opened or created. A page id that is not a safe
    // single name fails: nothing outside "WorkBook" is ever touched.
    static QCoro::Task<platform::StorageFolder> GetPageFolder(QString pageId);
    // The file in the page folder, opened or created empty.
    static QCoro::Task<platform::StorageFile> GetFile(QString pageId, QString fileName);
    static QUrl MakeAvUri(const QString& pageId, const QString& fileName);
    // A package picture "Images/<name>.png", decoded anew on every call.
    static QCoro::Task<platform::WriteableBitmap> GetNamedImage(QString name);
    // The blank page; a white page when even the compiled-in picture cannot be decoded.
    static QCoro::Task<platform::WriteableBitmap> GetEmptyPageImage();

    // The book of the working folder. Whatever cannot be read falls back to
    // its default; a page id that is no safe name or repeats an earlier one,
    // and a page that cannot be loaded, are skipped; a book always ends up
    // with at least one page.
    static QCoro::Task<DrawingBookPtr> LoadDrawingBook();
    // One page from its folder; unreadable ink or items give none of them.
    static QCoro::Task<DrawingPagePtr> LoadDrawingPage(platform::StorageFolder folder);
    // Empties the working folder and returns a book of one blank page, already written.
    static QCoro::Task<DrawingBookPtr> NewDrawingBook();
    // A copy of the page folder under a new id, loaded as a page.
    static QCoro::Task<DrawingPagePtr> Duplicate(QString pageId);
    // Deletes the page's folder; the book is not changed.
    static QCoro::Task<void> DeletePage(DrawingPagePtr page);
    // Empties "WorkBook" (every subfolder, then every file) and returns it.
    static QCoro::Task<platform::StorageFolder> CleanWorkbookFolder();

    // Writers of the book and page files: they report no failure and skip the write.
    static QCoro::Task<void> SaveDrawingBookData(DrawingBookPtr book);
    // A failure to open the folders reaches the caller; a failed write does not.
    static QCoro::Task<void> SavePageImageData(DrawingPagePtr page);
    static QCoro::Task<void> SaveDrawingPageInk(DrawingPagePtr page);
    static QCoro::Task<void> SavePageBackground(DrawingPagePtr page);
    static QCoro::Task<void> SavePageBackgroundImage(DrawingPagePtr page);
    static QCoro::Task<void> SavePageImage(QString pageId, ImageDataPtr item);
    static QCoro::Task<void> SaveImage(platform::StorageFolder folder, QString fileName,
                                       platform::WriteableBitmap bitmap);
    static QCoro::Task<void> RemoveImageFile(QString pageId, ImageDataPtr item);

    // Media files; these pass every failure to the caller.
    static QCoro::Task<platform::StorageFile> CopyFile(platform::StorageFile file, QString pageId);
    static QCoro::Task<void> MoveFileToTempFolder(QString pageId, QString fileName);
    static QCoro::Task<void> MoveFileFromTempToPage(QString pageId, QString fileName);
    // Starts deleting the temporary folder's files; nobody waits for it.
    static void ClearTempFolder();

    // The document file: the working folder as a zip archive. Both drain the
    // write queue first and pass every failure to the caller.
    static QCoro::Task<void> ExportDrawingBook(platform::StorageFile file);
    // All or nothing: a refused or failed import leaves the working folder as it was.
    static QCoro::Task<void> ImportDrawingbook(platform::StorageFile file);

    // The entry of the page record written for an item.
    static PageImageData ToPageImageData(const ImageData& item);

    static void ResetForTesting();
};

} // namespace mq
