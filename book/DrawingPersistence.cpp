/*
 * Turns books, pages, pictures and ink into files of the working folder. A saving method first
 * copies what it needs (ids, bitmaps, cloned strokes or finished XML) into a lambda, then hands
 * the lambda to the one queue that Queue() returns, so the job does not look at the live page.
 * Records and pictures go through Swallow, which logs a failure and drops it; ink and media jobs
 * run bare, so their failures reach whoever awaits the task. Package pictures bypass the queue,
 * because they touch nothing in the working folder.
 */
#include "book/DrawingPersistence.h"

#include "book/ColorUtils.h"
#include "book/FileUtils.h"
#include "book/ImageUtils.h"
#include "book/RecordXml.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"
#include "platform/imaging/PackageAssets.h"
#include "platform/ink/InkFile.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/SafeName.h"
#include "shell/Global.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QLoggingCategory>
#include <QtConcurrent>

Q_LOGGING_CATEGORY(lcPersistence, "mq.persistence")

namespace mq {

using platform::CreationCollisionOption;
using platform::NameCollisionOption;
using platform::StorageFile;
using platform::StorageFolder;

namespace {

StorageFolder WorkBookFolder() {
    return platform::ApplicationData::LocalFolder().CreateFolder(DrawingPersistence::WorkBookFolderName,
                                                                 CreationCollisionOption::OpenIfExists);
}

// Opening has a side effect: a missing page folder is made, and the working folder above it, even
// when the caller wants to remove or move a file.
StorageFolder PageFolder(const QString& pageId) {
    return WorkBookFolder().CreateFolder(pageId, CreationCollisionOption::OpenIfExists);
}

// A write that reports nothing: the failure is logged and the write skipped.
void Swallow(const char* what, const std::function<void()>& write) {
    try {
        write();
    } catch (...) {
        qCDebug(lcPersistence) << what << "skipped:" << platform::CurrentExceptionText();
    }
}

// Runs a swallowing write on the queue; the caller's wait never fails.
QCoro::Task<void> QueueSwallowed(const char* what, std::function<void()> write) {
    // Captures the pointer, not the text, so what must outlive the queued job; the callers here
    // pass string literals.
    auto job = [what, write = std::move(write)] { Swallow(what, write); };
    co_await DrawingPersistence::Queue().Run(std::move(job));
}

// A file of ours in a folder, by one of the fixed names; not created until written.
StorageFile FileIn(const StorageFolder& folder, const QString& fixedName) {
    // The name is joined to the path without a check here, so callers pass one of the constants or
    // a name that SafeName() has accepted.
    return StorageFile(folder.Path() + QLatin1Char('/') + fixedName);
}

// An item's picture file; an id that is no safe file name is never used as a path.
QString ItemPictureName(const QString& itemId) {
    if (!platform::SafeName(itemId))
        throw platform::Failure(QStringLiteral("The item id \"%1\" is not a usable file name.").arg(itemId));
    // Id "a1" gives "a1.png". ReadItems builds the same name when it loads the item, so the two
    // must change together.
    return itemId + QStringLiteral(".png");
}

// Turns the false of SaveWritableBitmap() into an exception, so that the surrounding Swallow has
// something to log. A null bitmap returns before that and leaves a picture already on disk as it
// was.
void WritePicture(const StorageFolder& folder, const QString& fileName, const platform::WriteableBitmap& bitmap) {
    if (bitmap.isNull())
        return;
    if (!ImageUtils::SaveWritableBitmap(FileIn(folder, fileName), bitmap))
        throw platform::Failure(QStringLiteral("The picture %1 could not be written.").arg(fileName));
}

} // namespace

platform::WriteQueue& DrawingPersistence::Queue() {
    // Made on first use and then shared. The order of file operations holds because there is only
    // one queue; a second would let a load overtake a save of the same page.
    static platform::WriteQueue queue;
    return queue;
}

QCoro::Task<StorageFolder> DrawingPersistence::GetWorkBookFolder() {
    auto job = [] { return WorkBookFolder(); };
    co_return co_await Queue().Run(std::move(job));
}

QCoro::Task<StorageFolder> DrawingPersistence::GetPageFolder(QString pageId) {
    auto job = [pageId] { return PageFolder(pageId); };
    co_return co_await Queue().Run(std::move(job));
}

QCoro::Task<StorageFile> DrawingPersistence::GetFile(QString pageId, QString fileName) {
    auto job = [pageId, fileName] {
        return PageFolder(pageId).CreateFile(fileName, CreationCollisionOption::OpenIfExists);
    };
    co_return co_await Queue().Run(std::move(job));
}

QUrl DrawingPersistence::MakeAvUri(const QString& pageId, const QString& fileName) {
    return QUrl(AppDataPrefix + WorkBookFolderName + QLatin1Char('/') + pageId + QLatin1Char('/') + fileName);
}

QCoro::Task<platform::WriteableBitmap> DrawingPersistence::GetNamedImage(QString name) {
    if (!platform::SafeName(name))
        throw platform::Failure(QStringLiteral("No package picture is named \"%1\".").arg(name));
    const QByteArray bytes = platform::ReadPackageAsset(QStringLiteral("Images/%1.png").arg(name));
    auto decode = [bytes] { return platform::DecodeImage(bytes); };
    co_return co_await QtConcurrent::run(std::move(decode));
}

QCoro::Task<platform::WriteableBitmap> DrawingPersistence::GetEmptyPageImage() {
    platform::WriteableBitmap image;
    try {
        image = co_await GetNamedImage(EmptyPageImageName);
    } catch (...) {
        qCWarning(lcPersistence) << "blank page picture unavailable:" << platform::CurrentExceptionText();
    }
    // Covers both ways of failing: the exception logged above and a decoder that returns a null
    // bitmap.
    if (image.isNull())
        image = platform::CreateBitmap(Global::PageWidth, Global::PageHeight, Qt::white);
    co_return image;
}

QCoro::Task<void> DrawingPersistence::SaveDrawingBookData(DrawingBookPtr book) {
    if (!book || !book->Data)
        co_return;
    // The XML is complete before the first wait, so edits made while the write is queued are not
    // in it, and the worker handles bytes only.
    const QByteArray xml = RecordXml::WriteDrawingBookData(*book->Data);
    // The folder is opened inside the swallowed lambda, so here, unlike in SavePageImageData, a
    // folder that cannot be opened is also just logged.
    auto write = [xml] { FileIn(WorkBookFolder(), DrawingBookDataFileName).Write(xml); };
    co_await QueueSwallowed("book record", std::move(write));
}

PageImageData DrawingPersistence::ToPageImageData(const ImageData& item) {
    // Tests isNull(), not isEmpty(): a null string becomes an absent value, while an empty but
    // non-null one stays present as an empty text.
    auto optional = [](const QString& s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
    PageImageData entry;
    entry.IsPinned = item.IsPinned;
    entry.IsRotationDisabled = item.IsRotationDisabled;
    entry.Id = optional(item.Id);
    entry.AvFileName = optional(item.AvFileName);
    entry.NoteText = optional(item.NoteText);
    entry.NoteBackgroundColor = ColorUtils::ToHex(item.NoteBackgroundColor);
    entry.Top = item.Bounds.Y;
    entry.Left = item.Bounds.X;
    entry.Width = item.Bounds.Width;
    entry.Height = item.Bounds.Height;
    entry.Scale = item.Scale;
    entry.Rotation = item.Rotation;
    entry.TranslateX = item.TranslateX;
    entry.TranslateY = item.TranslateY;
    entry.ScaleCenterX = item.ScaleCenterX;
    entry.ScaleCenterY = item.ScaleCenterY;
    entry.Zindex = item.Zindex;
    entry.LayerContentType = item.LayerContentType;
    return entry;
}

QCoro::Task<void> DrawingPersistence::SavePageImageData(DrawingPagePtr page) {
    if (!page)
        co_return;
    PageData record;
    record.Color = ColorUtils::ToHex(page->BackgroundColor);
    // A null item still takes its place as an absent entry, and ReadItems stops at the first
    // absent entry it meets.
    for (const auto& item : page->Images)
        record.pageImageData.append(item ? std::optional<PageImageData>(ToPageImageData(*item)) : std::nullopt);
    const QByteArray xml = RecordXml::WritePageData(record);
    const QString pageId = page->Id;
    auto job = [pageId, xml] {
        const StorageFolder folder = PageFolder(pageId); // a failure here reaches the caller
        Swallow("page record", [&] { FileIn(folder, PageDataFileName).Write(xml); });
    };
    co_await Queue().Run(std::move(job));
}

bool DrawingPersistence::IsUnreadableInkFileName(const QString& fileName) {
    // The size test demands at least one character in the middle: prefix and suffix take 22 + 4 =
    // 26, so the shortest match has 27. What stands in the middle is not checked.
    return fileName.size() > UnreadableInkFilePrefix.size() + UnreadableInkFileSuffix.size() &&
           fileName.startsWith(UnreadableInkFilePrefix) && fileName.endsWith(UnreadableInkFileSuffix);
}

QString DrawingPersistence::SetAsideUnreadableInk(const StorageFolder& pageFolder) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = UnreadableInkFilePrefix + stamp + UnreadableInkFileSuffix;
    // When two files are set aside within one second, the first gets the plain stamp, the next
    // adds "-2", then "-3".
    for (int n = 2; pageFolder.ContainsItem(name); ++n)
        name = UnreadableInkFilePrefix + stamp + u'-' + QString::number(n) + UnreadableInkFileSuffix;
    // FailIfExists guards the earlier copies should the name be taken after the loop's test.
    // Afterwards the ink file's own name is free for a new write.
    FileIn(pageFolder, InkFileName).MoveTo(pageFolder, name, NameCollisionOption::FailIfExists);
    return name;
}

namespace {
// Whether the ink file holds something that cannot be read; a missing or
// empty file holds no ink to keep.
bool HoldsUnreadableInk(const StorageFile& ink) {
    if (!ink.Exists() || ink.Size() == 0)
        return false;
    try {
        // The strokes are thrown away; what counts is whether reading throws. Any failure, a
        // passing disk error too, counts as unreadable, so doubt leads to keeping the file.
        platform::InkFile::Read(ink.ReadAll(DrawingPersistence::MaxInkFileBytes));
        return false;
    } catch (...) {
        return true;
    }
}
} // namespace

QCoro::Task<void> DrawingPersistence::SaveDrawingPageInk(DrawingPagePtr page) {
    if (!page)
        co_return;
    // Copies, so the page's own strokes are never touched by the write.
    const QList<platform::InkStrokePtr> strokes = page->CloneStrokes();
    const QString pageId = page->Id;
    const bool setAsideFirst = page->UnreadableInkInPlace;
    auto write = [pageId, strokes, setAsideFirst] {
        const StorageFolder folder = PageFolder(pageId);
        // Stays null unless this job renamed a file; the awaiting code tells the cases apart by
        // that, so the job need not touch the page.
        QString setAside;
        // Checked again on the queue: an earlier write may have set it aside already.
        if (setAsideFirst && HoldsUnreadableInk(FileIn(folder, InkFileName)))
            setAside = SetAsideUnreadableInk(folder);
        int leftOut = 0;
        // Encoded in memory before the ink file is written. If setting aside above threw, this is
        // not reached and the old ink stays.
        const QByteArray bytes = platform::InkFile::Write(strokes, &leftOut);
        if (leftOut > 0)
            qCWarning(lcPersistence) << "ink of page" << pageId << ":" << leftOut
                                     << "stroke(s) with values that cannot be saved left out";
        FileIn(folder, InkFileName).Write(bytes);
        return setAside;
    };
    QString setAside;
    try {
        setAside = co_await Queue().Run(std::move(write));
    } catch (...) {
        const QString why = platform::CurrentExceptionText();
        qCWarning(lcPersistence) << "ink of page" << pageId << "not saved:" << why;
        // Thrown past the lines below, so UnreadableInkInPlace keeps its value and the next save
        // checks the file again.
        throw platform::Failure(QStringLiteral("The ink of the page could not be saved: %1").arg(why));
    }
    if (!setAside.isNull()) {
        qCWarning(lcPersistence) << "unreadable ink of page" << pageId << "set aside as" << setAside;
        page->UnreadableInkSetAsideAs = setAside;
    }
    // Reached only after a successful write: the ink file now holds strokes written here, so later
    // saves can replace it without the check.
    page->UnreadableInkInPlace = false;
}

QCoro::Task<void> DrawingPersistence::SavePageBackground(DrawingPagePtr page) {
    if (!page)
        co_return;
    // The id and bitmap are taken now, so the page may be given another picture before the job
    // runs without changing what this call writes.
    auto write = [pageId = page->Id, bitmap = page->SavedBackgroundImage] {
        WritePicture(PageFolder(pageId), SavedBackgroundImageFileName, bitmap);
    };
    co_await QueueSwallowed("rendered background", std::move(write));
}

QCoro::Task<void> DrawingPersistence::SavePageBackgroundImage(DrawingPagePtr page) {
    if (!page)
        co_return;
    auto write = [pageId = page->Id, bitmap = page->BackgroundImage] {
        WritePicture(PageFolder(pageId), BackgroundImageFileName, bitmap);
    };
    co_await QueueSwallowed("background picture", std::move(write));
}

QCoro::Task<void> DrawingPersistence::SavePageImage(QString pageId, ImageDataPtr item) {
    if (!item || item->Image.isNull())
        co_return;
    auto write = [pageId, itemId = item->Id, bitmap = item->Image] {
        WritePicture(PageFolder(pageId), ItemPictureName(itemId), bitmap);
    };
    co_await QueueSwallowed("item picture", std::move(write));
}

QCoro::Task<void> DrawingPersistence::SaveImage(StorageFolder folder, QString fileName,
                                                platform::WriteableBitmap bitmap) {
    if (bitmap.isNull())
        co_return;
    auto write = [folder, fileName, bitmap] {
        // Checked inside the job, so a bad name ends as a log line and not as an exception for the
        // caller.
        if (!platform::SafeName(fileName))
            throw platform::Failure(QStringLiteral("\"%1\" is not a usable file name.").arg(fileName));
        WritePicture(folder, fileName, bitmap);
    };
    co_await QueueSwallowed("picture", std::move(write));
}

QCoro::Task<void> DrawingPersistence::RemoveImageFile(QString pageId, ImageDataPtr item) {
    if (!item)
        co_return;
    auto remove = [pageId, itemId = item->Id] {
        // An item that never had a picture finds no file, which is no failure. Saves of the item
        // queued earlier have already run, so the file they wrote is removed too.
        if (const auto file = PageFolder(pageId).TryGetFile(ItemPictureName(itemId)))
            file->Delete();
    };
    co_await QueueSwallowed("item picture removal", std::move(remove));
}

QCoro::Task<StorageFile> DrawingPersistence::CopyFile(StorageFile file, QString pageId) {
    auto copy = [file, pageId] {
        // A fresh id keeps two media files of the same name apart. Just the extension survives,
        // and since it comes from outside it is checked before it becomes part of a path.
        const QString name = FileUtils::MakeUniqueId() + file.FileType();
        if (!platform::SafeName(name))
            throw platform::Failure(QStringLiteral("The file \"%1\" has an unusable extension.").arg(file.Name()));
        return file.CopyTo(PageFolder(pageId), name, NameCollisionOption::FailIfExists);
    };
    co_return co_await Queue().Run(std::move(copy));
}

QCoro::Task<void> DrawingPersistence::MoveFileToTempFolder(QString pageId, QString fileName) {
    auto move = [pageId, fileName] {
        const StorageFile file = PageFolder(pageId).CreateFile(fileName, CreationCollisionOption::OpenIfExists);
        // The page id is not part of the temporary name: a file of the same name left by an
        // earlier move is replaced.
        file.MoveTo(platform::ApplicationData::TemporaryFolder(), fileName, NameCollisionOption::ReplaceExisting);
    };
    co_await Queue().Run(std::move(move));
}

QCoro::Task<void> DrawingPersistence::MoveFileFromTempToPage(QString pageId, QString fileName) {
    auto move = [pageId, fileName] {
        const StorageFolder page = PageFolder(pageId);
        // After the temporary folder was cleared the item comes back with an empty file.
        const StorageFile file =
            platform::ApplicationData::TemporaryFolder().CreateFile(fileName, CreationCollisionOption::OpenIfExists);
        file.MoveTo(page, fileName, NameCollisionOption::ReplaceExisting);
    };
    co_await Queue().Run(std::move(move));
}

void DrawingPersistence::ClearTempFolder() {
    // Being queued, it runs after moves asked for earlier, so a file on its way back to a page is
    // not deleted. The first file that cannot be deleted ends the loop and the rest stay.
    platform::FireAndForget(Queue().Run([] {
        try {
            for (const StorageFile& file : platform::ApplicationData::TemporaryFolder().GetFiles())
                file.Delete();
        } catch (...) {
            qCDebug(lcPersistence) << "clearing the temporary folder stopped:" << platform::CurrentExceptionText();
        }
    }),
                            "ClearTempFolder");
}

void DrawingPersistence::ResetForTesting() {
    Queue().WaitForIdle();
    LoadedVersion.reset();
    EmptyPageImageName = QStringLiteral("EmptyPage");
}

} // namespace mq
