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
    // Ink files larger than this are not read.
    static constexpr qint64 MaxInkFileBytes = 512LL * 1024 * 1024;

    // An ink file that cannot be read is kept beside the page, renamed to
    // UnreadableInkFilePrefix + the UTC time it was set aside (and "-2",
    // "-3", ... when that name is taken) + UnreadableInkFileSuffix, e.g.
    // "InkStrokes.unreadable-20240131T120000Z.gif", so that no later write
    // of the page's ink destroys it. Loading never reads these files; they
    // are no part of the document, and no clean-up of leftovers removes them.
    static inline const QString UnreadableInkFilePrefix = QStringLiteral("InkStrokes.unreadable-");
    static inline const QString UnreadableInkFileSuffix = QStringLiteral(".gif");
    // The same names as a wildcard pattern (QDir name filters, fnmatch).
    static inline const QString UnreadableInkFilePattern = QStringLiteral("InkStrokes.unreadable-*.gif");
    static bool IsUnreadableInkFileName(const QString& fileName);
    // Runs on the write queue: renames the page folder's ink file to a new
    // set-aside name and returns that name. Fails when it cannot be renamed.
    static QString SetAsideUnreadableInk(const platform::StorageFolder& pageFolder);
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
    // and a page that cannot be loaded, are skipped; pages past
    // DrawingBook::MaxPages are not loaded; a book always ends up with at
    // least one page. What the person should hear of is in the book's
    // load notices (unreadable ink set aside, pages left out).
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
    // Writes every stroke the ink file can hold (one it cannot is left out
    // and logged). A write that fails is logged and reaches the caller, so a
    // save that depends on it does not report success; the previous file
    // stays whole. Unreadable ink still in the file's place is set aside
    // first, and nothing is written while it cannot be.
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
    // All or nothing: a refused or failed import leaves the working folder as
    // it was. A book record that lists more than DrawingBook::MaxPages pages is refused.
    static QCoro::Task<void> ImportDrawingbook(platform::StorageFile file);

    // The entry of the page record written for an item.
    static PageImageData ToPageImageData(const ImageData& item);

    static void ResetForTesting();
};

} // namespace mq
