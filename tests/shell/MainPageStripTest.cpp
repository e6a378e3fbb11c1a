/*
 * Opens the strip of page thumbnails over a live main page, picks, drags and taps in it, and
 * compares three views of the result: the page's own numbers, the book in memory and the book read
 * back from disk. The fixture first grows the book to six pages and fixes the screen size, because
 * the pixel positions of clicks and drags are computed from the thumbnail width. Page positions in
 * the book count from 0 and CurrentPageIndex() counts from 1, so position 4 is page 5. Page
 * changes and writes run as coroutines, so a step is followed by Idle() or Await() before its
 * outcome is read.
 */
#include "platform/ui/GridView.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ScrollViewer.h"
#include "shell/Controls/PageIndexControl.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QLabel>

namespace mq::testing {
namespace {

// The main page of a book of six pages showing its second, on a 1280 x 720
// screen: thumbnails of 192 x 108 in containers 208 wide, six of them in view.
class MainPageStripTest : public MainPageTest {
protected:
    void SetUp() override {
        MainPageTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone; without this check
        // the lines below would go on with a page that may not exist.
        if (HasFatalFailure())
            return;
        // The thumbnails are 15 percent of this screen each way, 1280 to 192 and 720 to 108, so
        // the sizes checked later hold on whatever display runs the test.
        platform::DisplayInformation screen;
        screen.ScreenWidthInRawPixels = 1280;
        screen.ScreenHeightInRawPixels = 720;
        screen.ResolutionScale = 100;
        platform::DisplayInformation::SetOverrideForTesting(screen);
        // Each round goes to the last page and inserts there: with one page it changes to position
        // 0 and inserts, which makes two, and so on until there are six.
        while (Book()->Pages.Count() < 6) {
            Await(page->ChangeToPage(Book()->Pages.Count() - 1));
            Await(page->InsertNewPage());
        }
        Await(page->ChangeToPage(1));
        Idle();
        ASSERT_EQ(page->CurrentPageIndex(), 2);
    }

    // The answerer is static and would outlive the test that set it, so it is cleared here for the
    // tests that set none as well.
    void TearDown() override {
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        MainPageTest::TearDown();
    }

    // Looked up anew at each call, so after NewDrawingBook() it gives the new book and not the one
    // the test began with.
    DrawingBookPtr Book() const { return LoadedDrawingBook::Book; }
    PageIndexControl* Strip() const { return page->PageIndexControl; }
    platform::GridView* Grid() const { return Strip()->PageGridView; }

    // A click as the window system delivers it, at a point of a widget.
    static void ClickAt(QWidget* widget, QPoint at) {
        // The event goes to the native window, in window coordinates, and Qt finds the receiver
        // itself. A widget lying over the target would therefore get the click, which a click sent
        // straight to the target would not show.
        QWindow* window = widget->window()->windowHandle();
        const QPoint inWindow = widget->mapTo(widget->window(), at);
        QTest::mouseMove(window, inWindow);
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
        QCoreApplication::processEvents();
    }

    void OpenWithTheIndexButton() {
        ClickAt(page->GoToIndexButton, page->GoToIndexButton->rect().center());
        // Shown once the displayed page is taken over, its thumbnail drawn off the UI thread.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Strip()->isVisible(); }, 5000));
        // Thumbnail() subtracts the scroll offset, so a position taken while the strip still
        // scrolls would be out of date by the time of the click.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Strip()->ScrollTimer().isActive(); }, 1000));
        Idle();
    }

    // The middle of a container in viewport coordinates: with containers 208 wide and no
    // scrolling, index 4 lies at 4 * 208 + 104 = 936.
    QPoint Thumbnail(int index) const {
        const double width = Grid()->ContainerSize().width();
        return QPoint(static_cast<int>(index * width + width / 2 - Grid()->ScrollViewer()->HorizontalOffset()), 60);
    }

    void DragThumbnail(int from, int to) {
        QWidget* viewport = Grid()->viewport();
        const QPoint start = Thumbnail(from);
        const QPoint end = Thumbnail(to);
        SendContact(viewport, Device::Mouse, Step::Press, start);
        // Twelve moves make it a drag and not a jump. From index 1 to 4 the way is 624 pixels, 52
        // for each move, and the last move lands exactly on the end point.
        for (int k = 1; k <= 12; ++k)
            SendContact(viewport, Device::Mouse, Step::Move, start + (end - start) * k / 12);
        SendContact(viewport, Device::Mouse, Step::Release, end);
        Idle();
    }
};

TEST_F(MainPageStripTest, TheIndexButtonOpensTheStripOverThePageWithTheDisplayedPageSelected) {
    ASSERT_NE(page->GoToIndexButton, nullptr);
    EXPECT_FALSE(page->GoToIndexButton->toolTip().isEmpty());
    EXPECT_FALSE(Strip()->isVisible());
    OpenWithTheIndexButton();
    EXPECT_FALSE(page->GoToIndexButton->IsOn());
    EXPECT_EQ(Strip()->parentWidget(), page->PageArea);
    EXPECT_EQ(Strip()->height(), 238);
    // QRect::bottom() is the last row inside the rectangle, hence the 1 added to reach the row
    // where the button panel begins.
    EXPECT_EQ(Strip()->geometry().bottom() + 1, page->BottomButtonPanel->geometry().top()) << "above the button row";
    EXPECT_EQ(Grid()->Count(), 6);
    EXPECT_EQ(Grid()->SelectedIndex(), 1);
    EXPECT_EQ(Grid()->PictureSize(), QSize(192, 108));
    EXPECT_TRUE(Strip()->ImageButtonBack->IsDisabled());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Book()->Pages[i]->PageNumber(), i + 1);
}

TEST_F(MainPageStripTest, ThePickedPageIsShownAndThePageLeftIsWritten) {
    Draw(Device::Pen, {300, 300}, {1200, 400});
    Idle();
    // Keeps the page left at hand, since its Id is needed after CurrentPage has become another
    // page.
    const DrawingPagePtr left = page->CurrentPage;
    OpenWithTheIndexButton();
    ClickAt(Grid()->viewport(), Thumbnail(4));
    Idle();
    EXPECT_FALSE(Strip()->isVisible());
    EXPECT_EQ(page->CurrentPage, Book()->Pages[4]);
    EXPECT_EQ(page->CurrentPageIndex(), 5);
    EXPECT_EQ(page->PageNumberText->text(), QStringLiteral("5"));
    EXPECT_EQ(StrokesOnSurface(), 0);
    // Reads a second copy of the book from the files, so the stroke counted below comes from disk
    // and not from the page still in memory.
    const DrawingBookPtr onDisk = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_TRUE(onDisk->AccessPage(left->Id));
    EXPECT_EQ(onDisk->AccessPage(left->Id)->InkStrokes().size(), 1) << "the page left was written";
}

TEST_F(MainPageStripTest, PickingTheDisplayedPageClosesTheStripAndChangesNothingElse) {
    Draw(Device::Pen, {300, 300}, {1200, 400});
    Idle();
    const DrawingPagePtr shown = page->CurrentPage;
    // Reloading the page could keep its stroke and still lose its undo history, so the count is
    // compared as well.
    const int undoable = page->Recorder->UndoCount();
    OpenWithTheIndexButton();
    ClickAt(Grid()->viewport(), Thumbnail(1));
    Idle();
    EXPECT_FALSE(Strip()->isVisible());
    EXPECT_EQ(page->CurrentPage, shown);
    EXPECT_EQ(page->CurrentPageIndex(), 2);
    EXPECT_EQ(Book()->ActivePageIndex(), 1);
    EXPECT_EQ(StrokesOnSurface(), 1);
    EXPECT_EQ(page->Recorder->UndoCount(), undoable);
}

TEST_F(MainPageStripTest, TheDisplayedPageDraggedToTheFifthPlaceIsNumberFiveAndTheNewOrderIsOnDisk) {
    const DrawingPagePtr shown = page->CurrentPage;
    OpenWithTheIndexButton();
    DragThumbnail(1, 4);
    EXPECT_TRUE(Strip()->isVisible()) << "a drag is no pick";
    // The pages 0 1 2 3 4 5 now stand as 0 2 3 4 1 5: the dragged page is at position 4, which is
    // page number 5.
    EXPECT_EQ(Book()->Pages.IndexOf(shown), 4);
    EXPECT_EQ(page->CurrentPage, shown);
    EXPECT_EQ(Book()->ActivePageIndex(), 4);
    EXPECT_EQ(page->CurrentPageIndex(), 5);
    EXPECT_EQ(page->PageNumberText->text(), QStringLiteral("5"));

    // What a restart finds: the new order, written at once.
    const DrawingBookPtr onDisk = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_EQ(onDisk->Pages.Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(onDisk->Pages[i]->Id, Book()->Pages[i]->Id) << i;

    // The next page must follow from the new position. Counted from the old position 1, the step
    // would lead to position 2 instead.
    const DrawingPagePtr sixth = Book()->Pages[5];
    Await(page->PerformPrevNext(Tools::NextPage));
    Idle();
    EXPECT_EQ(page->CurrentPage, sixth);
    EXPECT_EQ(page->CurrentPageIndex(), 6);
}

TEST_F(MainPageStripTest, AnotherPageDraggedPastTheDisplayedOneKeepsItShownAtItsNewPlace) {
    const DrawingPagePtr shown = page->CurrentPage;
    OpenWithTheIndexButton();
    DragThumbnail(4, 0);
    EXPECT_EQ(page->CurrentPage, shown);
    // The order is now 4 0 1 2 3 5, so the displayed page moved from position 1 to 2 without being
    // touched.
    EXPECT_EQ(Book()->ActivePageIndex(), 2);
    EXPECT_EQ(page->CurrentPageIndex(), 3);
    Await(page->PerformPrevNext(Tools::PrevPage));
    Idle();
    EXPECT_EQ(page->CurrentPage, Book()->Pages[1]);
}

TEST_F(MainPageStripTest, TheFirstTapOnTheBackgroundAfterTheIndexButtonClosesTheStrip) {
    OpenWithTheIndexButton();
    ClickAt(Strip()->OuterGrid, QPoint(Strip()->OuterGrid->width() / 2, 10));
    EXPECT_FALSE(Strip()->isVisible());
    EXPECT_EQ(page->CurrentPageIndex(), 2);
}

TEST_F(MainPageStripTest, ANewBookIsWhatTheStripShowsNext) {
    platform::MessageDialog::SetAnswererForTesting([](const platform::MessageDialog& dialog) -> std::optional<int> {
        // Answers by the label and not by a fixed number, so the order of the commands does not
        // matter. A dialog without a "No" gets no answer.
        for (const platform::UICommand& command : dialog.Commands)
            if (command.Label == QStringLiteral("No"))
                return command.Id;
        return std::nullopt;
    });
    // The strip is opened and closed once so that it has already shown the old book, whose pages
    // it must let go of below.
    OpenWithTheIndexButton();
    ClickAt(Strip()->OuterGrid, QPoint(10, 10));
    // A weak pointer, because a shared one would itself keep the old page alive and the check for
    // expiry could not succeed.
    const std::weak_ptr<DrawingPage> oldPage = Book()->Pages[0];
    Await(page->NewDrawingBook());
    Idle();
    EXPECT_EQ(Strip()->DataContext(), Book());
    EXPECT_EQ(Grid()->Count(), 1);
    EXPECT_TRUE(oldPage.expired()) << "nothing holds the old book's pages";
    EXPECT_TRUE(Strip()->IsFirstShow());
}

} // namespace
} // namespace mq::testing
