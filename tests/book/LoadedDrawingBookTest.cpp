/*
 * Runs the operations of LoadedDrawingBook, a static service that holds the one open book, and
 * checks that the book in memory and the WorkBook folder change together. The fixture creates a
 * fresh book before each of its tests and shares the service's own book object, so results of a
 * call show up in it directly. Since the service's state outlives a single test, it is reset on
 * both sides. A second fixture fills the book to its limit to check refusals, and the last test
 * runs with no book at all.
 */
#include "book/LoadedDrawingBook.h"

#include "book/DrawingPersistence.h"
#include "book/RecordXml.h"
#include "platform/core/Failure.h"
#include "platform/storage/ApplicationData.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;

QString WorkBook() {
    return platform::ApplicationData::LocalFolder().Path() + "/WorkBook";
}

// Reads the file again on each call, so it shows the latest write. A missing file and an empty one
// both give nullopt, as an empty record holds no book yet.
std::optional<DrawingBookData> RecordOnDisk() {
    QFile f(WorkBook() + "/WorkBookData.dat");
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return std::nullopt;
    return RecordXml::ReadDrawingBookData(f.readAll());
}

// Gives each test a newly created book with one blank page, already written to disk.
class LoadedBook : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come before the new book is made, so that nothing held from an earlier
        // test is carried into it.
        LoadedDrawingBook::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        book = LoadedDrawingBook::Book;
    }
    void TearDown() override { LoadedDrawingBook::ResetForTesting(); }

    // Makes an item with nothing but an id. It is not on any page until a test adds it.
    ImageDataPtr Item(const QString& id) {
        auto item = std::make_shared<ImageData>();
        item->Id = id;
        return item;
    }

    DrawingBookPtr book;
};

// A second Initialize must be harmless. The record is deleted first, so a write of it would show
// as the file coming back.
TEST_F(LoadedBook, InitializeWithABookHeldChangesAndWritesNothing) {
    const DrawingBookPtr held = book;
    QFile::remove(WorkBook() + "/WorkBookData.dat");
    Await(LoadedDrawingBook::Initialize());
    EXPECT_EQ(LoadedDrawingBook::Book, held);
    EXPECT_FALSE(QFile::exists(WorkBook() + "/WorkBookData.dat"));
}

// The index names the page after which the new one goes, so -1 puts it at the start. With two
// pages, 1 is the last valid index and gives a third page; with three pages, 5 is out of range and
// must leave the count alone.
TEST_F(LoadedBook, InsertNewPageWritesItsPictureThenTheRecord) {
    Await(LoadedDrawingBook::InsertNewPage(-1));
    ASSERT_EQ(book->Pages.Count(), 2);
    const auto first = book->Pages[0];
    EXPECT_TRUE(QFile::exists(WorkBook() + "/" + first->Id + "/BackgroundImageFile.png"));
    ASSERT_TRUE(RecordOnDisk());
    EXPECT_EQ(RecordOnDisk()->PageOrder.first(), first->Id);
    Await(LoadedDrawingBook::InsertNewPage(1)); // after the last page
    EXPECT_EQ(book->Pages.Count(), 3);
    EXPECT_THROW(Await(LoadedDrawingBook::InsertNewPage(5)), platform::Failure);
    EXPECT_EQ(book->Pages.Count(), 3);
}

// A book is not left without pages: deleting the last one brings a new blank page with its own id.
// The old id is saved first because the page is gone afterwards.
TEST_F(LoadedBook, DeletingTheOnlyPageLeavesOneNewBlankPage) {
    const QString old = book->Pages[0]->Id;
    Await(LoadedDrawingBook::DeletePage(0));
    ASSERT_EQ(book->Pages.Count(), 1);
    EXPECT_NE(book->Pages[0]->Id, old);
    EXPECT_EQ(book->TotalPages(), 1);
    EXPECT_FALSE(QFileInfo::exists(WorkBook() + "/" + old));
    EXPECT_TRUE(QFile::exists(WorkBook() + "/" + book->Pages[0]->Id + "/BackgroundImageFile.png"));
    EXPECT_EQ(RecordOnDisk()->PageOrder, QList<std::optional<QString>>{book->Pages[0]->Id});
}

TEST_F(LoadedBook, DeletingTheLastPageKeepsTheActiveIndexInRange) {
    Await(LoadedDrawingBook::InsertNewPage(0));
    Await(LoadedDrawingBook::InsertNewPage(1));
    const QString middle = book->Pages[1]->Id;
    // Connected after both inserts, so the list holds just the names announced by the delete.
    QStringList names;
    QObject::connect(book.get(), &platform::PropertyChangedNotifier::PropertyChanged,
                     [&](const QString& n) { names << n; });
    Await(LoadedDrawingBook::DeletePage(2));
    EXPECT_EQ(book->Pages.Count(), 2);
    // Three pages had indexes 0 to 2. Without index 2 the highest valid one is 1, and the page
    // number, which counts from one, is 2.
    EXPECT_EQ(book->ActivePageIndex(), 1);
    EXPECT_EQ(book->ActivePageId(), middle);
    EXPECT_EQ(book->PageNumber(), 2);
    EXPECT_EQ(book->TotalPages(), 2);
    // On a list, startsWith compares the whole first entry, so this checks which name was
    // announced first and not a text prefix.
    EXPECT_TRUE(names.startsWith("ActivePageIndex")); // the deleted page was announced first
    EXPECT_THROW(Await(LoadedDrawingBook::DeletePage(2)), platform::Failure);
    EXPECT_EQ(book->Pages.Count(), 2);
}

TEST_F(LoadedBook, DuplicatePageAppendsTheCopyAfterTheLastPage) {
    Await(LoadedDrawingBook::DuplicatePage(0));
    ASSERT_EQ(book->Pages.Count(), 2);
    EXPECT_NE(book->Pages[1]->Id, book->Pages[0]->Id);
    // Equal cache keys mean that both pages share one thumbnail image, so the copy did not need a
    // drawing of its own.
    EXPECT_EQ(book->Pages[1]->Thumbnail().cacheKey(), book->Pages[0]->Thumbnail().cacheKey());
    EXPECT_EQ(RecordOnDisk()->PageOrder.size(), 2);
}

// add is a function that returns a task, so the operation starts inside the test, when the book is
// already full.
struct FullBookCase {
    const char* name;
    QCoro::Task<void> (*add)();
};

// LoadedBook is a plain fixture; WithParamInterface adds the parameter, and its SetUp and reset
// still apply.
class FullBook : public LoadedBook, public ::testing::WithParamInterface<FullBookCase> {};

TEST_P(FullBook, RefusesAnotherPageWithAMessageAndChangesNothing) {
    while (book->Pages.Count() < DrawingBook::MaxPages) {
        auto page = std::make_shared<DrawingPage>();
        // Writes the count in hexadecimal, padded with zeros to 32 characters: page 10 gets 31
        // zeros and then "a". The ids are therefore distinct. These pages exist in memory, without
        // folders.
        page->Id = QString("%1").arg(book->Pages.Count(), 32, 16, QChar('0'));
        book->Pages.Add(page);
    }
    // Saved before the snapshot, so the record on disk already lists the full book and a later
    // difference can only come from the refused operation.
    Await(LoadedDrawingBook::SaveDrawingBook());
    const QByteArray record = testing::ReadFile(WorkBook() + "/WorkBookData.dat");
    const QStringList folders = QDir(WorkBook()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A try block is used because the message is checked too: it must name the limit. ADD_FAILURE
    // is reached when nothing was thrown.
    try {
        Await(GetParam().add());
        ADD_FAILURE() << "a page was added";
    } catch (const platform::Failure& failure) {
        EXPECT_TRUE(failure.Message().contains(QString::number(DrawingBook::MaxPages)))
            << failure.Message().toStdString();
    }
    EXPECT_EQ(book->Pages.Count(), DrawingBook::MaxPages);
    EXPECT_EQ(book->Data->PageOrder.size(), DrawingBook::MaxPages);
    EXPECT_EQ(testing::ReadFile(WorkBook() + "/WorkBookData.dat"), record);
    // The refusal has to come before a page folder is created, or an unused folder would stay
    // behind.
    EXPECT_EQ(QDir(WorkBook()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
}

// Covers both insert positions and the copy. DuplicatePage(0) uses the page made in SetUp, which
// has a real folder, so the refusal is not due to a missing source.
INSTANTIATE_TEST_SUITE_P(
    LoadedDrawingBook, FullBook,
    ::testing::Values(FullBookCase{"InsertNewPage", [] { return LoadedDrawingBook::InsertNewPage(0); }},
                      FullBookCase{"InsertNewPageAtTheStart", [] { return LoadedDrawingBook::InsertNewPage(-1); }},
                      FullBookCase{"DuplicatePage", [] { return LoadedDrawingBook::DuplicatePage(0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown or null id is passed over silently and creates no folder. The same calls with a real
// id then write their files, which shows that the id made the difference.
TEST_F(LoadedBook, PageWritersSkipIdsThatAreNotInTheOrder) {
    Await(LoadedDrawingBook::WritePageInkToFile("nope"));
    Await(LoadedDrawingBook::WritePageBackgroundToFile(QString()));
    Await(LoadedDrawingBook::SaveImageDataForPage("nope"));
    EXPECT_FALSE(QFileInfo::exists(WorkBook() + "/nope"));
    const QString id = book->Pages[0]->Id;
    Await(LoadedDrawingBook::WritePageInkToFile(id));
    Await(LoadedDrawingBook::SaveImageDataForPage(id));
    EXPECT_TRUE(QFile::exists(WorkBook() + "/" + id + "/InkStrokes.gif"));
    EXPECT_TRUE(QFile::exists(WorkBook() + "/" + id + "/PageData.dat"));
}

TEST_F(LoadedBook, RemovingAnItemKeepsThePictureWhileAnotherItemHasItsId) {
    const QString pageId = book->ActivePageId();
    auto original = Item("pic");
    original->Image = platform::CreateBitmap(4, 4, Qt::red);
    // Shares the id, and with it the file pic.png, but carries no image. That is why the file is
    // saved from original.
    auto pasted = Item("pic");
    Await(LoadedDrawingBook::AddImageDataToActivePage(original));
    Await(LoadedDrawingBook::AddImageDataToActivePage(pasted));
    Await(DrawingPersistence::SavePageImage(pageId, original));
    const QString picture = WorkBook() + "/" + pageId + "/pic.png";
    ASSERT_TRUE(QFile::exists(picture));

    // The picture belongs to the id and not to one item. It stays while original still uses it and
    // goes with the second removal, when the last user leaves.
    Await(LoadedDrawingBook::RemoveImageDataFromActivePage(pasted));
    EXPECT_EQ(book->ActivePage()->Images, QList<ImageDataPtr>{original});
    EXPECT_TRUE(QFile::exists(picture));
    Await(LoadedDrawingBook::RemoveImageDataFromActivePage(original));
    EXPECT_TRUE(book->ActivePage()->Images.isEmpty());
    EXPECT_FALSE(QFile::exists(picture));

    // An item that is not on the page leaves the list but still rewrites the record.
    QFile::remove(WorkBook() + "/" + pageId + "/PageData.dat");
    Await(LoadedDrawingBook::RemoveImageDataFromActivePage(Item("stranger")));
    EXPECT_TRUE(QFile::exists(WorkBook() + "/" + pageId + "/PageData.dat"));
}

// Two items may share an id, and lookups and updates then reach the one added first. Each step
// checks that a changes, and two of them also that b does not.
TEST_F(LoadedBook, ItemLookupsTouchOnlyTheFirstItemWithAnId) {
    auto a = Item("same");
    auto b = Item("same");
    Await(LoadedDrawingBook::AddImageDataToActivePage(a));
    Await(LoadedDrawingBook::AddImageDataToActivePage(b));
    a->Zindex = 41;
    b->Zindex = 42;
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData("same"), a);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData("none"), nullptr);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageZindexList(), (QList<int>{41, 42}));

    platform::CompositeTransform t;
    t.Rotation = 90;
    t.ScaleX = 2;
    LoadedDrawingBook::UpdateActivePageImageTransform("same", t);
    // An unknown id is ignored without an error, just as the lookup above returns null for it.
    LoadedDrawingBook::UpdateActivePageImageTransform("none", t);
    EXPECT_EQ(a->Rotation, 90);
    // The item has a single scale, taken here from ScaleX.
    EXPECT_EQ(a->Scale, 2);
    EXPECT_EQ(b->Rotation, 0);

    // Serves as a carrier of new values: its id selects the item on the page, and text and bounds
    // are copied into that item.
    ImageData note;
    note.Id = "same";
    note.NoteText = "new text";
    note.NoteBackgroundColor = Qt::green;
    note.Bounds = {1, 2, 3, 4};
    LoadedDrawingBook::SaveNoteDataForActivePage(note);
    EXPECT_EQ(a->NoteText, "new text");
    EXPECT_EQ(a->Bounds, note.Bounds);
    EXPECT_TRUE(b->NoteText.isNull());
    LoadedDrawingBook::UpdateActivePageImageData("same", QRectF(5, 6, 7, 8));
    EXPECT_EQ(a->Bounds, (FloatRect{5, 6, 7, 8}));

    auto placed = std::make_shared<ImageData>();
    LoadedDrawingBook::AddImageForPage(book->ActivePageId(), placed, QRectF(0, 0, 100, 50));
    // The item went in without an id being set, so one of 32 characters is given to it when it is
    // placed.
    EXPECT_EQ(placed->Id.size(), 32);
    EXPECT_EQ(placed->Bounds, (FloatRect{0, 0, 100, 50}));
    EXPECT_EQ(book->ActivePage()->Images.last(), placed);
}

TEST_F(LoadedBook, BackgroundPictureIsStoredAsACopy) {
    QImage picture = platform::CreateBitmap(8, 8, Qt::blue);
    LoadedDrawingBook::SetActivePageBackgroundImage(picture);
    // Recolors the caller's image after the call; the page must go on showing the blue it was
    // given.
    picture.fill(Qt::red);
    EXPECT_EQ(book->ActivePage()->BackgroundImage.pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(LoadedBook, MediaFilesAreCopiedMovedAndBroughtBack) {
    const QString pageId = book->ActivePageId();
    QDir().mkpath(testing::DataDir() + "/outside");
    QFile source(testing::DataDir() + "/outside/talk.wav");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("RIFF");
    // Closing flushes the four bytes, so the copy below finds the whole file. The size of 4
    // checked later comes from here.
    source.close();
    const auto copy = Await(LoadedDrawingBook::CopyFileToActivePage(platform::StorageFile(source.fileName()), pageId));
    EXPECT_TRUE(copy.Name().endsWith(".wav"));
    const QString duplicate = Await(LoadedDrawingBook::DuplicateAvFile(pageId, copy.Name()));
    // The duplicate lies in the same page folder, so it must have a name of its own.
    EXPECT_NE(duplicate, copy.Name());
    EXPECT_EQ(Await(LoadedDrawingBook::GetAvStorageFile(pageId, duplicate)).Size(), 4);

    // The file leaves its place in the page folder but is not lost: MoveFileToPage can bring it
    // back to the same path, as needed for undoing a removal.
    Await(LoadedDrawingBook::RemoveFile(pageId, copy.Name()));
    EXPECT_FALSE(QFile::exists(copy.Path()));
    Await(LoadedDrawingBook::MoveFileToPage(pageId, copy.Name()));
    EXPECT_TRUE(QFile::exists(copy.Path()));
}

// Page numbers count from one and positions from zero. With two pages, position 2 is already out
// of range, and asking for its id throws.
TEST_F(LoadedBook, PageNumbersFollowPositions) {
    Await(LoadedDrawingBook::InsertNewPage(0));
    LoadedDrawingBook::UpdateAllPageNumbers();
    EXPECT_EQ(book->Pages[0]->PageNumber(), 1);
    EXPECT_EQ(book->Pages[1]->PageNumber(), 2);
    EXPECT_EQ(LoadedDrawingBook::GetPageId(1), book->Pages[1]->Id);
    EXPECT_THROW(LoadedDrawingBook::GetPageId(2), platform::Failure);
}

// A plain test, because the fixture would create a book. Adding a page or an item throws, lookups
// return null or an empty list, and the ink writer finishes without doing anything.
TEST(LoadedDrawingBookWithoutBook, OperationsFailOrDoNothing) {
    LoadedDrawingBook::ResetForTesting();
    EXPECT_THROW(Await(LoadedDrawingBook::InsertNewPage(0)), platform::Failure);
    EXPECT_THROW(Await(LoadedDrawingBook::AddImageDataToActivePage(std::make_shared<ImageData>())), platform::Failure);
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData("x"), nullptr);
    EXPECT_TRUE(LoadedDrawingBook::GetActivePageZindexList().isEmpty());
    Await(LoadedDrawingBook::WritePageInkToFile("x"));
}

} // namespace
} // namespace mq
