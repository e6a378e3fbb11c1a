/*
 * Saves books, pages, ink, pictures and media into the WorkBook folder and then reads the files
 * themselves, so that the format on disk is checked and not only a round trip. Writes pass through
 * one queue and are atomic; a fault hook makes a chosen stage fail, to show that the older file
 * survives. Failures are reported differently: a failed book record stays silent, while ink and
 * page records throw. Later tests cover importing a document, copying media and moving it to and
 * from the temporary folder.
 */
#include "book/DrawingPersistence.h"

#include "book/LoadedDrawingBook.h"
#include "book/RecordXml.h"
#include "platform/core/Failure.h"
#include "platform/imaging/Codecs.h"
#include "platform/ink/InkFile.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/AtomicWrite.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace mq {
namespace {

using platform::AtomicWriteStage;
using testing::Await;

QString WorkBookPath() {
    return platform::ApplicationData::LocalFolder().Path() + "/WorkBook";
}

// Every file under the test's data folder, relative to it.
QStringList AllFiles() {
    QStringList files;
    // Hidden files are included so that a leftover temporary file with a leading dot would also be
    // noticed.
    QDirIterator it(testing::DataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(testing::DataDir()).relativeFilePath(it.next());
    // The iterator promises no order, and the lists are compared item by item.
    files.sort();
    return files;
}

DrawingBookPtr BookWithPage(const QString& id) {
    auto book = std::make_shared<DrawingBook>();
    auto page = std::make_shared<DrawingPage>();
    // The id must be set before the page is added, because the book copies it into PageOrder at
    // that moment. A fixed id also makes folder names and records predictable.
    page->Id = id;
    book->Pages.Add(page);
    book->Data->BackGroundImage = id;
    return book;
}

// The note carries text and bounds but no picture, which the picture tests rely on.
ImageDataPtr Note(const QString& id, const QString& text) {
    auto note = std::make_shared<ImageData>();
    note->Id = id;
    note->LayerContentType = ImageLayerContentType::Note;
    note->NoteText = text;
    note->Bounds = {10, 20, 250, 250};
    return note;
}

// Makes every atomic write fail at one stage, whatever its path. The hook stays in place until an
// empty function replaces it, so a test that uses it must clear it before it expects a write to
// succeed.
void FailStage(AtomicWriteStage failing) {
    platform::SetAtomicWriteFaultForTesting(
        [failing](AtomicWriteStage stage, const QString&) { return stage == failing; });
}

TEST(DrawingPersistence, BookRecordOfANewBookMatchesTheGoldenFile) {
    const auto book = BookWithPage("0123456789abcdef0123456789abcdef");
    Await(DrawingPersistence::SaveDrawingBookData(book));
    // Compared byte for byte, so a change in element order, spacing or defaults fails here even if
    // the reader would still accept the file.
    EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat"),
              testing::ReadFile(testing::FixturePath("book-new.xml")));
}

TEST(DrawingPersistence, AFailedWriteAtAnyStageLeavesTheOldBookRecordWhole) {
    const auto book = BookWithPage("aaaa");
    Await(DrawingPersistence::SaveDrawingBookData(book));
    const QByteArray before = testing::ReadFile(WorkBookPath() + "/WorkBookData.dat");
    ASSERT_FALSE(before.isEmpty());
    // Without a change, the old and new bytes would be equal and the comparison below would prove
    // nothing.
    book->SetDrawingBookName("Renamed");
    for (auto stage :
         {AtomicWriteStage::Open, AtomicWriteStage::Write, AtomicWriteStage::Sync, AtomicWriteStage::Rename}) {
        FailStage(stage);
        Await(DrawingPersistence::SaveDrawingBookData(book)); // reports nothing
        // The call completes normally even when the write fails, so the file's content is the only
        // evidence.
        EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat"), before) << static_cast<int>(stage);
    }
    platform::SetAtomicWriteFaultForTesting({});
    EXPECT_EQ(AllFiles(), QStringList{"local/WorkBook/WorkBookData.dat"}); // no temporary file left behind
    // The same save goes through once the hook is cleared, which shows that four failures have not
    // blocked the queue.
    Await(DrawingPersistence::SaveDrawingBookData(book));
    EXPECT_TRUE(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat").contains("<Name>Renamed</Name>"));
}

TEST(DrawingPersistence, WritesRunInTheOrderTheyWereAskedFor) {
    const auto book = BookWithPage("aaaa");
    // The tasks are kept rather than awaited one by one, so that up to twenty writes can be
    // pending while the name goes on changing.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 20; ++i) {
        book->SetDrawingBookName(QString("Name %1").arg(i));
        writes.push_back(DrawingPersistence::SaveDrawingBookData(book)); // snapshot taken now
    }
    // Waits for everything queued so far. Name 19 was asked for last, so any other name would mean
    // that writes overtook each other or read the book too late.
    Await(DrawingPersistence::Queue().Drain());
    EXPECT_TRUE(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat").contains("<Name>Name 19</Name>"));
}

TEST(DrawingPersistence, PageRecordWithoutItemsHasAnEmptyListThenColour) {
    const auto book = BookWithPage("p1");
    Await(DrawingPersistence::SavePageImageData(book->Pages[0]));
    const auto record = RecordXml::ReadPageData(testing::ReadFile(WorkBookPath() + "/p1/PageData.dat"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->pageImageData.isEmpty());
    // The alpha comes first: FF for opaque, then FFFFFF for white.
    EXPECT_EQ(record->Color, "#FFFFFFFF");
    Await(DrawingPersistence::SavePageImageData(nullptr)); // no page: nothing, no failure
}

TEST(DrawingPersistence, PageRecordOfANoteAnImageAndAVideoMatchesTheGoldenFile) {
    auto page = std::make_shared<DrawingPage>();
    page->Id = "p1";
    auto note = std::make_shared<ImageData>();
    note->LayerContentType = ImageLayerContentType::Note;
    // The line break, the ampersand and the angle brackets all need care in XML, so the golden
    // file also fixes how they are written.
    note->NoteText = "Buy milk\n& bread <today>";
    note->Bounds = {20.25f, 10.5f, 250, 250};
    note->ScaleCenterX = 125;
    note->ScaleCenterY = 125;
    note->Zindex = 41;
    auto image = std::make_shared<ImageData>();
    image->IsPinned = true;
    image->Id = "fedcba9876543210fedcba9876543210";
    image->Bounds = {300.75f, 0.1f, 640, 480};
    image->Scale = 0.5;
    image->Rotation = 30;
    image->TranslateX = -12.5;
    image->TranslateY = 8;
    image->ScaleCenterX = 320;
    image->ScaleCenterY = 240;
    image->Zindex = 42;
    auto video = std::make_shared<ImageData>();
    video->IsRotationDisabled = true;
    video->Id = "00112233445566778899aabbccddeeff";
    video->LayerContentType = ImageLayerContentType::AV;
    video->AvFileName = "8899aabbccddeeff0011223344556677.mp4";
    video->Bounds = {900, 400, 480, 270};
    video->ScaleCenterX = 240;
    video->ScaleCenterY = 135;
    video->Zindex = 43;
    // The order in this list is the order in the record; it is not sorted by Zindex or by kind.
    page->Images = {note, image, video};

    Await(DrawingPersistence::SavePageImageData(page));
    // Converted to std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/p1/PageData.dat").toStdString(),
              testing::ReadFile(testing::FixturePath("page-note-image-video.xml")).toStdString());
}

TEST(DrawingPersistence, PageRecordKeepsItemOrderAndFields) {
    const auto book = BookWithPage("p1");
    auto page = book->Pages[0];
    auto note = Note("n1", "Remember");
    note->Zindex = 41;
    auto image = std::make_shared<ImageData>();
    image->Id = "i1";
    image->Bounds = {0.1f, 2, 300, 200};
    image->Scale = 0.5;
    image->Rotation = 30;
    image->IsPinned = true;
    auto video = std::make_shared<ImageData>();
    video->Id = "v1";
    video->LayerContentType = ImageLayerContentType::AV;
    video->AvFileName = "0123456789abcdef0123456789abcdef.mp4";
    page->Images = {note, image, video};

    Await(DrawingPersistence::SavePageImageData(page));
    const auto record = RecordXml::ReadPageData(testing::ReadFile(WorkBookPath() + "/p1/PageData.dat"));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->pageImageData.size(), 3);
    const PageImageData& n = *record->pageImageData[0];
    const PageImageData& i = *record->pageImageData[1];
    const PageImageData& v = *record->pageImageData[2];
    EXPECT_EQ(n.NoteText, "Remember");
    // The default note colour FEE66E is written with its alpha in front, here FF.
    EXPECT_EQ(n.NoteBackgroundColor, "#FFFEE66E");
    EXPECT_EQ(n.LayerContentType, ImageLayerContentType::Note);
    EXPECT_EQ(n.Zindex, 41);
    EXPECT_EQ(n.Left, 10);
    EXPECT_EQ(n.Top, 20);
    // Fields that do not apply to an item's kind are absent rather than empty: a note has no media
    // name and an image has no note text.
    EXPECT_FALSE(n.AvFileName);
    EXPECT_FALSE(i.NoteText);
    EXPECT_TRUE(i.IsPinned);
    // 0.1f widens to about 0.10000000149, so a comparison with the double 0.1 would fail.
    EXPECT_EQ(i.Left, static_cast<double>(0.1f)); // single precision, widened
    EXPECT_EQ(i.Scale, 0.5);
    EXPECT_EQ(i.Rotation, 30);
    EXPECT_EQ(v.AvFileName, video->AvFileName);
    EXPECT_EQ(v.LayerContentType, ImageLayerContentType::AV);
    // Saving leaves this field unset for the note, the image and the video alike.
    for (const auto& entry : record->pageImageData)
        EXPECT_FALSE(entry->ImageId);
}

TEST(DrawingPersistence, ControlCharactersInANoteNeverMakeThePageRecordUnreadable) {
    const auto book = BookWithPage("p1");
    auto page = book->Pages[0];
    // XML 1.0 cannot hold the characters 07, 0B and 1B, not even escaped, so one of them would
    // spoil the whole record. They are dropped from the text, while tab and line break are legal
    // and stay.
    page->Images = {Note("n1", QString("bell\x07 vt\x0B esc\x1B ok\ttab\nline"))};
    Await(DrawingPersistence::SavePageImageData(page));
    const auto record = RecordXml::ReadPageData(testing::ReadFile(WorkBookPath() + "/p1/PageData.dat"));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->pageImageData.size(), 1);
    EXPECT_EQ(record->pageImageData[0]->NoteText, "bell vt esc ok\ttab\nline");
}

TEST(DrawingPersistence, NamesFromFilesNeverReachOutsideTheWorkBook) {
    // Plant files outside the working folder that a hostile name would aim at.
    testing::WriteFile(testing::DataDir() + "/local/victim.png", "keep");
    testing::WriteFile(testing::DataDir() + "/local/WorkBook/WorkBookData.dat", "record");
    // Listed after planting, so any file that is added or removed later shows up as a difference.
    const QStringList before = AllFiles();
    // Covers a path upwards, the two special folder names, a separator, an empty name and a
    // control character. As a page id, a single dot would mean the WorkBook folder itself and two
    // dots its parent.
    const QStringList hostile = {"../victim", "..", ".", "a/b", "", "x\x01y"};

    auto page = std::make_shared<DrawingPage>();
    for (const QString& name : hostile) {
        page->Id = name;
        page->BackgroundImage = platform::CreateBitmap(4, 4, Qt::red);
        // Both pictures are set so that the background calls have something to write; otherwise
        // their silence would only mean that there was no picture.
        page->SavedBackgroundImage = page->BackgroundImage;
        EXPECT_THROW(Await(DrawingPersistence::SavePageImageData(page)), platform::Failure) << name.toStdString();
        EXPECT_THROW(Await(DrawingPersistence::SaveDrawingPageInk(page)), platform::Failure) << name.toStdString();
        // The picture calls do not throw for such a name but finish without writing, so the file
        // listing at the end is what tests them. The calls for records, ink, folders and media
        // throw.
        Await(DrawingPersistence::SavePageBackground(page));
        Await(DrawingPersistence::SavePageBackgroundImage(page));
        EXPECT_THROW(Await(DrawingPersistence::GetPageFolder(name)), platform::Failure);

        auto item = std::make_shared<ImageData>();
        item->Id = name;
        item->Image = platform::CreateBitmap(4, 4, Qt::red);
        Await(DrawingPersistence::SavePageImage("p1", item));
        Await(DrawingPersistence::RemoveImageFile("p1", item));
        EXPECT_THROW(Await(DrawingPersistence::MoveFileToTempFolder("p1", name)), platform::Failure);
        EXPECT_THROW(Await(DrawingPersistence::MoveFileFromTempToPage("p1", name)), platform::Failure);
        EXPECT_THROW(Await(DrawingPersistence::GetFile("p1", name)), platform::Failure);
    }
    EXPECT_EQ(testing::ReadFile(testing::DataDir() + "/local/victim.png"), "keep");
    EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat"), "record");
    // Only files are listed, so an empty folder created on the way would not count as a
    // difference.
    EXPECT_EQ(AllFiles(), before);
}

TEST(DrawingPersistence, InkIsWrittenFromCopiesAndLoadsBack) {
    const auto book = BookWithPage("p1");
    auto page = book->Pages[0];
    platform::InkStrokeBuilder builder;
    page->SetInkStrokes({builder.CreateStroke({{1, 2}, {3, 4}, {5, 6}})});
    // Selection is state of the live stroke; if saving changed the page's strokes instead of
    // copies, it could be lost.
    page->InkStrokes()[0]->SetSelected(true);
    Await(DrawingPersistence::SaveDrawingPageInk(page));
    EXPECT_TRUE(page->InkStrokes()[0]->Selected()); // the page's own stroke is untouched
    // The file has a gif name but is read with the ink reader, which recovers the points from it.
    const auto strokes = platform::InkFile::Read(testing::ReadFile(WorkBookPath() + "/p1/InkStrokes.gif"));
    ASSERT_EQ(strokes.size(), 1);
    EXPECT_EQ(strokes[0]->GetInkPoints(), page->InkStrokes()[0]->GetInkPoints());

    Await(DrawingPersistence::SaveDrawingPageInk(nullptr)); // no page: nothing, no failure
}

TEST(DrawingPersistence, AFailedInkWriteAtAnyStageReachesTheCallerAndLeavesTheOldInk) {
    const auto book = BookWithPage("p1");
    // WritePageInkToFile takes only an id and finds the page in the loaded book, so the book has
    // to be in place first.
    LoadedDrawingBook::Book = book;
    auto page = book->Pages[0];
    platform::InkStrokeBuilder builder;
    page->SetInkStrokes({builder.CreateStroke({{1, 2}, {3, 4}})});
    Await(DrawingPersistence::SaveDrawingPageInk(page));
    const QByteArray before = testing::ReadFile(WorkBookPath() + "/p1/InkStrokes.gif");
    // Adds a second stroke, so a write that got through would change the bytes, and the final
    // count of two shows that the retry stored the new ink.
    page->SetInkStrokes(page->InkStrokes() + QList{builder.CreateStroke({{5, 6}, {7, 8}})});
    for (auto stage :
         {AtomicWriteStage::Open, AtomicWriteStage::Write, AtomicWriteStage::Sync, AtomicWriteStage::Rename}) {
        SCOPED_TRACE(static_cast<int>(stage));
        FailStage(stage);
        // Unlike the book record, ink passes its failure on, both directly and through the loaded
        // book, so a caller can tell that strokes are not on disk.
        EXPECT_THROW(Await(DrawingPersistence::SaveDrawingPageInk(page)), platform::Failure);
        EXPECT_THROW(Await(LoadedDrawingBook::WritePageInkToFile("p1")), platform::Failure);
        EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/p1/InkStrokes.gif"), before);
    }
    platform::SetAtomicWriteFaultForTesting({});
    Await(LoadedDrawingBook::WritePageInkToFile("p1"));
    EXPECT_EQ(platform::InkFile::Read(testing::ReadFile(WorkBookPath() + "/p1/InkStrokes.gif")).size(), 2);
}

TEST(DrawingPersistence, AStrokeMadeWithValuesThatAreNoNumbersCostsThePageNoInk) {
    const auto book = BookWithPage("p1");
    auto page = book->Pages[0];
    const double nan = std::nan("");
    platform::InkStrokeBuilder builder;
    page->SetInkStrokes(
        {builder.CreateStroke({{1, 2}, {3, 4}}),
         builder.CreateStrokeFromInkPoints({{{5, 6}, 0.5f}, {{nan, 7}, 0.5f}, {{8, 9}, float(nan)}}, {}),
         builder.CreateStroke({{10, 11}})});
    Await(DrawingPersistence::SaveDrawingPageInk(page));
    const auto strokes = platform::InkFile::Read(testing::ReadFile(WorkBookPath() + "/p1/InkStrokes.gif"));
    // All three strokes survive, the one with a single point included.
    ASSERT_EQ(strokes.size(), 3);
    EXPECT_EQ(strokes[1]->GetInkPoints(), (platform::InkPointList{{{5, 6}, 0.5f, 0, 0, 0}, {{8, 9}, 0.5f, 0, 0, 0}}));
    EXPECT_EQ(strokes[2]->GetInkPoints().front().Position, QPointF(10, 11));
}

struct ListedPagesCase {
    // Used as the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    int pages;
    bool accepted;
};

class DocumentPageCap : public ::testing::TestWithParam<ListedPagesCase> {};

TEST_P(DocumentPageCap, ABookRecordListingMorePagesThanABookHoldsIsRefusedOnImport) {
    DrawingBookData listed;
    // Ids are the counter in hexadecimal, padded to 32 characters: 10 becomes 31 zeros followed by
    // a.
    for (int i = 0; i < GetParam().pages; ++i)
        listed.PageOrder.append(QString("%1").arg(i, 32, 16, QChar('0')));
    // The record is written straight to disk, without building a book, so the list can be longer
    // than a book would hold. The export then packs that record into the document.
    testing::WriteFile(WorkBookPath() + "/WorkBookData.dat", RecordXml::WriteDrawingBookData(listed));
    const QString document = testing::DataDir() + "/docs/Listed.mq";
    QDir().mkpath(testing::DataDir() + "/docs");
    Await(DrawingPersistence::ExportDrawingBook(platform::StorageFile(document)));

    // Replaces the long record with that of a one-page book, so that the import starts from
    // different content and a refusal can be told from a success.
    const auto book = BookWithPage("kept");
    Await(DrawingPersistence::SaveDrawingBookData(book));
    const QByteArray before = testing::ReadFile(WorkBookPath() + "/WorkBookData.dat");
    if (GetParam().accepted) {
        Await(DrawingPersistence::ImportDrawingbook(platform::StorageFile(document)));
        EXPECT_EQ(
            RecordXml::ReadDrawingBookData(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat"))->PageOrder.size(),
            GetParam().pages);
        return;
    }
    // A plain try block is used because the message matters too: it must name both the number of
    // pages listed and the limit. The added failure is reached only when the import returns
    // normally.
    try {
        Await(DrawingPersistence::ImportDrawingbook(platform::StorageFile(document)));
        ADD_FAILURE() << "imported";
    } catch (const platform::Failure& failure) {
        EXPECT_TRUE(failure.Message().contains(QString("lists %1 pages").arg(GetParam().pages)))
            << failure.Message().toStdString();
        EXPECT_TRUE(failure.Message().contains(QString::number(DrawingBook::MaxPages)));
    }
    // The refusal has to come before the working record is replaced.
    EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat"), before);
}

INSTANTIATE_TEST_SUITE_P(DrawingPersistence, DocumentPageCap,
                         ::testing::Values(ListedPagesCase{"AsManyAsABookHolds", DrawingBook::MaxPages, true},
                                           ListedPagesCase{"OneMore", DrawingBook::MaxPages + 1, false},
                                           ListedPagesCase{"AHostileRecord", 100'000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawingPersistence, PicturesAreWrittenOnlyWhenThereIsOne) {
    const auto book = BookWithPage("p1");
    auto page = book->Pages[0];
    // Planted content that is no picture, so any write at all would be visible.
    testing::WriteFile(WorkBookPath() + "/p1/BackgroundImageFile.png", "older");
    Await(DrawingPersistence::SavePageBackgroundImage(page)); // no picture: the older file stays
    EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/p1/BackgroundImageFile.png"), "older");

    page->BackgroundImage = platform::CreateBitmap(64, 36, Qt::blue);
    page->SavedBackgroundImage = platform::CreateBitmap(64, 36, Qt::green);
    Await(DrawingPersistence::SavePageBackgroundImage(page));
    Await(DrawingPersistence::SavePageBackground(page));
    const QByteArray png = testing::ReadFile(WorkBookPath() + "/p1/BackgroundImageFile.png");
    EXPECT_EQ(platform::DecodeImage(png), page->BackgroundImage);
    // PNG stores the resolution in whole pixels per metre: 150 dpi is about 5905.5, and rounding
    // that gives 149.99 or 150.01, hence the tolerance.
    EXPECT_NEAR(platform::DecodedDpi(png), 150, 0.5);
    EXPECT_EQ(platform::DecodeImage(testing::ReadFile(WorkBookPath() + "/p1/SavedBackgroundImageFile.png")),
              page->SavedBackgroundImage);

    auto note = Note("n1", "text");
    // A note has no picture, so no file named after its id may appear.
    Await(DrawingPersistence::SavePageImage("p1", note));
    EXPECT_FALSE(QFile::exists(WorkBookPath() + "/p1/n1.png"));
    auto image = std::make_shared<ImageData>();
    image->Id = "i1";
    image->Image = platform::CreateBitmap(8, 8, Qt::yellow);
    Await(DrawingPersistence::SavePageImage("p1", image));
    EXPECT_EQ(platform::DecodeImage(testing::ReadFile(WorkBookPath() + "/p1/i1.png")), image->Image);

    Await(DrawingPersistence::RemoveImageFile("p1", image));
    EXPECT_FALSE(QFile::exists(WorkBookPath() + "/p1/i1.png"));
    Await(DrawingPersistence::RemoveImageFile("p1", note)); // no picture file: none left behind
    EXPECT_FALSE(QFile::exists(WorkBookPath() + "/p1/n1.png"));
}

// Asking is enough to create: a page folder or file that does not exist yet is made on the spot,
// so these calls cannot be used to find out whether something exists.
TEST(DrawingPersistence, FoldersAndFilesAreOpenedOrCreated) {
    const auto folder = Await(DrawingPersistence::GetPageFolder("fresh"));
    EXPECT_TRUE(QFileInfo(WorkBookPath() + "/fresh").isDir());
    EXPECT_EQ(folder.Path(), WorkBookPath() + "/fresh");
    const auto file = Await(DrawingPersistence::GetFile("fresh", "new.bin"));
    EXPECT_TRUE(QFileInfo::exists(file.Path()));
    // A newly made file is empty, so callers have to fill it before its content means anything.
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(DrawingPersistence::MakeAvUri("p1", "f.mp4"), QUrl("ms-appdata:///local/WorkBook/p1/f.mp4"));
}

TEST(DrawingPersistence, MediaCopiesGetNewNamesWithTheSourceExtension) {
    testing::WriteFile(testing::DataDir() + "/outside/clip.mp4", "video bytes");
    const platform::StorageFile source(testing::DataDir() + "/outside/clip.mp4");
    const auto first = Await(DrawingPersistence::CopyFile(source, "p1"));
    const auto second = Await(DrawingPersistence::CopyFile(source, "p1"));
    // The name is 32 hexadecimal digits plus the source's extension. Nothing else of the original
    // name remains, so the same clip can be added to a page twice without one copy replacing the
    // other.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\\.mp4$").match(first.Name()).hasMatch())
        << first.Name().toStdString();
    EXPECT_NE(first.Name(), second.Name());
    EXPECT_EQ(testing::ReadFile(first.Path()), "video bytes");
    EXPECT_EQ(QFileInfo(first.Path()).path(), WorkBookPath() + "/p1");
    // A source that does not exist is an error and does not turn into an empty copy.
    EXPECT_THROW(
        Await(DrawingPersistence::CopyFile(platform::StorageFile(testing::DataDir() + "/outside/none.mp4"), "p1")),
        platform::Failure);
}

TEST(DrawingPersistence, RemovedMediaComesBackFromTheTemporaryFolderUntilItIsCleared) {
    testing::WriteFile(WorkBookPath() + "/p1/movie.mp4", "frames");
    // Moves the file rather than copying it: it leaves the page folder and waits in the temporary
    // one under the same name, which is how it is found again.
    Await(DrawingPersistence::MoveFileToTempFolder("p1", "movie.mp4"));
    EXPECT_FALSE(QFile::exists(WorkBookPath() + "/p1/movie.mp4"));
    const QString temp = platform::ApplicationData::TemporaryFolder().Path();
    EXPECT_TRUE(temp.startsWith(testing::DataDir())); // the application's own, never the shared one
    EXPECT_EQ(testing::ReadFile(temp + "/movie.mp4"), "frames");

    Await(DrawingPersistence::MoveFileFromTempToPage("p1", "movie.mp4"));
    EXPECT_EQ(testing::ReadFile(WorkBookPath() + "/p1/movie.mp4"), "frames");

    // Moved away a second time so that the clearing has something to remove.
    Await(DrawingPersistence::MoveFileToTempFolder("p1", "movie.mp4"));
    DrawingPersistence::ClearTempFolder();
    // ClearTempFolder returns before its work is done; without draining the queue, the check below
    // could still see the file.
    Await(DrawingPersistence::Queue().Drain());
    EXPECT_TRUE(platform::ApplicationData::TemporaryFolder().GetFiles().isEmpty());
    // Coming too late does not throw, so a caller that needs the media must look at its size.
    Await(DrawingPersistence::MoveFileFromTempToPage("p1", "movie.mp4"));
    EXPECT_TRUE(QFile::exists(WorkBookPath() + "/p1/movie.mp4"));
    EXPECT_EQ(QFileInfo(WorkBookPath() + "/p1/movie.mp4").size(), 0); // after clearing: an empty file
}

TEST(DrawingPersistence, BlankPageIsCompiledInAndUnknownPicturesFail) {
    const QImage blank = Await(DrawingPersistence::GetEmptyPageImage());
    EXPECT_EQ(blank.size(), QSize(1920, 1080));
    EXPECT_EQ(blank.format(), platform::BitmapFormat);
    // The last pixel of the last row, so a picture that is white only in part would be noticed.
    EXPECT_EQ(blank.pixel(1919, 1079), qRgb(255, 255, 255));
    EXPECT_THROW(Await(DrawingPersistence::GetNamedImage("NoSuchPicture")), platform::Failure);
    // A name that steps out of the picture folder fails even though it ends in the name of a real
    // picture.
    EXPECT_THROW(Await(DrawingPersistence::GetNamedImage("../EmptyPage")), platform::Failure);

    // Should the compiled-in picture ever be unreadable, a white page stands in.
    DrawingPersistence::EmptyPageImageName = "NoSuchPicture";
    const QImage standIn = Await(DrawingPersistence::GetEmptyPageImage());
    // GetNamedImage fails for this same name, but this call answers with a white page of the usual
    // size, so code that adds a page always gets a picture.
    EXPECT_EQ(standIn.size(), QSize(1920, 1080));
    EXPECT_EQ(standIn.pixel(0, 0), qRgb(255, 255, 255));
}

} // namespace
} // namespace mq
