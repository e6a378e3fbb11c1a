/*
 * Shows the book's pages as a strip of thumbnails over the page, to pick one or drag it to another
 * place. ShowPageIndex sizes the strip, subscribes to the book's page list, selects the active
 * page and arms the flag that spares the strip from the gesture that opened it; ClosePageIndex
 * undoes the subscription and the flag. A click on a thumbnail raises OnPageSelected and closes
 * the strip, while a page added to the list during that time raises OnPageMoved. Every scroll or
 * content change leads to SetButtonState, which enables or disables the two scroll buttons from
 * the scroll viewer's position. That viewer is looked up by the timer of the first show, and until
 * then both buttons count as usable.
 */
#include "shell/Controls/PageIndexControl.h"

#include "book/ColorUtils.h"
#include "book/ImageUtils.h"
#include "book/LoadedDrawingBook.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ScrollViewer.h"
#include "shell/Controls/PageListModel.h"
#include "shell/Controls/PointerTracker.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Controls/VthExt.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <functional>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcPageIndex, "marqueboard.pageindex")

// A panel of the strip: a translucent fill, and presses and releases that
// stop here. Touch and pen reach it as the mouse events Qt makes of them.
class StripPanel : public QWidget {
public:
    StripPanel(QWidget* parent, QColor fill) : QWidget(parent), _fill(fill) {}
    // Called after a release on the panel itself. It may stay empty, as on the inner grid, and the
    // release is then simply swallowed.
    std::function<void()> Released;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), _fill);
    }
    // Accepting the press makes this panel the receiver of the matching release and keeps both
    // from passing on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (Released)
            Released();
    }

private:
    QColor _fill;
};

platform::SolidColorBrush ButtonShade() {
    return ColorUtils::GetSolidColorBrush(QStringLiteral("#7D000000"));
}

ToolbarImageButton* MakeScrollButton(QWidget* parent, const QString& name, const QString& picture,
                                     const QString& toolTip) {
    auto* button = new ToolbarImageButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(toolTip);
    // One press is one action (PressedOff, raised on the press itself), so
    // one press scrolls once; the release only turns the button off again.
    button->SetButtonAction(ButtonType::PressedOnly);
    button->SetOnImageSource(QStringLiteral("/images/%1-on.svg").arg(picture));
    button->SetOffImageSource(QStringLiteral("/images/%1-off.svg").arg(picture));
    button->SetDisabledImageSource(QStringLiteral("/images/%1-disabled.svg").arg(picture));
    return button;
}
} // namespace

PageIndexControl::PageIndexControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageIndexControl"));
    _timer.setSingleShot(true);
    _timer.setInterval(ScrollTimerIntervalMs);
    connect(&_timer, &QTimer::timeout, this, &PageIndexControl::_timer_Tick);
    _firstShow = true;
    // Creates _pages and PageGridView, so it must run before the book is handed to _pages below.
    BuildLayout();
    // An explicit hide keeps the strip closed when its parent is shown; ShowPageIndex opens it.
    hide();
    _dataContext = LoadedDrawingBook::Book;
    _pages->SetBook(_dataContext);
}

PageIndexControl::~PageIndexControl() {
    // Both are undone here because the QObject base would do so only after this class's members
    // are gone, and a late event or page change must not reach them.
    SetJustShown(false);
    StopFollowingPages();
}

void PageIndexControl::BuildLayout() {
    // The fourth number is the alpha: at 170 of 255 the page still shows through the background,
    // while the inner grid at 235 is almost solid.
    auto* outer = new StripPanel(this, QColor(24, 28, 32, 170));
    outer->setObjectName(QStringLiteral("PageIndexOuterGrid"));
    outer->Released = [this] { OuterGrid_PointerReleased(); };
    OuterGrid = outer;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(OuterGrid);

    // Releases inside the inner grid stop there: they never close the strip.
    auto* inner = new StripPanel(OuterGrid, QColor(30, 34, 38, 235));
    inner->setObjectName(QStringLiteral("PageIndexInnerGrid"));
    InnerGrid = inner;
    auto* column = new QVBoxLayout(OuterGrid);
    column->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below keep the inner grid in the middle, and the free areas are
    // where a release closes the strip.
    column->addStretch(1);
    column->addWidget(InnerGrid);
    column->addStretch(1);

    ImageButtonBack = MakeScrollButton(InnerGrid, QStringLiteral("ImageButtonBack"), QStringLiteral("strip-back"),
                                       QStringLiteral("Scroll back through the pages"));
    ImageButtonForward =
        MakeScrollButton(InnerGrid, QStringLiteral("ImageButtonForward"), QStringLiteral("strip-forward"),
                         QStringLiteral("Scroll on through the pages"));
    PageGridView = new platform::GridView(InnerGrid);
    PageGridView->setObjectName(QStringLiteral("PageGridView"));
    PageGridView->SetIsItemClickEnabled(true);
    PageGridView->SetCanReorderItems(true);
    PageGridView->SetLabelColor(Qt::white);
    PageGridView->SetSelectionColor(QColor(0x42, 0xA5, 0xF5));
    _pages = new PageListModel(this);
    PageGridView->SetItemsSource(_pages);
    auto* row = new QHBoxLayout(InnerGrid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(ImageButtonBack);
    row->addWidget(PageGridView, 1);
    row->addWidget(ImageButtonForward);

    connect(ImageButtonBack, &ToolbarImageButton::OnAction, this, &PageIndexControl::ImageButtonBack_OnOnAction);
    connect(ImageButtonForward, &ToolbarImageButton::OnAction, this, &PageIndexControl::ImageButtonForward_OnOnAction);
    // The flag a button press sets goes with the release of that press.
    for (ToolbarImageButton* button : {ImageButtonBack, ImageButtonForward})
        connect(button->Tracker(), &PointerTracker::Released, this, [this] { _buttonUsed = false; });
    connect(PageGridView, &platform::GridView::ItemClick, this, &PageIndexControl::PageGridView_OnItemClick);
    connect(PageGridView, &platform::GridView::DataContextChanged, this, &PageIndexControl::SetButtonState);
    // Thumbnails are prepared as the grid fills its containers.
    connect(PageGridView, &platform::GridView::ContainerContentChanging, _pages, &PageListModel::PrepareThumbnails);
    platform::ScrollViewer* viewer = PageGridView->ScrollViewer();
    // Scrolling by any means, not just by the two buttons, ends in SetButtonState, so the button
    // handlers need not refresh the buttons after moving the view.
    connect(viewer, &platform::ScrollViewer::ViewChanging, this, &PageIndexControl::SetButtonState);
    connect(viewer, &platform::ScrollViewer::ViewChanged, this, &PageIndexControl::SetButtonState);
}

void PageIndexControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brushes are set up on the first show only; the sizes are worked out again by each
    // ShowPageIndex.
    if (!_loaded) {
        _loaded = true;
        PageIndexControl_Loaded();
    }
}

void PageIndexControl::PageIndexControl_Loaded() {
    for (ToolbarImageButton* button : {ImageButtonBack, ImageButtonForward}) {
        button->SetButtonOnBackgroundBrush(ButtonShade());
        button->SetButtonHoverBackgroundBrush(ButtonShade());
        button->SetButtonDisabledBackgroundBrush(ColorUtils::GetClearBrush());
        button->SetButtonOffBackgroundBrush(ColorUtils::GetClearBrush());
        // The current look takes the new brushes.
        if (button->IsDisabled())
            button->ShowDisabledState();
        else
            button->ShowImage(button->IsOn());
    }
    SetUpForScreenRatio();
}

void PageIndexControl::UpdateDataContext() {
    // Read before the subscription is dropped, so that an open strip goes on following, now with
    // the new book, and a closed one stays unsubscribed.
    const bool following = IsFollowingPages();
    StopFollowingPages();
    _dataContext = LoadedDrawingBook::Book;
    // The grid's pictures and subscriptions of the book before go with it.
    _pages->SetBook(_dataContext);
    // The next ShowPageIndex starts the timer again, which repeats the selection and looks the
    // scroll viewer up anew for the new content.
    _firstShow = true;
    if (following)
        FollowPages();
}

void PageIndexControl::SetUpForScreenRatio() {
    QSizeF screen;
    double scale = 1.0;
    try {
        screen = ImageUtils::GetCurrentDisplaySize();
        scale = ImageUtils::GetResolutionScale();
    } catch (...) {
        qCDebug(lcPageIndex) << "no screen to size the strip for:" << platform::CurrentExceptionText();
        // Without a screen the sizes set before stay in force.
        return;
    }
    // Guards the divisions below against zero, negative and non-finite scales.
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1.0;
    // Device pixels become logical units: a 1920 x 1080 screen at scale 1.5 counts as 1280 x 720,
    // which gives pictures of 192 x 108 and an inner grid 138 high.
    const double width = screen.width() / scale;
    const double height = screen.height() / scale;
    SetImageHeight(height * 0.15);
    SetImageWidth(width * 0.15);
    SetOuterGridHeight(height * 0.33);
    // Must follow SetImageHeight, whose new value it reads.
    SetInnerGridHeight(ImageHeight() + 30);
}

void PageIndexControl::SetImageHeight(double value) {
    _imageHeight = value;
    // The widgets are resized before the change is announced, here and in the three setters below,
    // so a listener finds the new layout in place.
    ApplySizes();
    emit PropertyChanged(QStringLiteral("ImageHeight"));
}

void PageIndexControl::SetImageWidth(double value) {
    _imageWidth = value;
    ApplySizes();
    emit PropertyChanged(QStringLiteral("ImageWidth"));
}

void PageIndexControl::SetOuterGridHeight(double value) {
    _outerGridHeight = value;
    ApplySizes();
    emit PropertyChanged(QStringLiteral("OuterGridHeight"));
}

void PageIndexControl::SetInnerGridHeight(double value) {
    _innerGridHeight = value;
    ApplySizes();
    emit PropertyChanged(QStringLiteral("InnerGridHeight"));
}

void PageIndexControl::ApplySizes() {
    // Widget sizes are whole and at least 1: 237.6 becomes 238, while 0, a negative value, NaN or
    // infinity becomes 1.
    const auto whole = [](double value) {
        return std::isfinite(value) && value > 1 ? static_cast<int>(std::lround(value)) : 1;
    };
    PageGridView->SetPictureSize(QSize(whole(_imageWidth), whole(_imageHeight)));
    const int inner = whole(_innerGridHeight);
    InnerGrid->setFixedHeight(inner);
    PageGridView->setFixedHeight(inner);
    for (ToolbarImageButton* button : {ImageButtonBack, ImageButtonForward})
        button->SetSize(ScrollButtonWidth, inner);
}

// The order matters: sizes and page numbers are settled before the strip becomes visible, and the
// active page is selected before the buttons are judged. Calling it on an open strip is harmless
// to the subscription and the event filter, since FollowPages and SetJustShown both ignore a
// repeat.
void PageIndexControl::ShowPageIndex() {
    // 1.
    SetUpForScreenRatio();
    LoadedDrawingBook::UpdateAllPageNumbers();
    // 2.
    FollowPages();
    // 3.
    setVisible(true);
    raise();
    // 4.
    for (ToolbarImageButton* button : {ImageButtonBack, ImageButtonForward})
        button->SetButtonOnBackgroundBrush(ButtonShade());
    // 5.
    SelectActivePage();
    // 6.
    SetButtonState();
    SetJustShown(true);
    // 7.
    if (_firstShow)
        _timer.start();
}

void PageIndexControl::ClosePageIndex() {
    setVisible(false);
    // Pages added while the strip is closed must not be reported as moved, so the subscription
    // lasts no longer than the strip is open.
    StopFollowingPages();
    SetJustShown(false);
}

void PageIndexControl::SelectActivePage() {
    if (!_dataContext)
        return;
    PageGridView->SetSelectedIndex(_dataContext->ActivePageIndex());
    // Scrolls to the index the grid reports back as selected, not to the one asked for.
    PageGridView->ScrollIntoView(PageGridView->SelectedIndex());
}

void PageIndexControl::_timer_Tick() {
    SelectActivePage();
    _firstShow = false;
    // This lookup has to come before SetButtonState: without a viewer neither end counts as
    // visible and both buttons would stay enabled.
    _gridScrollViewer = platform::ScrollViewer::Of(VthExt::GetScrollViewer(PageGridView));
    _timer.stop();
    SetButtonState();
}

void PageIndexControl::SetScrollButtonEnabled(ToolbarImageButton* button, bool enabled) {
    if (enabled) {
        button->EnableWithCurrentState();
    } else {
        // The flag and the picture are separate, so both are changed to make the button look as
        // disabled as it is.
        button->SetIsDisabled(true);
        button->ShowDisabledState();
    }
}

// An end that is in view disables the button leading to it. While the position is unknown both
// tests answer false, so both buttons stay enabled.
void PageIndexControl::SetButtonState() {
    SetScrollButtonEnabled(ImageButtonForward, !IsLastItemVisible());
    SetScrollButtonEnabled(ImageButtonBack, !IsFirstItemVisible());
}

bool PageIndexControl::IsFirstItemVisible() const {
    if (!_gridScrollViewer)
        return false;
    return _gridScrollViewer->HorizontalOffset() == 0 && _gridScrollViewer->VerticalOffset() == 0;
}

bool PageIndexControl::IsLastItemVisible() const {
    if (!_gridScrollViewer || !_dataContext)
        return false;
    // The last container supplies the item width. When the grid has none for that index, the end
    // counts as not visible.
    const platform::GridViewItem* container = PageGridView->ContainerFromIndex(PageGridView->Count() - 1);
    if (!container)
        return false;
    const double shown = _gridScrollViewer->ViewportWidth() + std::trunc(_gridScrollViewer->HorizontalOffset());
    // Takes all items to be as wide as the last one. With 8 pages of 200 in a viewport of 1000,
    // the end is reached at offset 600, as 1000 + 600 >= 1600. Dropping the fractions lets a total
    // of 1600.8 match there too, but offset 599.6 counts as 599 and falls short.
    return shown >= std::trunc(_dataContext->TotalPages() * container->ActualWidth());
}

void PageIndexControl::ImageButtonBack_OnOnAction(QObject*, const ButtonActionEventArgs& e) {
    // Set for every action, before the kind is checked, so that a release reaching the background
    // during a button press does not close the strip. The tracker's Released signal clears it.
    _buttonUsed = true;
    if (e.Action != DualStateButtonAction::PressedOff)
        return;
    if (IsFirstItemVisible()) {
        SetButtonState();
        return;
    }
    // Moves by a quarter of a picture's width, 48 for pictures 192 wide. Before the first timer
    // tick there is no viewer and the press scrolls nothing.
    if (_gridScrollViewer)
        _gridScrollViewer->ChangeView(_gridScrollViewer->HorizontalOffset() - ImageWidth() * 0.25,
                                      _gridScrollViewer->VerticalOffset(), std::nullopt);
}

void PageIndexControl::ImageButtonForward_OnOnAction(QObject*, const ButtonActionEventArgs& e) {
    _buttonUsed = true;
    if (e.Action != DualStateButtonAction::PressedOff)
        return;
    // Already at the end: the button should have been disabled, so its state is refreshed instead
    // of scrolling.
    if (IsLastItemVisible()) {
        SetButtonState();
        return;
    }
    if (_gridScrollViewer)
        _gridScrollViewer->ChangeView(_gridScrollViewer->HorizontalOffset() + ImageWidth() * 0.25,
                                      _gridScrollViewer->VerticalOffset(), std::nullopt);
}

void PageIndexControl::PageGridView_OnItemClick(int index) {
    const DrawingPagePtr page = _pages->PageAt(index);
    if (page && _dataContext) {
        // The index comes from the book's own list, not from the clicked position.
        const PageIndexChangeEventArgs args{page->Id, _dataContext->Pages.IndexOf(page)};
        emit OnPageSelected(this, args);
    }
    // The strip closes even when the click matched no page; in that case nothing is raised.
    ClosePageIndex();
}

void PageIndexControl::FollowPages() {
    // A live connection is kept as it is; a second one would report each added page twice.
    if (_pagesSubscription || !_dataContext)
        return;
    _pagesSubscription = connect(&_dataContext->Pages, &platform::ObservableListNotifier::CollectionChanged, this,
                                 &PageIndexControl::Pages_CollectionChanged);
}

void PageIndexControl::StopFollowingPages() {
    // Disconnecting an empty connection merely returns false, so this can be called when nothing
    // is followed.
    disconnect(_pagesSubscription);
    _pagesSubscription = {};
}

void PageIndexControl::Pages_CollectionChanged(const platform::CollectionChange& change) {
    // Removals and other changes are ignored: an added page is the one with a new place to report.
    if (change.Action != platform::CollectionChangeAction::Add || !_dataContext)
        return;
    const auto& pages = _dataContext->Pages;
    if (change.NewIndex < 0 || change.NewIndex >= pages.Count())
        return;
    const DrawingPagePtr page = pages[change.NewIndex];
    const PageIndexChangeEventArgs args{page->Id, pages.IndexOf(page)};
    emit OnPageMoved(this, args);
    // Renumbering comes after OnPageMoved, so listeners run while the pages still carry their old
    // numbers.
    LoadedDrawingBook::UpdateAllPageNumbers();
}

void PageIndexControl::OuterGrid_PointerReleased() {
    // Each flag takes one release and is cleared by it, so the release after that closes the
    // strip.
    if (_justShown) {
        SetJustShown(false);
        return;
    }
    if (_buttonUsed) {
        _buttonUsed = false;
        return;
    }
    ClosePageIndex();
}

void PageIndexControl::SetJustShown(bool value) {
    // Qt hands a release to the widget its press went to, so the release of
    // the gesture that opened the strip ends on the index button, never on
    // the background. The flag lets exactly that release pass: it goes with
    // the first release the application sees after the strip is shown,
    // before any widget handles it, so the first deliberate tap on the
    // background closes the strip.
    if (value == _justShown)
        return;
    _justShown = value;
    // The filter sees every event the application delivers, so it is installed only while the flag
    // is set. The early return above keeps installing and removing in pairs.
    if (value)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool PageIndexControl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease:
    case QEvent::TouchEnd:
    // A cancelled touch ends the opening gesture as well; without it the flag would outlive that
    // gesture and swallow a later tap.
    case QEvent::TouchCancel:
        SetJustShown(false);
        break;
    default:
        break;
    }
    // The base class returns false, so the event is only watched and still reaches its widget. Qt
    // allows a filter to be removed while it is running, as SetJustShown does here.
    return QWidget::eventFilter(watched, event);
}

} // namespace mq
