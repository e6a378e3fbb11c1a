#pragma once

#include "book/DrawingBook.h"
#include "book/DrawingPage.h"
#include "canvas/ContentModificationType.h"
#include "imagesearch/SelectedImagesArgs.h"
#include "platform/core/AsyncMutex.h"
#include "platform/core/Clipboard.h"
#include "platform/imaging/Bitmap.h"
#include "platform/storage/StorageItems.h"
#include "sharing/ShareType.h"
#include "shell/Controls/ButtonActionEventArgs.h"
#include "shell/Controls/ColorEventArgs.h"
#include "shell/Controls/PageBackgroundImageEvent.h"
#include "shell/MajorMode.h"
#include "shell/Toolbar/ToolSelectedEventEventArgs.h"
#include "shell/Toolbar/Tools.h"

#include <QCoroTask>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QPushButton;

namespace mq::platform {
class BusyIndicator;
class ContentDialog;
class Canvas;
class CanvasVirtualControl;
class CoreInkIndependentInputSource;
struct CoreInkIndependentPointerEventArgs;
class CoreWindow;
class Ellipse;
class Image;
class InkCanvas;
class PageView;
class PointerRoutedEventArgs;
class UIElement;
} // namespace mq::platform

namespace mq::BingImageSearch {
class BingImageSearchControl;
} // namespace mq::BingImageSearch

namespace mq {

class BackGroundSelector;
class BackgroundSelector;
class ColorPicker;
class IDrawingTool;
class ImageMenuContent;
class ImageEditor;
class InkPenTool;
class LaserPointer;
class LassoSelector;
class PageIndexControl;
struct PageIndexChangeEventArgs;
class PointEraser;
class RenderManager;
class StateRecorder;
class ToolbarControl;
class ToolbarImageButton;
struct ModeChangedEventArgs;
struct TrackedPointer;

// Which parts of the displayed page SaveCurrentPage takes over into the book.
enum class PageSaveTarget {
    FollowingMajorMode = 0,
    Complete = 1,
    InkOnly = 2,
    Images = 3,
    Background = 4,
    BackgroundImage = 5
};

// The application's one page: the open book's displayed page with its ink,
// items and background, the toolbar and the side colour pickers, the page and
// view buttons. It owns the ink surface, the drawing tools, the image layer
// editor and the undo recorder, and turns toolbar, keyboard, pointer and page
// events into their calls.
//
// Page-changing work (previous, next, change to a page, undo, redo, insert,
// delete) and the document commands run one at a time: each public entry
// point holds PageOperations for its whole length and calls the unlocked
// steps of the others.
class MainPage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int CurrentPageIndex READ CurrentPageIndex WRITE SetCurrentPageIndex NOTIFY PropertyChanged)
    Q_PROPERTY(int TotalPages READ TotalPages WRITE SetTotalPages NOTIFY PropertyChanged)
    Q_PROPERTY(QString DrawingBookName READ DrawingBookName WRITE SetDrawingBookName NOTIFY PropertyChanged)
public:
    static inline const QString AppDisplayName = QStringLiteral("Tavrel Marqueboard");
    // The resize-completed event: a window size that stayed still this long.
    static constexpr int ResizeCompletedDelayMs = 300;

    explicit MainPage(QWidget* parent = nullptr);
    ~MainPage() override;

    // --- Components ---
    // Asks the share service to remove a shared file; nothing shares yet.
    QNetworkAccessManager* HttpClient = nullptr;
    QList<IDrawingTool*> DrawingTools;
    StateRecorder* Recorder = nullptr;
    mq::RenderManager* RenderManager = nullptr;
    std::unique_ptr<mq::InkPenTool> InkPenTool;
    mq::LaserPointer* LaserPointer = nullptr;
    mq::LassoSelector* LassoSelector = nullptr;
    mq::ImageEditor* ImageEditor = nullptr;
    mq::PointEraser* PointEraser = nullptr;
    mq::BackgroundSelector* BackgroundSelector = nullptr;
    std::unique_ptr<platform::CoreWindow> Window;

    // --- State ---
    DrawingBookPtr DrawingBook;
    DrawingPagePtr CurrentPage;
    bool HasPen = false;
    bool HasTouch = false;
    bool HasPenAndTouch = false;
    QPointer<platform::CoreInkIndependentInputSource> InkInputSource;
    QMarginsF DrawingGridMargin;
    double LastDisplayScale = -1.0;
    QSize LastScreenSize;
    double ButtonSize = 54;
    double MenuWidth = 0;
    double MenuRowHeight = 0;
    int MenuFontSize = 16;
    platform::AsyncMutex PageOperations;

    int CurrentPageIndex() const { return _currentPageIndex; }
    void SetCurrentPageIndex(int value);
    int TotalPages() const { return _totalPages; }
    void SetTotalPages(int value);
    QString DrawingBookName() const { return _drawingBookName; }
    void SetDrawingBookName(const QString& value);

    // --- Page elements ---
    platform::PageView* MyScrollViewer = nullptr;
    platform::Canvas* DrawingGrid = nullptr;
    platform::Canvas* BackgroundGrid = nullptr;
    platform::Image* PageBackgroundImage = nullptr;
    platform::Canvas* myImageCanvas = nullptr;
    platform::Canvas* InkGrid = nullptr;
    platform::CanvasVirtualControl* My2dCanvasControl = nullptr;
    platform::InkCanvas* myInkCanvas = nullptr;
    platform::Canvas* myToolCanvas = nullptr;
    platform::Ellipse* EraserEllipse = nullptr;
    ToolbarControl* MainToolBar = nullptr;
    ColorPicker* ColorPickerLeft = nullptr;
    ColorPicker* ColorPickerRight = nullptr;
    platform::BusyIndicator* BusyIndicator = nullptr;
    QWidget* TopBar = nullptr;
    QWidget* FullScreenBar = nullptr;
    QWidget* PageArea = nullptr;
    QWidget* BottomButtonPanel = nullptr;
    ToolbarImageButton* PageManipulationButton = nullptr;
    ToolbarImageButton* BackgroundButton = nullptr;
    ToolbarImageButton* FitButton = nullptr;
    ToolbarImageButton* RotateButton = nullptr;
    ToolbarImageButton* FullScreenButton = nullptr;
    ToolbarImageButton* ExitFullScreenButton = nullptr;
    ToolbarImageButton* DeletePageButton = nullptr;
    ToolbarImageButton* AddStickyNoteButton = nullptr;
    ToolbarImageButton* EraseAllButton = nullptr;
    ToolbarImageButton* GoToIndexButton = nullptr;
    QLabel* BookNameText = nullptr;
    QLabel* PageNumberText = nullptr;
    QLabel* PageCountText = nullptr;
    QFrame* BackgroundPickerFlyout = nullptr;
    BackGroundSelector* BackgroundPicker = nullptr;
    mq::PageIndexControl* PageIndexControl = nullptr;

    // --- Construction, loading and wiring ---
    void InitializeComponent();
    void LoadCanvasState();
    void MainPage_OnLoading();
    QCoro::Task<void> MyPage_Loaded();
    void Page_Unloaded();
    // Only a navigation back to the page does anything.
    void OnNavigatedTo(bool back);
    void InitDrawingDevices();
    void SetUpPenAndTouch(bool touchDrawing);
    void Core_PointerPressing(platform::CoreInkIndependentInputSource* sender,
                              platform::CoreInkIndependentPointerEventArgs& args);
    bool IsLoaded() const { return _loaded; }

    // --- Tool routing and modes ---
    void MainToolBar_ToolSelected(QObject* sender, const ToolSelectedEventEventArgs& e);
    QCoro::Task<void> DoToolAction(Tools tool, ToolParam param);
    void Global_OnModeChange(const ModeChangedEventArgs& e);
    void EnterInkingMode();
    void EnterPageManipulationMode();
    void EnterImageEditingMode();
    void EnterLassoMode();
    void CancelPageManipulation();
    void ShowHideImageEditingTool();
    void PageManipulationButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void StartPalmEraser();
    void StopPalmEraser();
    void ColorPickerLeft_OnToolSelected(QObject* sender, const ToolSelectedEventEventArgs& e);
    // A tool button of the page's own row: the same request as the toolbar's.
    void PageToolButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    QCoro::Task<void> ColorPickerLeft_OnColorSelected(QObject* sender, ColorPickerEventArgs e);
    void BackgroundButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void BackgroundColorPickerFlyout_OnClosed();
    void LockItem_Click();
    void LockRotateItem_OnClick();

    // --- Pages: taking over, writing, navigation, undo and redo ---
    QCoro::Task<void> SaveCurrentPage(PageSaveTarget target);
    QCoro::Task<void> UpdateThumbnail(DrawingPagePtr page);
    // Nobody waits for the writes; the returned task is for tests.
    QCoro::Task<void> SaveDrawingPageToFile(QString pageId);
    void PrepareCurrentPageDisplay();
    void SetPrevNextButtonState();
    bool CanChangePage(Tools tool) const;
    QCoro::Task<void> ChangePage(Tools tool);
    QCoro::Task<void> PerformPrevNext(Tools tool);
    QCoro::Task<void> ChangeToPage(QString pageId, bool save);
    QCoro::Task<void> ChangeToPage(int position);
    QCoro::Task<void> PerformUndoRedo(Tools tool);
    QCoro::Task<void> InsertNewPage();
    QCoro::Task<void> DeleteCurrentPage();
    QCoro::Task<void> DeletePageButton_OnOnAction(QObject* sender, ButtonActionEventArgs e);
    QCoro::Task<void> InsertNewPageButton_OnOnAction(QObject* sender, ButtonActionEventArgs e);
    // True when the page used the key.
    bool CoreWindow_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    QCoro::Task<void> RecordContentModified(QObject* sender, ContentModificationType type);
    QCoro::Task<void> ImageEditor_OnImageEditingFinshed(QObject* sender);
    QCoro::Task<void> BackgroundPicker_OnUpdatePageBackground(QObject* sender, PageBackgroundImageEvent e);
    void BackgroundSelector_BackgroundImageUpdated(QObject* sender);
    QCoro::Task<void> SaveCurrentPageBackground();
    // A crash must not take the displayed page's work with it: this long
    // after its last change the page is written as when it is left.
    int DisplayedPageWriteDelayMs = 3000;
    QCoro::Task<void> WriteDisplayedPage();
    // The suspension save; minimizing the window writes the same without
    // clearing the temporary folder.
    QCoro::Task<void> SaveCanvasState(bool clearTempFolder = true);

    // --- Page display ---
    void SetSizesForElements();
    void SetCanvasSize(QSizeF size, bool force);
    // The page box for a window of that size turned by rotation degrees;
    // empty for a window with no area.
    static QSizeF PageBoxSizeFor(QSizeF window, bool fullScreen, int rotation);
    void SetCanvasBottomMargin();
    void RotateDrawingDisplay();
    void RotateButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void FitButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void ResetScrollZoomFactor();
    void MyScrollViewer_DoubleTapped();
    void MyScrollViewer_ViewChanged();
    void SwapFullScreen();
    void ButtonFullScreen_Click(QObject* sender, const ButtonActionEventArgs& e);
    void SetUpUiForScreenSetting();
    bool IsFullScreenMode() const;
    void CoreWindow_SizeChanged();
    void CoreWindow_ResizeCompleted();
    void Page_SizeChanged(QSize size);
    void MainPage_VisibleBoundsChanged();
    void MainPage_DpiChanged();

    // --- Document commands ---
    QCoro::Task<bool> SaveDrawingBook();
    QCoro::Task<void> SaveToNativeFormat(platform::StorageFile file);
    QCoro::Task<bool> CheckSaveFirst();
    QCoro::Task<void> NewDrawingBook();
    QCoro::Task<void> OpenNewFile();
    QCoro::Task<void> OpenDrawingBookFromFile(platform::StorageFile file);
    QCoro::Task<void> LoadFromFile(platform::StorageFile file);
    // "Error opening annotation file: " and the reason, shown and waited for.
    QCoro::Task<void> ReportOpenFailure(QString failure);

    // --- The companion ---
    QCoro::Task<void> StartScreenShot();
    QCoro::Task<void> ImportScreenShot();

    // --- The page strip ---
    void GoToIndexButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    // The displayed page taken over (its thumbnail with it), then the strip shown.
    QCoro::Task<void> ShowIndexPage();
    QCoro::Task<void> PageIndexControl_OnOnPageSelected(QObject* sender, PageIndexChangeEventArgs e);
    // The displayed page stays the book's active page wherever the move put
    // it, and the new order is written at once.
    void PageIndexControl_OnOnPageMoved(QObject* sender, const PageIndexChangeEventArgs& e);

    // --- Dialogs over the page's own cover ---
    // The cover over the whole page, under the dialog; content dialogs dim
    // nothing themselves while it shows. Shown again while shown, it keeps
    // what it saved the first time; any hide puts it back.
    void ShowDialogCoverGrid();
    void HideDialogCoverGrid();
    bool IsDialogCoverShown() const { return _coverShown; }
    // The cover, the dialog until it closes, then no cover.
    QCoro::Task<void> ShowContentDialog(platform::ContentDialog& dialog);
    QWidget* DialogCoverGrid = nullptr;

    // --- Export and sharing ---
    // The book as PDF into a file the user picks in the save picker.
    QCoro::Task<void> SaveToPdf();
    // The whole book, as held in memory once the displayed page is taken
    // over, as PDF into the file, replaced whole or not at all. A failure is
    // shown ("Error Saving PDF file") and answered false.
    QCoro::Task<bool> SaveToFileAsPdf(platform::StorageFile file);
    // The displayed page as PNG into a file the user picks; says when it is saved or why not.
    QCoro::Task<void> SavePageToFile();
    // The displayed page as shown (its live ink and a fresh rendering of its
    // background and items) as PNG into the file; failures reach the caller.
    QCoro::Task<void> SaveCurrentPageAsPng(platform::StorageFile file);
    // A new empty file of that name in the local cache folder, and the name
    // it is sent under (with the type's extension).
    QCoro::Task<std::pair<platform::StorageFile, QString>> GenerateFileForShareType(ShareType type, QString name);
    // Fills the share file by the type; false, with the failure shown, when it could not.
    QCoro::Task<bool> SaveFileForShareType(ShareType type, platform::StorageFile file);
    // Both return once the share's first question is answered (QR) or asked
    // (e-mail); the share goes on by itself.
    QCoro::Task<void> QrCodeShare();
    QCoro::Task<void> EmailShare();
    void ButtonQR_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void ButtonEmail_Click(QObject* sender, const ButtonActionEventArgs& e);
    ToolbarImageButton* QrButton = nullptr;
    ToolbarImageButton* EmailButton = nullptr;
    // Shares still running after their command returned.
    int RunningShares = 0;

    // --- The main menu ---
    // A panel over the page, opened and closed by the menu button at the
    // start of the row below the page: new, open, the "HW" sub-menu (save,
    // page as PNG, book as PDF), the "ShareMenu" sub-menu (QR code, e-mail),
    // touch drawing, start at login and the about box. Every item is a button
    // holding an ImageMenuContent row; the keyboard moves between the items.
    void BuildMainMenu();
    // The rows' height and text size, and the panels' width, from the screen's sizes.
    void SizeMainMenu();
    // Where the menu and an open sub-menu lie: above the menu button, the sub-menu beside its opener.
    void LayOutMainMenu();
    bool IsMainMenuOpen() const;
    void MainMenuButton_Click(QObject* sender, const ButtonActionEventArgs& e);
    // Every item but the two sub-menu openers: the menu closes, then the item's command runs.
    QCoro::Task<void> MenuItemButton_Click(QObject* sender);
    void Subitems_Click(QObject* sender);
    void ImageMenuContent_PointerEntered(QObject* sender, const TrackedPointer& pointer);
    void MainMenuGrid_PointerExited(const TrackedPointer& pointer);
    // True when the key moved in the menu, opened or closed a part of it, or chose an item.
    bool MainMenu_KeyDown(QWidget* item, int key);
    void HideMainMenu();
    void HideExpandedMenu();
    void ShowExpandedMenu(const QString& name);
    void SetTouchDrawingItemLabel();
    QCoro::Task<void> UpdateStarUpMenuItem();
    // A failure to read or change the entry is said once; the menu stays usable.
    QCoro::Task<void> SwitchStartupSetting();
    void ShowAboutBox();
    // A command from the menu starts once the running page or document command is done.
    QCoro::Task<void> WaitForMenuTurn();
    static inline const QString StartupTaskId = QStringLiteral("MarqueboardStartupId");
    ToolbarImageButton* MainMenuButton = nullptr;
    QWidget* MainMenuGrid = nullptr;
    QWidget* MainMenuPanel = nullptr;
    QWidget* HWPanel = nullptr;
    QWidget* ShareMenuPanel = nullptr;
    QPushButton* NewItem = nullptr;
    QPushButton* OpenItem = nullptr;
    QPushButton* HWItem = nullptr;
    QPushButton* ShareMenuItem = nullptr;
    QPushButton* SaveItem = nullptr;
    QPushButton* SavePngItem = nullptr;
    QPushButton* SavePdfItem = nullptr;
    QPushButton* QrCodeItem = nullptr;
    QPushButton* EmailItem = nullptr;
    QPushButton* TouchDrawingItem = nullptr;
    QPushButton* StartupItem = nullptr;
    QPushButton* AboutItem = nullptr;
    QPushButton* TutorialItem = nullptr;
    ImageMenuContent* TouchDrawingMenuContent = nullptr;
    ImageMenuContent* StartupOnMenuContent = nullptr;
    ImageMenuContent* StartupOffMenuContent = nullptr;

    // --- Bringing items in and the image context menu ---
    // Drops, the search panel's host and events, and the two context menus.
    void ConnectItemEvents();
    void ConnectContextMenus();
    // Every drag over the page is offered a copy, whatever it carries.
    void DrawingGridContainer_DragEnter(QDragEnterEvent* e);
    void DrawingGrid_DragOver(QDragMoveEvent* e);
    // The local files and folders of a drop, in order; taken from the event
    // before anything waits. Pictures and media are placed one after another.
    QCoro::Task<void> DrawingGrid_Drop(QList<platform::StorageItem> items);
    // Ink on the clipboard is pasted as ink, anything else as items; the page is written afterwards.
    QCoro::Task<void> PasteItemsFromClipboard();
    void SelectPasteItem_Click();
    QCoro::Task<void> BrowseForImage();
    QCoro::Task<void> AddImageFromFile(platform::StorageFile file);
    QCoro::Task<void> DoWebSearch();
    QCoro::Task<void> BingImageSearchControl_OnImagesSelected(QObject* sender,
                                                              BingImageSearch::EventArgs::SelectedImagesArgs args);
    void BingImageSearchControl_OnCanceled(QObject* sender);
    void BingImageSearchControl_OnUnhandledExceptions(QObject* sender);
    void SetSizeForWebSearchCtrl(QSize size);
    // The picture of a file, fitted to the page off the UI thread, with the
    // scale it is placed at; a picture too large to decode is named in
    // `tooLarge` and gives none.
    QCoro::Task<std::pair<platform::WriteableBitmap, float>> LoadPictureForPage(platform::StorageFile file,
                                                                                QStringList* tooLarge);
    // Where a hold on the tool canvas was last, in its coordinates: the ink paste menu pastes there.
    QPointF PastePoint;
    QWidget* BingImageSearchHost = nullptr;
    BingImageSearch::BingImageSearchControl* BingImageSearchControl = nullptr;
    ToolbarImageButton* ImageImportButton = nullptr;
    ToolbarImageButton* WebSearchButton = nullptr;

    void myImageCanvas_RightTapped(platform::PointerRoutedEventArgs& e);
    void myInkCanvas_RightTapped(platform::PointerRoutedEventArgs& e);
    void myImageCanvas_Holding(platform::PointerRoutedEventArgs& e);
    void myToolCanvas_Holding(platform::PointerRoutedEventArgs& e);
    void ImageEditContextMenu_Opening();
    void UnLockItem_Click();
    void UnLockRotateItem_OnClick();
    void CutItem_Click();
    void CopyItem_Click();
    QCoro::Task<void> PasteItem_Click();
    void DuplicateItem_Click();
    void DeleteItem_Click();
    void BringToFrontItem_OnClick();
    void BringForwardItem_OnClick();
    void SentBackwardItem_OnClick();
    void SentToBackItem_OnClick();
    void NoteBackgroundItem_Click(QAction* item);
    // The menu at a position of the element, as a flyout's ShowAt does.
    void ShowMenuAt(QMenu* menu, platform::UIElement* element, QPointF position);
    QMenu* ImageEditContextMenu = nullptr;
    QMenu* InkPasteMenu = nullptr;
    // The pointer whose hold just ended: the right tap its lifting raises
    // belongs to the same gesture, whose menu opened already.
    std::optional<quint32> HoldEndedPointer;

    // --- Shared with the page organiser ---
    // Deletes a page of the book as the delete command deletes the displayed
    // one: the page's undo records go first, then the page and its folder.
    // The page shown is replaced only when it is the one deleted; a page id
    // the book does not hold deletes nothing.
    QCoro::Task<void> DeleteBookPage(QString pageId);

private:
    // The steps of both deletions; the caller holds PageOperations.
    QCoro::Task<void> DeletePageUnlocked(int position);

signals:
    void PropertyChanged(const QString& name);
    // The loaded sequence has ended.
    void Loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    void BuildScene();
    void ConnectComponents();
    // The view's own events: double tap, view changes, the screen's resolution.
    void ConnectDisplayEvents();
    // The scroll viewer pans and zooms (page manipulation) or holds still.
    void SetScrollViewerManipulation(bool on);
    void UpdatePageTexts();
    // The document commands' turn of PageOperations, once every queued write is done.
    QCoro::Task<platform::AsyncMutex::Guard> DocumentTurn();
    // Opens the document and empties the undo history; a failure is shown.
    QCoro::Task<void> OpenAndForgetHistory(platform::StorageFile file);
    // A message with one "OK"; the wait ends when it is closed.
    QCoro::Task<void> ShowMessage(QString message);
    void LayOutPageArea();
    void TurnImageEditorOff();
    void TurnImageEditorOn();
    void StopLasso();
    void AttachEraser();
    void DetachEraser();
    // The unlocked steps of the page operations; the public entry points
    // hold PageOperations around them.
    QCoro::Task<void> ChangePageUnlocked(Tools tool);
    QCoro::Task<void> ChangeToPageUnlocked(QString pageId, bool save);
    QCoro::Task<void> ChangeToPositionUnlocked(int position);
    // The application's events while the page is loaded: its keys and its window's state.
    bool ApplicationEvent(QObject* watched, QEvent* event);
    // Whether a key press belongs to a text field or a dialog first.
    bool KeyBelongsElsewhere(QObject* receiver) const;
    void ShowFailure(const QString& message);
    // Shows once what loading the open book could not bring back.
    void ShowLoadNotices();

    // The dimming brush content dialogs had when the cover was first shown.
    QVariant _savedDialogBrush;
    bool _coverShown = false;
    int _currentPageIndex = 0;
    int _totalPages = 1;
    QString _drawingBookName = QStringLiteral("Untitled");
    bool _loading = false;
    bool _loaded = false;
    bool _unloaded = false;
    // The palm's start switched drawing off; only then does its end switch it on.
    bool _palmStoppedDrawing = false;
    QObject* _applicationEvents = nullptr;
    QTimer _resizeCompleted;
    QTimer _displayedPageWrite;
    QPointer<QWidget> _keyWindow;
};

} // namespace mq
