/*
 * Builds the whiteboard page and runs its life from construction through loading to unloading. The
 * constructor makes the widgets and scene layers first, then the ink, laser, lasso, image, eraser
 * and background components that work on them, and last the signal connections. One StateRecorder
 * is shared by ink, images and background: they hold it to record, and its OnStateChange signal
 * goes back to them. The first show event loads the book, then runs MyPage_Loaded, which sets
 * _loaded; until then a resize does not size the page. Page_Unloaded takes the application-wide
 * event filter off again and stops the timers.
 */
#include "shell/MainPage.h"

#include "book/BuildInfo.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateRecorder.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/BackgroundSelector.h"
#include "canvas/Tools/ImageEditor.h"
#include "canvas/Tools/InkPenTool.h"
#include "canvas/Tools/LaserPointer.h"
#include "canvas/Tools/LassoSelector.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/core/FireAndForget.h"
#include "platform/input/PointerDevice.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/CoreInkIndependentInputSource.h"
#include "platform/ui/CoreWindow.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PageView.h"
#include "platform/ui/Shapes.h"
#include "shell/Controls/BackGroundSelector.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/PageIndexControl.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Global.h"
#include "shell/Toolbar/ToolbarControl.h"
#include "shell/Utils/DialogService.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcMainPage, "marqueboard.mainpage")

ToolbarImageButton* MakeButton(QWidget* parent, const QString& name, Tools tool, ButtonType type,
                               const QString& picture, const QString& toolTip) {
    // The object name also serves as the accessible name, so renaming a button changes what a
    // screen reader announces for it.
    auto* button = new ToolbarImageButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(toolTip);
    button->SetTool(tool);
    button->SetButtonAction(type);
    // One picture key stands for three image files: "fit" gives /images/fit-on.svg,
    // /images/fit-off.svg and /images/fit-disabled.svg. A new key needs all three.
    button->SetOnImageSource(QStringLiteral("/images/%1-on.svg").arg(picture));
    button->SetOffImageSource(QStringLiteral("/images/%1-off.svg").arg(picture));
    button->SetDisabledImageSource(QStringLiteral("/images/%1-disabled.svg").arg(picture));
    return button;
}

// Hands the application's events to the page while it is loaded; the page's
// own filter keeps to the page's widgets.
class ApplicationEvents : public QObject {
public:
    // The page is the parent, so Qt deletes this object together with the page it points to.
    // Access to the handler is checked where the member pointer is formed, in the page's
    // constructor, so the handler need not be public.
    ApplicationEvents(MainPage* page, bool (MainPage::*handler)(QObject*, QEvent*))
        : QObject(page), _page(page), _handler(handler) {}
    // The handler's result goes straight back to Qt: true ends the event here, before the watched
    // object sees it, and false lets it go on.
    bool eventFilter(QObject* watched, QEvent* event) override { return (_page->*_handler)(watched, event); }

private:
    MainPage* _page;
    bool (MainPage::*_handler)(QObject*, QEvent*);
};

platform::SolidColorBrush Transparent() {
    return platform::SolidColorBrush{QColor(0, 0, 0, 0)};
}
} // namespace

// The order of the steps matters. InitializeComponent comes before the components because their
// constructors take the canvases it makes, and the render manager comes before the eraser because
// the eraser takes its InkContainer.
MainPage::MainPage(QWidget* parent) : QWidget(parent) {
    // 1. The components that need no element, then the elements.
    HttpClient = new QNetworkAccessManager(this);
    // Only made here. MyPage_Loaded installs it on the application, so no shortcut reaches the
    // page before it is being loaded.
    _applicationEvents = new ApplicationEvents(this, &MainPage::ApplicationEvent);
    Recorder = new StateRecorder(this);
    InitializeComponent();

    // 2. Window size: the resize-completed event is a size that stayed still a while.
    _resizeCompleted.setSingleShot(true);
    _resizeCompleted.setInterval(ResizeCompletedDelayMs);
    // On the Anniversary build the timer still starts with each resize of the loaded page, but its
    // timeout is not connected to CoreWindow_ResizeCompleted.
    if (BuildInfo::Build() != Build::Anniversary)
        connect(&_resizeCompleted, &QTimer::timeout, this, &MainPage::CoreWindow_ResizeCompleted);

    // A single shot gives at most one write per start. Page_Unloaded stops the timer, so a write
    // still waiting then is not started by it.
    _displayedPageWrite.setSingleShot(true);
    connect(&_displayedPageWrite, &QTimer::timeout, this,
            [this] { platform::FireAndForget(WriteDisplayedPage(), "write the displayed page"); });

    // 3. The presenter takes every device, inks, and leaves right-button drags to the eraser.
    platform::InkPresenter& presenter = myInkCanvas->InkPresenter();
    // This is only the starting value. InitDrawingDevices narrows it during loading to pen or
    // touch, plus the mouse, according to the devices it finds.
    presenter.SetInputDeviceTypes(platform::CoreInputDeviceTypes::Mouse | platform::CoreInputDeviceTypes::Pen |
                                  platform::CoreInputDeviceTypes::Touch);
    presenter.InputProcessingConfiguration().Mode = platform::InkInputProcessingMode::Inking;
    presenter.InputProcessingConfiguration().RightDragAction = platform::InkInputRightDragAction::LeaveUnprocessed;
    // Unprocessed input is what the presenter does not turn into ink itself, such as the
    // right-button drags left over above. A pointer that enters or presses there closes the main
    // menu.
    connect(presenter.UnprocessedInput(), &platform::InkUnprocessedInput::PointerEntered, this,
            [this](auto*, const auto&) { HideMainMenu(); });
    connect(presenter.UnprocessedInput(), &platform::InkUnprocessedInput::PointerPressed, this,
            [this](auto*, const auto&) { HideMainMenu(); });

    // 4. The ink surface and the pen.
    RenderManager = new mq::RenderManager(myInkCanvas, My2dCanvasControl, this);
    // Inside this class the member of the same name hides the type, so the type has to be written
    // with mq:: here and for the other components.
    InkPenTool = std::make_unique<mq::InkPenTool>(myInkCanvas, My2dCanvasControl);

    // 5. Tool requests from the toolbar.
    connect(MainToolBar, &ToolbarControl::ToolSelected, this, &MainPage::MainToolBar_ToolSelected);

    // 6. The laser and the lasso share the tool canvas.
    Window = std::make_unique<platform::CoreWindow>(MyScrollViewer->viewport());
    // The laser gets a bare pointer to Window, which the page owns. The destructor therefore
    // deletes the laser before it resets Window.
    LaserPointer = new mq::LaserPointer(myInkCanvas, myToolCanvas, Window.get(), this);
    LassoSelector = new mq::LassoSelector(this);
    LassoSelector->InkCanvas = myInkCanvas;
    LassoSelector->ToolCanvas = myToolCanvas;

    // 7. The first element sizing always runs.
    LastDisplayScale = -1.0;
    // A default QSize is -1 by -1, and no real screen has that size, just as none has the scale of
    // -1 set above.
    LastScreenSize = QSize();

    // 8. The image layer, moved by manipulations of the drawing grid.
    ImageEditor = new mq::ImageEditor(myInkCanvas, myImageCanvas, myToolCanvas, DrawingGrid, this);
    // The handler is a coroutine, so the signal's emitter gets control back when it first suspends
    // or ends, not necessarily when the work is done. The text passed to FireAndForget names the
    // job.
    connect(ImageEditor, &ImageEditor::OnImageEditingFinshed, this, [this](QObject* sender) {
        platform::FireAndForget(ImageEditor_OnImageEditingFinshed(sender), "take the page over after an item undo");
    });
    connect(ImageEditor, &ImageEditor::OnContentModified, this, [this](QObject* sender, ContentModificationType type) {
        platform::FireAndForget(RecordContentModified(sender, type), "take the changed items over");
    });
    // The link runs both ways: the editor holds the recorder through this pointer, and the
    // connection below brings the recorder's state changes back to the editor. The render manager
    // and the background selector are tied in the same way.
    ImageEditor->Recorder = Recorder;
    connect(Recorder, &StateRecorder::OnStateChange, ImageEditor, &ImageEditor::StateChange);

    // 10. The ink surface's undo.
    RenderManager->Recorder = Recorder;
    connect(Recorder, &StateRecorder::OnStateChange, RenderManager, &RenderManager::StateChange);

    // 11, 12. The eraser over the surface's strokes.
    PointEraser = new mq::PointEraser(myInkCanvas, RenderManager->InkContainer, EraserEllipse, this);
    // Both callbacks capture the bare page pointer. The destructor deletes the eraser while the
    // page still exists, so they cannot outlive it.
    PointEraser->OnPalmEraserStarted = [this] { StartPalmEraser(); };
    PointEraser->OnPalmEraserStopped = [this] { StopPalmEraser(); };
    // The eraser needs the manager's container when it is constructed, and the manager needs the
    // eraser. Handing the eraser over afterwards through a setter breaks that circle.
    RenderManager->SetEraser(PointEraser);
    RenderManager->SetSelector(LassoSelector);

    // 13. The page background.
    BackgroundSelector = new mq::BackgroundSelector(this);
    BackgroundSelector->BackgroundImageElement = PageBackgroundImage;
    BackgroundSelector->Recorder = Recorder;
    connect(Recorder, &StateRecorder::OnStateChange, BackgroundSelector, &BackgroundSelector::StateChange);
    connect(BackgroundSelector, &BackgroundSelector::BackgroundImageUpdated, this,
            &MainPage::BackgroundSelector_BackgroundImageUpdated);

    // 14. The tools in the order every request visits them.
    DrawingTools = {InkPenTool.get(), LaserPointer, PointEraser, BackgroundSelector, LassoSelector};

    // 15. Ink changes reach the book.
    connect(RenderManager, &RenderManager::OnContentModified, this,
            [this](QObject* sender, ContentModificationType type) {
                platform::FireAndForget(RecordContentModified(sender, type), "take the changed ink over");
            });

    // 16. The page size.
    for (platform::UIElement* grid :
         {static_cast<platform::UIElement*>(DrawingGrid), static_cast<platform::UIElement*>(BackgroundGrid)}) {
        // The casts above give the braced list a single element type, which a range-for over such
        // a list requires.
        grid->SetWidth(Global::PageWidth);
        grid->SetHeight(Global::PageHeight);
    }

    // Connected last, so that the handlers of buttons, pickers and the page strip find the
    // components above already made.
    ConnectComponents();
}

MainPage::~MainPage() {
    // A dialog still open over the cover must not leave the dialogs' brush cleared.
    HideDialogCoverGrid();
    // Runs while the tools still exist and takes the application filter off first, so that no key
    // reaches the page during the deletions below. If the page was unloaded earlier, the call
    // returns at once.
    Page_Unloaded();
    // The tools hold the page's elements and the surface's container; they go
    // before the scene that owns the elements.
    DrawingTools.clear();
    // These objects are deleted by hand because waiting for the page's own child cleanup would be
    // too late: that runs after this body, when MyScrollViewer and its scene are gone. Deleting a
    // QObject also takes it off its parent's list, so nothing is deleted twice. DrawingTools holds
    // plain pointers to some of them and is emptied beforehand.
    delete BackgroundSelector;
    delete PointEraser;
    delete ImageEditor;
    delete LassoSelector;
    delete LaserPointer;
    InkPenTool.reset();
    delete RenderManager;
    Window.reset();
    delete MyScrollViewer;
}

// BuildLayout has to come first, because BuildScene fills the drawing grid of the MyScrollViewer
// that BuildLayout makes.
void MainPage::InitializeComponent() {
    BuildLayout();
    BuildScene();
}

// Stacks the top bar, the full-screen bar and a middle row with a colour picker on each side of
// PageArea. The viewer, the button row and the page strip are children of PageArea but belong to
// no layout, because they overlap; LayOutPageArea places them by hand.
void MainPage::BuildLayout() {
    setObjectName(QStringLiteral("MyPage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    MainToolBar = new ToolbarControl(this);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));

    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    auto* top = new QHBoxLayout(TopBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch(1);
    top->addWidget(MainToolBar);
    top->addStretch(1);
    root->addWidget(TopBar);

    FullScreenBar = new QWidget(this);
    FullScreenBar->setObjectName(QStringLiteral("FullScreenBar"));
    auto* full = new QHBoxLayout(FullScreenBar);
    full->setContentsMargins(0, 0, 0, 0);
    full->addStretch(1);
    // The hidden state of this bar also serves as the record of which layout is in use:
    // ApplicationEvent compares it with the window's real full-screen state.
    FullScreenBar->hide();
    root->addWidget(FullScreenBar);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    ColorPickerLeft = new ColorPicker(this);
    ColorPickerLeft->setObjectName(QStringLiteral("ColorPickerLeft"));
    ColorPickerRight = new ColorPicker(this);
    ColorPickerRight->setObjectName(QStringLiteral("ColorPickerRight"));
    ColorPickerLeft->SetPartner(ColorPickerRight);
    ColorPickerRight->SetPartner(ColorPickerLeft);

    PageArea = new QWidget(this);
    PageArea->setObjectName(QStringLiteral("WihteBoardPanel"));
    PageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Since the area's children are in no layout, this filter is what makes them follow its size:
    // eventFilter answers the Resize event with LayOutPageArea.
    PageArea->installEventFilter(this);
    // Toasts that no desktop service shows come as a banner at the top of the page.
    DialogService::SetBannerHost(PageArea);
    MyScrollViewer = new platform::PageView(PageArea);
    MyScrollViewer->setObjectName(QStringLiteral("MyScrollViewer"));
    // The white page lies on the panel's grey, so its edges show.
    MyScrollViewer->setFrameShape(QFrame::NoFrame);
    MyScrollViewer->setBackgroundBrush(QColor(0xDD, 0xDD, 0xDD));

    // The button row lies over the bottom of the page area, as wide as it needs.
    BottomButtonPanel = new QWidget(PageArea);
    BottomButtonPanel->setObjectName(QStringLiteral("BottomButtonPanel"));
    auto* bottom = new QHBoxLayout(BottomButtonPanel);
    bottom->setContentsMargins(4, 0, 4, 0);
    // The main menu opens from the row's start, above it.
    MainMenuButton = MakeButton(BottomButtonPanel, QStringLiteral("MainMenuButton"), Tools::None,
                                ButtonType::PressedOnly, QStringLiteral("menu"), QStringLiteral("Menu"));
    bottom->addWidget(MainMenuButton);
    BookNameText = new QLabel(BottomButtonPanel);
    BookNameText->setObjectName(QStringLiteral("BookNameText"));
    BookNameText->setText(_drawingBookName);
    bottom->addWidget(BookNameText);
    bottom->addStretch(1);
    PageManipulationButton =
        MakeButton(BottomButtonPanel, QStringLiteral("PageManipulationButton"), Tools::PageManipulationMode,
                   ButtonType::OnOff, QStringLiteral("page-manipulation"), QStringLiteral("Move and zoom the page"));
    BackgroundButton = MakeButton(BottomButtonPanel, QStringLiteral("BackgroundButton"), Tools::BackgroundImage,
                                  ButtonType::OnOff, QStringLiteral("background"), QStringLiteral("Page background"));
    FitButton = MakeButton(BottomButtonPanel, QStringLiteral("FitButton"), Tools::None, ButtonType::PressedOnly,
                           QStringLiteral("fit"), QStringLiteral("Fit the page to the window"));
    RotateButton = MakeButton(BottomButtonPanel, QStringLiteral("RotateButton"), Tools::None, ButtonType::PressedOnly,
                              QStringLiteral("rotate"), QStringLiteral("Turn the page a quarter turn"));
    // Tools the toolbar has no room for raise their requests from here.
    AddStickyNoteButton =
        MakeButton(BottomButtonPanel, QStringLiteral("AddStickyNoteButton"), Tools::AddStickyNote,
                   ButtonType::PressedOnly, QStringLiteral("sticky-note"), QStringLiteral("Add a sticky note"));
    EraseAllButton =
        MakeButton(BottomButtonPanel, QStringLiteral("EraseAllButton"), Tools::EraseAll, ButtonType::PressedOnly,
                   QStringLiteral("erase-all"), QStringLiteral("Erase all ink on the page"));
    DeletePageButton =
        MakeButton(BottomButtonPanel, QStringLiteral("DeletePageButton"), Tools::DeletePage, ButtonType::PressedOnly,
                   QStringLiteral("delete-page"), QStringLiteral("Delete this page"));
    GoToIndexButton =
        MakeButton(BottomButtonPanel, QStringLiteral("GoToIndexButton"), Tools::None, ButtonType::PressedOnly,
                   QStringLiteral("page-strip"), QStringLiteral("Show all pages"));
    ImageImportButton =
        MakeButton(BottomButtonPanel, QStringLiteral("ImageImportButton"), Tools::ImageImport, ButtonType::PressedOnly,
                   QStringLiteral("image-import"), QStringLiteral("Place a picture from a file"));
    WebSearchButton =
        MakeButton(BottomButtonPanel, QStringLiteral("WebSearchButton"), Tools::WebSearch, ButtonType::PressedOnly,
                   QStringLiteral("web-search"), QStringLiteral("Search the web for pictures"));
    FullScreenButton = MakeButton(BottomButtonPanel, QStringLiteral("FullScreenButton"), Tools::None,
                                  ButtonType::PressedOnly, QStringLiteral("fullscreen"), QStringLiteral("Full screen"));
    ExitFullScreenButton =
        MakeButton(BottomButtonPanel, QStringLiteral("ExitFullScreenButton"), Tools::None, ButtonType::PressedOnly,
                   QStringLiteral("exit-fullscreen"), QStringLiteral("Leave full screen"));
    // Starts hidden, as the page is first laid out for a window. Both full-screen buttons call the
    // same handler, ButtonFullScreen_Click.
    ExitFullScreenButton->hide();
    // The order of this list is the order in the row, whatever the order of creation:
    // GoToIndexButton is made after several others, yet it stands first.
    for (ToolbarImageButton* button :
         {GoToIndexButton, PageManipulationButton, BackgroundButton, FitButton, RotateButton, AddStickyNoteButton,
          ImageImportButton, WebSearchButton, EraseAllButton, DeletePageButton, FullScreenButton, ExitFullScreenButton})
        bottom->addWidget(button);
    QrButton = MakeButton(BottomButtonPanel, QStringLiteral("QrButton"), Tools::None, ButtonType::OnOff,
                          QStringLiteral("qr"), QStringLiteral("Share as a QR code"));
    EmailButton = MakeButton(BottomButtonPanel, QStringLiteral("EmailButton"), Tools::None, ButtonType::OnOff,
                             QStringLiteral("email"), QStringLiteral("Send by e-mail"));
    bottom->addWidget(QrButton);
    bottom->addWidget(EmailButton);
    // This stretch and the equal one after the book name share the free width, which keeps the
    // tools between the name on the left and the page numbers on the right.
    bottom->addStretch(1);
    PageNumberText = new QLabel(BottomButtonPanel);
    PageNumberText->setObjectName(QStringLiteral("PageNumberText"));
    PageCountText = new QLabel(BottomButtonPanel);
    PageCountText->setObjectName(QStringLiteral("PageCountText"));
    bottom->addWidget(PageNumberText);
    bottom->addWidget(PageCountText);

    // Centred, so the pickers' fixed height does not limit the page area's.
    middle->addWidget(ColorPickerLeft, 0, Qt::AlignVCenter);
    middle->addWidget(PageArea, 1);
    middle->addWidget(ColorPickerRight, 0, Qt::AlignVCenter);
    root->addLayout(middle, 1);

    // With Qt::Popup the frame is a window of its own, which Qt closes when the user clicks
    // outside it. No button handler runs in that case, so the filter installed below watches for
    // its Hide event and calls BackgroundColorPickerFlyout_OnClosed.
    BackgroundPickerFlyout = new QFrame(this, Qt::Popup);
    BackgroundPickerFlyout->setObjectName(QStringLiteral("BackgroundPickerFlyout"));
    BackgroundPickerFlyout->setFrameShape(QFrame::StyledPanel);
    auto* flyout = new QVBoxLayout(BackgroundPickerFlyout);
    BackgroundPicker = new BackGroundSelector(BackgroundPickerFlyout);
    flyout->addWidget(BackgroundPicker);
    BackgroundPickerFlyout->installEventFilter(this);

    // The strip lies over the page area, above the button row, while it is shown.
    PageIndexControl = new mq::PageIndexControl(PageArea);

    BuildMainMenu();

    BusyIndicator = new platform::BusyIndicator(this);
    BusyIndicator->setObjectName(QStringLiteral("BusyIndicator"));

    // Writes to the name, number and count labels, so it can run only once all three have been
    // made.
    UpdatePageTexts();
}

// Fills the viewer's drawing grid from the bottom layer to the top: the background with its
// picture and the image canvas, the dried ink with the ink canvas, the tool canvas, and then the
// eraser's outline. The constructor hands these elements to the tools, so their nesting and order
// decide what covers what.
void MainPage::BuildScene() {
    DrawingGrid = MyScrollViewer->DrawingGrid();
    DrawingGrid->setObjectName(QStringLiteral("DrawingGrid"));
    // Items are moved by manipulations of the whole grid, which needs a
    // background to be hit where no item is.
    DrawingGrid->SetBackground(Transparent());
    DrawingGrid->SetManipulationMode(platform::ManipulationMode::All);

    // The layers share one size, so that a position on the page means the same point in each of
    // them.
    const auto sizeToPage = [](platform::UIElement* element) {
        element->SetWidth(Global::PageWidth);
        element->SetHeight(Global::PageHeight);
    };

    BackgroundGrid = new platform::Canvas();
    BackgroundGrid->setObjectName(QStringLiteral("BackgroundGrid"));
    sizeToPage(BackgroundGrid);
    DrawingGrid->Append(BackgroundGrid);
    PageBackgroundImage = new platform::Image();
    PageBackgroundImage->setObjectName(QStringLiteral("PageBackgroundImage"));
    sizeToPage(PageBackgroundImage);
    BackgroundGrid->Append(PageBackgroundImage);
    myImageCanvas = new platform::Canvas();
    myImageCanvas->setObjectName(QStringLiteral("myImageCanvas"));
    sizeToPage(myImageCanvas);
    BackgroundGrid->Append(myImageCanvas);

    // The dry ink lies beside the ink canvas, not in it: the lasso hides the
    // ink canvas and the dried strokes must stay on screen.
    InkGrid = new platform::Canvas();
    InkGrid->setObjectName(QStringLiteral("InkGrid"));
    sizeToPage(InkGrid);
    DrawingGrid->Append(InkGrid);
    My2dCanvasControl = new platform::CanvasVirtualControl();
    My2dCanvasControl->setObjectName(QStringLiteral("My2dCanvasControl"));
    My2dCanvasControl->SetSize(QSizeF(Global::PageWidth, Global::PageHeight));
    InkGrid->Append(My2dCanvasControl);
    myInkCanvas = new platform::InkCanvas();
    myInkCanvas->setObjectName(QStringLiteral("myInkCanvas"));
    sizeToPage(myInkCanvas);
    InkGrid->Append(myInkCanvas);

    myToolCanvas = new platform::Canvas();
    myToolCanvas->setObjectName(QStringLiteral("myToolCanvas"));
    sizeToPage(myToolCanvas);
    DrawingGrid->Append(myToolCanvas);

    EraserEllipse = new platform::Ellipse();
    EraserEllipse->setObjectName(QStringLiteral("EraserEllipse"));
    // The ellipse lies above the ink canvas. If it could be hit, it would take the pointer away
    // from the canvas it is drawn over.
    EraserEllipse->SetIsHitTestVisible(false);
    EraserEllipse->SetVisibility(platform::Visibility::Collapsed);
    DrawingGrid->Append(EraserEllipse);
}

// Plain handlers are connected directly, while handlers that are coroutines go through a lambda
// and FireAndForget, which takes the returned task. Both pickers share the ColorPickerLeft
// handlers, so the name of a handler does not tell which picker raised the signal; the sender
// does.
void MainPage::ConnectComponents() {
    connect(ColorPickerLeft, &ColorPicker::ToolSelected, this, &MainPage::ColorPickerLeft_OnToolSelected);
    connect(ColorPickerRight, &ColorPicker::ToolSelected, this, &MainPage::ColorPickerLeft_OnToolSelected);
    const auto colorSelected = [this](QObject* sender, const ColorPickerEventArgs& e) {
        platform::FireAndForget(ColorPickerLeft_OnColorSelected(sender, e), "choose a pen colour");
    };
    connect(ColorPickerLeft, &ColorPicker::ColorSelected, this, colorSelected);
    connect(ColorPickerRight, &ColorPicker::ColorSelected, this, colorSelected);

    connect(PageManipulationButton, &ToolbarImageButton::OnAction, this, &MainPage::PageManipulationButton_OnOnAction);
    connect(BackgroundButton, &ToolbarImageButton::OnAction, this, &MainPage::BackgroundButton_OnOnAction);
    connect(FitButton, &ToolbarImageButton::OnAction, this, &MainPage::FitButton_OnOnAction);
    connect(RotateButton, &ToolbarImageButton::OnAction, this, &MainPage::RotateButton_OnOnAction);
    connect(FullScreenButton, &ToolbarImageButton::OnAction, this, &MainPage::ButtonFullScreen_Click);
    connect(ExitFullScreenButton, &ToolbarImageButton::OnAction, this, &MainPage::ButtonFullScreen_Click);
    // DeletePageButton is left out of this list because its handler returns a task and needs the
    // wrapper below.
    for (ToolbarImageButton* button : {AddStickyNoteButton, EraseAllButton, ImageImportButton, WebSearchButton})
        connect(button, &ToolbarImageButton::OnAction, this, &MainPage::PageToolButton_OnOnAction);
    connect(DeletePageButton, &ToolbarImageButton::OnAction, this,
            [this](QObject* sender, const ButtonActionEventArgs& e) {
                platform::FireAndForget(DeletePageButton_OnOnAction(sender, e), "delete the page");
            });
    connect(GoToIndexButton, &ToolbarImageButton::OnAction, this, &MainPage::GoToIndexButton_OnOnAction);
    connect(QrButton, &ToolbarImageButton::OnAction, this, &MainPage::ButtonQR_OnOnAction);
    connect(EmailButton, &ToolbarImageButton::OnAction, this, &MainPage::ButtonEmail_Click);
    connect(PageIndexControl, &PageIndexControl::OnPageSelected, this,
            [this](QObject* sender, const PageIndexChangeEventArgs& e) {
                platform::FireAndForget(PageIndexControl_OnOnPageSelected(sender, e), "show the page picked");
            });
    connect(PageIndexControl, &PageIndexControl::OnPageMoved, this, &MainPage::PageIndexControl_OnOnPageMoved);
    // The strip reports its changes by property name. Only its height affects the page area, so
    // other names are ignored.
    connect(PageIndexControl, &PageIndexControl::PropertyChanged, this, [this](const QString& name) {
        if (name == QLatin1String("OuterGridHeight"))
            LayOutPageArea();
    });
    connect(BackgroundPicker, &BackGroundSelector::UpdatePageBackground, this,
            [this](QObject* sender, const PageBackgroundImageEvent& e) {
                platform::FireAndForget(BackgroundPicker_OnUpdatePageBackground(sender, e), "choose a background");
            });
    ConnectDisplayEvents();
    ConnectItemEvents();
}

void MainPage::UpdatePageTexts() {
    BookNameText->setText(_drawingBookName);
    PageNumberText->setText(QString::number(_currentPageIndex));
    PageCountText->setText(QStringLiteral("/ %1").arg(_totalPages));
    // A page embedded in another window sets that window's title; a page that is itself the
    // top-level window sets its own in the other branch.
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(QStringLiteral("%1 - %2").arg(_drawingBookName, AppDisplayName));
    else
        setWindowTitle(QStringLiteral("%1 - %2").arg(_drawingBookName, AppDisplayName));
}

// The value is stored before the signal goes out, so a listener that reads it back gets the new
// one. The label prints the number as it stands, with nothing added, so callers pass the number to
// be shown: LoadCanvasState passes PageNumber(), not ActivePageIndex().
void MainPage::SetCurrentPageIndex(int value) {
    _currentPageIndex = value;
    UpdatePageTexts();
    emit PropertyChanged(QStringLiteral("CurrentPageIndex"));
    SetPrevNextButtonState();
}

void MainPage::SetTotalPages(int value) {
    _totalPages = value;
    UpdatePageTexts();
    emit PropertyChanged(QStringLiteral("TotalPages"));
    SetPrevNextButtonState();
}

void MainPage::SetDrawingBookName(const QString& value) {
    _drawingBookName = value;
    UpdatePageTexts();
    emit PropertyChanged(QStringLiteral("DrawingBookName"));
}

// Qt sends a show event each time the page becomes visible, but loading must happen once. _loading
// covers the time until MyPage_Loaded sets _loaded, and _unloaded keeps a page that was taken down
// from loading again. The book is read synchronously by MainPage_OnLoading, so it is in place when
// MyPage_Loaded starts.
void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loaded || _loading || _unloaded)
        return;
    _loading = true;
    MainPage_OnLoading();
    platform::FireAndForget(MyPage_Loaded(), "finish loading the page");
}

// The dialog cover and the web search control follow the size even before loading ends. The rest
// waits for _loaded, and MyPage_Loaded makes up for resizes skipped until then by calling
// SetCanvasSize with the current size.
void MainPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (DialogCoverGrid)
        DialogCoverGrid->setGeometry(rect());
    SetSizeForWebSearchCtrl(size());
    if (!_loaded)
        return;
    // The page fills its window: one resize is both the page's and the
    // window's size change, and the page's sizing covers both.
    Page_SizeChanged(size());
    // Starting a running timer begins its delay again. While a window edge is dragged, each step
    // puts the timeout off, so it comes once, ResizeCompletedDelayMs after the last step.
    _resizeCompleted.start();
}

void MainPage::MainPage_OnLoading() {
    LoadCanvasState();
}

// Takes over the book left in LoadedDrawingBook::Book, which must be set before the page is first
// shown. Without a book the method returns early, and name, number and count keep their initial
// values.
void MainPage::LoadCanvasState() {
    try {
        DrawingBook = LoadedDrawingBook::Book;
        if (!DrawingBook)
            return;
        CurrentPage = DrawingBook->GetPage(DrawingBook->ActivePageIndex());
        SetDrawingBookName(DrawingBook->DrawingBookName());
        PrepareCurrentPageDisplay();
        SetTotalPages(DrawingBook->TotalPages());
        SetCurrentPageIndex(DrawingBook->PageNumber());
        SetPrevNextButtonState();
        PageIndexControl->UpdateDataContext();
    } catch (...) {
        // Whatever was set before the exception stays set, and showEvent still goes on to
        // MyPage_Loaded. That method therefore tests DrawingBook again before using it.
        qCDebug(lcMainPage) << "loading the page stopped:" << platform::CurrentExceptionText();
    }
}

// A QCoro task starts running when it is called, so everything up to the co_await happens inside
// the show event. Only the announcement of the touch-drawing setting may suspend; the load notices
// and the Loaded signal come after it.
QCoro::Task<void> MainPage::MyPage_Loaded() {
    QPointer<MainPage> self(this);
    // 1. Keys and the window's bounds.
    qApp->installEventFilter(_applicationEvents);
    // 2, 3. The arrow, and the busy indicator's animation.
    Window->SetPointerCursor(QCursor(Qt::ArrowCursor));
    BusyIndicator->SetAnimationType(9);
    // 4. The drawing grid turns about the page centre.
    platform::CompositeTransform transform = DrawingGrid->RenderTransform();
    // Set once here. OnNavigatedTo later reads the whole transform and changes only Rotation, so
    // it relies on this centre being kept.
    transform.CenterX = Global::PageWidth * 0.5;
    transform.CenterY = Global::PageHeight * 0.5;
    DrawingGrid->SetRenderTransform(transform);
    // 5, 6.
    InkPenTool->Initialize();
    SetSizesForElements();
    // 7.
    if (DrawingBook)
        SetTotalPages(DrawingBook->TotalPages());
    // 8, 9.
    InitDrawingDevices();
    // UniqueConnection refuses a second identical connection, which works for member functions but
    // not for lambdas. Page_Unloaded disconnects with the same four arguments.
    connect(&Global::Events(), &GlobalEvents::OnModeChange, this, &MainPage::Global_OnModeChange, Qt::UniqueConnection);
    // 10, 11. The toolbar, then the default pen's colour announced once through the left picker.
    MainToolBar->InitTool();
    // This is a copy. Announcing the colour runs the colour handler, and the calls after it still
    // use the name read here, even if Global::DefaultPen has changed meanwhile.
    const QString colorName = Global::DefaultPen.ColorName;
    ColorPickerLeft->ChangeSelectedColor(colorName);
    ColorPickerLeft->NotifyColorSelection();
    ColorPickerLeft->ChangeSelectedColor(colorName);
    ColorPickerRight->ChangeSelectedColor(colorName);
    // 12, 13, 14, 15.
    DrawingGridMargin = QMarginsF();
    EnterInkingMode();
    SetTouchDrawingItemLabel();
    SetUpPenAndTouch(Global::TouchDrawingEnabled);
    // 16. The page's own view of which device starts each stroke.
    InkInputSource = platform::CoreInkIndependentInputSource::Create(myInkCanvas->InkPresenter());
    connect(InkInputSource, &platform::CoreInkIndependentInputSource::PointerPressing, this,
            &MainPage::Core_PointerPressing);
    _loading = false;
    // Set before the co_await, so that a resize arriving while the coroutine is suspended is
    // already handled in full.
    _loaded = true;
    SetCanvasSize(size(), false);
    // 17. Every tool learns the touch-drawing setting.
    co_await DoToolAction(Tools::TouchDrawing, ToolParam(Global::TouchDrawingEnabled));
    // The page may have been destroyed during the wait. The QPointer is then null, and the
    // coroutine must end without touching a member.
    if (!self)
        co_return;
    // A message shown here runs in a coroutine of its own, so Loaded is emitted without waiting
    // for the user to close it.
    ShowLoadNotices();
    emit Loaded();
}

void MainPage::ShowLoadNotices() {
    if (!DrawingBook)
        return;
    // What loading could not bring back is said once, in one message.
    const QStringList notices = DrawingBook->TakeLoadNotices();
    // Two notices become one text with an empty line between them; an empty list opens no dialog.
    if (!notices.isEmpty())
        ShowFailure(notices.join(QStringLiteral("\n\n")));
}

// Takes effect once, however often it is called, and the destructor calls it too. It also suits a
// page that was never shown: Qt ignores the removal of a filter that was not installed, and the
// disconnect then finds nothing to undo.
void MainPage::Page_Unloaded() {
    if (_unloaded)
        return;
    _unloaded = true;
    qApp->removeEventFilter(_applicationEvents);
    disconnect(&Global::Events(), &GlobalEvents::OnModeChange, this, &MainPage::Global_OnModeChange);
    _resizeCompleted.stop();
    _displayedPageWrite.stop();
}

// Acts only on a return to the page; the first load is driven by showEvent. It applies the global
// rotation, pen colour and screen setting again, as these may have changed while the page was
// away.
void MainPage::OnNavigatedTo(bool back) {
    if (!back)
        return;
    MainToolBar->InitTool();
    SetPrevNextButtonState();
    platform::CompositeTransform transform = DrawingGrid->RenderTransform();
    transform.Rotation = Global::PageRotation;
    DrawingGrid->SetRenderTransform(transform);
    InkPenTool->SetPenColor(Global::DefaultPen.Color);
    SetUpUiForScreenSetting();
}

void MainPage::InitDrawingDevices() {
    // The flags are cleared first, so a repeated call reflects only the devices present at that
    // time.
    HasPen = false;
    HasTouch = false;
    for (const platform::PointerDeviceInfo& device : platform::GetPointerDevices()) {
        if (device.Type == platform::PointerDeviceType::Touch)
            HasTouch = true;
        else if (device.Type == platform::PointerDeviceType::Pen)
            HasPen = true;
    }
    HasPenAndTouch = HasPen && HasTouch;
    // With both devices this gives PenAndTouch, and the presenter then accepts pen and mouse. With
    // touch alone it gives Touch, and the presenter accepts touch and mouse. A pen alone, or
    // neither device, gives Pen, so a machine with just a mouse still draws with it.
    const auto devices = HasPenAndTouch ? mq::DrawingDevices::PenAndTouch
                         : HasTouch     ? mq::DrawingDevices::Touch
                                        : mq::DrawingDevices::Pen;
    // With pen and touch the pen draws and touch moves things, until touch
    // drawing is switched on.
    const auto drawing = devices == mq::DrawingDevices::Touch ? platform::CoreInputDeviceTypes::Touch
                                                              : platform::CoreInputDeviceTypes::Pen;
    Global::DrawingDevices = devices;
    Global::InkingSubMode = HasPenAndTouch ? InkingSubMode::TouchDisabled : InkingSubMode::AllDevices;
    platform::InkPresenter& presenter = myInkCanvas->InkPresenter();
    presenter.SetInputDeviceTypes(drawing | platform::CoreInputDeviceTypes::Mouse);
    // Read back after the types are set, so that the pen tool remembers the narrowed set and not
    // the one from the constructor.
    InkPenTool->LastInputDeviceTypes = presenter.InputDeviceTypes();
    InkPenTool->DrawingDevices = devices;
    // The touch-drawing switch chooses whether touch draws beside the pen, which has a meaning
    // only when both devices exist.
    if (!HasPenAndTouch)
        MainToolBar->HideTool(Tools::TouchDrawing);
}

// Reads Global::DrawingDevices, so InitDrawingDevices has to run before it. With pen and touch the
// image editor's button is hidden, as touch moves the items there. On other devices the argument
// has no effect, and the button is shown if the toolbar has one.
void MainPage::SetUpPenAndTouch(bool touchDrawing) {
    if (Global::DrawingDevices == mq::DrawingDevices::PenAndTouch) {
        InkPenTool->AddTouchDrawing(touchDrawing);
        MainToolBar->HideTool(Tools::ImageEditorMode);
    } else if (ToolbarImageButton* button = MainToolBar->GetButton(Tools::ImageEditorMode)) {
        button->setVisible(true);
    }
}

void MainPage::Core_PointerPressing(platform::CoreInkIndependentInputSource*,
                                    platform::CoreInkIndependentPointerEventArgs& args) {
    // Runs before the presenter takes the contact, so the stroke starts with its device's size.
    try {
        // Only a pen gets the pen size; the mouse falls into the other branch and draws with
        // SizeForTouch.
        InkPenTool->ChangePenSize(args.PointerDeviceType == platform::PointerDeviceType::Pen
                                      ? InkPenTool->SizeForPen
                                      : InkPenTool->SizeForTouch);
    } catch (...) {
        // A failure here must not stop the stroke: it goes on with whatever size the pen had.
        qCDebug(lcMainPage) << "the stroke size did not change:" << platform::CurrentExceptionText();
    }
}

// Only observes, so it returns false in each case and the flyout and the page area still handle
// their own events.
bool MainPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == BackgroundPickerFlyout && event->type() == QEvent::Hide)
        BackgroundColorPickerFlyout_OnClosed();
    else if (watched == PageArea && event->type() == QEvent::Resize)
        LayOutPageArea();
    return false;
}

// Reached through ApplicationEvents. The full-screen test holds when window and bar disagree: a
// full-screen window with the bar still hidden compares true with true, and the layout is redone.
// With the bar already shown it compares true with false, and nothing happens.
bool MainPage::ApplicationEvent(QObject* watched, QEvent* event) {
    // Every event of the application passes here, pen input included: the
    // type is looked at before anything else.
    if (event->type() == QEvent::WindowStateChange) {
        // Full screen left or entered through the window manager lays the page out too.
        if (watched == window() && watched != this && window()->isFullScreen() == FullScreenBar->isHidden())
            SetUpUiForScreenSetting();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // Qt also delivers a key to the QWindow behind the widgets. That is no QWidget, so the cast
    // gives null and this delivery is passed over.
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key reaches the filter once per widget it is offered to; only its
    // first delivery counts: to the focus widget, or to the window when
    // nothing has the focus (a pen press gives none).
    const QWidget* focus = QApplication::focusWidget();
    if (!widget || widget->window() != window() || widget != (focus ? focus : window()))
        return false;
    if (KeyBelongsElsewhere(widget))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // True means that the key was used as a shortcut, and the focus widget then does not receive
    // it.
    return CoreWindow_KeyDown(key->key(), key->modifiers());
}

// True tells ApplicationEvent to let the key pass untouched. Without these tests a shortcut would
// swallow letters typed into a field or keys meant for a dialog, popup or open menu. A new kind of
// text input must be covered here as well.
bool MainPage::KeyBelongsElsewhere(QObject* receiver) const {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        platform::ContentDialog::OpenDialogOver(window()))
        return true;
    // The open menu's items move and choose with the keys.
    if (auto* widget = qobject_cast<QWidget*>(receiver); widget && MainMenuGrid && MainMenuGrid->isAncestorOf(widget))
        return true;
    if (qobject_cast<QLineEdit*>(receiver) || qobject_cast<QTextEdit*>(receiver) ||
        qobject_cast<QPlainTextEdit*>(receiver) || qobject_cast<QAbstractSpinBox*>(receiver) ||
        qobject_cast<QComboBox*>(receiver))
        return true;
    // A note being typed in is a text item with the scene's focus.
    if (receiver == MyScrollViewer || receiver == MyScrollViewer->viewport()) {
        // While a note is edited, the widget with the focus is the viewer, so its type tells
        // nothing and the scene's focus item has to be asked. Two signs count: the item accepts an
        // input method, or it is a text item whose text can be interacted with.
        if (QGraphicsScene* scene = MyScrollViewer->scene()) {
            if (QGraphicsItem* focus = scene->focusItem();
                focus && (focus->flags() & QGraphicsItem::ItemAcceptsInputMethod))
                return true;
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(scene->focusItem());
                text && text->textInteractionFlags() != Qt::NoTextInteraction)
                return true;
        }
    }
    return false;
}

// Places the overlapping children of PageArea. With an area of 1000 by 700 and a ButtonSize of 60,
// the viewer fills the area, the button row starts at 640, and a strip 150 high starts at 490. A
// strip height of 0 leaves it without any extent.
void MainPage::LayOutPageArea() {
    const QRect area = PageArea->rect();
    MyScrollViewer->setGeometry(area);
    const int height = std::max(1, static_cast<int>(ButtonSize));
    BottomButtonPanel->setGeometry(0, area.height() - height, area.width(), height);
    // The row and the viewer are siblings that overlap, so the row has to be raised to stay
    // visible.
    BottomButtonPanel->raise();
    if (PageIndexControl) {
        // The strip gets at most the room above the button row. The inner max keeps the upper
        // bound from going below zero, since std::clamp is undefined when its bounds are reversed:
        // an area 40 high with a row of 60 would give -20, and 0 is used.
        const int strip = std::clamp(static_cast<int>(std::lround(PageIndexControl->OuterGridHeight())), 0,
                                     std::max(0, area.height() - height));
        PageIndexControl->setGeometry(0, area.height() - height - strip, area.width(), strip);
    }
}

// Returns without waiting for the user, so callers go on while the message is open. The text is
// logged as well.
void MainPage::ShowFailure(const QString& message) {
    qCWarning(lcMainPage) << message;
    platform::FireAndForget(ShowMessage(message), "show a failure");
}

// The message is taken by value, so the coroutine keeps its own copy. The reference that
// ShowFailure holds may be gone while the dialog is still open.
QCoro::Task<void> MainPage::ShowMessage(QString message) {
    platform::MessageDialog dialog(message);
    dialog.Commands = {platform::UICommand{QStringLiteral("OK"), 0}};
    // Points to the only command, so cancelling the dialog counts as OK.
    dialog.CancelCommandIndex = 0;
    co_await dialog.ShowAsync(this);
}

void MainPage::LockItem_Click() {
    ImageEditor->LockItem();
}

void MainPage::LockRotateItem_OnClick() {
    ImageEditor->LockRotateItem();
}

} // namespace mq
