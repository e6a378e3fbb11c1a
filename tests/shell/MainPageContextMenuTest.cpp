/*
 * Drives the context menu of the page's image items and the menu that pastes ink, using mouse,
 * finger and pen input sent to the page view. A test first places items through the fixture, which
 * adds the same data to the open book and to the canvas, then enters the image-editing mode and
 * right-clicks or holds at a page position. Entries are chosen by clicking inside the open menu,
 * so a menu has to be open before a choice is made. Results are read from the canvas items, the
 * book's stored data, the selection and the clipboard.
 */
#include "book/ColorUtils.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/LassoSelector.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ink/InkStrokeContainer.h"
#include "platform/ui/PointerRouter.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace mq::testing {
namespace {

// Items placed on the displayed page as a loaded page shows them, the page
// in the image-editing mode, and the context menu opened by real input.
class ImageContextMenuTest : public MainPageTest {
protected:
    // An open popup menu takes the application's mouse and key input, so both menus are closed
    // while the page still exists, ahead of the base teardown. The check on page covers a test
    // that ends without one.
    void TearDown() override {
        if (page) {
            page->ImageEditContextMenu->hide();
            page->InkPasteMenu->hide();
        }
        MainPageTest::TearDown();
    }

    // An item of that kind covering the page rectangle.
    ImageLayerItem* Place(ImageLayerContentType type, QRectF rect, bool pinned = false, bool rotationLocked = false) {
        // Bounds hold only the size, with the corner at 0,0, and the translation holds the
        // position. A 400 x 300 rectangle at 600,300 gets Bounds 0,0,400,300, a translation of
        // 600,300 and a scale centre of 200,150, which is relative to the item and not to the
        // page.
        auto data = std::make_shared<ImageData>();
        // The counter is raised here and read again for Zindex, so the first item is item1 at 41
        // and the second is item2 at 42. Ids stay distinct within a test, and a later item starts
        // above an earlier one.
        data->Id = QStringLiteral("item%1").arg(++_placed);
        data->LayerContentType = type;
        data->Bounds = FloatRect{0, 0, static_cast<float>(rect.width()), static_cast<float>(rect.height())};
        data->TranslateX = rect.x();
        data->TranslateY = rect.y();
        data->ScaleCenterX = 0.5 * rect.width();
        data->ScaleCenterY = 0.5 * rect.height();
        data->Zindex = 40 + _placed;
        data->IsPinned = pinned;
        data->IsRotationDisabled = rotationLocked;
        // Only an image gets a bitmap, and only a note gets text and a colour. An AV item is
        // placed with neither.
        if (type == ImageLayerContentType::Image)
            data->Image = platform::CreateBitmap(static_cast<int>(rect.width()), static_cast<int>(rect.height()),
                                                 QColor(200, 60, 60));
        if (type == ImageLayerContentType::Note) {
            data->NoteText = QStringLiteral("Call Anna");
            data->NoteBackgroundColor = ColorUtils::NoteBackground(QStringLiteral("yellow"));
        }
        // The data goes into the book as well as onto the canvas, because tests look it up by id
        // in both places. The returned item is the one the editor finds under that id.
        Await(LoadedDrawingBook::AddImageDataToActivePage(data));
        page->ImageEditor->AddImageDataToCanvas(data);
        Settle();
        return page->ImageEditor->GetItemById(data->Id);
    }

    // Called after Place in these tests, so the items are already on the canvas when the mode
    // changes.
    void EnterImageEditing() {
        Global::ChangeMajorMode(MajorMode::ImageEditingMode);
        Idle();
    }

    // Takes a position in page units, which At turns into a viewport pixel. The same numbers
    // therefore work for Place and for a click, whatever scale the page is shown at.
    void RightClick(QPointF at) {
        QTest::mouseClick(Viewport(), Qt::RightButton, {}, At(at));
        Settle();
    }

    QMenu* Menu() const { return page->ImageEditContextMenu; }
    QAction* Entry(const char* name) const { return Menu()->findChild<QAction*>(QLatin1String(name)); }

    // The entries the opened menu shows, by name.
    QStringList Shown() const {
        // Reads the top level only: a sub-menu counts as its one entry, such as OrderItem. Sorting
        // makes the comparison independent of the order in the menu.
        QStringList names;
        for (QAction* action : Menu()->actions()) {
            if (action->isVisible() && !action->isSeparator())
                names.append(action->objectName());
        }
        names.sort();
        return names;
    }

    // Chooses an entry as a person does: a click on it in the open menu, or in its open sub-menu.
    void Choose(QMenu* menu, const char* name) {
        // ASSERT macros need a void function and leave only that function when they fail. The
        // visibility check matters because the click is aimed at the entry's place in the menu,
        // which means nothing while the menu is closed.
        QAction* action = menu->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        Idle();
    }

    void ChooseInSubMenu(const char* sub, const char* name) {
        // The sub-menu is opened with popup, which returns at once, where exec would block until a
        // choice was made. Entry geometry is relative to the menu, so the corner is mapped to
        // screen coordinates before the sub-menu is put there.
        QAction* entry = Entry(sub);
        ASSERT_TRUE(entry && entry->menu());
        Menu()->setActiveAction(entry);
        entry->menu()->popup(Menu()->mapToGlobal(Menu()->actionGeometry(entry).topRight()));
        Settle();
        Choose(entry->menu(), name);
    }

    // Items placed so far in this test; the source of both ids and stacking order.
    int _placed = 0;
};

// One row of the visibility table. An item is placed even when hit is false; the click then lands
// beside it.
struct VisibilityCase {
    const char* name;
    // Whether an item is under the click, and of what kind and locks.
    bool hit;
    ImageLayerContentType type;
    bool pinned;
    bool rotationLocked;
    QStringList shown;
};

// PrintToStringParamName builds the test's name from this output, so each name must be unique in
// its suite and hold only letters, digits and underscores.
void PrintTo(const VisibilityCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuVisibilityTest : public ImageContextMenuTest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(MenuVisibilityTest, TheMenuShowsWhatFitsTheItemUnderTheRightClick) {
    const VisibilityCase& c = GetParam();
    // The item spans 600 to 1000 across and 300 to 600 down. The click at 800,450 is its centre,
    // and 200,900 lies clear of it on the empty page.
    Place(c.type, {600, 300, 400, 300}, c.pinned, c.rotationLocked);
    EnterImageEditing();
    RightClick(c.hit ? QPointF(800, 450) : QPointF(200, 900));
    ASSERT_TRUE(Menu()->isVisible());
    QStringList expected = c.shown;
    expected.sort();
    EXPECT_EQ(Shown(), expected);
    // The right click also selects: the item under it becomes the selected image, and a click on
    // the empty page leaves none selected.
    EXPECT_EQ(page->ImageEditor->SelectedImage != nullptr, c.hit);
}

// What the menu shows for an item of whatever kind and lock state in the table below. The rows add
// their colour and lock entries to it.
const QStringList ItemEntries{"CutItem", "CopyItem", "PasteItem", "DuplicateItem", "DeleteItem", "OrderItem"};

// A pinned item offers UnLockItem and neither rotation entry, even when its rotation is locked
// too, as the last row shows. An item that is not pinned offers LockItem and one of the two
// rotation entries, chosen by its rotation lock.
INSTANTIATE_TEST_SUITE_P(
    ContextMenu, MenuVisibilityTest,
    ::testing::Values(
        VisibilityCase{"EmptyPageAreaShowsOnlyPaste", false, ImageLayerContentType::Image, false, false, {"PasteItem"}},
        VisibilityCase{"APinnedNoteShowsColourAndUnlockButNoRotation", true, ImageLayerContentType::Note, true, false,
                       ItemEntries + QStringList{"NoteColorItem", "UnLockItem"}},
        VisibilityCase{"AnUnlockedImageShowsBothLocks", true, ImageLayerContentType::Image, false, false,
                       ItemEntries + QStringList{"LockItem", "LockRotateItem"}},
        VisibilityCase{"ARotationLockedImageShowsUnlockRotation", true, ImageLayerContentType::Image, false, true,
                       ItemEntries + QStringList{"LockItem", "UnLockRotateItem"}},
        VisibilityCase{"APinnedRotationLockedMediaItemShowsNoRotationEntry", true, ImageLayerContentType::AV, true,
                       true, ItemEntries + QStringList{"UnLockItem"}}),
    ::testing::PrintToStringParamName());

TEST_F(ImageContextMenuTest, ThePinkColourEntryGivesTheNoteThePinkBackground) {
    // Place makes notes yellow, so finding pink afterwards proves a change. The colour is checked
    // on the canvas item and again in the book's data for the same id.
    ImageLayerItem* note = Place(ImageLayerContentType::Note, {600, 300, 250, 250});
    EnterImageEditing();
    RightClick({700, 400});
    ChooseInSubMenu("NoteColorItem", "pinkNote");
    EXPECT_EQ(note->MyData->NoteBackgroundColor, ColorUtils::NoteBackground(QStringLiteral("pink")));
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(note->Id())->NoteBackgroundColor,
              ColorUtils::NoteBackground(QStringLiteral("pink")));
}

// One kind of item to duplicate; the kind is also what the copy must have.
struct DuplicateCase {
    const char* name;
    ImageLayerContentType type;
};

void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemDuplicateTest : public ImageContextMenuTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(ItemDuplicateTest, DuplicateMakesAnOffsetCopyOfTheSameKind) {
    ImageLayerItem* original = Place(GetParam().type, {600, 300, 300, 200});
    // Taken before the menu is used, as the reference for the offset: an original at 600,300 must
    // give a copy at 700,400.
    const QRectF before = ImageEditor::GetVisualBounds(original);
    EnterImageEditing();
    RightClick({700, 400});
    Choose(Menu(), "DuplicateItem");
    // The copy may arrive after the click has returned, so the test waits for a second item.
    // Without the ASSERT, last() could return the original and the checks below would compare it
    // with itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->ImageEditor->GetAllCanvasImages().size() == 2; }, 5000));
    Idle();
    ImageLayerItem* copy = page->ImageEditor->GetAllCanvasImages().last();
    EXPECT_NE(copy->Id(), original->Id());
    EXPECT_EQ(copy->MyData->LayerContentType, GetParam().type);
    EXPECT_EQ(ImageEditor::GetVisualBounds(copy).topLeft(), before.topLeft() + QPointF(100, 100));
    // The right click had selected the original; duplicating leaves nothing selected.
    EXPECT_EQ(page->ImageEditor->SelectedImage, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ContextMenu, ItemDuplicateTest,
                         ::testing::Values(DuplicateCase{"Image", ImageLayerContentType::Image},
                                           DuplicateCase{"Note", ImageLayerContentType::Note},
                                           DuplicateCase{"Media", ImageLayerContentType::AV}),
                         ::testing::PrintToStringParamName());

// One run through several entries, where each step builds on the last: the second item is deleted
// first, so that the cut then empties the page and a single item at the end can only come from the
// paste.
TEST_F(ImageContextMenuTest, DeleteCutAndTheLocksActOnTheItemUnderTheClick) {
    ImageLayerItem* kept = Place(ImageLayerContentType::Image, {100, 100, 300, 200});
    Place(ImageLayerContentType::Image, {800, 500, 300, 200});
    EnterImageEditing();

    RightClick({200, 200});
    Choose(Menu(), "LockItem");
    EXPECT_TRUE(LoadedDrawingBook::GetActivePageImageData(kept->Id())->IsPinned);
    // Choosing an entry closed the menu, so it is opened again. This time it must offer
    // UnLockItem, because the item is now pinned.
    RightClick({200, 200});
    EXPECT_TRUE(Entry("UnLockItem")->isVisible());
    Choose(Menu(), "UnLockItem");
    EXPECT_FALSE(LoadedDrawingBook::GetActivePageImageData(kept->Id())->IsPinned);

    // 900,600 lies in the second item only, which spans 800 to 1100 across and 500 to 700 down.
    // The first item must survive as the same object.
    RightClick({900, 600});
    Choose(Menu(), "DeleteItem");
    EXPECT_EQ(page->ImageEditor->GetAllCanvasImages().size(), 1);
    EXPECT_EQ(page->ImageEditor->GetAllCanvasImages().first(), kept);

    RightClick({200, 200});
    Choose(Menu(), "CutItem");
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->ImageEditor->GetAllCanvasImages().isEmpty(); }, 5000));
    // What was cut comes back with the menu's paste, once its picture is on the clipboard.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasFormat(QStringLiteral("image/png"));
        },
        5000));
    // An empty spot, where the menu still offers PasteItem.
    RightClick({200, 900});
    Choose(Menu(), "PasteItem");
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->ImageEditor->GetAllCanvasImages().size() == 1; }, 5000));
}

TEST_F(ImageContextMenuTest, BringToFrontRaisesTheItemUnderTheClickAboveTheOthers) {
    ImageLayerItem* below = Place(ImageLayerContentType::Image, {600, 300, 400, 300});
    ImageLayerItem* above = Place(ImageLayerContentType::Image, {700, 350, 400, 300});
    EnterImageEditing();
    // The items overlap from 700,350 on. 650,320 is left of and above that corner, so it hits only
    // the lower item, and the ASSERT confirms this before the order is changed.
    RightClick({650, 320});
    ASSERT_EQ(page->ImageEditor->SelectedImage, below);
    ChooseInSubMenu("OrderItem", "BringToFrontItem");
    EXPECT_GT(below->ZIndex(), above->ZIndex());
}

// --- Holding and finger taps ---

struct HoldCase {
    const char* name;
    Device device;
    // The contact moves away after the menu opened (the hold is cancelled) or lifts where it was.
    bool movesAway;
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemHoldTest : public ImageContextMenuTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(ItemHoldTest, AHoldOpensTheMenuOnceAtItsStart) {
    Place(ImageLayerContentType::Image, {600, 300, 400, 300});
    EnterImageEditing();
    // Counts openings by signal rather than by visibility, so an opening that is closed again at
    // once is still noticed.
    int opened = 0;
    QObject::connect(Menu(), &QMenu::aboutToShow, page, [&opened] { ++opened; });
    const HoldCase& c = GetParam();
    SendContact(Viewport(), c.device, Step::Press, At({800, 450}));
    // Waiting runs the event loop while the contact stays down. Three hold times leave room for a
    // slow machine, and the menu must open before the contact is released.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened > 0; }, 3 * platform::PointerRouter::HoldTime));
    EXPECT_EQ(opened, 1);
    EXPECT_NE(page->ImageEditor->SelectedImage, nullptr);
    // Closed, so only a second opening would show it again.
    Menu()->hide();
    if (c.movesAway)
        SendContact(Viewport(), c.device, Step::Move, At({1200, 800}));
    // The contact ends where it last was: at 1200,800, outside the item, after a move, or else at
    // the press point.
    SendContact(Viewport(), c.device, Step::Release, At(c.movesAway ? QPointF(1200, 800) : QPointF(800, 450)));
    Settle();
    // Neither the hold's completion or cancellation nor the right tap that ends it opens it again.
    EXPECT_EQ(opened, 1);
}

INSTANTIATE_TEST_SUITE_P(ContextMenu, ItemHoldTest,
                         ::testing::Values(HoldCase{"FingerLifted", Device::Touch, false},
                                           HoldCase{"FingerMovedAway", Device::Touch, true},
                                           HoldCase{"PenLifted", Device::Pen, false},
                                           HoldCase{"PenMovedAway", Device::Pen, true}),
                         ::testing::PrintToStringParamName());

TEST_F(ImageContextMenuTest, AFingersRightTapOnTheImageCanvasOpensNothing) {
    Place(ImageLayerContentType::Image, {600, 300, 400, 300});
    EnterImageEditing();
    // The handler is called directly with a touch pointer, so no press or hold comes first that
    // could open the menu by itself.
    platform::PointerRoutedEventArgs tap(platform::PointerInput{}, View(), page->myImageCanvas);
    tap.Pointer.PointerDeviceType = platform::PointerDeviceType::Touch;
    page->myImageCanvas_RightTapped(tap);
    Settle();
    EXPECT_FALSE(Menu()->isVisible());
    // The mouse's right tap there does.
    RightClick({800, 450});
    EXPECT_TRUE(Menu()->isVisible());
}

// --- The ink paste menu ---

TEST_F(ImageContextMenuTest, AHoldInTheLassoModeOffersToPasteInkThere) {
    platform::InkStrokeContainer ink;
    ink.AddStroke(platform::InkStrokeBuilder().CreateStroke({{100, 100}, {200, 150}, {300, 200}}));
    // Only selected strokes are copied. The vertical line at x 200 crosses the stroke near its
    // middle point, 200,150, and so selects it.
    ink.SelectWithLine({200, 0}, {200, 400});
    ASSERT_FALSE(ink.CopySelectedToClipboard().isEmpty());
    Global::ChangeMajorMode(MajorMode::LassoMode);
    Idle();
    ASSERT_TRUE(page->LassoSelector->IsActive);

    SendContact(Viewport(), Device::Touch, Step::Press, At({500, 600}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->InkPasteMenu->isVisible(); }, 3 * platform::PointerRouter::HoldTime));
    SendContact(Viewport(), Device::Touch, Step::Release, At({500, 600}));
    Settle();
    // One page unit of tolerance, because At yields whole viewport pixels, which are coarser than
    // page units when the page is shown reduced.
    EXPECT_NEAR(page->PastePoint.x(), 500, 1);
    EXPECT_NEAR(page->PastePoint.y(), 600, 1);
    page->InkPasteMenu->findChild<QAction*>(QStringLiteral("SelectPasteItem"))->trigger();
    Idle();
    ASSERT_EQ(StrokesOnSurface(), 1);
    // The stroke's bounds began at 100,100, so pasting at 500,600 has to move it by 400,500. The
    // lasso mode stays on afterwards.
    const QRectF bounds = page->RenderManager->InkContainer.GetStrokes().first()->BoundingRect();
    EXPECT_NEAR(bounds.left(), 500, 1);
    EXPECT_NEAR(bounds.top(), 600, 1);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::LassoMode);
}

TEST_F(ImageContextMenuTest, TheInkPasteItemDoesNothingWithoutInkOnTheClipboard) {
    // Replaces whatever the clipboard held with plain text. The handler is then called without its
    // menu, with the paste point set by hand, and must add neither strokes nor image items.
    QGuiApplication::clipboard()->setText(QStringLiteral("only words"));
    page->PastePoint = QPointF(500, 600);
    page->SelectPasteItem_Click();
    Idle();
    EXPECT_EQ(StrokesOnSurface(), 0);
    EXPECT_TRUE(page->ImageEditor->GetAllCanvasImages().isEmpty());
}

} // namespace
} // namespace mq::testing
