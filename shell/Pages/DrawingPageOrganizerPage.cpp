#include "shell/Pages/DrawingPageOrganizerPage.h"

#include "book/ImageUtils.h"
#include "book/LoadedDrawingBook.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/CustomTitleBar.h"
#include "platform/ui/Frame.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/PageListModel.h"
#include "shell/Controls/ToolbarImageButton.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QVBoxLayout>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcOrganizer, "marqueboard.pageorganizer")
} // namespace

DrawingPageOrganizerPage::DrawingPageOrganizerPage(platform::Frame* frame, DeletePageAction deletePage)
    : QWidget(frame), _frame(frame), _deletePage(std::move(deletePage)), _dataContext(LoadedDrawingBook::Book) {
    setObjectName(QStringLiteral("DrawingPageOrganizerPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TitleGrid = new QWidget(this);
    TitleGrid->setObjectName(QStringLiteral("TitleGrid"));
    auto* titleRow = new QVBoxLayout(TitleGrid);
    titleRow->setContentsMargins(0, 0, 0, 0);
    TitleBar = new platform::CustomTitleBar(TitleGrid);
    TitleBar->SetTitle(QStringLiteral("Pages"));
    TitleBar->SetIsBackButtonVisible(true);
    titleRow->addWidget(TitleBar);
    column->addWidget(TitleGrid);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    BackButton = new ToolbarImageButton(this);
    BackButton->setObjectName(QStringLiteral("BackButton"));
    BackButton->setAccessibleName(QStringLiteral("Back"));
    BackButton->setToolTip(QStringLiteral("Back to the page"));
    BackButton->SetButtonAction(ButtonType::PressedOnly);
    BackButton->SetOnImageSource(QStringLiteral("/images/strip-back-on.svg"));
    BackButton->SetOffImageSource(QStringLiteral("/images/strip-back-off.svg"));
    BackButton->SetDisabledImageSource(QStringLiteral("/images/strip-back-disabled.svg"));
    content->addWidget(BackButton, 0, Qt::AlignTop);

    PageGridView = new platform::GridView(this);
    PageGridView->setObjectName(QStringLiteral("PageGridView"));
    PageGridView->SetIsItemClickEnabled(true);
    // The order is the main page's to change: its strip writes a new order at once.
    PageGridView->SetCanReorderItems(false);
    PageGridView->SetPictureSize(QSize(256, 144));
    _pages = new PageListModel(this);
    _pages->SetBook(_dataContext);
    PageGridView->SetItemsSource(_pages);
    content->addWidget(PageGridView, 1);
    column->addLayout(content, 1);

    PageContextMenu = new QMenu(this);
    PageContextMenu->setObjectName(QStringLiteral("PageContextMenu"));
    DuplicatePageItem = PageContextMenu->addAction(QStringLiteral("Duplicate"));
    InsertPageItem = PageContextMenu->addAction(QStringLiteral("Insert"));
    DeletePageItem = PageContextMenu->addAction(QStringLiteral("Delete"));
    const auto start = [this](QCoro::Task<void> (DrawingPageOrganizerPage::*command)(DrawingPagePtr),
                              const char* what) {
        return [this, command, what] {
            if (_contextMenuPage)
                platform::FireAndForget((this->*command)(_contextMenuPage), what);
        };
    };
    connect(DuplicatePageItem, &QAction::triggered, this,
            start(&DrawingPageOrganizerPage::DuplicatePageItem_Click, "duplicate a page"));
    connect(InsertPageItem, &QAction::triggered, this,
            start(&DrawingPageOrganizerPage::InsertPageItem_Click, "insert a page"));
    connect(DeletePageItem, &QAction::triggered, this,
            start(&DrawingPageOrganizerPage::DeletePageItem_Click, "delete a page"));

    connect(PageGridView, &platform::GridView::ItemClick, this, &DrawingPageOrganizerPage::PageGridView_ItemClick);
    connect(PageGridView, &platform::GridView::ContainerContentChanging, _pages, &PageListModel::PrepareThumbnails);
    connect(BackButton, &ToolbarImageButton::OnAction, this, &DrawingPageOrganizerPage::BackButton_OnAction);
    connect(TitleBar, &platform::CustomTitleBar::BackButtonClick, this,
            &DrawingPageOrganizerPage::TitleBar_BackButtonClick);
    PageGridView->installEventFilter(this);
    PageGridView->viewport()->installEventFilter(this);

    // Each page's label is its number, which follows its place.
    if (_dataContext)
        connect(&_dataContext->Pages, &platform::ObservableListNotifier::CollectionChanged, this, [this] {
            for (int i = 0; i < _dataContext->Pages.Count(); ++i)
                _dataContext->Pages[i]->SetPageNumber(i + 1);
        });
}

DrawingPageOrganizerPage::~DrawingPageOrganizerPage() = default;

int DrawingPageOrganizerPage::TitleFontSizeFor(double resolutionScale) {
    if (resolutionScale == 1.25)
        return 14;
    if (resolutionScale == 1.5)
        return 13;
    if (resolutionScale > 1.5)
        return 12;
    return 15;
}

void DrawingPageOrganizerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_loaded) {
        _loaded = true;
        DrawingPageOrganizerPage_Loaded();
    }
}

void DrawingPageOrganizerPage::DrawingPageOrganizerPage_Loaded() {
    QFont font = TitleBar->TitleTextBlock->font();
    font.setPixelSize(TitleFontSizeFor(ImageUtils::GetResolutionScale()));
    TitleBar->TitleTextBlock->setFont(font);
    if (_dataContext) {
        for (int i = 0; i < _dataContext->Pages.Count(); ++i)
            _dataContext->Pages[i]->SetPageNumber(i + 1);
        PageGridView->SetSelectedIndex(_dataContext->ActivePageIndex());
    }
    const QWidget* top = window();
    if (top && top->isFullScreen())
        TitleGrid->setVisible(false);
}

void DrawingPageOrganizerPage::PageGridView_ItemClick(int index) {
    if (!_dataContext || index < 0 || index >= _dataContext->Pages.Count())
        return;
    _dataContext->SetActivePageIndex(index);
    if (_frame)
        _frame->GoBack();
}

void DrawingPageOrganizerPage::BackButton_OnAction(QObject*, const ButtonActionEventArgs&) {
    GoBackWithSelection();
}

void DrawingPageOrganizerPage::TitleBar_BackButtonClick() {
    GoBackWithSelection();
}

void DrawingPageOrganizerPage::GoBackWithSelection() {
    // Without a selection the active page stays as it is: -1 names no page.
    const int selected = PageGridView->SelectedIndex();
    if (_dataContext && selected >= 0 && selected < _dataContext->Pages.Count())
        _dataContext->SetActivePageIndex(selected);
    if (_frame)
        _frame->GoBack();
}

bool DrawingPageOrganizerPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && (watched == PageGridView || watched == PageGridView->viewport())) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QPoint position = PageGridView->viewport()->mapFrom(static_cast<QWidget*>(watched), menuEvent->pos());
        QPoint global = menuEvent->globalPos();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            // From the keyboard the menu belongs to the selected page.
            const platform::GridViewItem* container = PageGridView->ContainerFromIndex(PageGridView->SelectedIndex());
            if (!container)
                return true;
            position = PageGridView->mapFromScene(container->sceneBoundingRect().center());
            global = PageGridView->viewport()->mapToGlobal(position);
        }
        ShowContextMenuAt(position, global);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int DrawingPageOrganizerPage::PageIndexAt(QPoint viewportPosition) const {
    for (QGraphicsItem* item = PageGridView->itemAt(viewportPosition); item; item = item->parentItem())
        if (const auto* container = dynamic_cast<const platform::GridViewItem*>(item))
            return container->Index();
    return -1;
}

bool DrawingPageOrganizerPage::ShowContextMenuAt(QPoint viewportPosition, QPoint globalPosition) {
    const DrawingPagePtr page = _pages->PageAt(PageIndexAt(viewportPosition));
    if (!page)
        return false;
    _contextMenuPage = page;
    PageContextMenu->popup(globalPosition);
    return true;
}

QCoro::Task<void> DrawingPageOrganizerPage::DuplicatePageItem_Click(DrawingPagePtr page) {
    co_await AtPage(std::move(page), &LoadedDrawingBook::DuplicatePage);
}

QCoro::Task<void> DrawingPageOrganizerPage::InsertPageItem_Click(DrawingPagePtr page) {
    co_await AtPage(std::move(page), &LoadedDrawingBook::InsertNewPage);
}

QCoro::Task<void> DrawingPageOrganizerPage::AtPage(DrawingPagePtr page, QCoro::Task<void> (*operation)(int index)) {
    QPointer<DrawingPageOrganizerPage> self(this);
    const DrawingBookPtr book = _dataContext;
    const int index = book && page ? book->Pages.IndexOf(page) : -1;
    if (index < 0)
        co_return;
    try {
        co_await operation(index);
    } catch (...) {
        if (self)
            ShowFailure(platform::CurrentExceptionText());
    }
}

QCoro::Task<void> DrawingPageOrganizerPage::DeletePageItem_Click(DrawingPagePtr page) {
    if (!page || !_dataContext || _dataContext->Pages.IndexOf(page) < 0)
        co_return;
    if (!_deletePage) {
        qCWarning(lcOrganizer) << "no deletion to delete a page with";
        co_return;
    }
    co_await _deletePage(page->Id);
}

void DrawingPageOrganizerPage::ShowFailure(const QString& message) {
    qCWarning(lcOrganizer) << message;
    const auto show = [](QPointer<DrawingPageOrganizerPage> self, QString text) -> QCoro::Task<void> {
        platform::MessageDialog dialog(std::move(text));
        dialog.Commands = {platform::UICommand{QStringLiteral("OK"), 0}};
        dialog.CancelCommandIndex = 0;
        if (self)
            co_await dialog.ShowAsync(self);
    };
    platform::FireAndForget(show(QPointer<DrawingPageOrganizerPage>(this), message), "show a failure");
}

} // namespace mq
