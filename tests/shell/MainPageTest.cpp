/*
 * Runs a whole main page in a window and drives it with synthetic pen, mouse, touch and key input
 * or by calling its handlers, then checks the ink on the surface, the state of tools and buttons,
 * the global settings and the files written. The fixtures derived here override
 * PrepareWorkingFolder() and ChooseDevices() to set the book and the devices the page starts with,
 * and the parameterized tests run one body over a table of cases. The current mode, the devices
 * and the loaded book are global state, so a step in a test builds on what the steps before it
 * left. Much of the page's work goes on after the call that starts it, which is why Idle(),
 * Settle() or Await() stands between an action and its checks.
 */
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/InkPenTool.h"
#include "canvas/Tools/LassoSelector.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/FileSavePicker.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/ImageMenuContent.h"
#include "shell/Controls/PenAndColorSelector.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Toolbar/ToolbarControl.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace mq::testing {
namespace {

using platform::CoreInputDeviceTypes;
using platform::PointerDeviceInfo;
using platform::PointerDeviceType;

ToolbarImageButton* Button(MainPage* page, Tools tool) {
    return page->MainToolBar->GetButton(tool);
}

// Sends the events straight to the button, so they arrive even if a popup or another widget lies
// over it; ClickThroughTheWindow() covers the real route. Only events already queued are handled
// here, and callers add Idle() for work that takes longer.
void Click(ToolbarImageButton* button) {
    QTest::mouseMove(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

void ClickColour(ColorPicker* picker, const QString& name) {
    QAbstractButton* button = picker->ColorButton(name);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// Both conditions are needed: in the lasso mode, for one, input is enabled while the lasso and not
// the pen is at work, so enabled input alone does not mean that a stroke leaves ink.
bool Drawing(MainPage* page) {
    const platform::InkPresenter& presenter = page->myInkCanvas->InkPresenter();
    return presenter.IsInputEnabled() &&
           presenter.InputProcessingConfiguration().Mode == platform::InkInputProcessingMode::Inking;
}

TEST_F(MainPageTest, StartsOnAnEmptyWorkingFolderWithOneBlankPageInTheInkingMode) {
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Untitled"));
    EXPECT_EQ(page->CurrentPageIndex(), 1);
    EXPECT_EQ(page->TotalPages(), 1);
    ASSERT_TRUE(page->CurrentPage);
    // The page and LoadedDrawingBook must hold the same book object; with two copies, changes made
    // through one would not be seen through the other.
    EXPECT_EQ(page->DrawingBook, LoadedDrawingBook::Book);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    EXPECT_TRUE(Drawing(page));
    EXPECT_TRUE(page->PointEraser->HandlersAttached);
    EXPECT_TRUE(Button(page, Tools::Pen)->IsOn());
    EXPECT_EQ(page->ColorPickerLeft->CurrentColorName(), QStringLiteral("black"));
    EXPECT_EQ(page->ColorPickerRight->CurrentColorName(), QStringLiteral("black"));
    EXPECT_EQ(page->DrawingTools.size(), 5);
}

TEST_F(MainPageTest, PenMouseAndTouchStrokesStartWithTheirDevicesSize) {
    // Two clearly different sizes, so a stroke that took the other device's size shows. The mouse
    // uses the touch size, which gives 4, 9, 4 for the three strokes below.
    page->InkPenTool->SizeForPen = QSizeF(4, 4);
    page->InkPenTool->SizeForTouch = QSizeF(9, 9);
    // Alternating devices: each stroke takes its own device's size.
    Draw(Device::Pen, {200, 200}, {500, 260});
    Draw(Device::Mouse, {200, 400}, {500, 460});
    Draw(Device::Pen, {200, 600}, {500, 660});
    const QList<platform::InkStrokePtr> strokes = page->RenderManager->InkContainer.GetStrokes();
    ASSERT_EQ(strokes.size(), 3);
    EXPECT_EQ(strokes[0]->DrawingAttributes().Size, QSizeF(4, 4));
    EXPECT_EQ(strokes[1]->DrawingAttributes().Size, QSizeF(9, 9));
    EXPECT_EQ(strokes[2]->DrawingAttributes().Size, QSizeF(4, 4));
}

// A working folder with three pages.
class MainPageOnABookTest : public MainPageTest {
protected:
    // Makes a book of three pages, writes it and then forgets it, so the page under test has to
    // load it from the files.
    void PrepareWorkingFolder() override {
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        Await(LoadedDrawingBook::InsertNewPage(0));
        Await(LoadedDrawingBook::InsertNewPage(1));
        LoadedDrawingBook::Book->SetDrawingBookName(QStringLiteral("Lessons"));
        Await(LoadedDrawingBook::SaveDrawingBook());
        // The queued writes must be done before the book in memory is dropped; otherwise the page
        // could start on a folder that is only partly written.
        Await(DrawingPersistence::Queue().Drain());
        LoadedDrawingBook::ResetForTesting();
    }
};

TEST_F(MainPageOnABookTest, StartsOnAnExistingWorkingFolderAtItsFirstPage) {
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Lessons"));
    EXPECT_EQ(page->TotalPages(), 3);
    EXPECT_EQ(page->CurrentPageIndex(), 1);
    ASSERT_TRUE(page->CurrentPage);
    // The name and the count could be right with the wrong page on display, so the Id is compared
    // with that of the first page.
    EXPECT_EQ(page->CurrentPage->Id, LoadedDrawingBook::GetPageId(0));
}

// --- Devices ---

struct DeviceCase {
    const char* name;
    // The devices reported besides the mouse, which ChooseDevices() puts into the list in every
    // case.
    QList<PointerDeviceType> devices;
    // The value TouchDrawingEnabled has before the page loads.
    bool touchDrawingSetting;
    DrawingDevices expected;
    // The devices whose input the ink canvas accepts. This can be wider than the expected drawing
    // devices: a pen alone still leaves touch accepted while touch drawing is on.
    CoreInputDeviceTypes presenterTypes;
    InkingSubMode subMode;
    bool touchDrawingButton;
    bool imageEditorButton;
    // Whether a finger leaves ink in the end, checked with a real stroke and not just from the
    // settings.
    bool touchDraws;
};

class MainPageDevicesTest : public MainPageTest, public ::testing::WithParamInterface<DeviceCase> {
protected:
    // Replaces the list of the machine running the test, so the outcome does not depend on its
    // hardware. An empty case still has the mouse, and the page then takes the pen as its drawing
    // device.
    void ChooseDevices() override {
        QList<PointerDeviceInfo> devices{{PointerDeviceType::Mouse, QStringLiteral("mouse")}};
        for (PointerDeviceType type : GetParam().devices)
            devices.append({type, QStringLiteral("device")});
        platform::SetPointerDevicesForTesting(devices);
        Global::TouchDrawingEnabled = GetParam().touchDrawingSetting;
    }
};

TEST_P(MainPageDevicesTest, TheDevicesFoundDecideWhoDrawsAndWhichButtonsShow) {
    const DeviceCase& c = GetParam();
    EXPECT_EQ(Global::DrawingDevices, c.expected);
    // The pen tool keeps its own value, which has to agree with the global one.
    EXPECT_EQ(page->InkPenTool->DrawingDevices, c.expected);
    EXPECT_EQ(page->HasPenAndTouch, c.expected == DrawingDevices::PenAndTouch);
    // isHidden() tells whether the item itself was hidden; isVisible() would also be false just
    // because the menu around it is closed.
    EXPECT_EQ(!page->TouchDrawingItem->isHidden(), c.expected == DrawingDevices::PenAndTouch);
    EXPECT_EQ(page->TouchDrawingMenuContent->MenuText(),
              c.touchDrawingSetting ? QStringLiteral("Touch Drawing: ON") : QStringLiteral("Touch Drawing: OFF"));
    EXPECT_EQ(page->myInkCanvas->InkPresenter().InputDeviceTypes(), c.presenterTypes);
    EXPECT_EQ(Global::InkingSubMode, c.subMode);
    // isVisibleTo() asks whether the button would show if the toolbar did, so the answer does not
    // depend on the state of the window.
    EXPECT_EQ(Button(page, Tools::TouchDrawing)->isVisibleTo(page->MainToolBar), c.touchDrawingButton);
    EXPECT_EQ(Button(page, Tools::ImageEditorMode)->isVisibleTo(page->MainToolBar), c.imageEditorButton);
    // A finger stroke inks only where touch draws.
    Draw(Device::Touch, {300, 300}, {800, 400});
    EXPECT_EQ(StrokesOnSurface(), c.touchDraws ? 1 : 0);
    // The pen draws in every case, so the count rises by one: from 1 to 2 where the finger drew,
    // from 0 to 1 where it did not.
    Draw(Device::Pen, {300, 600}, {800, 700});
    EXPECT_EQ(StrokesOnSurface(), c.touchDraws ? 2 : 1);
}

// What is left for the ink canvas when touch drawing is off; the last case of the table expects
// it.
constexpr auto PenMouse = CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse;
constexpr auto AllTypes = CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Mouse | CoreInputDeviceTypes::Touch;

// The values stand in the order of DeviceCase's fields. The last two cases differ in the
// touch-drawing setting alone: switching it off takes touch from the canvas and hides the image
// editor button, while the touch drawing button stays so that it can be switched on again.
INSTANTIATE_TEST_SUITE_P(
    Devices, MainPageDevicesTest,
    ::testing::Values(
        // The touch-drawing setting that ends the loading lets every device
        // draw, so a touch screen the system does not report still draws.
        DeviceCase{"Neither", {}, true, DrawingDevices::Pen, AllTypes, InkingSubMode::AllDevices, false, true, true},
        DeviceCase{"PenOnly",
                   {PointerDeviceType::Pen},
                   true,
                   DrawingDevices::Pen,
                   AllTypes,
                   InkingSubMode::AllDevices,
                   false,
                   true,
                   true},
        DeviceCase{"TouchOnly",
                   {PointerDeviceType::Touch},
                   true,
                   DrawingDevices::Touch,
                   AllTypes,
                   InkingSubMode::AllDevices,
                   false,
                   true,
                   true},
        DeviceCase{"PenAndTouchDrawingOn",
                   {PointerDeviceType::Pen, PointerDeviceType::Touch},
                   true,
                   DrawingDevices::PenAndTouch,
                   AllTypes,
                   InkingSubMode::AllDevices,
                   true,
                   true,
                   true},
        DeviceCase{"PenAndTouchDrawingOff",
                   {PointerDeviceType::Pen, PointerDeviceType::Touch},
                   false,
                   DrawingDevices::PenAndTouch,
                   PenMouse,
                   InkingSubMode::TouchDisabled,
                   true,
                   false,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Modes ---

struct ModeCase {
    const char* name;
    MajorMode mode;
    bool inkCanvasVisible;
    // Covers IsInputEnabled() alone. What the input does is a separate setting, so the lasso row
    // is true here although no ink is drawn.
    bool presenterInput;
    // One value for both InkGrid and DrawingGrid, which have to change together.
    bool gridsHitTestable;
    bool toolCanvasVisible;
    bool imageEditor;
    bool lasso;
    // Whether the point eraser's handlers are attached, not whether the eraser is the chosen tool:
    // it is true in the inking mode with the pen chosen.
    bool eraser;
    bool manipulationButtonOn;
};

class MainPageModeTest : public MainPageTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MainPageModeTest, EachModeSetsUpTheLayersAndTools) {
    const ModeCase& c = GetParam();
    // Through another mode first, so every mode is entered from one that
    // differs; the lasso from the inking mode the page starts in.
    if (c.mode != MajorMode::LassoMode) {
        // Asking for the mode that is already active raises no change, as
        // ChangingToTheActiveModeChangesNothing shows. Without this detour the inking case would
        // check only what the start had set up.
        Global::ChangeMajorMode(MajorMode::LassoMode);
        Idle();
    }
    Global::ChangeMajorMode(c.mode);
    Idle();
    EXPECT_EQ(page->myInkCanvas->Visibility() == platform::Visibility::Visible, c.inkCanvasVisible);
    EXPECT_EQ(page->myInkCanvas->InkPresenter().IsInputEnabled(), c.presenterInput);
    EXPECT_EQ(page->InkGrid->IsHitTestVisible(), c.gridsHitTestable);
    EXPECT_EQ(page->DrawingGrid->IsHitTestVisible(), c.gridsHitTestable);
    EXPECT_EQ(page->myToolCanvas->Visibility() == platform::Visibility::Visible, c.toolCanvasVisible);
    EXPECT_EQ(page->ImageEditor->IsEnabled, c.imageEditor);
    EXPECT_EQ(page->LassoSelector->IsActive, c.lasso);
    EXPECT_EQ(page->PointEraser->HandlersAttached, c.eraser);
    EXPECT_EQ(page->PageManipulationButton->IsOn(), c.manipulationButtonOn);
    // Needs no field of its own in ModeCase, since this button is on in the image-editing mode and
    // off in the other three.
    EXPECT_EQ(Button(page, Tools::ImageEditorMode)->IsOn(), c.mode == MajorMode::ImageEditingMode);
}

// Page manipulation is the one row where the grids take no hits and the eraser is detached, so a
// drag there can move the page without touching its contents. Image editing is the one row without
// the tool canvas.
INSTANTIATE_TEST_SUITE_P(
    Modes, MainPageModeTest,
    ::testing::Values(ModeCase{"Inking", MajorMode::InkingMode, true, true, true, true, false, false, true, false},
                      ModeCase{"PageManipulation", MajorMode::PageManipulationMode, true, false, false, true, false,
                               false, false, true},
                      ModeCase{"ImageEditing", MajorMode::ImageEditingMode, false, false, true, false, true, false,
                               true, false},
                      // The lasso hides the ink canvas; its own request, not the mode, detaches the eraser.
                      ModeCase{"Lasso", MajorMode::LassoMode, false, true, true, true, false, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainPageTest, ChangingToTheActiveModeChangesNothing) {
    // The spy counts from here on, so mode changes made while the page was loading do not enter
    // into it.
    QSignalSpy modes(&Global::Events(), &GlobalEvents::OnModeChange);
    // Turning the button off asks for the inking mode, which is already active; the direct call
    // below asks for the same thing without the button.
    page->PageManipulationButton_OnOnAction(nullptr, {DualStateButtonAction::ClickedOff});
    Global::ChangeMajorMode(MajorMode::InkingMode);
    EXPECT_EQ(modes.count(), 0);
    EXPECT_TRUE(Drawing(page));
}

TEST_F(MainPageTest, ThePageManipulationButtonOffReturnsToInkingWhateverCameBefore) {
    // Starting from image editing tells a return to inking apart from a return to the mode before,
    // which would look alike if the test began in inking.
    Global::ChangeMajorMode(MajorMode::ImageEditingMode);
    Idle();
    page->PageManipulationButton_OnOnAction(nullptr, {DualStateButtonAction::ClickedOn});
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::PageManipulationMode);
    // A click on a button that is already on must neither leave the mode nor toggle it.
    page->PageManipulationButton_OnOnAction(nullptr, {DualStateButtonAction::ClickedAlreadyOn});
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::PageManipulationMode);
    page->PageManipulationButton_OnOnAction(nullptr, {DualStateButtonAction::ClickedOff});
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    EXPECT_TRUE(Drawing(page));
    EXPECT_TRUE(Button(page, Tools::Pen)->IsOn());
}

// --- Tool routing ---

TEST_F(MainPageTest, ScreenshotAndImageEditorButtonsTurnedOffDoNothing) {
    page->MainToolBar_ToolSelected(nullptr, {Tools::ImageEditorMode, false, {}});
    page->MainToolBar_ToolSelected(nullptr, {Tools::TakeScreenShot, false, {}});
    Idle();
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // The same handler with the button on does change the mode, which shows that the calls above
    // were ignored because of their false and not because the handler was idle.
    page->MainToolBar_ToolSelected(nullptr, {Tools::ImageEditorMode, true, {}});
    Idle();
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
}

TEST_F(MainPageTest, OnlyAReleasedStickyNoteButtonPlacesANote) {
    // One click can raise several actions. If these three placed notes too, a single click would
    // leave more than one, so the list must still be empty after all of them.
    for (DualStateButtonAction action :
         {DualStateButtonAction::ClickedOn, DualStateButtonAction::ClickedOff, DualStateButtonAction::ClickedAlreadyOn})
        Await(page->DoToolAction(Tools::AddStickyNote, ButtonActionEventArgs{action}));
    Idle();
    EXPECT_TRUE(page->ImageEditor->GetAllCanvasImages().isEmpty());
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // The single action that places a note; it also switches to image editing, where the note can
    // be moved at once.
    Await(page->DoToolAction(Tools::AddStickyNote, ButtonActionEventArgs{DualStateButtonAction::PressedOff}));
    Idle();
    EXPECT_EQ(page->ImageEditor->GetAllCanvasImages().size(), 1);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
}

TEST_F(MainPageTest, InkToShapeFollowsTheButton) {
    // Checked in both directions, so a value left over from before cannot satisfy both
    // expectations.
    Await(page->DoToolAction(Tools::InkToShape, ButtonActionEventArgs{DualStateButtonAction::ClickedOn}));
    EXPECT_TRUE(Global::InkToShapeEnabled);
    Await(page->DoToolAction(Tools::InkToShape, ButtonActionEventArgs{DualStateButtonAction::ClickedOff}));
    EXPECT_FALSE(Global::InkToShapeEnabled);
}

TEST_F(MainPageTest, TheLaserAndTheEraserLeaveNoColourChosenAndAColourBringsThePenBack) {
    // The eraser is chosen straight after the laser with no pen in between, so the second round
    // starts with both pickers already empty.
    for (Tools tool : {Tools::Laser, Tools::StrokeEraser}) {
        Click(Button(page, tool));
        Idle();
        EXPECT_TRUE(page->ColorPickerLeft->CurrentColorName().isEmpty());
        EXPECT_TRUE(page->ColorPickerRight->CurrentColorName().isEmpty());
        EXPECT_FALSE(Drawing(page));
    }
    // Leaves the inking mode as well, so the colour click has to restore the mode, the pen and the
    // drawing together.
    Global::ChangeMajorMode(MajorMode::ImageEditingMode);
    Idle();
    ClickColour(page->ColorPickerRight, QStringLiteral("red"));
    Idle();
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    EXPECT_TRUE(Button(page, Tools::Pen)->IsOn());
    EXPECT_EQ(Global::DefaultPen.ColorName, QStringLiteral("red"));
    // The colour was clicked in the right picker; the left one has to follow so that the two
    // agree.
    EXPECT_TRUE(page->ColorPickerLeft->ColorButton(QStringLiteral("red"))->isChecked());
    const auto& presenter = page->myInkCanvas->InkPresenter();
    EXPECT_TRUE(Drawing(page)) << presenter.IsInputEnabled() << int(presenter.InputProcessingConfiguration().Mode);
    Draw(Device::Pen, {300, 300}, {700, 300});
    // A stroke drawn now proves that the colour reached the ink and not only the buttons and
    // DefaultPen.
    ASSERT_EQ(StrokesOnSurface(), 1);
    EXPECT_EQ(page->RenderManager->InkContainer.GetStrokes()[0]->DrawingAttributes().Color, QColor(Qt::red));
}

TEST_F(MainPageTest, TouchDrawingOffInImageEditingReturnsToInkingAndHidesTheImageButtonOnPenAndTouch) {
    // Set by hand, because the image button is hidden for this combination of devices when touch
    // drawing goes off, whatever devices the page found at its start.
    Global::DrawingDevices = DrawingDevices::PenAndTouch;
    Global::ChangeMajorMode(MajorMode::ImageEditingMode);
    Idle();
    // Image editing must be left here: its button is about to disappear, and staying would strand
    // the user in a mode whose button is gone.
    Await(page->DoToolAction(Tools::TouchDrawing, ToolParam(false)));
    EXPECT_FALSE(Global::TouchDrawingEnabled);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    EXPECT_FALSE(Button(page, Tools::ImageEditorMode)->isVisibleTo(page->MainToolBar));
    EXPECT_EQ(page->TouchDrawingMenuContent->MenuText(), QStringLiteral("Touch Drawing: OFF"));
    Await(page->DoToolAction(Tools::TouchDrawing, ToolParam(true)));
    EXPECT_TRUE(Button(page, Tools::ImageEditorMode)->isVisibleTo(page->MainToolBar));
}

// --- The palm ---

TEST_F(MainPageTest, APalmSwitchesDrawingOffOnlyInTheInkingModeAndBackOnlyIfItDid) {
    // The simple pair first: the palm stops the drawing, and its end brings it back because it was
    // the palm that stopped it.
    page->StartPalmEraser();
    EXPECT_FALSE(Drawing(page));
    page->StopPalmEraser();
    EXPECT_TRUE(Drawing(page));

    // With the eraser on, drawing is off already; the palm's end must not
    // turn the eraser into a pen.
    Click(Button(page, Tools::StrokeEraser));
    Idle();
    ASSERT_FALSE(Drawing(page));
    page->StartPalmEraser();
    page->StopPalmEraser();
    EXPECT_FALSE(Drawing(page));

    Global::ChangeMajorMode(MajorMode::ImageEditingMode);
    Idle();
    // The value is remembered and compared, not spelled out, since what matters is that the palm
    // leaves it as it was outside the inking mode.
    const auto mode = page->myInkCanvas->InkPresenter().InputProcessingConfiguration().Mode;
    page->StartPalmEraser();
    EXPECT_EQ(page->myInkCanvas->InkPresenter().InputProcessingConfiguration().Mode, mode);
}

TEST_F(MainPageTest, ThePalmErasesAgainAfterTheLaserWhenThePenOrAColourIsChosen) {
    // The two ways back from the laser are separate paths through the page, so both are tried. The
    // second round chooses the laser again and so starts from the same state as the first.
    for (const bool byColour : {false, true}) {
        Click(Button(page, Tools::Laser));
        Idle();
        // Shows that the laser really detached the handlers; otherwise the check after the pen or
        // the colour would hold without anything having been attached again.
        EXPECT_FALSE(page->PointEraser->HandlersAttached);
        if (byColour)
            ClickColour(page->ColorPickerLeft, QStringLiteral("blue"));
        else
            Await(page->DoToolAction(Tools::Pen, {}));
        Idle();
        EXPECT_TRUE(page->PointEraser->HandlersAttached) << (byColour ? "colour" : "pen");
    }
}

// --- Keys ---

TEST_F(MainPageTest, KeysOfATextFieldStayWithIt) {
    // The window is the field's parent and deletes it, so the test does not have to.
    auto* field = new QLineEdit(window.get());
    field->show();
    // Focus goes to a widget of the active window only, on a real display too.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("abc"));
    // The same keys undo a stroke when no widget has the focus. A line edit takes back letters
    // typed in one go with a single undo, so one press empties the field; had the page used the
    // key, "abc" would remain.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // The field's own undo ran: the page did not swallow the key.
    EXPECT_TRUE(field->text().isEmpty());
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(MainPageTest, DriedInkOnScreenIsTheInkOfAFullRepaint) {
    // Three slightly sloping pen strokes down the page, which the mouse stroke below crosses on
    // its way up, so ink also dries on top of ink.
    for (int row = 0; row < 3; ++row)
        Draw(Device::Pen, {200, 250.0 + row * 250}, {1700, 350.0 + row * 250}, 40);
    Draw(Device::Mouse, {300, 900}, {1500, 200}, 40);
    Idle();
    // What the window shows, not a fresh paint of the widget: ink dried into
    // the tiles but never repainted where it lies shows here.
    const auto shown = [this] { return window->screen()->grabWindow(window->winId()).toImage(); };
    // Has to be taken before Invalidate(), because the full repaint would cover up a spot that had
    // not been refreshed.
    const QImage drawn = shown();
    page->My2dCanvasControl->Invalidate();
    Idle();
    EXPECT_EQ(drawn, shown());
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(MainPageTest, FullScreenLeftThroughTheWindowManagerLaysThePageOutToo) {
    // Changes the window directly instead of using the page's button, as a window manager would.
    // The page can learn of it only from the window's change of state.
    window->setWindowState(Qt::WindowFullScreen);
    Settle();
    EXPECT_TRUE(page->TopBar->isHidden());
    EXPECT_FALSE(page->FullScreenBar->isHidden());
    window->setWindowState(Qt::WindowNoState);
    Settle();
    EXPECT_FALSE(page->TopBar->isHidden());
    EXPECT_TRUE(page->FullScreenBar->isHidden());
    EXPECT_FALSE(page->FullScreenButton->isHidden());
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(MainPageTest, ControlSSavesTheDocumentUntilTheMenuOffersIt) {
    // The base name of the file becomes the name of the book: "Lesson one.mq" gives "Lesson one"
    // below.
    const QString target = DataDir() + QStringLiteral("/Lesson one.mq");
    // Answers the file picker in place of a user. The path is captured by value, so the answerer
    // does not depend on a local variable while it is set.
    platform::FileSavePicker::SetAnswererForTesting([target](const platform::FileSavePicker&) { return target; });
    Draw(Device::Pen, {300, 300}, {900, 500});
    Viewport()->setFocus();
    QTest::keyClick(Viewport(), Qt::Key_S, Qt::ControlModifier);
    Idle();
    // Cleared only after Idle(), since the save runs on after the key press and asks for the file
    // name on its way.
    platform::FileSavePicker::SetAnswererForTesting(nullptr);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Lesson one"));
    // Without Control the key is not the page's: false tells the caller that it was not handled.
    EXPECT_FALSE(page->CoreWindow_KeyDown(Qt::Key_S, Qt::NoModifier));
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

// The pen's stroke lies where the pen went on the page, however the page is
// turned or zoomed.
struct ViewCase {
    const char* name;
    // How many times RotateDrawingDisplay() is called, so 3 stands for three quarter turns.
    int quarterTurns;
    // A zoom of 1 skips the visit to page manipulation altogether.
    float zoom;
};

class MainPageViewTest : public MainPageTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(MainPageViewTest, APenStrokeLiesWhereThePenWentOnThePage) {
    for (int turn = 0; turn < GetParam().quarterTurns; ++turn)
        page->RotateDrawingDisplay();
    if (GetParam().zoom != 1) {
        // Zoomed in page manipulation, then back to inking: the zoom stays.
        page->PageManipulationButton_OnOnAction(nullptr, {DualStateButtonAction::ClickedOn});
        // The zoom is set in page manipulation, with both scroll offsets left open; centerOn()
        // then settles the position.
        ASSERT_TRUE(View()->ChangeView(std::nullopt, std::nullopt, GetParam().zoom, true));
        // The stroke below has its middle at (950, 535), so centring on (960, 540) keeps it in
        // view when zoomed in.
        View()->centerOn(View()->DrawingGrid()->mapToScene(QPointF(960, 540)));
        page->PageManipulationButton_OnOnAction(nullptr, {DualStateButtonAction::ClickedOff});
        Settle();
        ASSERT_FLOAT_EQ(View()->ZoomFactor(), GetParam().zoom);
    }
    const QPointF from(800, 450), to(1100, 620);
    // Checked before drawing: a point that is scrolled out of the viewport could not be reached by
    // a real pen, and a failure should say so here instead of as a misplaced stroke.
    ASSERT_TRUE(Viewport()->rect().contains(At(from)));
    ASSERT_TRUE(Viewport()->rect().contains(At(to)));
    Draw(Device::Pen, from, to, 20);
    Idle();
    ASSERT_EQ(StrokesOnSurface(), 1);
    const platform::InkStrokePtr stroke = page->RenderManager->InkContainer.GetStrokes().first();
    // The points are in page units whatever the turn and the zoom, so they can be compared
    // directly with the points given to Draw().
    const auto& points = stroke->GetInkPoints();
    ASSERT_FALSE(points.empty());
    // Within the few page units a whole viewport pixel covers.
    const double tolerance = 2.0 / (Global::PageScale * GetParam().zoom) + 1;
    // The tolerance shrinks as a pixel covers less of the page: with a page scale of 0.5 it is 2 /
    // 0.5 + 1 = 5 units at zoom 1 and 2 / 1.25 + 1 = 2.6 at zoom 2.5.
    EXPECT_NEAR(points.front().Position.x(), from.x(), tolerance);
    EXPECT_NEAR(points.front().Position.y(), from.y(), tolerance);
    EXPECT_NEAR(points.back().Position.x(), to.x(), tolerance);
    EXPECT_NEAR(points.back().Position.y(), to.y(), tolerance);
    // And it is on screen where it was drawn.
    const QImage shown = Viewport()->grab().toImage();
    const QPoint middle = At((from + to) / 2);
    // Counts the dark pixels in a block of 5 by 5 around the middle of the line. One is enough,
    // because rounding and smoothing can shift a thin line by a pixel or so.
    int dark = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            dark += qGray(shown.pixel(middle + QPoint(dx, dy))) < 128;
    EXPECT_GT(dark, 0);
}

// The last case turns and zooms at once, since a mapping that applies the two in the wrong order
// can still pass with each of them alone.
INSTANTIATE_TEST_SUITE_P(Views, MainPageViewTest,
                         ::testing::Values(ViewCase{"Upright", 0, 1}, ViewCase{"QuarterTurn", 1, 1},
                                           ViewCase{"HalfTurn", 2, 1}, ViewCase{"ThreeQuarters", 3, 1},
                                           ViewCase{"Zoomed", 0, 2.5f}, ViewCase{"TurnedAndZoomed", 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(MainPageTest, ARightButtonDragErasesOnThePageAndTheBookHearsOfIt) {
    Draw(Device::Pen, {400, 500}, {1400, 500}, 30);
    Idle();
    ASSERT_EQ(StrokesOnSurface(), 1);
    // A point on the horizontal stroke. The drag runs from 120 units above it to 120 below in
    // steps of 10, so it meets the stroke at k = 12, away from both ends.
    const QPointF cut(900, 500);
    QTest::mousePress(Viewport(), Qt::RightButton, {}, At(cut + QPointF(0, -120)));
    for (int k = 1; k <= 24; ++k) {
        // A move is caused by no button, hence NoButton, while the right button goes into the set
        // of buttons held down; that set is what marks the move as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(At(cut + QPointF(0, -120 + k * 10))),
                         Viewport()->mapToGlobal(QPointF(At(cut + QPointF(0, -120 + k * 10)))), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &move);
    }
    QTest::mouseRelease(Viewport(), Qt::RightButton, {}, At(cut + QPointF(0, 120)));
    Idle();
    // Cut in two where the eraser crossed it, and the page in the book has the pieces.
    EXPECT_EQ(StrokesOnSurface(), 2);
    // The surface and the page in the book keep their strokes separately, so the erasing has to be
    // carried over to the book and is checked there too.
    EXPECT_EQ(page->CurrentPage->InkContainer.Count(), 2);
    EXPECT_TRUE(page->PointEraser->HandlersAttached);
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(MainPageTest, TheDisplayedPageIsWrittenAWhileAfterItsLastChangeSoACrashLosesNothing) {
    // A short delay spares the test the normal wait. It is set before the first stroke so that the
    // change already uses it.
    page->DisplayedPageWriteDelayMs = 100;
    const QString inkFile = DataDir() + QStringLiteral("/local/WorkBook/") + page->CurrentPage->Id +
                            QStringLiteral("/") + DrawingPersistence::InkFileName;
    // The start may have written this file already. Once it is removed, its reappearance can only
    // come from the write after the strokes.
    QFile::remove(inkFile);
    Draw(Device::Pen, {300, 300}, {900, 500});
    Draw(Device::Pen, {300, 600}, {900, 800});
    Idle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(inkFile); }, 5000)) << inkFile.toStdString();
    // That the file exists does not yet mean that the writing is over, so the remaining work is
    // given time before the book is read.
    Idle();
    // What a new start would find.
    LoadedDrawingBook::ResetForTesting();
    const DrawingBookPtr reloaded = Await(DrawingPersistence::LoadDrawingBook());
    ASSERT_TRUE(reloaded);
    // Both strokes are there, so what was written is the state after the last change and not after
    // the first.
    EXPECT_EQ(reloaded->Pages[0]->InkStrokes().size(), 2);
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

TEST_F(MainPageTest, PageKeysWorkWhenNothingHasTheFocus) {
    Draw(Device::Pen, {300, 300}, {900, 500});
    Idle();
    ASSERT_EQ(StrokesOnSurface(), 1);
    // With no focus widget, Qt hands the key to the window itself. The page has to pick it up from
    // there, where its own widgets do not see it first.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    Idle();
    // The stroke is gone, so Control+Z reached the page's undo even though nothing had the focus.
    EXPECT_EQ(StrokesOnSurface(), 0);
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

// A click as the window system delivers it: to the window first, then to
// the widget under it, or to a popup open by then.
void ClickThroughTheWindow(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    // A widget gets its native window when it is shown, so there is none before that. The
    // assertion leaves this helper alone and not the calling test, though the failure is still
    // recorded.
    ASSERT_NE(window, nullptr);
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

TEST_F(MainPageTest, EveryButtonSaysWhatItDoes) {
    // Gathers the two button classes in one list of their common base, so that one loop can check
    // them all.
    const QList<QWidget*> buttons = [this] {
        QList<QWidget*> all;
        for (ToolbarImageButton* b : window->findChildren<ToolbarImageButton*>())
            all.append(b);
        for (ColorRadioButton* b : window->findChildren<ColorRadioButton*>())
            all.append(b);
        return all;
    }();
    // Asks for at least 14 + 9 + 16 + 6 = 45 buttons. Without a lower bound the loop below would
    // pass on an empty list.
    ASSERT_GE(buttons.size(), 14 + 9 + 2 * (2 + 6) + 6);
    for (QWidget* button : buttons)
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
}

TEST_F(MainPageTest, TheToolbarInsertsPagesAndThePagesRowErasesTheInkAndPlacesNotes) {
    ClickThroughTheWindow(Button(page, Tools::InsertNewPage));
    Idle();
    // The page shown, its count and the book are checked apart, since the page keeps numbers of
    // its own beside those of the book.
    EXPECT_EQ(page->TotalPages(), 2);
    EXPECT_EQ(page->CurrentPageIndex(), 2);
    EXPECT_EQ(LoadedDrawingBook::Book->TotalPages(), 2);

    Draw(Device::Pen, {300, 300}, {1200, 400});
    Draw(Device::Mouse, {300, 600}, {1200, 700});
    Idle();
    ASSERT_EQ(StrokesOnSurface(), 2);
    ClickThroughTheWindow(page->EraseAllButton);
    Idle();
    EXPECT_EQ(StrokesOnSurface(), 0);
    // Clearing the surface is not enough: strokes left in the stored page would be back the next
    // time it is shown.
    EXPECT_EQ(page->CurrentPage->InkContainer.Count(), 0);
    // The button performs an action and does not stand for a state, so it must not stay on after
    // the click.
    EXPECT_FALSE(page->EraseAllButton->IsOn());

    ClickThroughTheWindow(page->AddStickyNoteButton);
    Idle();
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
    EXPECT_EQ(page->ImageEditor->GetAllCanvasImages().size(), 1u);
}

// The dried ink covers the whole page above the items; in the image-editing
// mode the pointer goes through it to them.
TEST_F(MainPageTest, InTheImageEditingModeTheMouseDragsANoteBeneathTheDriedInk) {
    Draw(Device::Mouse, {200, 540}, {1700, 540});
    ClickThroughTheWindow(page->AddStickyNoteButton);
    Idle();
    ASSERT_EQ(page->ImageEditor->GetAllCanvasImages().size(), 1u);
    ImageLayerItem* note = page->ImageEditor->GetAllCanvasImages().first();
    // A new note starts in its editing: a click beside it ends that.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At({1800, 1000}));
    Idle();
    // Taken once the editing has ended, so that only the drag counts as movement.
    const QPointF before(note->MyData->TranslateX, note->MyData->TranslateY);
    // The note shows where its inner grid, which carries its transform, lies.
    const auto shownAt = [note] {
        // The children are searched by object name, and a null point comes back if none matches;
        // the assertion below stops the test before it would drag from the wrong place.
        for (QGraphicsItem* child : note->childItems())
            if (QGraphicsObject* o = child->toGraphicsObject(); o && o->objectName() == QStringLiteral("ItemGrid"))
                return o->sceneBoundingRect().center();
        return QPointF();
    };
    ASSERT_FALSE(shownAt().isNull());
    // QTest needs viewport pixels, while the bounding rectangle is in scene coordinates.
    const QPoint from = View()->mapFromScene(shownAt());
    const QPoint to = from + QPoint(150, 80);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
    // Ten steps of 15 by 8 pixels, so that the note sees a steady drag and not a single leap.
    for (int k = 1; k <= 10; ++k)
        QTest::mouseMove(Viewport(), from + (to - from) * k / 10);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    Idle();
    EXPECT_GT((QPointF(note->MyData->TranslateX, note->MyData->TranslateY) - before).manhattanLength(), 100.0);
    EXPECT_EQ(StrokesOnSurface(), 1) << "the drag drew nothing";
}

TEST_F(MainPageTest, TheBackgroundButtonOpensItsFlyoutWhichStaysOpenUntilItIsClosed) {
    ClickThroughTheWindow(page->BackgroundButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->BackgroundPickerFlyout->isVisible(); }, 2000));
    // A press that closes its own popup does so in events handled after the opening, so the flyout
    // is watched a little longer before it counts as open.
    QTest::qWait(50);
    EXPECT_TRUE(page->BackgroundPickerFlyout->isVisible()) << "the press that opened it closed it again";
    EXPECT_EQ(QApplication::activePopupWidget(), page->BackgroundPickerFlyout);
    // Above its button.
    EXPECT_LT(page->BackgroundPickerFlyout->geometry().center().y(),
              page->BackgroundButton->mapToGlobal(QPoint(0, 0)).y());
    // Closed from outside and not by the button, which still has to notice it and switch itself
    // off.
    page->BackgroundPickerFlyout->hide();
    Settle();
    EXPECT_FALSE(page->BackgroundButton->IsOn());
}

} // namespace
} // namespace mq::testing

namespace mq::testing {
namespace {

// A book whose second page's ink cannot be read, and the messages the page shows.
class MainPageOnADamagedBookTest : public MainPageTest {
protected:
    // Writes a sound book of two pages first and then spoils one file, so everything but the ink
    // of the second page can be read.
    void PrepareWorkingFolder() override {
        // Set before the page loads, since the message comes up as a result of loading. It records
        // the text and answers 0, so no dialog waits for a user.
        platform::MessageDialog::SetAnswererForTesting([this](const platform::MessageDialog& dialog) {
            shown << dialog.Content;
            return std::optional<int>(0);
        });
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        Await(LoadedDrawingBook::InsertNewPage(0));
        Await(LoadedDrawingBook::SaveDrawingBook());
        // A write still in the queue could replace the spoilt file with a good one, so the queue
        // is emptied before the file is touched.
        Await(DrawingPersistence::Queue().Drain());
        const QString ink = platform::ApplicationData::LocalFolder().Path() + QLatin1Char('/') +
                            DrawingPersistence::WorkBookFolderName + QLatin1Char('/') +
                            LoadedDrawingBook::GetPageId(1) + QStringLiteral("/InkStrokes.gif");
        // The file begins like a GIF but holds no image data, so reading it fails on the contents
        // and not because the file is missing.
        WriteFile(ink, QByteArray("GIF89a but nothing a stroke could be read from"));
        LoadedDrawingBook::ResetForTesting();
    }
    // The answerer holds a pointer to this fixture, so it is removed before the fixture goes, but
    // after the base TearDown(), whose messages it can still answer.
    void TearDown() override {
        MainPageTest::TearDown();
        platform::MessageDialog::SetAnswererForTesting(nullptr);
    }
    // The text of each message, in the order shown; its size is the number of dialogs that came
    // up.
    QStringList shown;
};

TEST_F(MainPageOnADamagedBookTest, WhatCouldNotBeReadIsSaidOnceWhenThePageShows) {
    Idle();
    ASSERT_EQ(shown.size(), 1);
    // The damaged page is at position 1 of the book and is named to the user as page 2, counted
    // from 1.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("page 2"))) << shown[0].toStdString();
    // Inserting a page changes the book and the page shown, which would bring the message up again
    // if the failure were not marked as already told.
    Await(page->InsertNewPage());
    Idle();
    EXPECT_EQ(shown.size(), 1) << "said once, not at every change";
}

} // namespace
} // namespace mq::testing
