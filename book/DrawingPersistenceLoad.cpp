// Loading the working folder into a book, and the folder-level operations
// on pages: new book, duplicate, delete, clean.
#include "book/ColorUtils.h"
#include "book/DrawingPersistence.h"
#include "book/FileUtils.h"
#include "book/ImageUtils.h"
#include "book/RecordXml.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/ink/InkFile.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/SafeName.h"

#include <QLoggingCategory>
#include <QSet>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcLoad, "mq.load")

namespace mq {

using platform::CreationCollisionOption;
using platform::StorageFile;
using platform::StorageFolder;

namespace {

StorageFolder WorkBookFolder() {
    return platform::ApplicationData::LocalFolder().CreateFolder(DrawingPersistence::WorkBookFolderName,
                                                                 CreationCollisionOption::OpenIfExists);
}

// Never returns null: an empty file, a reader that finds no record and a thrown error all end in a
// default record, and LoadDrawingBook relies on that when it uses Data unchecked.
std::shared_ptr<DrawingBookData> ReadBookRecord(const StorageFolder& workBook) {
    try {
        const StorageFile file =
            workBook.CreateFile(DrawingPersistence::DrawingBookDataFileName, CreationCollisionOption::OpenIfExists);
        if (file.Size() > 0)
            if (auto record = RecordXml::ReadDrawingBookData(file.ReadAll(RecordXml::MaxRecordBytes)))
                return std::make_shared<DrawingBookData>(*record);
    } catch (...) {
        qCDebug(lcLoad) << "book record unreadable, starting from the default:" << platform::CurrentExceptionText();
    }
    return std::make_shared<DrawingBookData>();
}

// What the worker reads of one page; the page object itself is made on the UI thread.
struct LoadedPageFiles {
    QList<platform::InkStrokePtr> strokes;
    // Null unless unreadable ink was renamed. At most one of this and unreadableInkInPlace is set,
    // since the latter records that the rename failed.
    QString inkSetAsideAs;
    bool unreadableInkInPlace = false;
    // Says that a page record was there, not that it could be read; LoadDrawingPage picks the
    // background colour by it.
    bool hasItemRecord = false;
    QList<ImageDataPtr> items;
    platform::WriteableBitmap savedBackground;
    platform::WriteableBitmap background;
};

// Counterpart of ToPageImageData. Image, AvUri and AvFileName are left for ReadItems, because they
// depend on the page's folder, its id or the book's version.
ImageDataPtr ItemFromEntry(const PageImageData& entry) {
    auto item = std::make_shared<ImageData>();
    if (entry.Id)
        item->Id = *entry.Id;
    item->Bounds = FloatRect{static_cast<float>(entry.Left), static_cast<float>(entry.Top),
                             static_cast<float>(entry.Width), static_cast<float>(entry.Height)};
    item->TranslateX = entry.TranslateX;
    item->TranslateY = entry.TranslateY;
    item->Scale = entry.Scale;
    item->Rotation = entry.Rotation;
    item->ScaleCenterX = entry.ScaleCenterX;
    item->ScaleCenterY = entry.ScaleCenterY;
    item->LayerContentType = entry.LayerContentType;
    if (entry.NoteText)
        item->NoteText = *entry.NoteText;
    item->NoteBackgroundColor = ColorUtils::ColorFromHex(entry.NoteBackgroundColor.value_or(QString()));
    item->IsPinned = entry.IsPinned;
    item->IsRotationDisabled = entry.IsRotationDisabled;
    item->Zindex = entry.Zindex;
    return item;
}

void ReadItems(const StorageFolder& folder, const QString& pageId, const StorageFile& file,
               const std::optional<QString>& version, LoadedPageFiles& out) {
    // In a book of version "1" each item is read as a picture, whatever its content type says;
    // with no version, the type decides.
    const bool versionOne = version && *version == QLatin1String("1");
    try {
        if (file.Size() <= 10)
            return;
        std::optional<PageData> record;
        try {
            record = RecordXml::ReadPageData(file.ReadAll(RecordXml::MaxRecordBytes));
        } catch (...) {
            qCDebug(lcLoad) << "page record of" << pageId << "unreadable:" << platform::CurrentExceptionText();
            // An unreadable record is treated as one without items, so hasItemRecord is still set
            // below. Letting the error through to the outer catch would leave it false, as if the
            // page had no record.
            record = PageData{};
        }
        out.hasItemRecord = true;
        if (!record)
            return;
        for (const auto& entry : record->pageImageData) {
            if (!entry)
                return; // an absent entry ends the items; those before it stay
            ImageDataPtr item = ItemFromEntry(*entry);
            if (item->LayerContentType == ImageLayerContentType::Image || versionOne) {
                // An id that is no safe file name never names a file: the item keeps no picture.
                if (platform::SafeName(item->Id + QStringLiteral(".png")))
                    item->Image = ImageUtils::LoadWritableBitmap(
                        folder.CreateFile(item->Id + QStringLiteral(".png"), CreationCollisionOption::OpenIfExists));
            } else if (item->LayerContentType == ImageLayerContentType::AV) {
                // A name that SafeName() refuses gives the item no AvUri, but the name itself is
                // kept, so that saving the page writes it out again. An absent name stays null,
                // which ToPageImageData writes as absent.
                const QString fileName = entry->AvFileName.value_or(QString());
                if (platform::SafeName(fileName))
                    item->AvUri = DrawingPersistence::MakeAvUri(pageId, fileName);
                item->AvFileName = entry->AvFileName ? *entry->AvFileName : QString();
            }
            out.items.append(item);
        }
    } catch (...) {
        qCDebug(lcLoad) << "items of" << pageId << "cut short:" << platform::CurrentExceptionText();
    }
}

// Runs on the write queue. Opening or creating a page file fails the page.
LoadedPageFiles ReadPageFiles(const StorageFolder& folder, const std::optional<QString>& version) {
    LoadedPageFiles out;
    const QString pageId = folder.Name();
    // Stands outside the try block: an ink file that cannot be opened or made fails the page,
    // whereas bad content below costs just the ink.
    const StorageFile ink = folder.CreateFile(DrawingPersistence::InkFileName, CreationCollisionOption::OpenIfExists);
    bool inkUnreadable = false;
    try {
        if (ink.Size() > 0)
            out.strokes = platform::InkFile::Read(ink.ReadAll(DrawingPersistence::MaxInkFileBytes));
    } catch (...) {
        qCWarning(lcLoad) << "ink of" << pageId << "unreadable:" << platform::CurrentExceptionText();
        out.strokes.clear();
        inkUnreadable = true;
    }
    // The page shows no ink, and its next ink write must not replace what
    // could not be read: it is kept under a name of its own.
    if (inkUnreadable) {
        // A failed rename does not fail the page. The flag travels with the page instead, and
        // SaveDrawingPageInk tries the rename again before it writes.
        try {
            out.inkSetAsideAs = DrawingPersistence::SetAsideUnreadableInk(folder);
            qCWarning(lcLoad) << "unreadable ink of" << pageId << "set aside as" << out.inkSetAsideAs;
        } catch (...) {
            qCWarning(lcLoad) << "unreadable ink of" << pageId
                              << "could not be set aside:" << platform::CurrentExceptionText();
            out.unreadableInkInPlace = true;
        }
    }
    const StorageFile items =
        folder.CreateFile(DrawingPersistence::PageDataFileName, CreationCollisionOption::OpenIfExists);
    ReadItems(folder, pageId, items, version, out);
    out.savedBackground = ImageUtils::LoadWritableBitmap(
        folder.CreateFile(DrawingPersistence::SavedBackgroundImageFileName, CreationCollisionOption::OpenIfExists));
    out.background = ImageUtils::LoadWritableBitmap(
        folder.CreateFile(DrawingPersistence::BackgroundImageFileName, CreationCollisionOption::OpenIfExists));
    return out;
}

} // namespace

QCoro::Task<DrawingPagePtr> DrawingPersistence::LoadDrawingPage(StorageFolder folder) {
    // Copies LoadedVersion at the time of the call, so the worker never reads the shared static
    // while another load may be changing it.
    auto read = [folder, version = LoadedVersion] { return ReadPageFiles(folder, version); };
    LoadedPageFiles files = co_await Queue().Run(std::move(read));

    auto page = std::make_shared<DrawingPage>();
    // The id is the folder's name, which is how the copy made by Duplicate gets an id of its own.
    page->Id = folder.Name();
    // A page without a record is white; with one it is transparent, even if the record turned out
    // to be unreadable.
    page->BackgroundColor = files.hasItemRecord ? QColor(Qt::transparent) : QColor(Qt::white);
    page->InkContainer.AddStrokes(files.strokes);
    page->UnreadableInkSetAsideAs = files.inkSetAsideAs;
    page->UnreadableInkInPlace = files.unreadableInkInPlace;
    page->Images = files.items;
    page->SavedBackgroundImage = files.savedBackground;
    page->BackgroundImage = files.background;
    // Drawn when first shown or asked for: drawing every page at load kept an
    // outline for every stroke of the book.
    page->SetThumbnailWhenAsked();
    co_return page;
}

namespace {
// Opens and reads in two queued jobs, so jobs of other pages can run in between. The arguments are
// taken by value because the task goes on running after the loop that started it has moved on.
QCoro::Task<DrawingPagePtr> LoadPageFolder(StorageFolder workBook, QString pageId) {
    auto openPage = [workBook, pageId] { return workBook.CreateFolder(pageId, CreationCollisionOption::OpenIfExists); };
    const StorageFolder folder = co_await DrawingPersistence::Queue().Run(std::move(openPage));
    co_return co_await DrawingPersistence::LoadDrawingPage(folder);
}
} // namespace

QCoro::Task<DrawingBookPtr> DrawingPersistence::LoadDrawingBook() {
    auto book = std::make_shared<DrawingBook>();
    auto openWorkBook = [] { return WorkBookFolder(); };
    const StorageFolder workBook = co_await Queue().Run(std::move(openWorkBook));
    auto readRecord = [workBook] { return ReadBookRecord(workBook); };
    book->Data = co_await Queue().Run(std::move(readRecord));

    // Stays on while the pages are added; UpdatePageOrder() is called once it is off again.
    book->SuspendPageUpdates = true;
    // Must come before the first LoadPageFolder below, since each page load takes its own copy of
    // it.
    LoadedVersion = book->Data->Version;
    const QList<std::optional<QString>> order = book->Data->PageOrder;
    QSet<QString> seen;
    // Every page starts loading at once, so their thumbnails are drawn side
    // by side; the pages join the book in the order of the record.
    std::vector<std::pair<QString, QCoro::Task<DrawingPagePtr>>> loads;
    int pastTheCap = 0;
    for (const auto& id : order) {
        // Ids come from a file: a bad or repeated one is skipped, never used as a path.
        if (!id || !platform::SafeName(*id) || seen.contains(*id)) {
            qCWarning(lcLoad) << "page id skipped:" << id.value_or(QStringLiteral("(none)"));
            continue;
        }
        // Marked before the cap is tested, so an id repeated past the cap is counted once.
        seen.insert(*id);
        // Every page loaded gets a folder and its files: a record listing
        // more pages than a book holds must not fill the disk.
        if (static_cast<int>(loads.size()) >= DrawingBook::MaxPages) {
            // The loop goes on to count the rest: three usable ids beyond MaxPages give 3 in the
            // notice.
            ++pastTheCap;
            continue;
        }
        // The task starts running here and is awaited further down. An error during it is held
        // until then, and the id is kept beside it for the log.
        loads.emplace_back(*id, LoadPageFolder(workBook, *id));
    }
    if (pastTheCap > 0) {
        qCWarning(lcLoad) << "the book record lists" << pastTheCap << "page(s) past the" << DrawingBook::MaxPages
                          << "a book holds; they are not loaded";
        // The marker %1 stands twice, and the first arg() fills both places.
        book->LoadNotices.append(QStringLiteral("This book lists more pages than the %1 a book can hold; the %2 "
                                                "page(s) after page %1 were not loaded.")
                                     .arg(DrawingBook::MaxPages)
                                     .arg(pastTheCap));
    }
    for (auto& [id, load] : loads) {
        DrawingPagePtr page;
        try {
            page = co_await std::move(load);
        } catch (...) {
            // One page that cannot be loaded must not drop every page after it.
            qCWarning(lcLoad) << "page" << id << "skipped:" << platform::CurrentExceptionText();
        }
        if (!page)
            continue;
        book->Pages.Add(page);
        if (!page->UnreadableInkSetAsideAs.isNull() || page->UnreadableInkInPlace) {
            const QString kept =
                page->UnreadableInkInPlace
                    ? QStringLiteral("it stays in its place and the page's ink is not saved until "
                                     "it can be set aside")
                    : QStringLiteral("it is kept beside the page as \"%1\"").arg(page->UnreadableInkSetAsideAs);
            // The number is the page's place in this book, not in the record: if the second of
            // three pages was skipped, the third is reported as page 2. The kept text goes in
            // last, so a percent sign in it is not taken for a marker.
            book->LoadNotices.append(QStringLiteral("The ink of page %1 could not be read, so the page shows none; %2.")
                                         .arg(book->Pages.Count())
                                         .arg(kept));
        }
    }
    book->SuspendPageUpdates = false;
    book->UpdatePageOrder();

    if (book->Pages.IsEmpty()) {
        const platform::WriteableBitmap blank = co_await GetEmptyPageImage();
        book->SuspendPageUpdates = true;
        auto page = std::make_shared<DrawingPage>();
        page->BackgroundImage = blank;
        // Separate clones, so that drawing into one picture leaves the other two alone.
        page->SavedBackgroundImage = platform::Clone(blank);
        page->SetThumbnail(platform::Clone(blank));
        book->Data->BackGroundImage = page->Id;
        book->Pages.Add(page);
        co_await SavePageBackgroundImage(page);
        book->SuspendPageUpdates = false;
        book->UpdatePageOrder();
    }
    co_return book;
}

QCoro::Task<DrawingBookPtr> DrawingPersistence::NewDrawingBook() {
    try {
        // A failure here does not stop the new book; the record written at the end takes the old
        // one's place, whatever other files remain.
        co_await CleanWorkbookFolder();
    } catch (...) {
        qCWarning(lcLoad) << "working folder not emptied:" << platform::CurrentExceptionText();
    }
    auto book = std::make_shared<DrawingBook>();
    book->SuspendPageUpdates = true;
    co_await book->InsertPage(0);
    const DrawingPagePtr page = book->Pages[0];
    book->Data->BackGroundImage = page->Id;
    page->BackgroundImage = co_await GetEmptyPageImage();
    page->SavedBackgroundImage = platform::Clone(page->BackgroundImage);
    page->SetThumbnail(platform::Clone(page->BackgroundImage));
    co_await SavePageBackgroundImage(page);
    book->SuspendPageUpdates = false;
    book->UpdatePageOrder();
    // Comes last, since the record is built from the book at the moment of the call: earlier it
    // would lack the updated page order.
    co_await SaveDrawingBookData(book);
    co_return book;
}

QCoro::Task<StorageFolder> DrawingPersistence::CleanWorkbookFolder() {
    // One job, so no queued save can put a file back between the deletions. The first failure ends
    // it and leaves the rest in place.
    auto clean = [] {
        const StorageFolder workBook = WorkBookFolder();
        for (const StorageFolder& folder : workBook.GetFolders())
            folder.Delete();
        for (const StorageFile& file : workBook.GetFiles())
            file.Delete();
        return workBook;
    };
    co_return co_await Queue().Run(std::move(clean));
}

QCoro::Task<DrawingPagePtr> DrawingPersistence::Duplicate(QString pageId) {
    // One job that waits behind the page's earlier saves, so the copy has them and no queued write
    // falls between two files.
    auto copy = [pageId] {
        const StorageFolder workBook = WorkBookFolder();
        const StorageFolder target =
            workBook.CreateFolder(FileUtils::MakeUniqueId(), CreationCollisionOption::ReplaceExisting);
        const StorageFolder source = workBook.CreateFolder(pageId, CreationCollisionOption::OpenIfExists);
        // File names stay as they are, because the copied record finds pictures by item id. Media
        // URIs need no change: ReadItems builds them from the new folder's name.
        for (const StorageFile& file : source.GetFiles())
            file.CopyTo(target, file.Name(), platform::NameCollisionOption::FailIfExists);
        return target;
    };
    const StorageFolder folder = co_await Queue().Run(std::move(copy));
    co_return co_await LoadDrawingPage(folder);
}

QCoro::Task<void> DrawingPersistence::DeletePage(DrawingPagePtr page) {
    if (!page)
        co_return;
    auto remove = [id = page->Id] {
        // Looks for the folder by name rather than through an opening call, which would create a
        // missing one. No match means nothing to delete and no failure, and the id is never used
        // as a path.
        for (const StorageFolder& folder : WorkBookFolder().GetFolders())
            if (folder.Name() == id) {
                folder.Delete();
                return;
            }
    };
    co_await Queue().Run(std::move(remove));
}

} // namespace mq
