/*
 * Pins down how a book keeps its pages, their order, the page count and the active page in step,
 * and which change signals it raises in which order. Pages enter through the observed Pages
 * collection, which updates the record's PageOrder and the count unless updates are suspended. The
 * later tests cover what a page owns: its strokes are separate from the caller's, although a
 * snapshot taken from a drawing surface is shared until someone changes it. The last one covers
 * the items placed on a page, their transform and their duplicates.
 */
#include "book/DrawingBook.h"

#include "book/DrawingPersistence.h"
#include "platform/core/Failure.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ink/InkStrokeContainer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;

// The lambda holds names by reference, so the list must be alive whenever a signal is raised. The
// connection has no receiver object and lasts until the notifier goes or is disconnected.
void Watch(platform::PropertyChangedNotifier& n, QStringList& names) {
    QObject::connect(&n, &platform::PropertyChangedNotifier::PropertyChanged,
                     [&names](const QString& name) { names << name; });
}

DrawingPagePtr AddPage(DrawingBook& book) {
    auto page = std::make_shared<DrawingPage>();
    // Adding to Pages is enough: the book reacts by extending PageOrder and the count, so no test
    // has to call UpdatePageOrder after this.
    book.Pages.Add(page);
    return page;
}

TEST(DrawingBook, NewBookHasIndexZeroPageNumberOneAndNoPages) {
    DrawingBook book;
    EXPECT_EQ(book.ActivePageIndex(), 0);
    EXPECT_EQ(book.PageNumber(), 1);
    EXPECT_EQ(book.TotalPages(), 0);
    EXPECT_EQ(book.DrawingBookName(), "Untitled");
    EXPECT_EQ(book.Data->Version, "2");
    // No page: the active page and its id are nothing rather than a crash.
    EXPECT_EQ(book.ActivePage(), nullptr);
    EXPECT_TRUE(book.ActivePageId().isNull());
    EXPECT_EQ(book.GetPage(0), nullptr);
}

TEST(DrawingBook, OutOfRangeActiveIndexKeepsTheIndexButStillRaises) {
    DrawingBook book;
    AddPage(book);
    AddPage(book);
    book.SetActivePageIndex(1);
    // With two pages the valid indexes are 0 and 1, so these are the nearest bad values on either
    // side.
    for (int bad : {-1, 2}) {
        QStringList names;
        Watch(book, names);
        book.SetActivePageIndex(bad);
        EXPECT_EQ(book.ActivePageIndex(), 1);
        EXPECT_EQ(book.PageNumber(), 2);
        EXPECT_EQ(names, (QStringList{"ActivePageIndex", "PageNumber"}));
        // The list dies at the end of each pass. Without this, the second pass would still call
        // the first lambda, which refers to a destroyed list.
        QObject::disconnect(&book, nullptr, nullptr, nullptr);
    }
}

TEST(DrawingBook, GetPageRaisesInItsOrderAndOutOfRangeChangesNothing) {
    DrawingBook book;
    auto first = AddPage(book);
    auto second = AddPage(book);
    QStringList names;
    Watch(book, names);
    EXPECT_EQ(book.GetPage(1), second);
    // PageNumber is raised twice, once along with the new index and once more after TotalPages.
    // The exact sequence is the contract here, not just the set of names.
    EXPECT_EQ(names, (QStringList{"ActivePageIndex", "PageNumber", "TotalPages", "PageNumber"}));
    EXPECT_EQ(book.PageNumber(), 2);
    EXPECT_EQ(book.TotalPages(), 2);

    names.clear();
    // A page past the end gives back the current page in silence, whereas SetActivePageIndex
    // raises its signals even for an index it rejects.
    EXPECT_EQ(book.GetPage(2), second);
    EXPECT_EQ(book.GetNextPage(), second);
    EXPECT_TRUE(names.isEmpty());
    // Goes back to the first page, and the signals of that move are cleared, so that GetPrevPage
    // is tried at the very start of the book.
    book.GetPage(0);
    names.clear();
    EXPECT_EQ(book.GetPrevPage(), first);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(book.GetNextPage(), second);
}

TEST(DrawingBook, PagesKeepTheOrderAndCountUnlessSuspended) {
    DrawingBook book;
    auto a = AddPage(book);
    auto b = AddPage(book);
    EXPECT_EQ(book.Data->PageOrder, (QList<std::optional<QString>>{a->Id, b->Id}));
    EXPECT_EQ(book.TotalPages(), 2);

    // While the flag is set, the collection still takes the page but the order and the count stay
    // as they were, so the two disagree until UpdatePageOrder runs.
    book.SuspendPageUpdates = true;
    auto c = AddPage(book);
    EXPECT_EQ(book.Data->PageOrder.size(), 2);
    EXPECT_EQ(book.TotalPages(), 2);
    // In the pages but not yet in the order: lookups by id do not find it.
    EXPECT_EQ(book.AccessPage(c->Id), nullptr);
    // GetPageById searches the pages themselves and so finds what AccessPage, which goes through
    // PageOrder, cannot see yet.
    EXPECT_EQ(book.GetPageById(c->Id), c);

    book.SuspendPageUpdates = false;
    EXPECT_EQ(book.TotalPages(), 2); // lifting the flag recomputes nothing by itself
    book.UpdatePageOrder();
    EXPECT_EQ(book.Data->PageOrder.last(), c->Id);
    EXPECT_EQ(book.AccessPage(c->Id), c);

    // With the flag lifted, moves and removals are followed again: a, b, c becomes c, a, b, and
    // removing index 1 takes out a, which leaves c, b.
    book.Pages.Move(2, 0);
    EXPECT_EQ(book.Data->PageOrder.first(), c->Id);
    book.Pages.RemoveAt(1);
    EXPECT_EQ(book.Data->PageOrder, (QList<std::optional<QString>>{c->Id, b->Id}));
    EXPECT_EQ(book.TotalPages(), 2);
}

// The lookups differ in side effects and in failure: AccessPage only looks and gives null for an
// unknown id, while GetPage by id also makes the page active and falls back on the current one.
TEST(DrawingBook, LookupsByIdUseThePageOrder) {
    DrawingBook book;
    auto a = AddPage(book);
    auto b = AddPage(book);
    EXPECT_EQ(book.AccessPage(b->Id), b);
    EXPECT_EQ(book.ActivePageIndex(), 0); // AccessPage does not move the active page
    EXPECT_EQ(book.AccessPage("nope"), nullptr);
    EXPECT_EQ(book.AccessPage(QString()), nullptr);
    EXPECT_EQ(book.GetPage(b->Id), b);
    EXPECT_EQ(book.ActivePageIndex(), 1);
    EXPECT_EQ(book.GetPage(QStringLiteral("unknown")), b); // unknown id: the current page
    EXPECT_EQ(book.GetPageById(a->Id.toUpper()), nullptr); // exact comparison
}

TEST(DrawingBook, TotalPagesSetterChecksItsRangeAndAlwaysRaises) {
    DrawingBook book;
    AddPage(book);
    QStringList names;
    Watch(book, names);
    // The book has one page, so 5 is out of range and the count stays 1. Zero is accepted although
    // a page exists, because the setter does not compare it with Pages.
    book.SetTotalPages(5);
    EXPECT_EQ(book.TotalPages(), 1);
    book.SetTotalPages(0);
    EXPECT_EQ(book.TotalPages(), 0);
    EXPECT_EQ(names, (QStringList{"TotalPages", "TotalPages"}));
}

// The name is stored in the record alone, so a book whose record is gone has a null name and not
// the default one.
TEST(DrawingBook, NameFollowsTheRecordAndReadsNothingWithoutOne) {
    DrawingBook book;
    QStringList names;
    Watch(book, names);
    book.SetDrawingBookName("Physics");
    EXPECT_EQ(book.Data->Name, "Physics");
    EXPECT_EQ(names, QStringList{"DrawingBookName"});
    book.Data.reset();
    EXPECT_TRUE(book.DrawingBookName().isNull());
    book.UpdatePageOrder(); // no record: nothing to update, no crash
}

TEST(DrawingBook, InsertPageTakesTheBlankPictureWhenNoPageIsNamed) {
    DrawingBook book;
    // A negative index is no failure: in an empty book the new page simply becomes the first.
    Await(book.InsertPage(-5));
    ASSERT_EQ(book.Pages.Count(), 1);
    const auto page = book.Pages[0];
    EXPECT_EQ(page->BackgroundImage.size(), QSize(1920, 1080));
    EXPECT_EQ(page->BackgroundImage.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(page->SavedBackgroundImage.size(), QSize(1920, 1080));
    // QImage shares its pixels when copied, and constBits does not detach, so different addresses
    // prove that the saved picture has a buffer of its own.
    EXPECT_NE(page->SavedBackgroundImage.constBits(), page->BackgroundImage.constBits()); // a pixel copy
    // The thumbnail does not keep the exact proportions: 1920 by 1080 at a width of 300 would be
    // 168.75 high.
    EXPECT_EQ(page->Thumbnail().size(), QSize(300, 177));
    EXPECT_EQ(page->BackgroundColor, QColor(Qt::white));
    EXPECT_EQ(book.TotalPages(), 1);
    EXPECT_EQ(book.Data->PageOrder, QList<std::optional<QString>>{page->Id});
}

TEST(DrawingBook, InsertPageSharesThePictureOfThePageTheRecordNames) {
    DrawingBook book;
    auto named = AddPage(book);
    // Blue sets this picture apart from the white one that is used when no page is named.
    named->BackgroundImage = platform::CreateBitmap(1920, 1080, Qt::blue);
    book.Data->BackGroundImage = named->Id;
    Await(book.InsertPage(0));
    ASSERT_EQ(book.Pages.Count(), 2);
    const auto inserted = book.Pages[0];
    EXPECT_NE(inserted, named);
    // Equal cache keys mean the two QImage objects still share one buffer; a pixel copy would have
    // a key of its own.
    EXPECT_EQ(inserted->BackgroundImage.cacheKey(), named->BackgroundImage.cacheKey()); // the same picture
    EXPECT_EQ(book.ActivePageIndex(), 0);
    EXPECT_EQ(book.PageNumber(), 1);

    // A named page without a picture gives the blank page.
    book.Data->BackGroundImage = inserted->Id;
    inserted->BackgroundImage = QImage();
    // The book holds two pages, so index 2 equals the count and appends.
    Await(book.InsertPage(2));
    EXPECT_EQ(book.Pages[2]->BackgroundImage.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(DrawingBook, InsertPageBeyondTheEndFailsAndLeavesTheBookAsItWas) {
    DrawingBook book;
    AddPage(book);
    // With one page, 3 lies past the append position. The failure must come before the collection
    // or the order is touched, which the next two checks confirm.
    EXPECT_THROW(Await(book.InsertPage(3)), platform::Failure);
    EXPECT_EQ(book.Pages.Count(), 1);
    EXPECT_EQ(book.Data->PageOrder.size(), 1);
}

TEST(DrawingPage, InkStrokesSetterKeepsClonesAndIsSafeWithItsOwnStrokes) {
    platform::InkStrokeBuilder builder;
    DrawingPage page;
    QList<platform::InkStrokePtr> mine = {builder.CreateStroke({{0, 0}, {10, 10}}),
                                          builder.CreateStroke({{5, 5}, {6, 9}})};
    page.SetInkStrokes(mine);
    ASSERT_EQ(page.InkStrokes().size(), 2);
    EXPECT_NE(page.InkStrokes()[0], mine[0]); // the caller's strokes never enter the page
    EXPECT_EQ(page.InkStrokes()[0]->PointData(), mine[0]->PointData());

    // The argument comes from the page itself, so a setter that emptied its strokes before cloning
    // the argument could lose them all.
    page.SetInkStrokes(page.InkStrokes());
    ASSERT_EQ(page.InkStrokes().size(), 2);
    EXPECT_EQ(page.InkStrokes()[1]->GetInkPoints().size(), 2u);

    const auto clones = page.CloneStrokes();
    EXPECT_EQ(clones.size(), 2);
    EXPECT_NE(clones[0], page.InkStrokes()[0]);
    page.ClearInkStrokes();
    EXPECT_TRUE(page.InkStrokes().isEmpty());
    // The clones have their own owners, so clearing the page leaves them usable.
    EXPECT_EQ(clones.size(), 2);
}

// What a later erase or move does on the surface the page was taken from.
enum class SurfaceChange { Erase, Move, Clear };

// Runs the same scenario once for each kind of change, since each alters the surface's strokes in
// a different way.
class TakenOverInkTest : public ::testing::TestWithParam<SurfaceChange> {};

TEST_P(TakenOverInkTest, PageSharesTheSnapshotAndKeepsItThroughLaterSurfaceChanges) {
    platform::InkStrokeBuilder builder;
    platform::InkStrokeContainer surface;
    // The first hundred strokes are frozen by one snapshot and the last is added after it, so the
    // taken snapshot covers 101 strokes from two points in time.
    for (int k = 0; k < 100; ++k)
        surface.AddStroke(builder.CreateStroke({{double(k), 0}, {double(k), 50}}));
    surface.TakeSnapshot(); // the undo record before the last stroke
    surface.AddStroke(builder.CreateStroke({{0, 100}, {200, 100}}));

    DrawingPage page;
    const platform::InkStrokeSnapshot taken = surface.TakeSnapshot();
    page.SetInkStrokes(taken);
    // The frozen strokes themselves are shared, run by run: nothing was copied.
    const auto pageChunks = page.InkSnapshot().Chunks();
    ASSERT_EQ(pageChunks.size(), taken.Chunks().size());
    for (std::size_t k = 0; k < pageChunks.size(); ++k)
        EXPECT_EQ(pageChunks[k].get(), taken.Chunks()[k].get()) << k;
    // Fetched before the change, because afterwards stroke 3 may no longer be on the surface;
    // these pointers keep it alive for the comparisons below.
    const QList<platform::InkStrokePtr> shown = surface.GetStrokes();
    for (int k = 0; k < shown.size(); ++k)
        EXPECT_EQ(page.InkSnapshot().At(k)->PointData(), shown[k]->PointData()) << k;

    // Erase and move act on the selection, so stroke 3 is selected first; clearing needs no
    // selection.
    switch (GetParam()) {
    case SurfaceChange::Erase:
        shown[3]->SetSelected(true);
        surface.DeleteSelected();
        break;
    case SurfaceChange::Move:
        shown[3]->SetSelected(true);
        surface.MoveSelected({40, 40});
        break;
    case SurfaceChange::Clear:
        surface.Clear();
        break;
    }
    const QList<platform::InkStrokePtr> held = page.InkStrokes();
    ASSERT_EQ(held.size(), 101);
    EXPECT_EQ(held[3]->PointData(), shown[3]->PointData());
    // In the move case the surface's stroke has been shifted by (40, 40), yet the page still holds
    // it with the identity transform.
    EXPECT_EQ(held[3]->PointTransform(), QTransform());
    EXPECT_NE(held[3], shown[3]); // the page's strokes are its own to change
    // Uses stroke 4, which no case moved. Changing the page's copy must show neither on the
    // surface nor in the snapshot.
    held[4]->SetPointTransform(QTransform::fromTranslate(5, 5));
    EXPECT_EQ(shown[4]->PointTransform(), QTransform());
    EXPECT_EQ(taken.At(4)->PointTransform(), QTransform());
}

INSTANTIATE_TEST_SUITE_P(SurfaceChanges, TakenOverInkTest,
                         ::testing::Values(SurfaceChange::Erase, SurfaceChange::Move, SurfaceChange::Clear));

TEST(DrawingPage, OnlyPageNumberAndThumbnailRaiseAndBrushIsTransparent) {
    DrawingPage page;
    EXPECT_EQ(page.Id.size(), 32);
    QStringList names;
    Watch(page, names);
    page.SetPageNumber(3);
    page.SetThumbnail(platform::CreateBitmap(3, 3));
    // A plain field: setting it raises nothing, and the brush read below stays transparent
    // although the colour is now red.
    page.BackgroundColor = Qt::red;
    EXPECT_EQ(names, (QStringList{"PageNumber", "Thumbnail"}));
    EXPECT_EQ(page.BackgroundBrush().Color, QColor(Qt::transparent));
}

TEST(ImageData, TransformRoundTripAndDuplicateKeepsIdButNotDepth) {
    ImageData item;
    EXPECT_EQ(item.NoteBackgroundColor, QColor(0xFE, 0xE6, 0x6E));
    EXPECT_EQ(item.Scale, 1);
    platform::CompositeTransform t;
    t.CenterX = 4;
    t.CenterY = 5;
    t.ScaleX = 2;
    t.ScaleY = 9; // not read
    t.SkewX = 30; // not read
    t.Rotation = 45;
    t.TranslateX = 7;
    t.TranslateY = 8;
    item.UpdateTransform(t);
    const auto back = item.GetTransform();
    // One Scale serves both axes and is taken from ScaleX, so 2 comes back twice and the 9 given
    // for ScaleY is lost.
    EXPECT_EQ(back.ScaleX, 2);
    EXPECT_EQ(back.ScaleY, 2);
    EXPECT_EQ(back.SkewX, 0);
    EXPECT_EQ(back.Rotation, 45);
    EXPECT_EQ(back.CenterX, 4);
    EXPECT_EQ(back.TranslateY, 8);

    item.Id = "abc";
    item.Zindex = 7;
    item.IsPinned = true;
    item.Image = platform::CreateBitmap(4, 4, Qt::green);
    item.Bounds = {1.5f, 2.5f, 30, 40};
    // The duplicate takes over the id, the pin, the bounds and the transform, but its depth starts
    // again at 0 instead of 7. Code that adds it to a page has to give it a place in the stack.
    const auto copy = item.Duplicate();
    EXPECT_EQ(copy->Id, "abc");
    EXPECT_EQ(copy->Zindex, 0);
    EXPECT_TRUE(copy->IsPinned);
    EXPECT_EQ(copy->Bounds, item.Bounds);
    EXPECT_EQ(copy->Rotation, 45);
    EXPECT_EQ(copy->Image, item.Image);
    EXPECT_NE(copy->Image.constBits(), item.Image.constBits()); // a separate copy
}

} // namespace
} // namespace mq
