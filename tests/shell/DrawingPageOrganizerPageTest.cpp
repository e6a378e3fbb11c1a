/*
 * Drives the page organiser over a real book and checks the book in memory, the grid and, for the
 * commands that change pages, what is on disk. A fixture prepares the book, then an OrganizerHost
 * puts the organiser into a frame above a plain home page, so that going back can be observed. The
 * host must come after the book, the screen scale and the dialog answerer are set, as the tests
 * do. Deletion is tested on the main page's fixture instead, because undo records take part in it.
 */
#include "shell/Pages/DrawingPageOrganizerPage.h"

#include "platform/ui/CustomTitleBar.h"
#include "platform/ui/Frame.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace mq::testing {
namespace {

// Passes the index of the last page until the book is long enough: with one page, GrowTo(3) passes
// 0 and then 1. A book that already has that many pages is left as it is.
QCoro::Task<void> GrowTo(int pages) {
    while (LoadedDrawingBook::Book->Pages.Count() < pages)
        co_await LoadedDrawingBook::InsertNewPage(LoadedDrawingBook::Book->Pages.Count() - 1);
}

// The organiser over a frame of its own, in a shown window; a first page of
// the frame stands for the page it goes back to.
class OrganizerHost {
public:
    explicit OrganizerHost(DrawingPageOrganizerPage::DeletePageAction deletePage = {}, bool fullScreen = false) {
        frame = std::make_unique<platform::Frame>();
        frame->resize(1200, 600);
        // Entered before the organiser, so that going back has a page to land on and WentBack can
        // recognise it.
        home = frame->Navigate([](platform::Frame* f) { return new QWidget(f); });
        if (fullScreen)
            frame->showFullScreen();
        else
            frame->show();
        frame->activateWindow();
        organizer = static_cast<DrawingPageOrganizerPage*>(
            frame->Navigate([deletePage = std::move(deletePage)](platform::Frame* f) -> QWidget* {
                return new DrawingPageOrganizerPage(f, deletePage);
            }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Events posted while the window came up get five turns to be handled before a test
        // measures positions or reads the selection.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    QWidget* Viewport() const { return organizer->PageGridView->viewport(); }
    // The centre of a page's picture on the grid's viewport.
    QPoint PageCentre(int index) const {
        // The centre goes from scene to viewport coordinates, which is what the synthetic mouse
        // events need. Without a container for the index the result is the null point (0, 0).
        const platform::GridViewItem* container = organizer->PageGridView->ContainerFromIndex(index);
        return container ? organizer->PageGridView->mapFromScene(container->sceneBoundingRect().center()) : QPoint();
    }
    bool WentBack() const { return frame->Content() == home; }

    // The context menu as a right click on the viewport asks for it.
    void RightClick(QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(Viewport(), &event);
    }

    std::unique_ptr<platform::Frame> frame;
    // A child widget of the frame, which deletes it; the pointer is kept to be compared with the
    // frame's content.
    QWidget* home = nullptr;
    DrawingPageOrganizerPage* organizer = nullptr;
};

// A book of three pages in the test's working folder, the second one active.
class OrganizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForPageTests();
        Await(LoadedDrawingBook::Initialize());
        Await(GrowTo(3));
        // The middle page is neither the first nor the last, so a selection that fell back to
        // either end would be noticed.
        Book()->SetActivePageIndex(1);
    }
    void TearDown() override {
        // Persistence work still queued is finished before the book is reset, so that it cannot
        // run on into the next test.
        Await(DrawingPersistence::Queue().Drain());
        LoadedDrawingBook::ResetForTesting();
        platform::DisplayInformation::SetOverrideForTesting(std::nullopt);
        platform::MessageDialog::SetAnswererForTesting(nullptr);
    }

    static DrawingBookPtr Book() { return LoadedDrawingBook::Book; }
    // The page ids in book order. Comparing two such lists shows which page came, went or moved,
    // which a page count alone would not.
    static QStringList Ids() {
        QStringList ids;
        for (const DrawingPagePtr& page : Book()->Pages)
            ids.append(page->Id);
        return ids;
    }
    // Stands in for a 1920 by 1080 screen at the given scale until TearDown removes the override.
    static void SetScale(int percent) {
        platform::DisplayInformation screen;
        screen.ScreenWidthInRawPixels = 1920;
        screen.ScreenHeightInRawPixels = 1080;
        screen.ResolutionScale = percent;
        platform::DisplayInformation::SetOverrideForTesting(screen);
    }
};

// The pair is the resolution scale in percent and the title's font size in pixels expected at that
// scale.
class TitleSizeTest : public OrganizerTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TitleSizeTest, TheTitleFontFollowsTheResolutionScale) {
    // Set before the host exists, so that the organiser is built under this scale.
    SetScale(GetParam().first);
    OrganizerHost host;
    EXPECT_EQ(host.organizer->TitleBar->TitleTextBlock->font().pixelSize(), GetParam().second);
}

// The sizes do not fall steadily: 125 percent expects 14 pixels but 140 expects 15 again. A
// formula that just shrinks the font as the scale grows would fail here.
INSTANTIATE_TEST_SUITE_P(Scales, TitleSizeTest,
                         ::testing::Values(std::pair{100, 15}, std::pair{125, 14}, std::pair{140, 15},
                                           std::pair{150, 13}, std::pair{175, 12}, std::pair{200, 12}),
                         [](const auto& info) { return "Percent" + std::to_string(info.param.first); });

class LoadedTest : public OrganizerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoadedTest, TheActivePageIsSelectedAndFullScreenCollapsesTheTitle) {
    const bool fullScreen = GetParam();
    OrganizerHost host({}, fullScreen);
    EXPECT_EQ(host.organizer->DataContext(), Book());
    EXPECT_EQ(host.organizer->PageGridView->Count(), 3);
    EXPECT_EQ(host.organizer->PageGridView->SelectedIndex(), 1);
    EXPECT_EQ(host.organizer->TitleGrid->isVisible(), !fullScreen);
    // isVisibleTo asks whether the button would show if the title bar did, so the check also holds
    // in full screen, where the title is collapsed.
    EXPECT_TRUE(host.organizer->TitleBar->BackButton->isVisibleTo(host.organizer->TitleBar));
}

INSTANTIATE_TEST_SUITE_P(Screens, LoadedTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "FullScreen" : "Window"); });

TEST_F(OrganizerTest, ClickingAPageMakesItActiveAndGoesBack) {
    OrganizerHost host;
    // Worked out once, so that press and release land on the same point and make a click.
    const QPoint at = host.PageCentre(2);
    platform::testing::SendContact(host.Viewport(), Device::Mouse, Step::Press, at);
    platform::testing::SendContact(host.Viewport(), Device::Mouse, Step::Release, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(Book()->ActivePageIndex(), 2);
    EXPECT_TRUE(host.WentBack());
}

// One press of a back button. selected is the grid index chosen beforehand, with -1 for none, and
// activeAfter is the book's active index expected afterwards. The book starts at index 1, so
// selecting 0 must give 0, while -1 must leave 1.
struct BackCase {
    const char* name;
    bool titleBar;
    int selected;
    int activeAfter;
};

class BackButtonTest : public OrganizerTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackButtonTest, TheBackButtonsMakeTheSelectedPageActiveAndGoBack) {
    const BackCase c = GetParam();
    OrganizerHost host;
    host.organizer->PageGridView->SetSelectedIndex(c.selected);
    if (c.titleBar)
        QTest::mouseClick(host.organizer->TitleBar->BackButton, Qt::LeftButton);
    else
        QTest::mouseClick(host.organizer->BackButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(Book()->ActivePageIndex(), c.activeAfter);
    EXPECT_TRUE(host.WentBack());
}

INSTANTIATE_TEST_SUITE_P(Buttons, BackButtonTest,
                         ::testing::Values(BackCase{"ToolbarButton", false, 0, 0}, BackCase{"TitleBar", true, 2, 2},
                                           // Nothing selected names no page: the active page stays.
                                           BackCase{"ToolbarButtonWithoutSelection", false, -1, 1},
                                           BackCase{"TitleBarWithoutSelection", true, -1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class ContextMenuTest : public OrganizerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ContextMenuTest, DuplicateAndInsertPutTheirPageAfterTheOneClicked) {
    const bool duplicate = GetParam();
    OrganizerHost host;
    // The clicked page has a neighbour on both sides, so a wrong place shows: the ids [a, b, c]
    // must become [a, b, new, c].
    const QStringList before = Ids();
    const DrawingPagePtr clicked = Book()->Pages[1];

    host.RightClick(host.PageCentre(1));
    ASSERT_TRUE(host.organizer->PageContextMenu->isVisible());
    EXPECT_EQ(host.organizer->ContextMenuPage(), clicked);
    const QList<QAction*> items = host.organizer->PageContextMenu->actions();
    // Comparing the whole list also fixes the order of the items and admits no further one.
    EXPECT_EQ(items, (QList<QAction*>{host.organizer->DuplicatePageItem, host.organizer->InsertPageItem,
                                      host.organizer->DeletePageItem}));
    (duplicate ? host.organizer->DuplicatePageItem : host.organizer->InsertPageItem)->trigger();
    // trigger() runs the action without a click on the menu, so the menu has to be hidden by hand.
    host.organizer->PageContextMenu->hide();
    ASSERT_TRUE(QTest::qWaitFor([] { return Book()->Pages.Count() == 4; }, 10000));
    // The fourth page in memory shows that the command ran, not that its files are written.
    // Draining the queue comes before the book is read back from disk below.
    Await(DrawingPersistence::Queue().Drain());

    const QStringList after = Ids();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    // What follows the new page must be what followed the clicked one: here both lists hold just
    // the third page's id.
    EXPECT_EQ(after.mid(3), before.mid(2));
    // Holds for a duplicate as well: it copies a page but gets an id of its own.
    EXPECT_FALSE(before.contains(after[2]));
    EXPECT_EQ(host.organizer->PageGridView->Count(), 4);
    // Every label is its page's number again.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Book()->Pages[i]->PageNumber(), i + 1) << i;
    // What a restart would find: the same pages in the same order.
    const DrawingBookPtr onDisk = Await(DrawingPersistence::LoadDrawingBook());
    // Ids() reads the book in memory, so the loaded book needs its list built here.
    QStringList ids;
    for (const DrawingPagePtr& page : onDisk->Pages)
        ids.append(page->Id);
    EXPECT_EQ(ids, after);
}

INSTANTIATE_TEST_SUITE_P(Commands, ContextMenuTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Duplicate" : "Insert"); });

TEST_F(OrganizerTest, NoContextMenuOpensBesideThePages) {
    OrganizerHost host;
    // The last page reaches half a container's width from its centre, so two widths to the right
    // is clear of it.
    host.RightClick(host.PageCentre(2) + QPoint(host.organizer->PageGridView->ContainerSize().width() * 2, 0));
    EXPECT_FALSE(host.organizer->PageContextMenu->isVisible());
    EXPECT_FALSE(host.organizer->ContextMenuPage());
}

TEST_F(OrganizerTest, AFullBookTakesNoMorePagesAndSaysWhy) {
    // Filled in memory only: a full book refuses before anything is written.
    while (Book()->Pages.Count() < DrawingBook::MaxPages)
        Book()->Pages.Add(std::make_shared<DrawingPage>());
    QStringList shown;
    // Notes the text and answers at once, so that neither command waits for a person.
    platform::MessageDialog::SetAnswererForTesting([&shown](const platform::MessageDialog& dialog) {
        shown.append(dialog.Content);
        return std::optional<int>(0);
    });
    OrganizerHost host;
    const QStringList full = Ids();
    // The handlers are awaited directly rather than triggered through the menu, so both refusals
    // are over when the lists are compared.
    Await(host.organizer->DuplicatePageItem_Click(Book()->Pages[0]));
    Await(host.organizer->InsertPageItem_Click(Book()->Pages[0]));
    QCoreApplication::processEvents();
    EXPECT_EQ(Ids(), full);
    // The same text twice: each of the two commands explains its own refusal.
    EXPECT_EQ(shown, (QStringList{DrawingBook::FullBookMessage(), DrawingBook::FullBookMessage()}));
}

// The organiser deleting through the main page's own deletion.
class OrganizerDeleteTest : public MainPageTest, public ::testing::WithParamInterface<bool> {
protected:
    DrawingBookPtr Book() const { return LoadedDrawingBook::Book; }
    // Takes a page number counted from one, while ChangeToPage takes an index counted from zero:
    // Show(2) goes to index 1.
    void Show(int number) {
        Await(page->ChangeToPage(number - 1));
        Idle();
    }
    // A failed ASSERT leaves this helper but not the test that called it, which then goes on with
    // the failure recorded.
    void DrawStroke() {
        const int before = StrokesOnSurface();
        Draw(Device::Pen, {300, 300}, {800, 500});
        Idle();
        ASSERT_EQ(StrokesOnSurface(), before + 1);
    }
    void ExpectConsistent() const {
        ASSERT_TRUE(page->CurrentPage);
        EXPECT_EQ(page->CurrentPage, Book()->ActivePage());
        // The main page counts its pages from one and the book from zero, hence the added one.
        EXPECT_EQ(page->CurrentPageIndex(), Book()->ActivePageIndex() + 1);
        EXPECT_EQ(page->TotalPages(), Book()->Pages.Count());
    }
};

// Draws on page 2, then on page 1, which makes two undo records, and deletes page 2 through the
// organiser. The parameter says whether page 2 is on show at that moment or page 1 is; both ways
// must end on page 1 with one record left.
TEST_P(OrganizerDeleteTest, ADeletedPagesUndoRecordsGoWithItAndUndoTouchesNoOtherPage) {
    const bool deleteTheShownPage = GetParam();
    Await(GrowTo(3));
    Idle();
    Show(2);
    DrawStroke();
    // Pages are remembered by id, because indexes shift: once page 2 is gone, the third page
    // stands at index 1.
    const QString deleted = page->CurrentPage->Id;
    Show(1);
    DrawStroke();
    const QString first = page->CurrentPage->Id;
    const QString third = Book()->Pages[2]->Id;
    if (deleteTheShownPage)
        Show(2);
    ASSERT_EQ(page->Recorder->UndoCount(), 2);
    // A page's files lie in a folder named by its id inside the work book folder. The folder must
    // exist now, or its absence after the deletion would prove nothing.
    const QString folder = Await(DrawingPersistence::GetWorkBookFolder()).Path() + QStringLiteral("/") + deleted;
    ASSERT_TRUE(QFileInfo(folder).isDir());

    // The organiser is given the main page's own deletion, so the undo records and the shown page
    // are dealt with along with the book.
    OrganizerHost host([mainPage = page](QString pageId) { return mainPage->DeleteBookPage(std::move(pageId)); });
    host.RightClick(host.PageCentre(1));
    ASSERT_EQ(host.organizer->ContextMenuPage()->Id, deleted);
    host.organizer->DeletePageItem->trigger();
    host.organizer->PageContextMenu->hide();
    // The deletion runs on after trigger() returns, so the test waits for the page count before it
    // looks at anything else.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Book()->Pages.Count() == 2; }, 10000));
    Idle();

    EXPECT_EQ(page->Recorder->UndoCount(), 1) << "the deleted page's record is gone";
    EXPECT_FALSE(QFileInfo::exists(folder));
    ExpectConsistent();
    EXPECT_EQ(page->CurrentPage->Id, first);
    EXPECT_EQ(host.organizer->PageGridView->Count(), 2);

    // Undo reaches the first page's own record, and nothing after it.
    Await(page->PerformUndoRedo(Tools::Undo));
    Idle();
    EXPECT_EQ(page->CurrentPage->Id, first);
    EXPECT_EQ(StrokesOnSurface(), 0);
    EXPECT_EQ(page->Recorder->UndoCount(), 0);
    // With no record left, a second undo must change nothing: page 1 stays on show, the third page
    // has no strokes, and the redo count is still the one from the first undo.
    Await(page->PerformUndoRedo(Tools::Undo));
    Idle();
    EXPECT_EQ(page->CurrentPage->Id, first);
    EXPECT_EQ(Book()->GetPageById(third)->InkStrokes().size(), 0);
    EXPECT_EQ(page->Recorder->RedoCount(), 1);
    ExpectConsistent();

    // The checks so far saw the book in memory; loading it again shows that the stored page list
    // has lost the page too.
    const DrawingBookPtr onDisk = Await(DrawingPersistence::LoadDrawingBook());
    EXPECT_EQ(onDisk->Pages.Count(), 2);
    EXPECT_FALSE(onDisk->GetPageById(deleted));
}

INSTANTIATE_TEST_SUITE_P(Pages, OrganizerDeleteTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ShownPage" : "AnotherPage"); });

} // namespace
} // namespace mq::testing
