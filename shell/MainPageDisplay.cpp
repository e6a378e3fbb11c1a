/*
 * Fits the page to the window or screen and sizes the bars, buttons and pickers around it. Screen,
 * window and zoom events end in two steps: SetSizesForElements derives control sizes from the
 * screen, and SetCanvasSize derives the page box from the window, so where both are needed the
 * first runs first, as the page's bottom margin is ButtonSize. The results are shared through
 * Global's PageScale, RotatedPageScale and PageRotation. Rotation lives in DrawingGrid's render
 * transform, which both the rotating and the fitting code read back.
 */
#include "book/ImageUtils.h"
#include "canvas/RenderManager.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PageView.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Global.h"
#include "shell/MainPage.h"
#include "shell/Toolbar/ToolbarControl.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <cmath>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcDisplay, "marqueboard.display")

// The page's proportion, 16:9, and its inverse.
constexpr double PageRatio = 16.0 / 9.0;
// 9/16 has an exact binary value, so the equality test in PageBoxSizeFor holds for a true 16:9
// size: 1080 / 1920 gives exactly 0.5625.
constexpr double PageRatioInverse = 0.5625;
// Windowed, the page takes this share of the window's limiting side.
constexpr double WindowShare = 0.81;

// Expects a turn already brought into 0 to 359; -90 or 450 would count as upright.
bool IsSideways(int degrees) {
    return degrees == 90 || degrees == 270;
}

// Rounds rather than truncates, so an angle held as 89.9999 still equals 90 in the exact tests of
// IsSideways.
int WholeDegrees(const platform::CompositeTransform& transform) {
    return static_cast<int>(std::lround(transform.Rotation));
}

// To the nearest whole number, an exact half to the even neighbour (the
// default rounding mode, which nothing here changes).
double RoundHalfEven(double value) {
    // 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
    return std::nearbyint(value);
}

// Nothing on the page (an item dragged past its edge) is drawn outside it;
// the clip follows the grid's size.
void ClipToItsSize(platform::Canvas* grid) {
    grid->setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
}

// Puts the toolbar in the middle of a bar: a stretch on either side of it.
void MoveToolbarInto(ToolbarControl* toolbar, QWidget* bar) {
    auto* layout = qobject_cast<QBoxLayout*>(bar->layout());
    // Already in this bar: inserting it again would disturb its place between the stretches.
    if (!layout || layout->indexOf(toolbar) >= 0)
        return;
    if (QWidget* old = toolbar->parentWidget(); old && old->layout())
        old->layout()->removeWidget(toolbar);
    // Only the toolbar leaves a bar when it moves, so the stretches of an earlier visit are still
    // there and none are added; an empty bar gets both. Index 1 is then the place between them.
    while (layout->count() < 2)
        layout->insertStretch(0, 1);
    layout->insertWidget(1, toolbar);
    // Qt hides a widget that is given a new parent, so it has to be shown again.
    toolbar->show();
}

// Follows the screen the page is on: its resolution and its free area.
class ScreenWatcher : public QObject {
public:
    explicit ScreenWatcher(MainPage* page) : QObject(page), _page(page) {
        page->installEventFilter(this);
        Follow(page->screen());
    }

    // Show is checked as well as the screen change, and the comparison with the followed screen
    // keeps repeated events from sizing everything again. Returning false lets the page handle the
    // event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _page && (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)) {
            QScreen* screen = _page->screen();
            if (screen != _screen) {
                Follow(screen);
                // Another screen may have another resolution.
                if (_page->IsLoaded())
                    _page->MainPage_DpiChanged();
            }
        }
        return false;
    }

private:
    // Drops the old screen's connections first; otherwise a screen the page has left would go on
    // triggering resizes. With no screen, nothing is followed until a later event brings one.
    void Follow(QScreen* screen) {
        for (const QMetaObject::Connection& connection : _connections)
            disconnect(connection);
        _connections.clear();
        _screen = screen;
        if (!screen)
            return;
        const auto dpiChanged = [this] {
            if (_page->IsLoaded())
                _page->MainPage_DpiChanged();
        };
        _connections << connect(screen, &QScreen::logicalDotsPerInchChanged, this, dpiChanged);
        _connections << connect(screen, &QScreen::physicalDotsPerInchChanged, this, dpiChanged);
        _connections << connect(screen, &QScreen::availableGeometryChanged, this, [this] {
            if (_page->IsLoaded())
                _page->MainPage_VisibleBoundsChanged();
        });
    }

    MainPage* _page;
    // Becomes null by itself when the screen is removed, so the comparison in eventFilter never
    // meets a dangling pointer.
    QPointer<QScreen> _screen;
    QList<QMetaObject::Connection> _connections;
};
} // namespace

// Meant to run once for a page: a second call would connect every handler twice and add a second
// watcher. The watcher is owned by the page as its child.
void MainPage::ConnectDisplayEvents() {
    connect(MyScrollViewer, &platform::PageView::DoubleTapped, this,
            [this](QPointF) { MyScrollViewer_DoubleTapped(); });
    connect(MyScrollViewer, &platform::PageView::ViewChanged, this, &MainPage::MyScrollViewer_ViewChanged);
    new ScreenWatcher(this);
}

// Turning manipulation off stops scrolling and zooming but leaves double tap as it was, and the
// viewer itself stays enabled either way so that it still takes input.
void MainPage::SetScrollViewerManipulation(bool on) {
    MyScrollViewer->SetIsVerticalScrollEnabled(on);
    MyScrollViewer->SetIsHorizontalScrollEnabled(on);
    MyScrollViewer->SetIsZoomEnabled(on);
    if (on)
        MyScrollViewer->SetIsDoubleTapEnabled(true);
    MyScrollViewer->setEnabled(true);
}

// Sizes come from the screen, not the window. A 1920x1080 screen at scale 1 gives ButtonSize 54,
// MenuRowHeight 43 (from 43.2), MenuWidth 288 and so font size 16, pickers of 37 and bar text of
// 24 pixels.
void MainPage::SetSizesForElements() {
    try {
        const QSizeF raw = ImageUtils::GetCurrentDisplaySize();
        const double scale = ImageUtils::GetResolutionScale();
        if (!std::isfinite(scale) || scale <= 0) {
            qCDebug(lcDisplay) << "no element sizing for a resolution scale of" << scale;
            return;
        }
        Global::DisplayScale = scale;
        const QSize screenSize = raw.toSize();
        // A plain window resize on the same screen ends here, since no size below would change.
        if (scale == LastDisplayScale && screenSize == LastScreenSize)
            return;
        LastDisplayScale = scale;
        LastScreenSize = screenSize;

        const double width = raw.width() / scale;
        const double height = raw.height() / scale;
        ButtonSize = RoundHalfEven(height * 5 / 100);
        MenuRowHeight = RoundHalfEven(height * 4 / 100);
        MenuWidth = RoundHalfEven(width * 15 / 100);
        MenuFontSize = MenuWidth > 200 ? 16 : 10;

        const int pickerSize = static_cast<int>(ButtonSize * 0.7);
        ColorPickerLeft->SetSizes(pickerSize);
        ColorPickerRight->SetSizes(pickerSize);

        const int side = static_cast<int>(ButtonSize);
        MainToolBar->setFixedHeight(side);
        MainToolBar->SetSizes(ButtonSize);

        for (ToolbarImageButton* button : BottomButtonPanel->findChildren<ToolbarImageButton*>())
            button->SetSize(side, side);
        for (QWidget* bar : {BottomButtonPanel, TopBar, FullScreenBar})
            bar->setFixedHeight(side);

        // QFont refuses a pixel size of zero or less, which a very small ButtonSize would truncate
        // to.
        const int textSize = std::max(1, static_cast<int>(ButtonSize * 0.45));
        for (QLabel* text : {BookNameText, PageNumberText, PageCountText}) {
            QFont font = text->font();
            font.setPixelSize(textSize);
            text->setFont(font);
        }

        // The button row lies over the page area at its new height.
        LayOutPageArea();
        SetCanvasBottomMargin();
    } catch (...) {
        // The failure is logged and kept here, so callers such as Page_SizeChanged still go on to
        // fit the page.
        qCDebug(lcDisplay) << "element sizing stopped:" << platform::CurrentExceptionText();
    }
}

// The size passed in is not used; the window, or PageArea in full screen, is measured instead. A
// box or scale that can't be used returns before any shared scale is changed.
void MainPage::SetCanvasSize(QSizeF, bool force) {
    // The user's pan and zoom stay until the page is fitted.
    if (Global::GetMajorMode() == MajorMode::PageManipulationMode && !force)
        return;
    try {
        // Full screen has no room to leave around the page: it fills the
        // area between the bars and pickers, which stay on screen.
        const QWidget* top = window();
        const QSize bounds = IsFullScreenMode() ? PageArea->size() : top ? top->size() : size();
        const platform::CompositeTransform transform = DrawingGrid->RenderTransform();
        const QSizeF box = PageBoxSizeFor(bounds, IsFullScreenMode(), WholeDegrees(transform));
        if (box.isEmpty())
            return;
        const float scale = static_cast<float>(box.width() / Global::PageWidth);
        if (!std::isfinite(scale) || scale <= 0)
            return;
        Global::PageScale = scale;
        // The same product RotateDrawingDisplay stores, so a resize keeps the shrink of a page
        // turned sideways.
        Global::RotatedPageScale = static_cast<float>(transform.ScaleX * scale);
        MyScrollViewer->SetPageBoxSize(box);
        MyScrollViewer->ChangeView(std::nullopt, std::nullopt, 1.0f, true);
        // PageScale may have changed while the viewer's zoom factor stayed at 1, so the ink's
        // scale is set here directly.
        RenderManager->Zoom(MyScrollViewer->ZoomFactor() * Global::PageScale);
        SetCanvasBottomMargin();
        ClipToItsSize(DrawingGrid);
    } catch (...) {
        qCDebug(lcDisplay) << "sizing the page stopped:" << platform::CurrentExceptionText();
    }
}

// Returns an empty size for a window without usable width or height, which SetCanvasSize takes as
// nothing to do.
QSizeF MainPage::PageBoxSizeFor(QSizeF window, bool fullScreen, int rotation) {
    const double width = window.width();
    const double height = window.height();
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0))
        return {};
    const bool turnedSideways = IsSideways(rotation);
    double b = 0;
    double c = 0;
    if (fullScreen) {
        if (height / width == PageRatioInverse && width / height == PageRatio) {
            b = width;
            c = height;
        } else {
            // 1920x1200 gives 1920x1080; 2560x1080 would need a height of 1440, so it becomes
            // 1920x1080.
            b = width;
            c = width * PageRatioInverse;
            // A screen wider than 16:9 would push the page's bottom off the
            // screen: such a screen fits the page by its height.
            if (c > height) {
                c = height;
                b = height / PageRatioInverse;
            }
        }
    } else if (!turnedSideways) {
        // Height leads for an upright page, and the width is tested against the whole window, not
        // its share. 1500x1000 gives 1440x810; at 1400x1000 the 1440 no longer fits, so the width
        // leads and gives 1134x637.875.
        c = height * WindowShare;
        b = c * PageRatio;
        if (b > width) {
            b = width * WindowShare;
            c = b * PageRatioInverse;
        }
    } else {
        // Width leads for a sideways page: 1600x1000 gives 1296x729, while 1600x700 can't hold 729
        // and falls back to 1008x567.
        b = width * WindowShare;
        c = b * PageRatioInverse;
        if (c > height) {
            c = height * WindowShare;
            b = c * PageRatio;
        }
    }
    return {b, c};
}

// Leaves room for the button row under a windowed page. It must run again whenever ButtonSize or
// the full screen state changes.
void MainPage::SetCanvasBottomMargin() {
    MyScrollViewer->SetPageBoxMargin(IsFullScreenMode() ? QMarginsF() : QMarginsF(0, 0, 0, ButtonSize));
}

// Steps a quarter turn each time, 270 going back to 0, about the middle of the page. The box and
// PageScale stay as they are; only the transform and the values derived from it change.
void MainPage::RotateDrawingDisplay() {
    platform::CompositeTransform transform = DrawingGrid->RenderTransform();
    const int current = WholeDegrees(transform);
    const int next = current >= 270 ? 0 : current + 90;
    transform.Rotation = next;
    transform.CenterX = Global::PageWidth * 0.5;
    transform.CenterY = Global::PageHeight * 0.5;
    // Turned sideways, the page shrinks to fit its height into the 16:9 box.
    const double scale = IsSideways(next) ? static_cast<double>(Global::PageHeight) / Global::PageWidth : 1.0;
    transform.ScaleX = scale;
    transform.ScaleY = scale;
    DrawingGrid->SetRenderTransform(transform);
    Global::PageRotation = next;
    Global::RotatedPageScale = static_cast<float>(scale * Global::PageScale);
    ClipToItsSize(DrawingGrid);
}

void MainPage::RotateButton_OnOnAction(QObject*, const ButtonActionEventArgs&) {
    RotateDrawingDisplay();
}

// Forced, so it fits the page even in PageManipulationMode, where ordinary resizes leave the
// user's view alone.
void MainPage::FitButton_OnOnAction(QObject*, const ButtonActionEventArgs&) {
    SetCanvasSize(size(), true);
    ResetScrollZoomFactor();
}

void MainPage::ResetScrollZoomFactor() {
    MyScrollViewer->ChangeView(std::nullopt, std::nullopt, 1.0f, true);
}

void MainPage::MyScrollViewer_DoubleTapped() {
    ResetScrollZoomFactor();
    SetCanvasSize(size(), true);
}

void MainPage::MyScrollViewer_ViewChanged() {
    // The dried ink is drawn at the scale it is seen at, so it stays sharp at every zoom.
    RenderManager->Zoom(MyScrollViewer->ZoomFactor() * Global::PageScale);
}

void MainPage::SwapFullScreen() {
    QWidget* top = window();
    if (!top)
        return;
    if (top->isFullScreen())
        top->showNormal();
    else
        top->showFullScreen();
    SetUpUiForScreenSetting();
}

void MainPage::ButtonFullScreen_Click(QObject*, const ButtonActionEventArgs&) {
    SwapFullScreen();
}

// Reads the window's state, so it has to follow the change of state. The page is fitted last, once
// the bars have been switched, and without force, so a view being panned or zoomed is kept.
void MainPage::SetUpUiForScreenSetting() {
    const bool fullScreen = IsFullScreenMode();
    TopBar->setAutoFillBackground(!fullScreen);
    // The toolbar goes with the bar that shows.
    MoveToolbarInto(MainToolBar, fullScreen ? FullScreenBar : TopBar);
    TopBar->setVisible(!fullScreen);
    FullScreenBar->setVisible(fullScreen);
    FullScreenButton->setVisible(!fullScreen);
    ExitFullScreenButton->setVisible(fullScreen);
    FullScreenButton->ShowState(false);
    ExitFullScreenButton->ShowState(false);
    SetCanvasSize(size(), false);
}

bool MainPage::IsFullScreenMode() const {
    const QWidget* top = window();
    return top && top->isFullScreen();
}

void MainPage::CoreWindow_SizeChanged() {
    SetCanvasSize(size(), false);
}

void MainPage::CoreWindow_ResizeCompleted() {
    SetCanvasSize(size(), false);
}

void MainPage::Page_SizeChanged(QSize newSize) {
    SetSizesForElements();
    SetCanvasSize(newSize, false);
    SetSizeForWebSearchCtrl(newSize);
}

void MainPage::MainPage_VisibleBoundsChanged() {
    SetCanvasSize(size(), false);
}

// Control sizes go first because fitting the page uses the new ButtonSize for its margin.
void MainPage::MainPage_DpiChanged() {
    SetSizesForElements();
    SetCanvasSize(size(), false);
}

} // namespace mq
