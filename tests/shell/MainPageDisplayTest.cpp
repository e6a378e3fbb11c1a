/*
 * Checks how the main page sizes, scales, turns and zooms the drawing page, and how its bars and
 * buttons follow the screen. A window size gives a 16:9 page box, and the box width over 1920
 * gives the page scale that the tools read. Zoom multiplies that scale for the ink, while a turn
 * changes only the rotated scale and the grid's transform. The tests change one input at a time,
 * let the layout settle, and compare the view, the ink control and the shared values in Global.
 * Cases that need another screen replace the display information before the page is told of the
 * change.
 */
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/PenAndColorSelector.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Toolbar/ToolbarControl.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QLabel>
#include <QScreen>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace mq::testing {
namespace {

// The display side of the page: the page box, the scale the tools read, the
// ink surface's drawing scale, rotation, full screen and the sizes of the
// page's controls.
class DisplayTest : public MainPageTest {
protected:
    // Layout follows the resize through events, so sizes are read only after Settle.
    void ResizeWindow(QSize size) {
        window->resize(size);
        Settle();
    }

    QSizeF Box() const { return View()->PageBoxSize(); }
    // The scale ink is drawn at, before the screen's own device pixels are counted: page scale
    // times zoom.
    double InkScale() const { return page->My2dCanvasControl->DpiScale(); }
    platform::CompositeTransform GridTransform() const { return page->DrawingGrid->RenderTransform(); }

    void EnterPageManipulation() {
        // Calls the button's handler as if it had been switched on, then makes sure the mode
        // really changed, since zooming and scrolling belong to that mode.
        page->PageManipulationButton_OnOnAction(page->PageManipulationButton,
                                                ButtonActionEventArgs{DualStateButtonAction::ClickedOn});
        Settle();
        ASSERT_EQ(Global::GetMajorMode(), MajorMode::PageManipulationMode);
    }

    // Fitted means zoom 1, with the ink at exactly the page scale. For a box 1296 wide that is
    // 1296 / 1920 = 0.675. The scale is compared as float, the type Global is checked in, and the
    // box as double.
    void ExpectFittedTo(QSizeF box, float scale) {
        EXPECT_DOUBLE_EQ(Box().width(), box.width());
        EXPECT_DOUBLE_EQ(Box().height(), box.height());
        EXPECT_FLOAT_EQ(Global::PageScale, scale);
        EXPECT_FLOAT_EQ(View()->ZoomFactor(), 1.0f);
        EXPECT_FLOAT_EQ(float(InkScale()), scale);
    }
};

// A window size with the page box and page scale it must lead to.
struct WindowCase {
    std::string name;
    QSize window;
    QSizeF box;
    float scale;
};

class WindowedPageBox : public DisplayTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowedPageBox, FollowsTheWindowAndReachesTheToolsAndTheInk) {
    ResizeWindow(GetParam().window);
    // A window may refuse a size, for example because of its minimum, and the expected numbers
    // hold only for the size asked for.
    ASSERT_EQ(window->size(), GetParam().window);
    ExpectFittedTo(GetParam().box, GetParam().scale);
    // The page is not turned here, so the rotated scale equals the plain one.
    EXPECT_FLOAT_EQ(Global::RotatedPageScale, GetParam().scale);
    // Room for the button row below the page.
    EXPECT_EQ(View()->PageBoxMargin(), QMarginsF(0, 0, 0, page->ButtonSize));
}

// The box takes 81 % of whichever side limits it. At 1600 x 900 that is 729 high and 1296 wide; at
// 1000 x 900 the width limits, giving 810 and 810 x 9 / 16 = 455.625; at 1600 x 600 the height
// does, giving 486 and 864.
INSTANTIATE_TEST_SUITE_P(MainPageDisplay, WindowedPageBox,
                         ::testing::Values(WindowCase{"Wide", {1600, 900}, {1296, 729}, 0.675f},
                                           WindowCase{"Narrow", {1000, 900}, {810, 455.625}, 0.421875f},
                                           WindowCase{"Low", {1600, 600}, {864, 486}, 0.45f}),
                         [](const auto& info) { return info.param.name; });

// Input and result of the static size calculation, which needs neither a page nor a window.
struct BoxCase {
    std::string name;
    QSizeF window;
    bool fullScreen;
    int rotation;
    QSizeF box;
};

class PageBoxSize : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PageBoxSize, KeepsThePageInsideTheWindow) {
    const BoxCase& c = GetParam();
    const QSizeF box = MainPage::PageBoxSizeFor(c.window, c.fullScreen, c.rotation);
    EXPECT_DOUBLE_EQ(box.width(), c.box.width());
    EXPECT_DOUBLE_EQ(box.height(), c.box.height());
    // An unusable window is expected to give a default QSizeF, whose sides are both -1. It counts
    // as empty, so the limits and the 16:9 ratio are checked for real boxes only.
    if (!box.isEmpty()) {
        EXPECT_LE(box.width(), c.window.width());
        EXPECT_LE(box.height(), c.window.height());
        EXPECT_DOUBLE_EQ(box.width() / box.height(), 16.0 / 9.0);
    }
}

// Ordered comparisons with NaN are false, so a plain test for a side of zero or less would let it
// through. It therefore has its own row.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Rotation does not change the box: 1600 x 900 gives 1296 x 729 upright and at 90 degrees.
// Windowed boxes keep the 81 % share, as in 500 x 0.81 = 405 high, while full screen uses the
// whole limiting side.
INSTANTIATE_TEST_SUITE_P(MainPageDisplay, PageBoxSize,
                         ::testing::Values(BoxCase{"WindowedWide", {1600, 900}, false, 0, {1296, 729}},
                                           BoxCase{"WindowedUpsideDown", {1000, 900}, false, 180, {810, 455.625}},
                                           BoxCase{"SidewaysWide", {1600, 900}, false, 90, {1296, 729}},
                                           BoxCase{"SidewaysLow", {1600, 500}, false, 270, {720, 405}},
                                           BoxCase{"FullScreen16By9", {1920, 1080}, true, 0, {1920, 1080}},
                                           BoxCase{"FullScreen16By10", {1920, 1200}, true, 0, {1920, 1080}},
                                           BoxCase{"FullScreenSquare", {800, 800}, true, 90, {800, 450}},
                                           // Wider than 16:9: the page's height is the screen's.
                                           BoxCase{"FullScreen21By9", {2560, 1080}, true, 0, {1920, 1080}},
                                           BoxCase{"FullScreenUltraWide", {3440, 1440}, true, 0, {2560, 1440}},
                                           BoxCase{"NoWidth", {0, 900}, false, 0, {}},
                                           BoxCase{"NoHeight", {1600, 0}, true, 0, {}},
                                           BoxCase{"Negative", {-1600, 900}, false, 0, {}},
                                           BoxCase{"NotANumber", {NaN, 900}, true, 0, {}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DisplayTest, NothingOnThePageIsDrawnPastItsEdge) {
    auto* item = new platform::Canvas();
    item->SetWidth(200);
    item->SetHeight(100);
    // The item runs from 1820 to 2020 across on a page 1920 wide, so 100 units of it hang over the
    // edge. 1880 lies on the part inside the page and 1980 on the part outside, both at the item's
    // middle height.
    item->SetCanvasLeft(1820);
    item->SetCanvasTop(500);
    item->SetBackground(platform::SolidColorBrush{QColor(255, 0, 0)});
    page->myImageCanvas->Append(item);
    Settle();
    const QImage shot = Viewport()->grab().toImage();
    const QPoint inside = At({1880, 550});
    const QPoint outside = At({1980, 550});
    // The outer point must be within the picture taken, or its colour would say nothing about
    // clipping.
    ASSERT_TRUE(shot.rect().contains(outside));
    EXPECT_EQ(shot.pixelColor(inside), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(outside), QColor(255, 0, 0));
}

TEST_F(DisplayTest, AWindowWithNoAreaSizesNothing) {
    // The values before the window collapses; a size without area must leave the box and every
    // scale as they were.
    const QSizeF box = Box();
    const double inkScale = InkScale();
    // Without this the window would not shrink below what its content needs.
    window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    window->setMinimumSize(0, 0);
    ResizeWindow({0, 0});
    ASSERT_EQ(window->size(), QSize(0, 0));
    EXPECT_EQ(Box(), box);
    EXPECT_FLOAT_EQ(Global::PageScale, 0.675f);
    EXPECT_FLOAT_EQ(Global::RotatedPageScale, 0.675f);
    EXPECT_DOUBLE_EQ(InkScale(), inkScale);

    // The next real size is taken as usual.
    ResizeWindow({1000, 900});
    ExpectFittedTo({810, 455.625}, 0.421875f);
}

TEST_F(DisplayTest, FourTurnsComeBackUnscaledAndSidewaysShrinksThePage) {
    const QSizeF box = Box();
    // Each click adds 90 degrees, and the fourth comes back to 0, not 360.
    const int expected[] = {90, 180, 270, 0};
    for (int degrees : expected) {
        QTest::mouseClick(page->RotateButton, Qt::LeftButton);
        const platform::CompositeTransform t = GridTransform();
        // A page on its side has its 1920 length along the 1080 height, so it shrinks by 1080 /
        // 1920 = 0.5625. Upright and upside down need no shrinking.
        const double scale = degrees == 90 || degrees == 270 ? 0.5625 : 1.0;
        EXPECT_DOUBLE_EQ(t.Rotation, degrees);
        EXPECT_EQ(Global::PageRotation, degrees);
        EXPECT_DOUBLE_EQ(t.ScaleX, scale) << degrees;
        EXPECT_DOUBLE_EQ(t.ScaleY, scale) << degrees;
        // The turn is about the middle of the page in page units, half of 1920 x 1080.
        EXPECT_DOUBLE_EQ(t.CenterX, 960);
        EXPECT_DOUBLE_EQ(t.CenterY, 540);
        // Sideways at the starting window this is 0.5625 x 0.675, about 0.38. The plain page scale
        // doesn't include the turn.
        EXPECT_FLOAT_EQ(Global::RotatedPageScale, float(scale * 0.675f)) << degrees;
        // The box keeps its size; the page turns inside it.
        EXPECT_EQ(Box(), box);
    }
}

TEST_F(DisplayTest, AResizeWhileSidewaysKeepsTheTurnAndItsScale) {
    page->RotateDrawingDisplay();
    ResizeWindow({1000, 900});
    EXPECT_DOUBLE_EQ(GridTransform().Rotation, 90);
    EXPECT_DOUBLE_EQ(GridTransform().ScaleX, 0.5625);
    // The box and the plain scale match those of an upright page at this window size; only the
    // rotated scale carries the extra 0.5625.
    ExpectFittedTo({810, 455.625}, 0.421875f);
    EXPECT_FLOAT_EQ(Global::RotatedPageScale, 0.5625f * 0.421875f);

    // The second turn reaches 180 degrees, where the shrinking is gone and both scales agree
    // again.
    page->RotateDrawingDisplay();
    EXPECT_DOUBLE_EQ(GridTransform().ScaleX, 1.0);
    EXPECT_FLOAT_EQ(Global::RotatedPageScale, 0.421875f);
}

TEST_F(DisplayTest, ZoomingDrawsTheInkAtTheScaleItIsSeenAt) {
    EnterPageManipulation();
    // The offsets are left out, so only the zoom is asked for. The ink scale is read straight
    // afterwards, with no wait in between.
    ASSERT_TRUE(View()->ChangeView(std::nullopt, std::nullopt, 2.0f, true));
    EXPECT_FLOAT_EQ(float(InkScale()), 2.0f * 0.675f);
    // Zoom factors are absolute: 1.5 after 2 gives 1.5 x 0.675 = 1.0125, not three times the page
    // scale.
    ASSERT_TRUE(View()->ChangeView(std::nullopt, std::nullopt, 1.5f, true));
    EXPECT_FLOAT_EQ(float(InkScale()), 1.5f * 0.675f);
}

// The page's zoom comes from the page; the screen adds its own device pixels.
TEST_F(DisplayTest, TheDriedInkIsDrawnAtTheScreensPixels) {
    Draw(Device::Pen, {300, 300}, {900, 500});
    // Grabbing the viewport forces a paint, so the ink control has drawn its tiles before they are
    // counted.
    Viewport()->grab();
    Settle();
    const double ratio = Viewport()->devicePixelRatioF();
    EXPECT_FLOAT_EQ(float(InkScale()), 0.675f);
    EXPECT_DOUBLE_EQ(page->My2dCanvasControl->DeviceRatio(), ratio);
    // On a screen with two device pixels per unit this would be 0.675 x 2 = 1.35, while the ink
    // scale checked above stays at 0.675.
    EXPECT_FLOAT_EQ(float(page->My2dCanvasControl->PixelScale()), float(0.675 * ratio));
    EXPECT_GT(page->My2dCanvasControl->AllocatedTilesForTesting(), 0) << "the stroke is drawn again at that scale";
}

TEST_F(DisplayTest, AResizeInPageManipulationKeepsTheZoomAndFitStillRefits) {
    EnterPageManipulation();
    ASSERT_TRUE(View()->ChangeView(std::nullopt, std::nullopt, 2.0f, true));
    // In this mode a resize must not throw away the user's zoom, so the box and page scale remain
    // those of the 1600 x 900 window.
    ResizeWindow({1000, 900});
    EXPECT_EQ(Box(), QSizeF(1296, 729));
    EXPECT_FLOAT_EQ(View()->ZoomFactor(), 2.0f);
    EXPECT_FLOAT_EQ(Global::PageScale, 0.675f);

    // Fit sizes the page for the window as it is now, sets the zoom back to 1 and does not leave
    // the mode.
    QTest::mouseClick(page->FitButton, Qt::LeftButton);
    Settle();
    ExpectFittedTo({810, 455.625}, 0.421875f);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::PageManipulationMode);
}

TEST_F(DisplayTest, LeavingPageManipulationKeepsTheZoomUntilTheNextSizing) {
    EnterPageManipulation();
    EXPECT_TRUE(View()->IsZoomEnabled());
    EXPECT_TRUE(View()->IsHorizontalScrollEnabled());
    EXPECT_TRUE(View()->IsVerticalScrollEnabled());
    EXPECT_TRUE(View()->IsDoubleTapEnabled());
    ASSERT_TRUE(View()->ChangeView(std::nullopt, std::nullopt, 2.0f, true));

    page->PageManipulationButton_OnOnAction(page->PageManipulationButton,
                                            ButtonActionEventArgs{DualStateButtonAction::ClickedOff});
    Settle();
    ASSERT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // Gestures end with the mode, but the view itself stays enabled so that it can still take
    // drawing input.
    EXPECT_FALSE(View()->IsZoomEnabled());
    EXPECT_FALSE(View()->IsHorizontalScrollEnabled());
    EXPECT_FALSE(View()->IsVerticalScrollEnabled());
    EXPECT_TRUE(View()->isEnabled());
    EXPECT_FLOAT_EQ(View()->ZoomFactor(), 2.0f);

    // Back in the inking mode a resize refits, and that is what finally resets the zoom of 2.
    ResizeWindow({1000, 900});
    ExpectFittedTo({810, 455.625}, 0.421875f);
}

TEST_F(DisplayTest, ADoubleTapOnThePageInPageManipulationFits) {
    EnterPageManipulation();
    ASSERT_TRUE(View()->ChangeView(std::nullopt, std::nullopt, 2.0f, true));
    // Leaves the box at its old size, so the double tap has to bring in both the new window size
    // and zoom 1.
    ResizeWindow({1000, 900});
    ASSERT_FLOAT_EQ(View()->ZoomFactor(), 2.0f);

    const QPoint middle = Viewport()->rect().center();
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, middle);
    // The second tap lands two pixels away, since two taps seldom hit the same pixel. Neither may
    // leave a stroke.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, middle + QPoint(2, 0));
    Settle();
    ExpectFittedTo({810, 455.625}, 0.421875f);
    EXPECT_EQ(StrokesOnSurface(), 0);
}

TEST_F(DisplayTest, FullScreenSwapsTheBarsAndFitsTheScreen) {
    ASSERT_FALSE(page->IsFullScreenMode());
    EXPECT_FALSE(page->TopBar->isHidden());
    EXPECT_TRUE(page->FullScreenBar->isHidden());

    QTest::mouseClick(page->FullScreenButton, Qt::LeftButton);
    Settle();
    ASSERT_TRUE(page->IsFullScreenMode());
    ASSERT_TRUE(window->isFullScreen());
    EXPECT_TRUE(page->TopBar->isHidden());
    EXPECT_FALSE(page->FullScreenBar->isHidden());
    // There is one toolbar for both states. It moves into whichever bar is shown, so its parent
    // tells which bar holds it.
    EXPECT_EQ(page->MainToolBar->parentWidget(), page->FullScreenBar);
    EXPECT_FALSE(page->MainToolBar->isHidden());
    EXPECT_TRUE(page->FullScreenButton->isHidden());
    EXPECT_FALSE(page->ExitFullScreenButton->isHidden());
    // Neither button stays switched on after its click; which of the two is visible tells the
    // state.
    EXPECT_FALSE(page->FullScreenButton->IsOn());
    EXPECT_FALSE(page->ExitFullScreenButton->IsOn());
    EXPECT_EQ(View()->PageBoxMargin(), QMarginsF());
    // The page box fills the area the bars and pickers leave on the screen,
    // and the whole page is on screen.
    const QSize area = page->PageArea->size();
    ASSERT_FALSE(area.isEmpty());
    // The screen that runs the test is not known, so the expected box is worked out from the area
    // really left. At least one side must fill that area, which rules out a box that fits but is
    // too small.
    const QSizeF fitted = MainPage::PageBoxSizeFor(area, true, 0);
    EXPECT_LE(fitted.width(), area.width());
    EXPECT_LE(fitted.height(), area.height());
    EXPECT_TRUE(fitted.width() == area.width() || fitted.height() == area.height());
    ExpectFittedTo(fitted, float(fitted.width() / 1920));

    QTest::mouseClick(page->ExitFullScreenButton, Qt::LeftButton);
    Settle();
    ASSERT_FALSE(page->IsFullScreenMode());
    EXPECT_FALSE(page->TopBar->isHidden());
    EXPECT_TRUE(page->FullScreenBar->isHidden());
    EXPECT_EQ(page->MainToolBar->parentWidget(), page->TopBar);
    EXPECT_FALSE(page->FullScreenButton->isHidden());
    EXPECT_TRUE(page->ExitFullScreenButton->isHidden());
    // Leaving full screen has to restore the earlier window size as well as the bars, the margin
    // and the fitted page.
    EXPECT_EQ(window->size(), WindowSize);
    EXPECT_EQ(View()->PageBoxMargin(), QMarginsF(0, 0, 0, page->ButtonSize));
    ExpectFittedTo({1296, 729}, 0.675f);
}

// A screen in raw pixels with its scale in percent, and the control sizes expected from it.
struct ScreenCase {
    std::string name;
    QSize raw;
    int resolutionScale;
    double buttonSize;
    double menuRowHeight;
    double menuWidth;
    int menuFontSize;
    int pickerSize;
    int textSize;
};

class ElementSizing : public DisplayTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ElementSizing, FollowsTheScreenInViewPixels) {
    const ScreenCase& c = GetParam();
    // The override replaces what the display reports and has to be set before the page handles the
    // change, because the handler reads it.
    platform::DisplayInformation screen;
    screen.ScreenWidthInRawPixels = c.raw.width();
    screen.ScreenHeightInRawPixels = c.raw.height();
    screen.ResolutionScale = c.resolutionScale;
    platform::DisplayInformation::SetOverrideForTesting(screen);
    page->MainPage_DpiChanged();
    Settle();

    EXPECT_DOUBLE_EQ(Global::DisplayScale, c.resolutionScale / 100.0);
    EXPECT_DOUBLE_EQ(page->ButtonSize, c.buttonSize);
    EXPECT_DOUBLE_EQ(page->MenuRowHeight, c.menuRowHeight);
    EXPECT_DOUBLE_EQ(page->MenuWidth, c.menuWidth);
    EXPECT_EQ(page->MenuFontSize, c.menuFontSize);
    for (ColorPicker* picker : {page->ColorPickerLeft, page->ColorPickerRight})
        for (ColorRadioButton* button : picker->ColorButtons())
            EXPECT_EQ(button->size(), QSize(c.pickerSize, c.pickerSize));
    const int side = static_cast<int>(c.buttonSize);
    // Limits are compared rather than actual sizes, because some of these widgets are hidden in a
    // windowed page and hidden widgets are not laid out. The bottom panel is shown, so its real
    // height is checked too.
    EXPECT_EQ(page->MainToolBar->maximumHeight(), side);
    for (QWidget* bar : {page->BottomButtonPanel, page->TopBar, page->FullScreenBar})
        EXPECT_EQ(bar->maximumHeight(), side) << bar->objectName().toStdString();
    EXPECT_EQ(page->BottomButtonPanel->height(), side);
    for (ToolbarImageButton* button :
         {page->FitButton, page->RotateButton, page->PageManipulationButton, page->BackgroundButton,
          page->DeletePageButton, page->FullScreenButton, page->ExitFullScreenButton})
        EXPECT_EQ(button->maximumSize(), QSize(side, side)) << button->objectName().toStdString();
    for (QLabel* text : {page->BookNameText, page->PageNumberText, page->PageCountText})
        EXPECT_EQ(text->font().pixelSize(), c.textSize) << text->objectName().toStdString();
    EXPECT_EQ(View()->PageBoxMargin(), QMarginsF(0, 0, 0, c.buttonSize));
}

// Sizes come from view pixels, raw pixels divided by the scale. 2560 x 1440 at 125 % is 2048 x
// 1152: a twentieth of the height is 57.6, so buttons are 58; 4 % of it is 46.08, so menu rows are
// 46; 15 % of the width is 307.2, so the menu is 307 wide. Picker and text sizes go with the
// rounded button: HalfDown has 54 like FullHd, and the same 37 and 24.
INSTANTIATE_TEST_SUITE_P(MainPageDisplay, ElementSizing,
                         ::testing::Values(ScreenCase{"FullHd", {1920, 1080}, 100, 54, 43, 288, 16, 37, 24},
                                           ScreenCase{"Hd", {1280, 720}, 100, 36, 29, 192, 10, 25, 16},
                                           // 3840 x 2160 at 200 % is 1920 x 1080 view pixels.
                                           ScreenCase{"UltraHdDoubled", {3840, 2160}, 200, 54, 43, 288, 16, 37, 24},
                                           ScreenCase{"Scaled125", {2560, 1440}, 125, 58, 46, 307, 16, 40, 26},
                                           // 54.5 and 55.5 go to their even neighbours.
                                           ScreenCase{"HalfDown", {1920, 1090}, 100, 54, 44, 288, 16, 37, 24},
                                           ScreenCase{"HalfUp", {1920, 1110}, 100, 56, 44, 288, 16, 39, 25}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DisplayTest, ElementSizingRunsAgainOnlyForAnotherScreen) {
    ASSERT_DOUBLE_EQ(page->ButtonSize, 54);
    // A size set since the last run shows whether sizing ran again.
    page->MainToolBar->setFixedHeight(10);
    // The screen is the same as at the last sizing, so the height of 10 must survive the call.
    page->MainPage_DpiChanged();
    EXPECT_EQ(page->MainToolBar->maximumHeight(), 10);
    EXPECT_DOUBLE_EQ(page->ButtonSize, 54);

    // A screen that reports no resolution scale sizes nothing.
    platform::DisplayInformation screen;
    screen.ScreenWidthInRawPixels = 1280;
    screen.ScreenHeightInRawPixels = 720;
    screen.ResolutionScale = 0;
    platform::DisplayInformation::SetOverrideForTesting(screen);
    page->MainPage_DpiChanged();
    EXPECT_EQ(page->MainToolBar->maximumHeight(), 10);
    EXPECT_DOUBLE_EQ(page->ButtonSize, 54);
    EXPECT_DOUBLE_EQ(Global::DisplayScale, 1.0);

    // The same raw size with a usable scale is taken up at once: 720 / 20 = 36 replaces both the
    // height of 10 and the button size of 54.
    screen.ResolutionScale = 100;
    platform::DisplayInformation::SetOverrideForTesting(screen);
    page->MainPage_DpiChanged();
    EXPECT_EQ(page->MainToolBar->maximumHeight(), 36);
    EXPECT_DOUBLE_EQ(page->ButtonSize, 36);
}

// A screen and a window state in which the toolbar must have room for its buttons.
struct ToolbarRoomCase {
    std::string name;
    // The screen as its display reports it; none for the screen the test runs on.
    std::optional<platform::DisplayInformation> screen;
    bool fullScreen;
};

void PrintTo(const ToolbarRoomCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds a display report from raw pixels and a scale in percent, with the other fields left at
// their defaults.
platform::DisplayInformation Screen(int width, int height, int resolutionScale) {
    platform::DisplayInformation screen;
    screen.ScreenWidthInRawPixels = width;
    screen.ScreenHeightInRawPixels = height;
    screen.ResolutionScale = resolutionScale;
    return screen;
}

class ToolbarRoom : public DisplayTest, public ::testing::WithParamInterface<ToolbarRoomCase> {};

// The toolbar's bar, the page area below it, and each button of the toolbar
// as the page lays them out; a button is seen whole only inside both its
// toolbar and the bar.
TEST_P(ToolbarRoom, EveryToolbarButtonIsWhollyShownAboveThePageArea) {
    // An empty optional means no override, so the page reads the screen the test really runs on.
    platform::DisplayInformation::SetOverrideForTesting(GetParam().screen);
    page->MainPage_DpiChanged();
    Settle();
    if (GetParam().fullScreen) {
        QTest::mouseClick(page->FullScreenButton, Qt::LeftButton);
        Settle();
        ASSERT_TRUE(page->IsFullScreenMode());
    }
    // The widgets have different parents, so their own positions can't be compared. Each rectangle
    // is moved into the page's coordinates first.
    const auto onPage = [this](const QWidget* widget) { return QRect(widget->mapTo(page, QPoint()), widget->size()); };
    QWidget* bar = GetParam().fullScreen ? page->FullScreenBar : page->TopBar;
    ASSERT_EQ(page->MainToolBar->parentWidget(), bar);
    const QRect barArea = onPage(bar);
    const QRect toolbarArea = onPage(page->MainToolBar);
    const int pageAreaTop = onPage(page->PageArea).top();
    // QRect's bottom() is the last row inside, so the next free row is one further: a bar from 0
    // with height 54 has bottom 53, and the page area may start at 54.
    EXPECT_GE(pageAreaTop, barArea.bottom() + 1);

    const int side = static_cast<int>(page->ButtonSize);
    int shown = 0;
    for (ToolbarImageButton* button : page->MainToolBar->GetButtons()) {
        // Hidden buttons take no room and have no meaningful position, so they are passed over.
        if (button->isHidden())
            continue;
        ++shown;
        const QRect area = onPage(button);
        const std::string name = button->objectName().toStdString();
        EXPECT_EQ(area.size(), QSize(side, side)) << name;
        EXPECT_TRUE(toolbarArea.contains(area)) << name << " is cut off by its toolbar";
        EXPECT_TRUE(barArea.contains(area)) << name << " is cut off by the bar";
        EXPECT_LE(area.bottom() + 1, pageAreaTop) << name << " lies under the page area";
    }
    // Without this, a toolbar with every button hidden would pass, since the loop would have
    // checked nothing.
    EXPECT_GT(shown, 0);
}

// Each screen is tried windowed and in full screen, because the toolbar sits in a different bar in
// each. The small doubled screen leaves the least room.
INSTANTIATE_TEST_SUITE_P(MainPageDisplay, ToolbarRoom,
                         ::testing::Values(ToolbarRoomCase{"FullHdWindowed", Screen(1920, 1080, 100), false},
                                           ToolbarRoomCase{"FullHdFullScreen", Screen(1920, 1080, 100), true},
                                           // 200 %: 3840 x 2160 is 1920 x 1080 view pixels, 1600 x 1000 is 800 x 500.
                                           ToolbarRoomCase{"UltraHdDoubledWindowed", Screen(3840, 2160, 200), false},
                                           ToolbarRoomCase{"UltraHdDoubledFullScreen", Screen(3840, 2160, 200), true},
                                           ToolbarRoomCase{"SmallDoubledWindowed", Screen(1600, 1000, 200), false},
                                           ToolbarRoomCase{"SmallDoubledFullScreen", Screen(1600, 1000, 200), true},
                                           ToolbarRoomCase{"TheTestsScreenWindowed", std::nullopt, false},
                                           ToolbarRoomCase{"TheTestsScreenFullScreen", std::nullopt, true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace mq::testing
