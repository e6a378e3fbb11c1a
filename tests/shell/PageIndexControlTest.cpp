/*
 * Drives the strip of page thumbnails in a shown window, over books built in memory and put
 * straight into LoadedDrawingBook::Book. That book and the screen override are global state: SetUp
 * sets them, and TearDown clears them once the window is gone. A test that swaps the book calls
 * UpdateDataContext for the strip to take it up. Taps go through the window, so that the widget
 * under the point receives them, while the thumbnail drag is sent to the grid's viewport. The
 * strip works with a timer, animations and posted events, so a check of a later result first runs
 * Settle, OpenAndSettle or WaitForScrolling.
 */
#include "shell/Controls/PageIndexControl.h"

#include "book/LoadedDrawingBook.h"
#include "book/PageImageGenerator.h"
#include "platform/core/DisplayInformation.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ScrollViewer.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

using platform::testing::Device;
using platform::testing::DeviceName;
using platform::testing::SendContact;
using platform::testing::SendPenToWindow;
using platform::testing::Step;
using testing::Await;

// Each call makes an image with data of its own, and so with its own cacheKey; the thumbnail test
// relies on that to recognise the picture that was drawn.
QImage Filled(QColor color) {
    QImage image(576, 324, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Width and height are raw pixels. The override lasts until it is replaced or TearDown clears it,
// and a strip that already exists takes it up through SetUpForScreenRatio.
void SetScreen(int width, int height, int percent) {
    platform::DisplayInformation screen;
    screen.ScreenWidthInRawPixels = width;
    screen.ScreenHeightInRawPixels = height;
    screen.ResolutionScale = percent;
    platform::DisplayInformation::SetOverrideForTesting(screen);
}

// Pages get their thumbnails at once, so none waits to be drawn when first asked for. The hue
// steps by 41 degrees and wraps at 360: page 8 has 328 and page 9 has 369 - 360 = 9, so the twelve
// pages of the usual book all differ in colour.
DrawingBookPtr BookOf(int pages) {
    auto book = std::make_shared<DrawingBook>();
    for (int i = 0; i < pages; ++i) {
        auto page = std::make_shared<DrawingPage>();
        page->SetThumbnail(Filled(QColor::fromHsv((i * 41) % 360, 180, 230)));
        book->Pages.Add(page);
    }
    // Makes the first page the displayed one, which is the page the strip selects when it is
    // shown.
    book->GetPage(0);
    return book;
}

// Several turns, because handling one event may post another. It does not wait for time to pass,
// so timers and animations need qWait or qWaitFor.
void Settle() {
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

// A contact as the window system delivers it: to the window, which hands it
// to the widget under it (or to the one its press went to).
void ContactThroughTheWindow(QWidget* widget, Device device, Step step, QPoint at) {
    // A widget has no window handle before its native window exists, so contacts can be sent only
    // after SetUp has shown the window.
    QWindow* window = widget->window()->windowHandle();
    // The caller gives a point in the widget's own coordinates and the window needs its own: a
    // point 20 down the strip, which SetUp places at y 120, is at 140 in the window.
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    switch (device) {
    case Device::Mouse:
        if (step == Step::Press)
            QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
        else if (step == Step::Move)
            QTest::mouseMove(window, inWindow);
        else
            QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
        break;
    case Device::Pen:
        // The left button is passed for the press and the moves and no button for the release,
        // since a lifted pen holds nothing down.
        SendPenToWindow(window,
                        step == Step::Press  ? QEvent::TabletPress
                        : step == Step::Move ? QEvent::TabletMove
                                             : QEvent::TabletRelease,
                        inWindow, step == Step::Release ? Qt::NoButton : Qt::LeftButton);
        break;
    case Device::Touch:
        // The temporary touch sequence sends its event when it is destroyed at the end of the
        // statement. The point id 0 is the same in all three branches, which ties press, moves and
        // release into one contact.
        if (step == Step::Press)
            QTest::touchEvent(window, platform::testing::TestTouchScreen()).press(0, inWindow);
        else if (step == Step::Move)
            QTest::touchEvent(window, platform::testing::TestTouchScreen()).move(0, inWindow);
        else
            QTest::touchEvent(window, platform::testing::TestTouchScreen()).release(0, inWindow);
        break;
    }
    QCoreApplication::processEvents();
}

// No move comes between press and release, so the contact cannot be taken for a drag.
void TapThroughTheWindow(QWidget* widget, Device device, QPoint at) {
    ContactThroughTheWindow(widget, device, Step::Press, at);
    ContactThroughTheWindow(widget, device, Step::Release, at);
}

// The strip in a shown window 1600 wide on a 1920 x 1080 screen at 100 %:
// thumbnails of 288 x 162, containers of 304 x 192, a strip 356 high; with
// the back and forward buttons the grid shows a little over four pages.
// Above it a button opens it the way the main page's index button does.
class PageIndexControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetScreen(1920, 1080, 100);
        LoadedDrawingBook::Book = BookOf(12);
        window = std::make_unique<QWidget>();
        window->resize(1600, 500);
        opener = new ToolbarImageButton(window.get());
        opener->setObjectName(QStringLiteral("Opener"));
        opener->SetButtonAction(ButtonType::PressedOnly);
        opener->SetSize(54, 54);
        opener->move(0, 0);
        // The strip is still null here. The lambda captures this and reads the member when the
        // button acts, by which time the strip has been made.
        QObject::connect(opener, &ToolbarImageButton::OnAction, [this] { strip->ShowPageIndex(); });
        strip = new PageIndexControl(window.get());
        strip->UpdateDataContext();
        // The height is the whole part of 356.4, a third (0.33) of the 1080 view pixels. The strip
        // starts at y 120, clear of the opener, which ends at 54, so neither covers the other.
        strip->setGeometry(0, 120, 1600, 356);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Settle();
    }

    void TearDown() override {
        // Deletes the opener and the strip as well, before the book and the screen they work with
        // are reset.
        window.reset();
        LoadedDrawingBook::ResetForTesting();
        platform::DisplayInformation::SetOverrideForTesting(std::nullopt);
    }

    // Reads the global each time, so after a test has swapped the book this gives the new one.
    DrawingBookPtr Book() const { return LoadedDrawingBook::Book; }
    platform::GridView* Grid() const { return strip->PageGridView; }

    // Shown, and the first showing's timer run.
    void OpenAndSettle() {
        // Only the first showing of a book starts the timer; on a later one the wait below ends at
        // once.
        strip->ShowPageIndex();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !strip->ScrollTimer().isActive(); }, 1000));
        Settle();
    }

    // Returns at once when nothing is animating, so it also serves the checks that a contact
    // scrolled nothing.
    void WaitForScrolling() {
        platform::ScrollViewer* viewer = Grid()->ScrollViewer();
        ASSERT_TRUE(QTest::qWaitFor([viewer] { return !viewer->IsAnimating(); }, 2000));
        Settle();
    }

    // The middle of a thumbnail in the grid's viewport, as it is scrolled now.
    QPoint Thumbnail(int index) const {
        // Containers lie side by side, so with nothing scrolled thumbnail 2 has its middle at 2 *
        // 304 + 152 = 760. The point falls outside the viewport if that page is not in view.
        const double width = Grid()->ContainerSize().width();
        const double offset = Grid()->ScrollViewer()->HorizontalOffset();
        return QPoint(static_cast<int>(index * width + width / 2 - offset), 90);
    }
    // A point of the strip's background, above its inner grid.
    QPoint Background() const { return QPoint(800, 20); }

    std::unique_ptr<QWidget> window;
    // The opener and the strip are children of the window, which owns and deletes them.
    ToolbarImageButton* opener = nullptr;
    PageIndexControl* strip = nullptr;
};

// A screen in raw pixels and the sizes expected of the strip in view pixels. 2560 x 1440 at 200 %
// is 1280 x 720 in view pixels: the image is 15 % of each side (192 x 108), the outer grid 33 % of
// the height (237.6) and the inner grid the image height plus 30 (138).
struct ScreenCase {
    const char* name;
    int width;
    int height;
    int percent;
    double imageWidth;
    double imageHeight;
    double outerGridHeight;
    double innerGridHeight;
    // The image size in whole pixels: 163.92 x 92.16 becomes 164 x 92.
    QSize picture;
};

class PageIndexScreen : public PageIndexControlTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(PageIndexScreen, SizesFollowTheScreenInViewPixels) {
    const ScreenCase& c = GetParam();
    SetScreen(c.width, c.height, c.percent);
    QStringList raised;
    // Connected after SetUp, so only the names raised by the call below are gathered. Their order
    // counts too, and all four are expected even for FullHd, whose screen is the one SetUp already
    // used.
    QObject::connect(strip, &PageIndexControl::PropertyChanged, [&](const QString& name) { raised << name; });
    strip->SetUpForScreenRatio();
    EXPECT_NEAR(strip->ImageWidth(), c.imageWidth, 1e-9);
    EXPECT_NEAR(strip->ImageHeight(), c.imageHeight, 1e-9);
    EXPECT_NEAR(strip->OuterGridHeight(), c.outerGridHeight, 1e-9);
    EXPECT_NEAR(strip->InnerGridHeight(), c.innerGridHeight, 1e-9);
    EXPECT_EQ(raised, QStringList({"ImageHeight", "ImageWidth", "OuterGridHeight", "InnerGridHeight"}));
    EXPECT_EQ(Grid()->PictureSize(), c.picture);
}

// The name of each case becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    PageIndex, PageIndexScreen,
    ::testing::Values(ScreenCase{"QuadHdDoubled", 2560, 1440, 200, 192, 108, 237.6, 138, {192, 108}},
                      ScreenCase{"FullHd", 1920, 1080, 100, 288, 162, 356.4, 192, {288, 162}},
                      ScreenCase{"LaptopAtAQuarterMore", 1366, 768, 125, 163.92, 92.16, 202.752, 122.16, {164, 92}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageIndexControlTest, ShowingSelectsTheDisplayedPageInViewAndTheFirstShowingDoesSoAgainLater) {
    Book()->GetPage(9);
    strip->ShowPageIndex();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(Grid()->SelectedIndex(), 9);
    platform::ScrollViewer* viewer = Grid()->ScrollViewer();
    // The right edge of page 9, the tenth container: 10 * 304 = 3040. The viewport has to reach at
    // least that far for the page to be wholly in view.
    const double right = 10 * Grid()->ContainerSize().width();
    EXPECT_GE(viewer->HorizontalOffset() + viewer->ViewportWidth(), right) << "the selected page is in view";
    EXPECT_TRUE(strip->IsJustShown());
    ASSERT_TRUE(strip->ScrollTimer().isActive());
    EXPECT_EQ(strip->ScrollTimer().interval(), 100);
    EXPECT_EQ(strip->GridScrollViewer(), nullptr);
    // Both tests say no until the timer has found the grid's scroll viewer.
    EXPECT_FALSE(strip->IsFirstItemVisible());
    EXPECT_FALSE(strip->IsLastItemVisible());

    // Moves selection and scrolling away from page 9, so that finding them back there afterwards
    // can only be the work of the timer's tick.
    Grid()->SetSelectedIndex(0);
    Grid()->ScrollIntoView(0);
    // Longer than the timer's 100 ms, with the event loop running so that the tick can arrive.
    QTest::qWait(150);
    EXPECT_FALSE(strip->ScrollTimer().isActive());
    EXPECT_FALSE(strip->IsFirstShow());
    EXPECT_EQ(strip->GridScrollViewer(), viewer);
    EXPECT_EQ(Grid()->SelectedIndex(), 9) << "selected again by the tick";
    EXPECT_GE(viewer->HorizontalOffset() + viewer->ViewportWidth(), right);

    strip->ClosePageIndex();
    strip->ShowPageIndex();
    EXPECT_FALSE(strip->ScrollTimer().isActive()) << "later showings start no timer";
    strip->ClosePageIndex();
    LoadedDrawingBook::Book = BookOf(3);
    strip->UpdateDataContext();
    EXPECT_TRUE(strip->IsFirstShow());
    strip->ShowPageIndex();
    EXPECT_TRUE(strip->ScrollTimer().isActive()) << "a new book arms it again";
}

TEST_F(PageIndexControlTest, ButtonsAreDisabledAtTheEndsOfTheStrip) {
    OpenAndSettle();
    EXPECT_TRUE(strip->IsFirstItemVisible());
    EXPECT_FALSE(strip->IsLastItemVisible());
    EXPECT_TRUE(strip->ImageButtonBack->IsDisabled());
    EXPECT_FALSE(strip->ImageButtonForward->IsDisabled());

    Grid()->ScrollIntoView(11);
    Settle();
    EXPECT_TRUE(strip->IsLastItemVisible());
    EXPECT_TRUE(strip->ImageButtonForward->IsDisabled()) << "a view change sets the buttons";
    EXPECT_FALSE(strip->ImageButtonBack->IsDisabled());
    // Index 12 is just past the last of the twelve pages, so the new page goes to the end. The
    // strip stays where it was, which leaves something to scroll to.
    Await(Book()->InsertPage(12));
    Settle();
    EXPECT_FALSE(strip->ImageButtonForward->IsDisabled()) << "a page added after the last one is out of view";

    strip->ClosePageIndex();
    // Three containers take 3 * 304 = 912 of the strip's 1600, so the first and the last page are
    // visible together and both buttons are disabled.
    LoadedDrawingBook::Book = BookOf(3);
    strip->UpdateDataContext();
    OpenAndSettle();
    EXPECT_TRUE(strip->ImageButtonBack->IsDisabled()) << "every page fits";
    EXPECT_TRUE(strip->ImageButtonForward->IsDisabled());
}

// Runs each of its tests once with mouse, pen and touch, as the three reach the widgets as
// different kinds of events.
class PageIndexDevices : public PageIndexControlTest, public ::testing::WithParamInterface<Device> {};

TEST_P(PageIndexDevices, APressOfForwardScrollsAQuarterThumbnailOnceAndBackReturns) {
    OpenAndSettle();
    platform::ScrollViewer* viewer = Grid()->ScrollViewer();
    const QPoint middle = strip->ImageButtonForward->rect().center();

    ContactThroughTheWindow(strip->ImageButtonForward, GetParam(), Step::Press, middle);
    EXPECT_TRUE(strip->IsButtonUsed());
    WaitForScrolling();
    // A quarter of the image width, 72, not of the 304 wide container, which would give 76. The
    // value is exact in a double, so it can be compared for equality.
    EXPECT_EQ(viewer->HorizontalOffset(), 288 * 0.25);
    ContactThroughTheWindow(strip->ImageButtonForward, GetParam(), Step::Release, middle);
    WaitForScrolling();
    EXPECT_EQ(viewer->HorizontalOffset(), 288 * 0.25) << "the release scrolls nothing";
    EXPECT_FALSE(strip->IsButtonUsed()) << "the flag goes with the release of its press";
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(strip->ImageButtonBack->IsDisabled());

    // One step back from 72 reaches 0, the start of the strip, where Back is disabled again; the
    // next tap then meets a disabled button.
    TapThroughTheWindow(strip->ImageButtonBack, GetParam(), strip->ImageButtonBack->rect().center());
    WaitForScrolling();
    EXPECT_EQ(viewer->HorizontalOffset(), 0);
    EXPECT_TRUE(strip->ImageButtonBack->IsDisabled());
    // A disabled button scrolls nothing and its press is still its own.
    TapThroughTheWindow(strip->ImageButtonBack, GetParam(), strip->ImageButtonBack->rect().center());
    WaitForScrolling();
    EXPECT_EQ(viewer->HorizontalOffset(), 0);
    EXPECT_TRUE(strip->isVisible());
}

TEST_P(PageIndexDevices, TheFirstTapOnTheBackgroundAfterOpeningClosesTheStrip) {
    // Opened by a press whose release goes to the button it pressed.
    TapThroughTheWindow(opener, GetParam(), opener->rect().center());
    ASSERT_TRUE(strip->isVisible());
    EXPECT_FALSE(strip->IsJustShown()) << "the opening release let it go";
    // A point near the corner of the inner grid, given in that grid's coordinates.
    TapThroughTheWindow(strip->InnerGrid, GetParam(), QPoint(4, 4));
    EXPECT_TRUE(strip->isVisible()) << "a tap inside the inner grid stays there";
    TapThroughTheWindow(strip->OuterGrid, GetParam(), Background());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(strip->IsFollowingPages());

    // Opened with no contact going on, and after a button was used.
    strip->ShowPageIndex();
    // This showing had no opening release to clear the just-shown state, and the button sets a
    // flag of its own. Neither may swallow the background tap that follows.
    TapThroughTheWindow(strip->ImageButtonForward, GetParam(), strip->ImageButtonForward->rect().center());
    EXPECT_TRUE(strip->isVisible());
    TapThroughTheWindow(strip->OuterGrid, GetParam(), Background());
    EXPECT_FALSE(strip->isVisible());
}

TEST_P(PageIndexDevices, APickedPageIsReportedAndTheStripCloses) {
    OpenAndSettle();
    // The spy starts once the strip is open and settled, so the single report counted below
    // belongs to the tap.
    QSignalSpy picked(strip, &PageIndexControl::OnPageSelected);
    TapThroughTheWindow(Grid()->viewport(), GetParam(), Thumbnail(2));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().at(0).value<QObject*>(), strip);
    const auto args = picked.first().at(1).value<PageIndexChangeEventArgs>();
    EXPECT_EQ(args, (PageIndexChangeEventArgs{Book()->Pages[2]->Id, 2}));
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(strip->IsFollowingPages());
}

INSTANTIATE_TEST_SUITE_P(PageIndex, PageIndexDevices, ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(PageIndexControlTest, DraggingAThumbnailMovesThePageAndReportsItWhereItLanded) {
    OpenAndSettle();
    QSignalSpy moved(strip, &PageIndexControl::OnPageMoved);
    const DrawingPagePtr second = Book()->Pages[1];
    QWidget* viewport = Grid()->viewport();
    SendContact(viewport, Device::Mouse, Step::Press, Thumbnail(1));
    // Ten even moves from x 456 to x 1368, the middles of thumbnails 1 and 4; the first goes 91
    // pixels, to 547. The scroll offset is 0, as the displayed page is the first.
    for (int k = 1; k <= 10; ++k)
        SendContact(viewport, Device::Mouse, Step::Move, Thumbnail(1) + (Thumbnail(4) - Thumbnail(1)) * k / 10);
    SendContact(viewport, Device::Mouse, Step::Release, Thumbnail(4));
    Settle();

    // The list sees the move as a removal followed by an addition, so 4 is the page's index once
    // it is back in the list.
    EXPECT_EQ(Book()->Pages.IndexOf(second), 4);
    ASSERT_EQ(moved.count(), 1) << "the removal is not a move; the addition is";
    EXPECT_EQ(moved.first().at(1).value<PageIndexChangeEventArgs>(), (PageIndexChangeEventArgs{second->Id, 4}));
    // The order kept in the book's data has to agree with the list of pages.
    EXPECT_EQ(Book()->Data->PageOrder[4], second->Id);
    for (int i = 0; i < Book()->Pages.Count(); ++i)
        EXPECT_EQ(Book()->Pages[i]->PageNumber(), i + 1) << "renumbered at once";
    EXPECT_TRUE(strip->isVisible());
}

TEST_F(PageIndexControlTest, ThePageListIsFollowedOnlyWhileShownAndOncePerShowing) {
    QSignalSpy moved(strip, &PageIndexControl::OnPageMoved);
    Await(Book()->InsertPage(0));
    EXPECT_EQ(moved.count(), 0) << "closed";
    // Shown twice on purpose: if the second call connected to the list again, the insertion below
    // would be reported twice.
    strip->ShowPageIndex();
    strip->ShowPageIndex();
    Await(Book()->InsertPage(3));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first().at(1).value<PageIndexChangeEventArgs>().Index, 3);
    Book()->Pages.RemoveAt(0);
    EXPECT_EQ(moved.count(), 1) << "removals are not reported";
    strip->ClosePageIndex();
    Await(Book()->InsertPage(1));
    EXPECT_EQ(moved.count(), 1);
    // Twelve pages, three insertions and one removal leave 14, including the changes made while
    // the strip was closed.
    EXPECT_EQ(Grid()->Count(), Book()->Pages.Count()) << "the grid follows the book all the same";
}

TEST_F(PageIndexControlTest, ANewBookLeavesNothingOfTheOldOneInTheStrip) {
    strip->ShowPageIndex();
    Settle();
    // Weak pointers, so that the test itself does not keep the old book and page alive and can
    // tell when the last owner has let go.
    const std::weak_ptr<DrawingBook> oldBook = Book();
    const std::weak_ptr<DrawingPage> oldPage = Book()->Pages[0];
    platform::ObservableList<DrawingPagePtr>* oldPages = &Book()->Pages;
    QSignalSpy moved(strip, &PageIndexControl::OnPageMoved);

    LoadedDrawingBook::Book = BookOf(2);
    {
        // Whoever still holds the old book changes its pages; the strip must not hear.
        const DrawingBookPtr keep = oldBook.lock();
        // The local keep holds the old book past this call, so oldPages still points to a live
        // list when a page is added to it.
        strip->UpdateDataContext();
        oldPages->Add(std::make_shared<DrawingPage>());
        EXPECT_EQ(moved.count(), 0);
        EXPECT_EQ(Grid()->Count(), 2);
    }
    // With keep out of scope, a reference left anywhere in the strip or its grid would keep the
    // book or its page from expiring.
    EXPECT_TRUE(oldBook.expired());
    EXPECT_TRUE(oldPage.expired());
    EXPECT_EQ(strip->DataContext(), Book());
    EXPECT_TRUE(strip->IsFollowingPages()) << "still shown: it follows the new book";
    Await(Book()->InsertPage(2));
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(PageIndexControlTest, ThumbnailsAreDrawnOnlyInViewAndAgainWhenTheyChange) {
    // Pages as they load: each thumbnail is drawn when first asked for.
    auto book = std::make_shared<DrawingBook>();
    // BookOf is not used here because it gives each page a finished thumbnail, which would leave
    // nothing to draw. With 200 pages, drawing them all would far exceed the limit of 6.
    for (int i = 0; i < 200; ++i) {
        auto page = std::make_shared<DrawingPage>();
        page->SetThumbnailWhenAsked();
        book->Pages.Add(page);
    }
    book->GetPage(0);
    LoadedDrawingBook::Book = book;
    strip->UpdateDataContext();
    // The counter is shared by the whole program and may already have counted other drawings, so
    // only the difference is checked.
    const std::uint64_t before = PageImageGenerator::ThumbnailsDrawn();
    strip->ShowPageIndex();
    // Paints at once instead of waiting for a posted paint event, so that the pages in view ask
    // for their thumbnails now.
    Grid()->viewport()->repaint();
    Settle();
    const std::uint64_t drawn = PageImageGenerator::ThumbnailsDrawn() - before;
    EXPECT_GE(drawn, 4u);
    EXPECT_LE(drawn, 6u) << "only the pages in view";

    const QImage fresh = Filled(Qt::red);
    book->Pages[1]->SetThumbnail(fresh);
    Grid()->viewport()->repaint();
    // Copies of a QImage that share its data have the same cacheKey, so equal keys show that the
    // container drew this very picture and not the earlier one.
    EXPECT_EQ(Grid()->ContainerFromIndex(1)->DrawnPictureKey(), fresh.cacheKey());
}

TEST_F(PageIndexControlTest, TheScrollButtonsShowTheirOwnPicturesInEveryState) {
    for (ToolbarImageButton* button : {strip->ImageButtonBack, strip->ImageButtonForward}) {
        EXPECT_EQ(button->ButtonAction(), ButtonType::PressedOnly);
        EXPECT_FALSE(button->toolTip().isEmpty());
        for (const QString& path : {button->OnImageSource(), button->OffImageSource(), button->DisabledImageSource()}) {
            const QString resource = ToolbarImageButton::ResolvePackagePicture(path);
            // Ends the test at a path that does not resolve, as there would be no resource to
            // decode; the path is printed to show which one it was.
            ASSERT_FALSE(resource.isEmpty()) << path.toStdString();
            EXPECT_FALSE(Await(ToolbarImageButton::DecodePackagePicture(resource, 108, 108)).isNull());
        }
    }
}

} // namespace
} // namespace mq
