/*
 * Works the main page the way a user does, by keys, buttons and pen, and checks turning, saving,
 * undoing, backgrounds and deletion of pages. The fixture grows the book to a wanted size and
 * shows a page by number. Tests then compare the page on display, the book in memory and a book
 * loaded afresh from the working folder, which is what a restart would find. Pending work has to
 * be let run through Idle before the files are read, and some tests start two tasks before
 * awaiting either to check their order.
 */
#include "book/DrawingBookData.h"
#include "platform/storage/StorageItems.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/BackGroundSelector.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Toolbar/ToolbarControl.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mq::testing {
namespace {

// Has the full page size, so it can stand for a page background without scaling.
QImage Filled(QColor color) {
    QImage image(Global::PageWidth, Global::PageHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Looks at the centre pixel alone and allows each channel to be off by up to 7: for red 255, a
// value of 248 passes and 247 does not. A null image has no colour, so a negative check also
// passes when there is no image.
bool IsColor(const QImage& image, QColor color) {
    if (image.isNull())
        return false;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(centre.red() - color.red()) < 8 && std::abs(centre.green() - color.green()) < 8 &&
           std::abs(centre.blue() - color.blue()) < 8;
}

class MainPagePagesTest : public MainPageTest {
protected:
    // The immutable flags are removed before the base class tears down, because pinned files and
    // the folders around them cannot be deleted until then. The dialog hook captures the fixture
    // and must not outlive it.
    void TearDown() override {
        for (const QString& path : _pinned)
            SetImmutable(path, false);
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        MainPageTest::TearDown();
    }

    // Reads the global on each call, so it follows the loaded book if that is replaced.
    DrawingBookPtr Book() const { return LoadedDrawingBook::Book; }

    // Pages are added after the last one; the last is shown afterwards.
    void GrowBookTo(int pages) {
        while (Book()->Pages.Count() < pages) {
            // A new page goes in after the shown one, so the last page is shown first. From one
            // page to three this goes to index 0, inserts, goes to index 1 and inserts again. A
            // book that is already large enough is left as it is.
            Await(page->ChangeToPage(Book()->Pages.Count() - 1));
            Await(page->InsertNewPage());
        }
        Idle();
    }

    // Takes the page number as the user sees it, from 1, whereas ChangeToPage counts from 0.
    void Show(int number) {
        Await(page->ChangeToPage(number - 1));
        Idle();
        ExpectConsistent();
    }

    // The page's number counts from 1 and the book's index from 0, hence the + 1. The fatal
    // assertion leaves just this helper, not the calling test.
    void ExpectConsistent() const {
        ASSERT_TRUE(page->CurrentPage);
        EXPECT_EQ(page->CurrentPage, Book()->ActivePage());
        EXPECT_EQ(page->CurrentPageIndex(), Book()->ActivePageIndex() + 1);
        EXPECT_EQ(page->TotalPages(), Book()->Pages.Count());
    }

    static QString WorkBookPath() { return Await(DrawingPersistence::GetWorkBookFolder()).Path(); }
    static QString PageFolder(const QString& pageId) { return WorkBookPath() + QStringLiteral("/") + pageId; }

    // What a restart would find in the working folder.
    DrawingBookPtr BookOnDisk() {
        // Runs first so that the page's outstanding work is done before the folder is read.
        Idle();
        return Await(DrawingPersistence::LoadDrawingBook());
    }

    // Returns -1 when the loaded book has no such page, which keeps a lost page apart from a page
    // without ink.
    int StrokesOnDisk(const QString& pageId) {
        const DrawingBookPtr book = BookOnDisk();
        const DrawingPagePtr found = book->GetPageById(pageId);
        return found ? static_cast<int>(found->InkStrokes().size()) : -1;
    }

    // Draws the same line each time and requires exactly one more stroke, so later counts can rest
    // on it.
    void DrawStroke() {
        const int before = StrokesOnSurface();
        Draw(Device::Pen, {300, 300}, {800, 500});
        Idle();
        ASSERT_EQ(StrokesOnSurface(), before + 1);
    }

    // Key tests depend on real focus: the window must be active before the view can hold it, so
    // both are checked before any key is sent.
    void FocusView() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        View()->setFocus(Qt::OtherFocusReason);
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), View());
    }

    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        Idle();
    }

    // The deletion question, answered; the dialogs asked are kept.
    void AnswerDialogs(std::optional<int> answer) {
        // The answer is captured by value, since the dialog opens long after this function has
        // returned. Dialogs other than the deletion question, such as the failure notice, get 0.
        platform::MessageDialog::SetAnswererForTesting([this, answer](const platform::MessageDialog& dialog) {
            asked.append(dialog.Content);
            commands = dialog.Commands;
            return dialog.Content == QStringLiteral("Do you want to delete this page?") ? answer
                                                                                        : std::optional<int>(0);
        });
    }

    // A file in the folder that not even its owner can remove, so deleting
    // the folder fails part-way; false where the file system does not allow it.
    bool PinFolder(const QString& folder) {
        // True means that a removal was tried and refused, not merely that the flag was set.
        // Setting the flag needs a file system that supports it and a privileged process, so
        // callers must be ready for false.
        const QString path = folder + QStringLiteral("/pinned");
        WriteFile(path, "x");
        if (!SetImmutable(path, true))
            return false;
        // Remembered before the trial removal, so TearDown clears the flag whatever that trial
        // gives.
        _pinned.append(path);
        return !QFile::remove(path);
    }

    // Reads the flags first and changes one bit, which leaves the file's other attributes alone.
    // Opening read-only is enough for these calls, and an immutable file could not be opened for
    // writing when the flag is to be cleared.
    static bool SetImmutable(const QString& path, bool on) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    // Contents of the dialogs in the order they were shown; commands keeps those of the latest
    // one.
    QStringList asked;
    QList<platform::UICommand> commands;

private:
    QStringList _pinned;
};

// Walks from page 1 to 3 and back through several routes: keys, a toolbar request and the buttons
// of both side pickers. At either end a further key press must leave the number unchanged.
TEST_F(MainPagePagesTest, PageKeysAndPageButtonsTurnThePagesAndStopAtTheEnds) {
    GrowBookTo(3);
    Show(1);
    FocusView();

    Key(View(), Qt::Key_PageDown);
    EXPECT_EQ(page->CurrentPageIndex(), 2);
    ExpectConsistent();
    Key(View(), Qt::Key_PageDown);
    EXPECT_EQ(page->CurrentPageIndex(), 3);
    // On the last page the key takes the page over and turns nothing.
    Key(View(), Qt::Key_PageDown);
    EXPECT_EQ(page->CurrentPageIndex(), 3);
    Key(View(), Qt::Key_PageUp);
    EXPECT_EQ(page->CurrentPageIndex(), 2);

    // The toolbar's page requests and the side pickers' page buttons.
    page->MainToolBar_ToolSelected(page->MainToolBar, ToolSelectedEventEventArgs{Tools::PrevPage, true, {}});
    Idle();
    EXPECT_EQ(page->CurrentPageIndex(), 1);
    Key(View(), Qt::Key_PageUp);
    EXPECT_EQ(page->CurrentPageIndex(), 1);
    QTest::mouseClick(page->ColorPickerRight->NextPageButton(), Qt::LeftButton);
    Idle();
    EXPECT_EQ(page->CurrentPageIndex(), 2);
    QTest::mouseClick(page->ColorPickerLeft->PrevPageButton(), Qt::LeftButton);
    Idle();
    EXPECT_EQ(page->CurrentPageIndex(), 1);
    ExpectConsistent();
}

// Numbers count from 1. backEnabled and onEnabled say whether a page exists before and after the
// shown one.
struct ButtonCase {
    int pages;
    int shown;
    bool backEnabled;
    bool onEnabled;
};

class PageButtonStateTest : public MainPagePagesTest, public ::testing::WithParamInterface<ButtonCase> {};

// Checks the same position on both side pickers and the toolbar, then clicks a back button to see
// that its state matches what it does.
TEST_P(PageButtonStateTest, EveryPageButtonFollowsThePosition) {
    const ButtonCase c = GetParam();
    GrowBookTo(c.pages);
    Show(c.shown);
    for (ColorPicker* picker : {page->ColorPickerLeft, page->ColorPickerRight}) {
        EXPECT_EQ(picker->PrevPageButton()->IsDisabled(), !c.backEnabled) << picker->objectName().toStdString();
        EXPECT_EQ(picker->NextPageButton()->IsDisabled(), !c.onEnabled) << picker->objectName().toStdString();
        EXPECT_FALSE(picker->PrevPageButton()->IsOn());
        EXPECT_FALSE(picker->NextPageButton()->IsOn());
    }
    // The toolbar may not hold this button; the check applies when it does.
    if (ToolbarImageButton* prev = page->MainToolBar->GetButton(Tools::PrevPage)) {
        EXPECT_EQ(prev->IsDisabled(), !c.backEnabled);
    }
    if (ToolbarImageButton* next = page->MainToolBar->GetButton(Tools::NextPage)) {
        EXPECT_EQ(next->IsDisabled(), !c.onEnabled);
    }

    // A disabled button turns no page.
    QTest::mouseClick(page->ColorPickerLeft->PrevPageButton(), Qt::LeftButton);
    Idle();
    // On page 2 of 3 the click leads to page 1, while on page 1 it must stay at 1.
    EXPECT_EQ(page->CurrentPageIndex(), c.backEnabled ? c.shown - 1 : c.shown);
}

INSTANTIATE_TEST_SUITE_P(Positions, PageButtonStateTest,
                         ::testing::Values(ButtonCase{1, 1, false, false}, ButtonCase{3, 1, false, true},
                                           ButtonCase{3, 2, true, true}, ButtonCase{3, 3, true, false}));

// Two occasions write ink: turning the page writes the page being left, and SaveCanvasState writes
// the page still shown. Counting strokes in a freshly loaded book tells them apart from ink that
// is merely in memory.
TEST_F(MainPagePagesTest, InkDrawnWithThePenIsInThePageFileAfterTurningAndAfterSuspension) {
    GrowBookTo(2);
    Show(1);
    const QString first = page->CurrentPage->Id;
    DrawStroke();
    FocusView();
    Key(View(), Qt::Key_PageDown);
    ASSERT_EQ(page->CurrentPageIndex(), 2);
    // The second page is empty, so a stroke still visible here would have been carried over from
    // the first.
    EXPECT_EQ(StrokesOnSurface(), 0);
    EXPECT_EQ(StrokesOnDisk(first), 1);

    // The displayed page is written by the suspension save alone.
    const QString second = page->CurrentPage->Id;
    DrawStroke();
    DrawStroke();
    Await(page->SaveCanvasState());
    EXPECT_EQ(StrokesOnDisk(second), 2);
    EXPECT_EQ(StrokesOnDisk(first), 1);
}

TEST_F(MainPagePagesTest, SuspensionCompletesAndWritesTheBookRecordWhenAPageWriteFails) {
    const QString pageId = page->CurrentPage->Id;
    Idle();
    // The page's folder cannot be opened: a file stands where it was.
    ASSERT_TRUE(QDir(PageFolder(pageId)).removeRecursively());
    // A plain file under the folder's name makes writing the page fail whatever the user's rights.
    WriteFile(PageFolder(pageId), "not a folder");
    const QString record = WorkBookPath() + QStringLiteral("/") + DrawingPersistence::DrawingBookDataFileName;
    // Removed beforehand, so its presence after the save proves that it was written despite the
    // failed page.
    ASSERT_TRUE(QFile::remove(record));

    EXPECT_NO_THROW(Await(page->SaveCanvasState()));
    Idle();
    EXPECT_TRUE(QFileInfo::exists(record));
}

// The page shown when undoing, and whether items are being edited (then each
// page change waits for the item record's write).
class UndoAcrossPagesTest : public MainPagePagesTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// The strokes are recorded on page 1, then on page 2. The first undo has to act on page 2 and the
// second on page 1, whichever page is shown. Had both used the page current at their start, one
// stroke would be left behind.
TEST_P(UndoAcrossPagesTest, TwoQuickUndosEachReachTheirOwnPage) {
    GrowBookTo(3);
    Show(1);
    const QString first = page->CurrentPage->Id;
    DrawStroke();
    Show(2);
    const QString second = page->CurrentPage->Id;
    DrawStroke();
    const QString third = Book()->Pages[2]->Id;
    Show(std::get<0>(GetParam()));
    if (std::get<1>(GetParam())) {
        Global::ChangeMajorMode(MajorMode::ImageEditingMode);
        Settle();
    }
    ASSERT_EQ(page->Recorder->UndoCount(), 2);

    // Both started before either has run.
    QCoro::Task<void> one = page->PerformUndoRedo(Tools::Undo);
    QCoro::Task<void> two = page->PerformUndoRedo(Tools::Undo);
    // Both tasks already exist at this point, so the second has to queue behind the first while
    // that one may still be changing the page.
    Await(std::move(one));
    Await(std::move(two));
    Idle();

    EXPECT_EQ(Book()->GetPageById(first)->InkStrokes().size(), 0);
    EXPECT_EQ(Book()->GetPageById(second)->InkStrokes().size(), 0);
    EXPECT_EQ(Book()->GetPageById(third)->InkStrokes().size(), 0);
    // The last undone record belongs to page 1, so that page is left on display.
    EXPECT_EQ(page->CurrentPage->Id, first);
    EXPECT_EQ(StrokesOnSurface(), 0);
    EXPECT_EQ(page->Recorder->UndoCount(), 0);
    EXPECT_EQ(page->Recorder->RedoCount(), 2);
    EXPECT_EQ(StrokesOnDisk(second), 0);
    ExpectConsistent();

    // Redo brings the strokes back, each on its page, newest undo first.
    Await(page->PerformUndoRedo(Tools::Redo));
    Await(page->PerformUndoRedo(Tools::Redo));
    Idle();
    EXPECT_EQ(Book()->GetPageById(first)->InkStrokes().size(), 1);
    EXPECT_EQ(Book()->GetPageById(second)->InkStrokes().size(), 1);
    // Redo runs forward again, page 1 and then page 2, and so ends on the second page.
    EXPECT_EQ(page->CurrentPage->Id, second);
    EXPECT_EQ(StrokesOnSurface(), 1);
}

// Three shown pages, each with and without item editing, make six cases.
INSTANTIATE_TEST_SUITE_P(ShownPage, UndoAcrossPagesTest,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Bool()));

TEST_F(MainPagePagesTest, UndoOfARecordWhosePageIsGoneChangesNoPage) {
    DrawStroke();
    const QString pageId = page->CurrentPage->Id;
    // A record naming a page the book does not hold.
    page->Recorder->RecordState(std::make_shared<BackgroundRecord>(QStringLiteral("gone"), Filled(Qt::red)),
                                StateRecordType::Undo);
    // Takes the foreign record, the newest in the history. It must be used up without painting the
    // shown page red, so that the stroke below it can be reached.
    Await(page->PerformUndoRedo(Tools::Undo));
    Idle();
    EXPECT_FALSE(IsColor(page->PageBackgroundImage->Source(), Qt::red));
    EXPECT_EQ(page->CurrentPage->Id, pageId);
    EXPECT_EQ(StrokesOnSurface(), 1);
    // The next undo reaches the page's own record.
    Await(page->PerformUndoRedo(Tools::Undo));
    Idle();
    EXPECT_EQ(StrokesOnSurface(), 0);
}

struct KeyCase {
    const char* name;
    bool inTextField;
};

class UndoKeyTest : public MainPagePagesTest, public ::testing::WithParamInterface<KeyCase> {};

// The same key goes to the view or to a text field. In the field it must undo the typing and leave
// the page's stroke in place.
TEST_P(UndoKeyTest, ControlZUndoesOnThePageButNotInATextField) {
    auto* field = new QLineEdit(window.get());
    // The layout puts the field inside the page's window, so both compete for keys within the same
    // window.
    window->layout()->addWidget(field);
    Settle();
    DrawStroke();
    FocusView();
    QWidget* target = View();
    if (GetParam().inTextField) {
        field->setFocus(Qt::OtherFocusReason);
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("abc"));
        target = field;
    }
    Key(target, Qt::Key_Z, Qt::ControlModifier);
    if (GetParam().inTextField) {
        // The stroke drawn earlier is still there, so the page did not take the key as well.
        EXPECT_EQ(StrokesOnSurface(), 1);
        // The field had the key: its own undo took the typing back.
        EXPECT_EQ(field->text(), QString());
    } else {
        EXPECT_EQ(StrokesOnSurface(), 0);
        Key(target, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(StrokesOnSurface(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Focus, UndoKeyTest, ::testing::Values(KeyCase{"Page", false}, KeyCase{"TextField", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The result tells whether the page claims the key. It depends on key and modifier together, and
// claimed keys give true even when there is nothing to undo or no page to turn to.
TEST_F(MainPagePagesTest, OnlyThePageKeysAreUsed) {
    EXPECT_FALSE(page->CoreWindow_KeyDown(Qt::Key_A, Qt::NoModifier));
    EXPECT_FALSE(page->CoreWindow_KeyDown(Qt::Key_Z, Qt::NoModifier));
    EXPECT_FALSE(page->CoreWindow_KeyDown(Qt::Key_V, Qt::NoModifier));
    EXPECT_FALSE(page->CoreWindow_KeyDown(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_TRUE(page->CoreWindow_KeyDown(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(page->CoreWindow_KeyDown(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_TRUE(page->CoreWindow_KeyDown(Qt::Key_V, Qt::ControlModifier));
    EXPECT_TRUE(page->CoreWindow_KeyDown(Qt::Key_PageDown, Qt::NoModifier));
    EXPECT_TRUE(page->CoreWindow_KeyDown(Qt::Key_PageUp, Qt::NoModifier));
    // The accepted keys may have started work, which is given time to finish before the test ends.
    Idle();
}

// Follows a chosen background from the picker to memory, to the image file and on to a page
// inserted later. The book remembers the Id of the page that holds the background.
TEST_F(MainPagePagesTest, AChosenBackgroundIsWrittenAtOnceAndGoesToLaterNewPages) {
    GrowBookTo(5);
    Show(2);
    const QString chosen = page->CurrentPage->Id;
    emit page->BackgroundPicker->UpdatePageBackground(page->BackgroundPicker,
                                                      PageBackgroundImageEvent(Filled(Qt::red)));
    Idle();
    ASSERT_TRUE(Book()->Data->BackGroundImage);
    EXPECT_EQ(*Book()->Data->BackGroundImage, chosen);
    EXPECT_TRUE(IsColor(QImage(PageFolder(chosen) + "/" + DrawingPersistence::BackgroundImageFileName), Qt::red));
    EXPECT_TRUE(IsColor(page->CurrentPage->SavedBackgroundImage, Qt::red));
    EXPECT_FALSE(page->CurrentPage->Thumbnail().isNull());

    // Page 3 is shown, not the red page 2, so the new page must get its colour through the
    // remembered Id and not from its neighbour. It becomes page 4 of 6, index 3.
    Show(3);
    Await(page->InsertNewPage());
    Idle();
    EXPECT_EQ(page->CurrentPageIndex(), 4);
    EXPECT_EQ(page->TotalPages(), 6);
    ExpectConsistent();
    const DrawingPagePtr inserted = page->CurrentPage;
    EXPECT_EQ(Book()->Pages[3], inserted);
    EXPECT_TRUE(IsColor(inserted->BackgroundImage, Qt::red));
    EXPECT_TRUE(IsColor(inserted->SavedBackgroundImage, Qt::red));
    EXPECT_TRUE(IsColor(page->PageBackgroundImage->Source(), Qt::red));
    EXPECT_EQ(StrokesOnSurface(), 0);

    const DrawingBookPtr onDisk = BookOnDisk();
    ASSERT_EQ(onDisk->Pages.Count(), 6);
    EXPECT_EQ(onDisk->Pages[3]->Id, inserted->Id);
    EXPECT_TRUE(IsColor(onDisk->Pages[3]->BackgroundImage, Qt::red));
}

// The image has to be taken when the call is made. The test shows blue and starts a page change
// before awaiting, so a later rendering would store blue, or store it in the second page.
TEST_F(MainPagePagesTest, TheTakeOverRendersAtOnceIntoThePageItBeganOn) {
    GrowBookTo(2);
    Show(1);
    const DrawingPagePtr first = page->CurrentPage;
    const DrawingPagePtr second = Book()->Pages[1];
    page->PageBackgroundImage->SetSource(Filled(Qt::red));

    // A QCoro task runs from the call up to its first suspension, and within that stretch the red
    // image must be captured.
    QCoro::Task<void> takeOver = page->SaveCurrentPage(PageSaveTarget::Background);
    // What is shown changes before the take-over has finished.
    page->PageBackgroundImage->SetSource(Filled(Qt::blue));
    QCoro::Task<void> change = page->ChangeToPage(1);
    Await(std::move(takeOver));
    Await(std::move(change));
    Idle();

    EXPECT_EQ(page->CurrentPage, second);
    EXPECT_TRUE(IsColor(first->SavedBackgroundImage, Qt::red));
    // Checked against both colours, since a take-over that followed the current page would write
    // into this one.
    EXPECT_FALSE(IsColor(second->SavedBackgroundImage, Qt::red));
    EXPECT_FALSE(IsColor(second->SavedBackgroundImage, Qt::blue));
}

class UnchangedThumbnailTest : public MainPagePagesTest, public ::testing::WithParamInterface<PageSaveTarget> {};

// The marker is an image the page would not produce itself, so any new rendering of the thumbnail
// replaces it visibly. The first half has nothing to take over; the second has a stroke that one
// target takes and the other ignores.
TEST_P(UnchangedThumbnailTest, NothingTakenOverLeavesTheThumbnail) {
    Idle();
    const QImage marker = Filled(Qt::magenta).scaled(48, 27);
    page->CurrentPage->SetThumbnail(marker);
    const QImage savedBackground = page->CurrentPage->SavedBackgroundImage;
    Await(page->SaveCurrentPage(GetParam()));
    Idle();
    EXPECT_EQ(page->CurrentPage->Thumbnail(), marker);
    // An equal cache key means the very same image data, so even a rewrite with identical pixels
    // would be noticed.
    EXPECT_EQ(page->CurrentPage->SavedBackgroundImage.cacheKey(), savedBackground.cacheKey());

    // Ink drawn is what InkOnly takes over; Images never takes anything.
    DrawStroke();
    page->CurrentPage->SetThumbnail(marker);
    // Empties the page's own list while the surface still shows the stroke. A count of 1
    // afterwards can then come only from taking the ink over again.
    page->CurrentPage->ClearInkStrokes();
    Await(page->SaveCurrentPage(GetParam()));
    Idle();
    const bool inkTaken = GetParam() == PageSaveTarget::InkOnly;
    EXPECT_EQ(page->CurrentPage->InkStrokes().size(), inkTaken ? 1 : 0);
    EXPECT_EQ(page->CurrentPage->Thumbnail() == marker, !inkTaken);
}

INSTANTIATE_TEST_SUITE_P(Targets, UnchangedThumbnailTest,
                         ::testing::Values(PageSaveTarget::Images, PageSaveTarget::InkOnly));

// All positions count from 1. shownAfter is the number displayed once the page is gone;
// imageEditing repeats a case with items being edited.
struct DeleteCase {
    const char* name;
    int pages;
    int deleted;
    int shownAfter;
    bool imageEditing;
};

class DeletePageTest : public MainPagePagesTest, public ::testing::WithParamInterface<DeleteCase> {};

// After a deletion the previous page is shown, or the new first page if the first was deleted:
// from three pages, deleting 3 shows 2, deleting 2 shows 1, and deleting 1 shows 1.
TEST_P(DeletePageTest, YesDeletesTheShownPageAndShowsItsNeighbour) {
    const DeleteCase c = GetParam();
    GrowBookTo(c.pages);
    Show(c.deleted);
    DrawStroke();
    const QString deleted = page->CurrentPage->Id;
    ASSERT_TRUE(QFileInfo(PageFolder(deleted)).isDir());
    // The remaining Ids in book order, gathered before the deletion, to be compared with the order
    // found on disk.
    QStringList expected;
    for (const DrawingPagePtr& p : Book()->Pages)
        if (p->Id != deleted)
            expected.append(p->Id);
    if (c.imageEditing) {
        Global::ChangeMajorMode(MajorMode::ImageEditingMode);
        Settle();
    }
    AnswerDialogs(0);

    Await(page->DeletePageButton_OnOnAction(page->DeletePageButton, ButtonActionEventArgs{}));
    Idle();

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(commands, (QList<platform::UICommand>{{QStringLiteral("Yes"), 0}, {QStringLiteral("No"), 1}}));
    ExpectConsistent();
    EXPECT_EQ(page->CurrentPageIndex(), c.shownAfter);
    // A book keeps at least one page: three become two, but one stays one, because a fresh page
    // takes the place of the deleted one.
    EXPECT_EQ(page->TotalPages(), std::max(1, c.pages - 1));
    EXPECT_NE(page->CurrentPage->Id, deleted);
    EXPECT_EQ(StrokesOnSurface(), 0);
    // The stroke's record belonged to the deleted page and must go with it.
    EXPECT_EQ(page->Recorder->UndoCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(PageFolder(deleted)));

    const DrawingBookPtr onDisk = BookOnDisk();
    QStringList ids;
    for (const DrawingPagePtr& p : onDisk->Pages)
        ids.append(p->Id);
    // The replacement page has an Id that cannot be known in advance, so it is compared with the
    // page shown.
    if (c.pages == 1) {
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(ids[0], page->CurrentPage->Id);
    } else {
        EXPECT_EQ(ids, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, DeletePageTest,
                         ::testing::Values(DeleteCase{"First", 3, 1, 1, false}, DeleteCase{"Middle", 3, 2, 1, false},
                                           DeleteCase{"Last", 3, 3, 2, false}, DeleteCase{"Only", 1, 1, 1, false},
                                           DeleteCase{"LastWhileEditingItems", 3, 3, 2, true},
                                           DeleteCase{"OnlyWhileEditingItems", 1, 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class KeepPageTest : public MainPagePagesTest, public ::testing::WithParamInterface<std::optional<int>> {};

// Covers the answer No and a dialog closed without an answer. The list of questions also shows
// that no failure notice followed.
TEST_P(KeepPageTest, AnythingButYesKeepsThePage) {
    GrowBookTo(2);
    Show(2);
    const QString shown = page->CurrentPage->Id;
    AnswerDialogs(GetParam());
    Await(page->DeletePageButton_OnOnAction(page->DeletePageButton, ButtonActionEventArgs{}));
    Idle();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Do you want to delete this page?")});
    EXPECT_EQ(Book()->Pages.Count(), 2);
    EXPECT_EQ(page->CurrentPage->Id, shown);
    EXPECT_TRUE(QFileInfo::exists(PageFolder(shown)));
}

// The generator tests whether the optional holds a value, so 1 is named "No" and the empty one
// "Dismissed".
INSTANTIATE_TEST_SUITE_P(Answers, KeepPageTest, ::testing::Values(std::optional<int>(1), std::nullopt),
                         [](const auto& info) { return std::string(info.param ? "No" : "Dismissed"); });

class FailedDeletionTest : public MainPagePagesTest, public ::testing::WithParamInterface<int> {};

// A pinned file makes removing the folder fail after the user has said Yes. The page must still
// leave the book and the record on disk, another page must be shown, and the user must be told.
TEST_P(FailedDeletionTest, AFailedDeletionStillShowsAPageWritesTheRecordAndSaysSo) {
    const int pages = GetParam();
    GrowBookTo(pages);
    Show(pages == 1 ? 1 : 2);
    const QString deleted = page->CurrentPage->Id;
    // The case cannot be produced without a file that resists removal, so the test is skipped
    // there instead of failing.
    if (!PinFolder(PageFolder(deleted)))
        GTEST_SKIP() << "this file system lets every file be removed";
    AnswerDialogs(0);

    Await(page->DeletePageButton_OnOnAction(page->DeletePageButton, ButtonActionEventArgs{}));
    Idle();

    ExpectConsistent();
    EXPECT_NE(page->CurrentPage->Id, deleted);
    EXPECT_EQ(page->TotalPages(), std::max(1, pages - 1));
    // The deletion question comes first and the notice second.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QStringLiteral("The page could not be deleted completely."));

    // The folder may still hold the pinned file, yet the loaded book must not bring the deleted
    // page back.
    const DrawingBookPtr onDisk = BookOnDisk();
    EXPECT_EQ(onDisk->Pages.Count(), Book()->Pages.Count());
    EXPECT_FALSE(onDisk->GetPageById(deleted));
    EXPECT_TRUE(onDisk->GetPageById(page->CurrentPage->Id));
}

// With one page a replacement has to be created, with three a neighbour is shown; both paths must
// survive the failure.
INSTANTIATE_TEST_SUITE_P(BookSizes, FailedDeletionTest, ::testing::Values(1, 3));

} // namespace
} // namespace mq::testing
