/*
 * Writes a WorkBook folder by hand, runs DrawingPersistence on it and compares the resulting book
 * or page, and often the folder itself, with what was put there. The helpers and the loader meet
 * only on disk: records are serialized through RecordXml, ink through InkFile and pictures through
 * EncodeImage, so the loader gets real files instead of mocks. The calls into DrawingPersistence
 * are coroutines, and Await runs them to their end before anything is checked. The first-start
 * test writes nothing beforehand, so it depends on beginning with an empty local folder. Unusable
 * input is expected to cost as little as possible: one item, one record or one page, while the
 * rest of the book still loads.
 */
#include "book/DrawingPersistence.h"
#include "book/PageImageGenerator.h"
#include "book/RecordXml.h"
#include "platform/core/Failure.h"
#include "platform/imaging/Codecs.h"
#include "platform/ink/InkFile.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/storage/ApplicationData.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;

// Asks for the local folder on every call instead of keeping the path, so it follows whatever
// folder ApplicationData reports at that moment.
QString WorkBook() {
    return platform::ApplicationData::LocalFolder().Path() + "/WorkBook";
}

// Creates the parent folders and replaces an existing file, since WriteOnly truncates. The bytes
// are flushed when f is destroyed on return, so the file is complete before a loader runs.
// ASSERT_TRUE needs a void function and leaves only this helper on failure; the calling test
// carries on.
void WriteRaw(const QString& relative, const QByteArray& bytes) {
    const QString path = WorkBook() + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array. Where that difference
// matters, the tests ask QFileInfo::exists instead.
QByteArray Read(const QString& relative) {
    QFile f(WorkBook() + "/" + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a record without creating any page folder, so a test decides for itself which of the
// listed pages exist. A nullopt in the order is an entry without an id.
void WriteBookRecord(const QList<std::optional<QString>>& order, const QString& version = "2") {
    DrawingBookData record;
    record.PageOrder = order;
    record.Version = version;
    // isEmpty() has to be tested first, because order[0] is out of range on an empty list. With
    // {"p1", "p2"} the field becomes "p1"; with no first id it stays a null string.
    record.BackGroundImage = order.isEmpty() || !order[0] ? QString() : *order[0];
    WriteRaw("WorkBookData.dat", RecordXml::WriteDrawingBookData(record));
}

// Each stroke has two points and is shifted by ten: stroke 2 runs from (20, 10) to (25, 40). Tests
// tell ink files apart by the stroke count that comes back.
QByteArray InkOf(int strokes) {
    platform::InkStrokeBuilder builder;
    QList<platform::InkStrokePtr> list;
    for (int i = 0; i < strokes; ++i)
        list.append(builder.CreateStroke({{10.0 * i, 10}, {10.0 * i + 5, 40}}));
    return platform::InkFile::Write(list);
}

// Puts the page ids in book order, so one comparison checks the count, the order and the identity
// of the pages.
QStringList Ids(const DrawingBook& book) {
    QStringList ids;
    for (const auto& page : book.Pages)
        ids << page->Id;
    return ids;
}

// With no record on disk, the loader builds the default book in memory and creates the record file
// at zero length. The page id is not known beforehand, so the expectations are built from
// page->Id.
TEST(LoadDrawingBook, FirstStartMakesOneBlankPageAndLeavesTheRecordEmpty) {
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_EQ(book->Pages.Count(), 1);
    const auto page = book->Pages[0];
    EXPECT_EQ(book->Data->Name, "Untitled");
    EXPECT_EQ(book->Data->Version, "2");
    EXPECT_EQ(book->Data->BackGroundImage, page->Id);
    EXPECT_EQ(book->Data->PageOrder, QList<std::optional<QString>>{page->Id});
    EXPECT_FALSE(book->SuspendPageUpdates);
    // A new page's background is full size, and so is its thumbnail. Pages read from disk get a
    // 576 by 324 thumbnail instead, which is 0.3 of these sides.
    EXPECT_EQ(page->BackgroundImage.size(), QSize(1920, 1080));
    EXPECT_EQ(page->Thumbnail().size(), QSize(1920, 1080)); // a pixel copy of the blank page
    EXPECT_TRUE(QFileInfo::exists(WorkBook() + "/" + page->Id + "/BackgroundImageFile.png"));
    EXPECT_TRUE(QFileInfo::exists(WorkBook() + "/WorkBookData.dat"));
    EXPECT_EQ(QFileInfo(WorkBook() + "/WorkBookData.dat").size(), 0); // written with the next save
    EXPECT_EQ(DrawingPersistence::LoadedVersion, "2");
    EXPECT_EQ(book->TotalPages(), 0); // the caller's first GetPage brings it up to date
    book->GetPage(0);
    EXPECT_EQ(book->TotalPages(), 1);
}

// A record with unparsable content ends in the same default book as no record at all; it is not
// reported as a failure.
TEST(LoadDrawingBook, ARecordThatIsNotXmlGivesTheDefaultBookWithOneBlankPage) {
    WriteRaw("WorkBookData.dat", "\x01\x02 this is not a record");
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    EXPECT_EQ(book->Pages.Count(), 1);
    EXPECT_EQ(book->Data->Name, "Untitled");
}

// Page p1 has ink, one item of each kind and a background, while p2 has nothing but ink. Together
// they show what is read from files and what a page gets when a file is absent.
TEST(LoadDrawingBook, PagesLoadWithInkItemsAndPictures) {
    WriteBookRecord({"p1", "p2"});
    WriteRaw("p1/InkStrokes.gif", InkOf(3));
    PageData items;
    PageImageData note;
    note.Id = "n1";
    note.NoteText = "hello";
    // Alpha comes first in this form: FF is the alpha, then A1, EF and 98 are red, green and blue.
    // That is why the loaded color equals the opaque QColor(0xA1, 0xEF, 0x98).
    note.NoteBackgroundColor = "#FFA1EF98";
    note.LayerContentType = ImageLayerContentType::Note;
    note.Scale = 1;
    note.Zindex = 41;
    note.Left = 10;
    note.Top = 20;
    // The content type is left at its default here, which makes this the plain picture item. Its
    // file is found by the item's id, so i1 needs i1.png in the page folder.
    PageImageData image;
    image.Id = "i1";
    image.Scale = 0.5;
    PageImageData video;
    video.Id = "v1";
    video.LayerContentType = ImageLayerContentType::AV;
    video.AvFileName = "clip.mp4";
    items.pageImageData = {note, image, video};
    WriteRaw("p1/PageData.dat", RecordXml::WritePageData(items));
    // PNG keeps pixels exactly, so the loaded item picture and background can be compared with
    // this image for equality.
    const QImage picture = platform::CreateBitmap(16, 9, Qt::red);
    WriteRaw("p1/i1.png", platform::EncodeImage(picture, platform::ImageFormat::Png, 150));
    WriteRaw("p1/BackgroundImageFile.png", platform::EncodeImage(picture, platform::ImageFormat::Png, 150));
    WriteRaw("p2/InkStrokes.gif", InkOf(1));

    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_EQ(Ids(*book), (QStringList{"p1", "p2"}));
    const auto p1 = book->Pages[0];
    EXPECT_EQ(p1->InkContainer.Count(), 3);
    EXPECT_EQ(p1->BackgroundColor, QColor(Qt::transparent)); // an item record was read
    // This must stop the test on a mismatch, because the lines below index into the list.
    ASSERT_EQ(p1->Images.size(), 3);
    EXPECT_EQ(p1->Images[0]->NoteText, "hello");
    EXPECT_EQ(p1->Images[0]->NoteBackgroundColor, QColor(0xA1, 0xEF, 0x98));
    // Left and Top were set to 10 and 20, while width and height were left unset and come back as
    // 0.
    EXPECT_EQ(p1->Images[0]->Bounds, (FloatRect{10, 20, 0, 0}));
    EXPECT_EQ(p1->Images[1]->Image, picture);
    // The address is put together from the page id and the recorded file name. No clip.mp4 is
    // written in this test, so the address does not depend on the file being there.
    EXPECT_EQ(p1->Images[2]->AvUri, QUrl("ms-appdata:///local/WorkBook/p1/clip.mp4"));
    EXPECT_EQ(p1->Images[2]->AvFileName, "clip.mp4");
    EXPECT_EQ(p1->BackgroundImage, picture);
    EXPECT_TRUE(p1->SavedBackgroundImage.isNull());
    EXPECT_EQ(p1->Thumbnail().size(), QSize(576, 324));
    EXPECT_EQ(p1->PageNumber(), 0);                                // the open book service numbers pages
    EXPECT_EQ(book->Pages[1]->BackgroundColor, QColor(Qt::white)); // no item record
}

// Guards the cost of opening a large book: loading must leave drawing to the first request for a
// thumbnail.
TEST(LoadDrawingBook, ThumbnailsAreDrawnOnlyWhenAsked) {
    WriteBookRecord({"p1", "p2"});
    WriteRaw("p1/InkStrokes.gif", InkOf(3));
    WriteRaw("p2/InkStrokes.gif", InkOf(2));
    // These counters belong to the classes, not to a book, and may already have been raised by
    // earlier tests. Hence they are read before the load and compared as differences.
    const std::uint64_t outlines = platform::InkRenderer::OutlinesBuilt();
    const std::uint64_t drawn = PageImageGenerator::ThumbnailsDrawn();
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_EQ(book->Pages.Count(), 2);
    // Loading draws no page: the renderer keeps no outline of the book's strokes.
    EXPECT_EQ(platform::InkRenderer::OutlinesBuilt(), outlines);
    EXPECT_EQ(PageImageGenerator::ThumbnailsDrawn(), drawn);

    // The first request draws the thumbnail, and it does so for this page alone, which the count
    // of one more below confirms.
    const QImage thumbnail = book->Pages[1]->Thumbnail();
    EXPECT_EQ(thumbnail.size(), QSize(576, 324));
    EXPECT_EQ(PageImageGenerator::ThumbnailsDrawn(), drawn + 1);
    // An equal cacheKey means the same image data. Comparing with == would also accept a second
    // drawing that happened to have the same pixels.
    EXPECT_EQ(book->Pages[1]->Thumbnail().cacheKey(), thumbnail.cacheKey()); // drawn once
    // Draws directly from the ink with a null background, since p2 has none. It stands after the
    // counter check so that this drawing cannot disturb the count.
    EXPECT_EQ(thumbnail, PageImageGenerator::DrawThumbnail(book->Pages[1]->InkSnapshot(), QImage()));
}

// Page b is in the record but has no folder. It sits between two real pages, so dropping it or
// changing the order would show in the ids.
TEST(LoadDrawingBook, AMissingPageFolderLoadsAsAnEmptyPageWithEmptyFiles) {
    WriteBookRecord({"a", "b", "c"});
    WriteRaw("a/InkStrokes.gif", InkOf(1));
    WriteRaw("c/InkStrokes.gif", InkOf(2));
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_EQ(Ids(*book), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(book->Pages[1]->InkContainer.Count(), 0);
    EXPECT_TRUE(book->Pages[1]->Images.isEmpty());
    EXPECT_TRUE(book->Pages[1]->BackgroundImage.isNull());
    // Loading leaves the folder and these four zero-length files behind. A later load therefore
    // meets empty files, which must count as no content and not as damage.
    for (const char* name :
         {"InkStrokes.gif", "PageData.dat", "BackgroundImageFile.png", "SavedBackgroundImageFile.png"}) {
        EXPECT_TRUE(QFileInfo::exists(WorkBook() + "/b/" + name)) << name;
        EXPECT_EQ(QFileInfo(WorkBook() + "/b/" + name).size(), 0) << name;
    }
}

// Of the seven entries, the first "a" and "b" are kept. The path out of the folder, the absent id,
// the second "a", the empty id and the one with a slash are passed over, and none of them ends the
// loop.
TEST(LoadDrawingBook, BadAndRepeatedIdsAreSkippedAndLoadingGoesOn) {
    WriteRaw("../escape/InkStrokes.gif", InkOf(1)); // beside WorkBook, where "../escape" would lead
    WriteBookRecord({"a", QString("../escape"), std::nullopt, "a", "", QString("x/y"), "b"});
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    EXPECT_EQ(Ids(*book), (QStringList{"a", "b"}));
    // The order held in memory is reduced to the pages that were loaded, so it matches Pages entry
    // by entry.
    EXPECT_EQ(book->Data->PageOrder, (QList<std::optional<QString>>{"a", "b"}));
    EXPECT_FALSE(book->SuspendPageUpdates);
    // A listed page without a folder would get one created, as the missing-folder test shows. No
    // folder x therefore means that "x/y" was turned down before the disk was touched.
    EXPECT_FALSE(QFileInfo::exists(WorkBook() + "/x"));
    // The page order is live again: a new page joins it.
    Await(book->InsertPage(2));
    EXPECT_EQ(book->Data->PageOrder.size(), 3);
}

// Differs from a missing folder, which loads as an empty page: here opening the ink file fails,
// and the page is left out of the book altogether.
TEST(LoadDrawingBook, APageThatCannotBeLoadedIsSkippedAndLaterPagesStay) {
    WriteBookRecord({"a", "broken", "c"});
    // A folder where the ink file should be: the page's files cannot be opened.
    QDir().mkpath(WorkBook() + "/broken/InkStrokes.gif");
    WriteRaw("c/InkStrokes.gif", InkOf(2));
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    EXPECT_EQ(Ids(*book), (QStringList{"a", "c"}));
    // Page c was third in the record and is now at index 1, and its two strokes prove that it is
    // c's content that moved up.
    EXPECT_EQ(book->Pages[1]->InkContainer.Count(), 2);
}

// Loads single pages directly, without a book record. Ink and item record fail independently: bad
// ink leaves the items alone, and a bad record leaves the strokes alone. The color tells how far
// the record got: white if it was too short to be tried, transparent once it was tried, even if
// parsing then failed.
TEST(LoadDrawingPage, DamagedPartsFallBackAndTheRestLoads) {
    // The first three fields are the label for failure messages and the two files' contents; the
    // last three are the results expected from the loaded page.
    struct Case {
        const char* label;
        QByteArray ink;
        QByteArray record;
        int strokes;
        int items;
        QColor color;
    };
    PageData twoItems;
    PageImageData first;
    first.Id = "one";
    first.LayerContentType = ImageLayerContentType::Note;
    // The same item twice is deliberate: repeated item ids are both kept, unlike repeated page ids
    // in a book record.
    twoItems.pageImageData = {first, first};
    const QByteArray good = RecordXml::WritePageData(twoItems);
    QByteArray badZindex = good;
    // The searched text is 18 characters long, and lastIndexOf picks the one in the second item.
    // The first item stays well formed, yet the case expects no items: one bad number loses the
    // whole record.
    badZindex.replace(badZindex.lastIndexOf("<Zindex>0</Zindex>"), 18, "<Zindex>x</Zindex>");
    PageData nilSecond;
    // The entry after the gap is a good one, but the expected count is 1, so reading stops at the
    // gap and does not step over it.
    nilSecond.pageImageData = {first, std::nullopt, first};
    const Case cases[] = {
        {"empty ink", QByteArray(), good, 0, 2, Qt::transparent},
        {"corrupt ink", QByteArray("GIF89a garbage"), good, 0, 2, Qt::transparent},
        {"malformed Zindex fails the whole record", InkOf(1), badZindex, 1, 0, Qt::transparent},
        {"an absent entry ends the items", InkOf(1), RecordXml::WritePageData(nilSecond), 1, 1, Qt::transparent},
        {"record of ten bytes or fewer", InkOf(1), QByteArray("<PageData>"), 1, 0, Qt::white},
        {"lower-case kind fails the record", InkOf(1), QByteArray(good).replace(">Note<", ">note<"), 1, 0,
         Qt::transparent},
    };
    for (const Case& c : cases) {
        // c must be a reference into the array for this subtraction to give its index. The six
        // cases then use the folders page0 to page5 and cannot see each other's files.
        const QString id = QString("page%1").arg(&c - cases);
        WriteRaw(id + "/InkStrokes.gif", c.ink);
        WriteRaw(id + "/PageData.dat", c.record);
        const auto folder = Await(DrawingPersistence::GetPageFolder(id));
        const DrawingPagePtr page = Await(DrawingPersistence::LoadDrawingPage(folder));
        EXPECT_EQ(page->Id, id) << c.label;
        EXPECT_EQ(page->InkContainer.Count(), c.strokes) << c.label;
        EXPECT_EQ(page->Images.size(), c.items) << c.label;
        EXPECT_EQ(page->BackgroundColor, c.color) << c.label;
        // A thumbnail of the normal size is expected even from a page whose ink or items were
        // lost.
        EXPECT_EQ(page->Thumbnail().size(), QSize(576, 324)) << c.label;
    }
}

// The files of a page folder set aside as unreadable ink, by name.
QStringList SetAsideInk(const QString& pageId) {
    QStringList names;
    // entryList sorts by name unless told otherwise, so lists taken before and after an operation
    // can be compared directly.
    for (const QString& name : QDir(WorkBook() + "/" + pageId).entryList(QDir::Files))
        if (DrawingPersistence::IsUnreadableInkFileName(name))
            names << name;
    return names;
}

// The ink is a function and not a value, so InkOf runs inside the test and not while the suite is
// being registered.
struct UnreadableInkCase {
    const char* name;
    QByteArray (*ink)();
};

class UnreadableInk : public ::testing::TestWithParam<UnreadableInkCase> {};

// Follows unreadable ink through load, notice, save and a second load. At each stage the original
// bytes must still exist in exactly one set-aside file, because the next ink write would otherwise
// replace them.
TEST_P(UnreadableInk, IsSetAsideAtLoadAndSurvivesTheNextInkWrite) {
    const QByteArray unreadable = GetParam().ink();
    WriteBookRecord({"a", "b"});
    WriteRaw("a/InkStrokes.gif", InkOf(1));
    WriteRaw("b/InkStrokes.gif", unreadable);

    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_EQ(Ids(*book), (QStringList{"a", "b"}));
    const DrawingPagePtr page = book->Pages[1];
    EXPECT_EQ(page->InkContainer.Count(), 0);
    const QStringList kept = SetAsideInk("b");
    // One file and no more; the lines below use kept[0], so the test must stop here if it is
    // missing.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(page->UnreadableInkSetAsideAs, kept[0]);
    // The name was found through IsUnreadableInkFileName. Matching it against the wildcard pattern
    // as well keeps the two ways of recognizing such files in agreement.
    EXPECT_TRUE(QDir::match(DrawingPersistence::UnreadableInkFilePattern, kept[0]));
    EXPECT_EQ(Read("b/" + kept[0]), unreadable);
    EXPECT_TRUE(SetAsideInk("a").isEmpty());

    // The person is told once, naming the page.
    const QStringList notices = book->TakeLoadNotices();
    // Taking the notices also empties the list, so the second call below finds nothing. Page b is
    // at index 1, and the text counts from one, hence "page 2".
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("page 2")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(kept[0])) << notices[0].toStdString();
    EXPECT_TRUE(book->TakeLoadNotices().isEmpty());

    // New ink on the page: written, and what could not be read is still there, whole.
    page->SetInkStrokes(platform::InkFile::Read(InkOf(2)));
    // The save writes the strokes the page holds in memory. InkStrokes.gif must then contain the
    // two new strokes, with the set-aside file neither changed nor joined by another.
    Await(DrawingPersistence::SaveDrawingPageInk(page));
    EXPECT_EQ(platform::InkFile::Read(Read("b/InkStrokes.gif")).size(), 2);
    EXPECT_EQ(SetAsideInk("b"), kept);
    EXPECT_EQ(Read("b/" + kept[0]), unreadable);

    // Loading again reads the new ink and ignores what was set aside.
    const DrawingBookPtr again = Await(DrawingPersistence::LoadDrawingBook());
    // The count is 2 because the second load reads the rewritten InkStrokes.gif. A set-aside file
    // from before must not raise a new notice.
    EXPECT_EQ(again->Pages[1]->InkContainer.Count(), 2);
    EXPECT_TRUE(again->LoadNotices.isEmpty());
    EXPECT_EQ(SetAsideInk("b"), kept);
}

// Three kinds of damage: content that is not ink, a real file without its last seven bytes, and a
// file of the right length with one changed byte. The last can only be noticed by checking the
// stroke data itself.
INSTANTIATE_TEST_SUITE_P(LoadDrawingPage, UnreadableInk,
                         ::testing::Values(UnreadableInkCase{"NotInk", [] { return QByteArray("GIF89a garbage"); }},
                                           UnreadableInkCase{"CutShort", [] { return InkOf(3).chopped(7); }},
                                           UnreadableInkCase{"OneByteChanged",
                                                             [] {
                                                                 // A byte of the stroke data, past the
                                                                 // extension's name: the picture is
                                                                 // never read.
                                                                 QByteArray ink = InkOf(3);
                                                                 // The marker is 11 characters long, so adding 20 to
                                                                 // its start lands on the tenth byte after it.
                                                                 const qsizetype at = ink.indexOf("MQINKSTR1.0") + 20;
                                                                 // XOR with 0x10 flips a single bit, so the byte is
                                                                 // sure to change whatever it was: 0x00 becomes 0x10,
                                                                 // and 0x10 becomes 0x00.
                                                                 ink[at] = char(ink[at] ^ 0x10);
                                                                 return ink;
                                                             }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the second chance to keep unreadable ink. The page is built by hand with the flag set,
// and the save has to move the old file aside before writing to the same name.
TEST(LoadDrawingPage, UnreadableInkLeftInItsPlaceIsSetAsideByTheNextInkWrite) {
    WriteRaw("p/InkStrokes.gif", "GIF89a garbage");
    auto page = std::make_shared<DrawingPage>();
    page->Id = "p";
    page->UnreadableInkInPlace = true; // as when loading could not rename it
    page->SetInkStrokes(platform::InkFile::Read(InkOf(1)));
    Await(DrawingPersistence::SaveDrawingPageInk(page));

    const QStringList kept = SetAsideInk("p");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Read("p/" + kept[0]), "GIF89a garbage");
    EXPECT_EQ(page->UnreadableInkSetAsideAs, kept[0]);
    // The flag is cleared once the file has been moved, and the new name is recorded on the page,
    // just as when loading does it.
    EXPECT_FALSE(page->UnreadableInkInPlace);
    EXPECT_EQ(platform::InkFile::Read(Read("p/InkStrokes.gif")).size(), 1);

    // Readable ink in the place is the page's own: a later write sets nothing more aside.
    page->UnreadableInkInPlace = true;
    // The flag is raised again, but the file now reads as ink, so the content decides and no
    // second file appears.
    Await(DrawingPersistence::SaveDrawingPageInk(page));
    EXPECT_EQ(SetAsideInk("p"), kept);
}

// The order holds MaxPages + 4 entries. One is a bad id, MaxPages are loaded, and three remain,
// which is the number the notice must give. None of the folders exists beforehand, so the accepted
// pages load as empty ones.
TEST(LoadDrawingBook, PagesPastTheCapAreNotLoadedAndThePersonIsTold) {
    QList<std::optional<QString>> order;
    for (int i = 0; i < DrawingBook::MaxPages + 3; ++i)
        order.append(QString("p%1").arg(i));
    order.insert(1, QString("../bad")); // skipped ids do not count against the cap
    WriteBookRecord(order);

    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    EXPECT_EQ(book->Pages.Count(), DrawingBook::MaxPages);
    // The bad id at position 1 leaves no gap, so the page at each index still carries that index
    // in its name.
    EXPECT_EQ(book->Pages[DrawingBook::MaxPages - 1]->Id, QString("p%1").arg(DrawingBook::MaxPages - 1));
    EXPECT_EQ(book->Data->PageOrder.size(), DrawingBook::MaxPages);
    // Loading a missing page creates its folder. The absence of these three shows that the loader
    // did not touch pages beyond the cap.
    for (int i = DrawingBook::MaxPages; i < DrawingBook::MaxPages + 3; ++i)
        EXPECT_FALSE(QFileInfo::exists(WorkBook() + QString("/p%1").arg(i))) << i;
    const QStringList notices = book->TakeLoadNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QString::number(DrawingBook::MaxPages))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("3 page")) << notices[0].toStdString();
}

// Ids and media names become file names, so a record could point outside its page folder. The item
// itself is kept; just its picture or address is left empty.
TEST(LoadDrawingPage, ItemNamesFromTheFileNeverLeaveThePageFolder) {
    PageData record;
    PageImageData image;
    // From WorkBook/p, three steps up pass WorkBook and the local folder and end in the local
    // folder's parent. The checks below look for a stray victim.png both there and one level
    // lower.
    image.Id = "../../../victim";
    PageImageData video;
    video.Id = "v";
    video.LayerContentType = ImageLayerContentType::AV;
    video.AvFileName = "../../WorkBookData.dat";
    PageImageData missing;
    missing.Id = "gone";
    record.pageImageData = {image, video, missing};
    WriteRaw("p/PageData.dat", RecordXml::WritePageData(record));
    const auto folder = Await(DrawingPersistence::GetPageFolder("p"));
    const DrawingPagePtr page = Await(DrawingPersistence::LoadDrawingPage(folder));
    ASSERT_EQ(page->Images.size(), 3);
    EXPECT_TRUE(page->Images[0]->Image.isNull());
    EXPECT_TRUE(page->Images[1]->AvUri.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(testing::DataDir() + "/victim.png"));
    EXPECT_FALSE(QFileInfo::exists(platform::ApplicationData::LocalFolder().Path() + "/victim.png"));
    // A missing picture of a safe id loads as no picture and leaves an empty file, as loading always did.
    EXPECT_TRUE(page->Images[2]->Image.isNull());
    EXPECT_TRUE(QFileInfo::exists(WorkBook() + "/p/gone.png"));
}

// The version comes from the book record, so this has to go through LoadDrawingBook. Under "1" a
// note also gets its picture from n.png, and a video gets no address although its file name is
// recorded.
TEST(LoadDrawingBook, VersionOneLoadsAPictureForEveryItemAndNoMediaAddress) {
    WriteBookRecord({"p"}, "1");
    PageData record;
    PageImageData note;
    note.Id = "n";
    note.LayerContentType = ImageLayerContentType::Note;
    PageImageData video;
    video.Id = "v";
    video.LayerContentType = ImageLayerContentType::AV;
    video.AvFileName = "v.mp4";
    record.pageImageData = {note, video};
    WriteRaw("p/PageData.dat", RecordXml::WritePageData(record));
    const QImage picture = platform::CreateBitmap(4, 4, Qt::blue);
    WriteRaw("p/n.png", platform::EncodeImage(picture, platform::ImageFormat::Png, 96));
    const DrawingBookPtr book = Await(DrawingPersistence::LoadDrawingBook());
    EXPECT_EQ(DrawingPersistence::LoadedVersion, "1");
    const auto page = book->Pages[0];
    EXPECT_EQ(page->Images[0]->Image, picture);
    EXPECT_TRUE(page->Images[1]->AvUri.isEmpty());
}

// Unlike a first start, which leaves the record empty until the next save, this writes the full
// record at once. Old page folders and unrelated files in WorkBook are both removed.
TEST(NewDrawingBook, EmptiesTheFolderAndWritesOneBlankPage) {
    WriteRaw("old/InkStrokes.gif", InkOf(1));
    WriteRaw("stray.txt", "x");
    const DrawingBookPtr book = Await(DrawingPersistence::NewDrawingBook());
    ASSERT_EQ(book->Pages.Count(), 1);
    const auto page = book->Pages[0];
    EXPECT_FALSE(QFileInfo::exists(WorkBook() + "/old"));
    EXPECT_FALSE(QFileInfo::exists(WorkBook() + "/stray.txt"));
    EXPECT_EQ(book->Data->BackGroundImage, page->Id);
    EXPECT_EQ(book->Data->PageOrder, QList<std::optional<QString>>{page->Id});
    EXPECT_EQ(page->Thumbnail().size(), QSize(1920, 1080));
    EXPECT_TRUE(QFileInfo::exists(WorkBook() + "/" + page->Id + "/BackgroundImageFile.png"));
    const auto record = RecordXml::ReadDrawingBookData(Read("WorkBookData.dat"));
    // The result is empty when the record cannot be read, so it must be checked before it is
    // dereferenced.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->PageOrder, QList<std::optional<QString>>{page->Id});
}

// Only the page gets a new id. The items keep theirs, so the copied record still fits the copied
// picture files.
TEST(PageFolders, DuplicateCopiesTheFolderUnderANewIdAndDeleteRemovesIt) {
    WriteRaw("p/InkStrokes.gif", InkOf(2));
    PageData record;
    PageImageData image;
    image.Id = "pic";
    record.pageImageData = {image};
    WriteRaw("p/PageData.dat", RecordXml::WritePageData(record));
    WriteRaw("p/pic.png",
             platform::EncodeImage(platform::CreateBitmap(3, 3, Qt::green), platform::ImageFormat::Png, 96));
    const DrawingPagePtr copy = Await(DrawingPersistence::Duplicate("p"));
    EXPECT_NE(copy->Id, "p");
    EXPECT_EQ(copy->InkContainer.Count(), 2);
    ASSERT_EQ(copy->Images.size(), 1);
    EXPECT_EQ(copy->Images[0]->Id, "pic");
    EXPECT_EQ(Read(copy->Id + "/pic.png"), Read("p/pic.png"));

    Await(DrawingPersistence::DeletePage(copy));
    EXPECT_FALSE(QFileInfo::exists(WorkBook() + "/" + copy->Id));
    // The original folder must outlive its copy, so the delete goes by the page's id and nothing
    // else.
    EXPECT_TRUE(QFileInfo::exists(WorkBook() + "/p"));
    auto stranger = std::make_shared<DrawingPage>();
    Await(DrawingPersistence::DeletePage(stranger)); // no such folder: nothing
    // An id that leads out of WorkBook is an error for a direct request, whereas the book loader
    // passes over such an id. Await lets the coroutine's exception through to the test.
    EXPECT_THROW(Await(DrawingPersistence::Duplicate("../p")), platform::Failure);
}

// The contents need not be valid page files: a nested folder and the book record go as well, and
// WorkBook itself remains.
TEST(PageFolders, CleanWorkbookFolderEmptiesIt) {
    WriteRaw("a/InkStrokes.gif", "x");
    WriteRaw("b/c/deep.bin", "y");
    WriteRaw("WorkBookData.dat", "z");
    const auto folder = Await(DrawingPersistence::CleanWorkbookFolder());
    EXPECT_EQ(folder.Path(), WorkBook());
    // Hidden entries are included so that nothing left behind is missed. The dot entries must be
    // excluded, or the list would not be empty even for an empty folder.
    EXPECT_TRUE(QDir(WorkBook()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace mq
