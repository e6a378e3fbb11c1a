#include "book/PageImageGenerator.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QThreadPool>
#include <vector>

namespace mq::testing {
namespace {

class MainPageTakeOverTest : public MainPageTest {
protected:
    DrawingPagePtr BookPage() const { return LoadedDrawingBook::Book->AccessPage(page->CurrentPage->Id); }

    // A full page on the surface, taken over once, as after showing it and drawing.
    void FillSurface(int strokes) {
        QList<platform::InkStrokePtr> list;
        for (int k = 0; k < strokes; ++k)
            list.append(_builder.CreateStroke({{10.0 + k % 190 * 10, 10.0 + k / 190 * 20}, {15.0 + k % 190 * 10, 25}}));
        page->RenderManager->ReplaceStrokes(list);
        page->RenderManager->IsModified = true;
        Await(page->SaveCurrentPage(PageSaveTarget::InkOnly));
        Idle();
    }

    // Ids are handed out in turn: the difference of two probes counts the strokes made between them.
    std::uint32_t Probe() { return _builder.CreateStroke({{0, 0}, {1, 1}})->Id(); }

    platform::InkStrokeBuilder _builder;
};

TEST_F(MainPageTakeOverTest, APenStrokeIsTakenOverWithoutCopyingThePage) {
    FillSurface(2000);
    Draw(Device::Pen, {300, 700}, {900, 800});
    Idle();
    ASSERT_EQ(StrokesOnSurface(), 2001);
    ASSERT_EQ(BookPage()->InkContainer.Count(), 2001);

    page->RenderManager->InkContainer.AddStroke(_builder.CreateStroke({{500, 900}, {700, 950}}));
    // The thumbnail of the stroke before is drawn from clones on the worker
    // threads; on a busy machine it can still be at it.
    QThreadPool::globalInstance()->waitForDone();
    const std::uint32_t before = Probe();
    // Up to its first wait the take-over runs on the UI thread, here, at once.
    QCoro::Task<void> takeOver = page->SaveCurrentPage(PageSaveTarget::InkOnly);
    EXPECT_LT(Probe() - before, 8u) << "strokes copied by the take-over";
    Await(std::move(takeOver));
    Idle();

    // The book's page holds the surface's strokes, their point data shared.
    const QList<platform::InkStrokePtr> shown = page->RenderManager->InkContainer.GetStrokes();
    const platform::InkStrokeSnapshot held = BookPage()->InkSnapshot();
    ASSERT_EQ(held.Count(), shown.size());
    for (int k = 0; k < held.Count(); ++k)
        ASSERT_EQ(held.At(k)->PointData(), shown[k]->PointData()) << k;

    // An erase and a move on the surface leave the book's page as it was until the next take-over.
    shown[0]->SetSelected(true);
    page->RenderManager->InkContainer.DeleteSelected();
    shown[1]->SetSelected(true);
    page->RenderManager->InkContainer.MoveSelected({50, 50});
    const QList<platform::InkStrokePtr> kept = BookPage()->InkStrokes();
    ASSERT_EQ(kept.size(), 2002);
    EXPECT_EQ(kept[0]->PointData(), shown[0]->PointData());
    EXPECT_EQ(kept[1]->PointTransform(), QTransform());

    Await(page->SaveCurrentPage(PageSaveTarget::InkOnly));
    ASSERT_EQ(BookPage()->InkContainer.Count(), 2001);
    EXPECT_EQ(BookPage()->InkStrokes()[0]->PointTransform(), QTransform::fromTranslate(50, 50));
}

class CoalescedThumbnailTest : public MainPageTakeOverTest, public ::testing::WithParamInterface<int> {};

TEST_P(CoalescedThumbnailTest, QuickTakeOversDrawOneThumbnailOfTheLast) {
    FillSurface(300);
    const std::uint64_t drawn = PageImageGenerator::ThumbnailsDrawn();
    std::vector<QCoro::Task<void>> takeOvers;
    for (int k = 0; k < GetParam(); ++k) {
        page->RenderManager->InkContainer.AddStroke(_builder.CreateStroke({{100.0 + k, 1000}, {300.0 + k, 1050}}));
        takeOvers.push_back(page->SaveCurrentPage(PageSaveTarget::InkOnly));
    }
    for (QCoro::Task<void>& takeOver : takeOvers)
        Await(std::move(takeOver));
    Idle();
    EXPECT_EQ(PageImageGenerator::ThumbnailsDrawn(), drawn + 1);
    const DrawingPagePtr held = BookPage();
    ASSERT_EQ(held->InkContainer.Count(), 300 + GetParam());
    EXPECT_EQ(held->Thumbnail(), PageImageGenerator::DrawThumbnail(held->InkSnapshot(), held->SavedBackgroundImage));
}

INSTANTIATE_TEST_SUITE_P(Bursts, CoalescedThumbnailTest, ::testing::Values(1, 2, 5, 20));

} // namespace
} // namespace mq::testing
