#include "imagesearch/BingImageSearchControl.h"

#include "imagesearch/ImageGridView.h"
#include "imagesearch/ImageSearchSettings.h"
#include "imagesearch/ProgressRing.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <chrono>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcSearchPanel, "mq.imagesearch.panel")

namespace mq::BingImageSearch {

using Models::ImagePtr;
using Models::ImageSize;
using Models::ImageType;
using platform::WriteableBitmap;

namespace {

const QString InsertText = QStringLiteral("Insert");
const QString InsertCountText = QStringLiteral("Insert ({0})");
const QString SearchFailedText = QStringLiteral("The search failed. Check the connection and try again.");
const char* const SuggestionProperty = "suggestionText";

// A button's text turns '&' into a shortcut mark; text from the service is
// shown as it is.
QString ButtonText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The fetches take copies of what they need and check the panel after every
// wait, so a panel that went away meanwhile is never touched.
QCoro::Task<WriteableBitmap> Fetch(QString url, platform::HttpLimits limits, QPointer<QObject> context) {
    try {
        const QUrl address(url);
        if (url.isEmpty() || !platform::IsFetchableAddress(address) || !context)
            co_return WriteableBitmap();
        // The body is decoded whatever the status: an error page simply decodes to nothing.
        const platform::HttpResponse response = co_await platform::HttpGet(address, {}, limits, context.data());
        const QByteArray bytes = response.Body;
        auto decode = [bytes] { return platform::DecodeImage(bytes); };
        co_return co_await QtConcurrent::run(std::move(decode));
    } catch (...) {
        qCDebug(lcSearchPanel).noquote() << "no picture:" << platform::CurrentExceptionText();
    }
    co_return WriteableBitmap();
}

QCoro::Task<WriteableBitmap> Download(QString url, QString thumbnailUrl, platform::HttpLimits limits,
                                      QPointer<QObject> context) {
    WriteableBitmap bitmap = co_await Fetch(url, limits, context);
    if (bitmap.isNull() && context)
        bitmap = co_await Fetch(thumbnailUrl, limits, context);
    co_return bitmap;
}

} // namespace

const QList<ImageSize>& BingImageSearchControl::SizeFilters() {
    static const QList<ImageSize> sizes{
        {QStringLiteral("All"), std::nullopt},
        {QStringLiteral("Small"), QStringLiteral("Small")},
        {QStringLiteral("Medium"), QStringLiteral("Medium")},
        {QStringLiteral("Large"), QStringLiteral("Large")},
        {QStringLiteral("Wallpaper"), QStringLiteral("Wallpaper")},
    };
    return sizes;
}

const QList<ImageType>& BingImageSearchControl::TypeFilters() {
    static const QList<ImageType> types{
        {QStringLiteral("All"), std::nullopt},
        {QStringLiteral("Animated Gif"), QStringLiteral("AnimatedGif")},
        {QStringLiteral("Clip Art"), QStringLiteral("Clipart")},
        {QStringLiteral("Line"), QStringLiteral("Line")},
        {QStringLiteral("Photo"), QStringLiteral("Photo")},
        {QStringLiteral("Shopping"), QStringLiteral("Shopping")},
        {QStringLiteral("Transparent"), QStringLiteral("Transparent")},
    };
    return types;
}

BingImageSearchControl::BingImageSearchControl(QWidget* parent)
    : QWidget(parent), _service(new Services::BingImageSearchService(this)) {
    InitializeComponent();
    _searchButtonContent = SearchButton->text();

    for (const ImageSize& size : SizeFilters())
        cmbSize->addItem(size.ToString());
    for (const ImageType& type : TypeFilters())
        cmbType->addItem(type.ToString());
    ImagesGrid->SetItemsSource(&_images);
    // In Qt the grid's scroll area is there from the start.
    _scrollViewer = ImagesGrid;

    connect(SearchButton, &QPushButton::clicked, this, &BingImageSearchControl::Search_Click);
    connect(cmbSize, &QComboBox::currentIndexChanged, this, &BingImageSearchControl::Cmb_SelectionChanged);
    connect(cmbType, &QComboBox::currentIndexChanged, this, &BingImageSearchControl::Cmb_SelectionChanged);
    connect(MoreButton, &QPushButton::clicked, this,
            [this] { platform::FireAndForget(More_Click(), "loading more pictures"); });
    connect(InsertButton, &QPushButton::clicked, this,
            [this] { platform::FireAndForget(Insert_Click(), "inserting pictures"); });
    connect(CancelButton, &QPushButton::clicked, this, &BingImageSearchControl::Cancel_Click);
    connect(ImagesGrid, &ImageGridView::SelectionChanged, this, &BingImageSearchControl::ImagesGrid_SelectionChanged);
    connect(ImagesGrid, &ImageGridView::ItemsPanelSizeChanged, this,
            &BingImageSearchControl::ItemsWrapGrid_SizeChanged);
    connect(ImagesGrid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &BingImageSearchControl::ScrollViewerImages_ViewChanged);
    // A new extent is a new view as well: results that fit without scrolling are at their end.
    connect(ImagesGrid->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &BingImageSearchControl::ScrollViewerImages_ViewChanged);
    connect(&_images, &platform::ObservableListNotifier::CollectionChanged, this,
            &BingImageSearchControl::ShowMoreButton);

    ItemsWrapGrid_SizeChanged(QSizeF(ImagesGrid->viewport()->size()));
    UpdateInsertButton();
    ShowSetupState();
}

BingImageSearchControl::~BingImageSearchControl() = default;

void BingImageSearchControl::InitializeComponent() {
    setAutoFillBackground(true);
    setMinimumSize(320, 360);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 14);
    root->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Pictures from the web"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    root->addWidget(title);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    tbSearchTerm = new QLineEdit(this);
    tbSearchTerm->setPlaceholderText(QStringLiteral("Search for pictures"));
    tbSearchTerm->setClearButtonEnabled(true);
    tbSearchTerm->installEventFilter(this);
    SearchButton = new QPushButton(QStringLiteral("Search"), this);
    SearchButton->setDefault(false);
    SearchButton->setAutoDefault(false);
    SearchButton->setMinimumWidth(SearchButton->sizeHint().width() + 16);
    SearchButton->installEventFilter(this);
    _searchRing = new ProgressRing(SearchButton);
    searchRow->addWidget(tbSearchTerm, 1);
    searchRow->addWidget(SearchButton);
    root->addLayout(searchRow);

    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    cmbSize = new QComboBox(this);
    cmbType = new QComboBox(this);
    auto* sizeLabel = new QLabel(QStringLiteral("&Size"), this);
    sizeLabel->setBuddy(cmbSize);
    auto* typeLabel = new QLabel(QStringLiteral("&Type"), this);
    typeLabel->setBuddy(cmbType);
    filterRow->addWidget(sizeLabel);
    filterRow->addWidget(cmbSize);
    filterRow->addSpacing(12);
    filterRow->addWidget(typeLabel);
    filterRow->addWidget(cmbType);
    filterRow->addStretch(1);
    root->addLayout(filterRow);

    StatusText = new QLabel(this);
    StatusText->setTextFormat(Qt::PlainText);
    StatusText->setWordWrap(true);
    StatusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusText->hide();
    root->addWidget(StatusText);

    _suggestionScroller = new QScrollArea(this);
    _suggestionScroller->setFrameShape(QFrame::NoFrame);
    _suggestionScroller->setWidgetResizable(true);
    _suggestionScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _suggestionScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SuggestionPanel = new QWidget(_suggestionScroller);
    _suggestionLayout = new QHBoxLayout(SuggestionPanel);
    _suggestionLayout->setContentsMargins(0, 0, 0, 0);
    _suggestionLayout->setSpacing(0);
    _suggestionLayout->addStretch(1);
    _suggestionScroller->setWidget(SuggestionPanel);
    _suggestionScroller->hide();
    root->addWidget(_suggestionScroller);

    ImagesGrid = new ImageGridView(this);
    root->addWidget(ImagesGrid, 1);

    MoreButton = new QPushButton(QStringLiteral("More"), this);
    MoreButton->setAutoDefault(false);
    MoreButton->hide();
    auto* moreRow = new QHBoxLayout;
    moreRow->addStretch(1);
    moreRow->addWidget(MoreButton);
    moreRow->addStretch(1);
    root->addLayout(moreRow);

    LimitNote = new QLabel(QStringLiteral("You can insert up to three pictures at a time."), this);
    LimitNote->setTextFormat(Qt::PlainText);
    LimitNote->hide();
    root->addWidget(LimitNote);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setSpacing(8);
    ProgressPanel = new QWidget(this);
    auto* progressLayout = new QHBoxLayout(ProgressPanel);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    _progressRing = new ProgressRing(ProgressPanel);
    _progressRing->setFixedSize(20, 20);
    ProgressText = new QLabel(ProgressPanel);
    ProgressText->setTextFormat(Qt::PlainText);
    progressLayout->addWidget(_progressRing);
    progressLayout->addWidget(ProgressText);
    ProgressPanel->hide();
    InsertButton = new QPushButton(InsertText, this);
    InsertButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    bottomRow->addWidget(ProgressPanel);
    bottomRow->addStretch(1);
    bottomRow->addWidget(InsertButton);
    bottomRow->addWidget(CancelButton);
    root->addLayout(bottomRow);
}

QString BingImageSearchControl::APIKey() const {
    return _service->SubscriptionKey();
}

void BingImageSearchControl::SetAPIKey(const QString& key) {
    _service->SetSubscriptionKey(key);
    ShowSetupState();
}

void BingImageSearchControl::SetHttpLimits(const platform::HttpLimits& limits) {
    _limits = limits;
    _service->SetLimits(limits);
}

std::optional<ImageType> BingImageSearchControl::SelectedType() const {
    const int index = cmbType->currentIndex();
    if (index < 0 || index >= TypeFilters().size())
        return std::nullopt;
    return TypeFilters()[index];
}

std::optional<ImageSize> BingImageSearchControl::SelectedSize() const {
    const int index = cmbSize->currentIndex();
    if (index < 0 || index >= SizeFilters().size())
        return std::nullopt;
    return SizeFilters()[index];
}

QCoro::Task<void> BingImageSearchControl::GetImagesFromBing(bool newSearch) {
    if (tbSearchTerm->text().isEmpty() || _isLoading)
        co_return;
    if (!_service->IsConfigured()) {
        ShowSetupState();
        co_return;
    }
    const QPointer<BingImageSearchControl> self(this);
    const int previousOffset = _offset;
    if (newSearch) {
        _offset = 0;
        _images.Clear();
    } else {
        _offset += PageSize;
    }
    _isLoading = true;
    co_await setIsLoadingAsync(true);
    ShowStatus({});

    const QString query = tbSearchTerm->text();
    bool failed = false;
    std::optional<QList<ImagePtr>> found;
    std::optional<QList<Models::Suggestion>> suggestions;
    try {
        // Both requests run at the same time; the suggestions never fail.
        auto search = _service->SearchAsync(query, SelectedType(), SelectedSize(), _offset, PageSize);
        if (newSearch) {
            auto suggesting = _service->GetSuggestions(query);
            suggestions = co_await std::move(suggesting);
        }
        found = co_await std::move(search);
    } catch (...) {
        failed = true;
        qCDebug(lcSearchPanel).noquote() << "search failed:" << platform::CurrentExceptionText();
    }
    if (!self)
        co_return;

    if (failed) {
        // A page that did not come is asked for again next time.
        if (!newSearch)
            _offset = previousOffset;
        ShowStatus(SearchFailedText);
    } else {
        if (newSearch) {
            _suggestions = suggestions;
            SetSuggestions(_suggestions);
        }
        if (found) {
            for (const ImagePtr& image : *found)
                _images.Add(image);
        }
    }
    co_await setIsLoadingAsync(false);
    _isLoading = false;
}

void BingImageSearchControl::SetSuggestions(const std::optional<QList<Models::Suggestion>>& suggestions) {
    while (_suggestionLayout->count() > 1) {
        QLayoutItem* item = _suggestionLayout->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<Models::Suggestion> shown = suggestions.value_or(QList<Models::Suggestion>());
    for (const Models::Suggestion& suggestion : shown) {
        auto* button = new QPushButton(ButtonText(suggestion.Text), SuggestionPanel);
        button->setProperty(SuggestionProperty, suggestion.Text);
        button->setAutoDefault(false);
        auto* cell = new QWidget(SuggestionPanel);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 4, 0);
        cellLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, button] { Suggestion_Click(button); });
        _suggestionLayout->insertWidget(_suggestionLayout->count() - 1, cell);
    }
    _suggestionScroller->setVisible(!shown.isEmpty());
    if (!shown.isEmpty()) {
        const int height = SuggestionPanel->sizeHint().height();
        const QScrollBar* bar = _suggestionScroller->horizontalScrollBar();
        _suggestionScroller->setFixedHeight(height + bar->sizeHint().height());
    }
}

void BingImageSearchControl::ShowMoreButton() {
    bool atEnd = false;
    if (!_images.IsEmpty() && _scrollViewer) {
        const QScrollBar* bar = _scrollViewer->verticalScrollBar();
        atEnd = bar->value() == bar->maximum();
    }
    MoreButton->setVisible(atEnd);
}

QCoro::Task<void> BingImageSearchControl::setIsLoadingAsync(bool loading) {
    SearchButton->setEnabled(!loading);
    SearchButton->setText(loading ? QString() : _searchButtonContent);
    const int ring = std::max(8, std::min(16, SearchButton->height() - 8));
    _searchRing->setGeometry((SearchButton->width() - ring) / 2, (SearchButton->height() - ring) / 2, ring, ring);
    _searchRing->SetIsActive(loading);
    co_return;
}

QCoro::Task<void> BingImageSearchControl::RefreshLoadingProgressAsync(bool show, int finished) {
    if (show) {
        const double share = _insertCount > 0 ? finished * 100.0 / _insertCount : 0;
        ProgressText->setText(QLocale().toString(share, 'f', 2) + QStringLiteral("%"));
    }
    _progressRing->SetIsActive(show);
    ProgressPanel->setVisible(show);
    co_return;
}

QCoro::Task<WriteableBitmap> BingImageSearchControl::DownloadImage(QString url, QString thumbnailUrl) {
    return Download(std::move(url), std::move(thumbnailUrl), _limits, QPointer<QObject>(this));
}

QCoro::Task<WriteableBitmap> BingImageSearchControl::GetImageFromUrl(QString url) {
    return Fetch(std::move(url), _limits, QPointer<QObject>(this));
}

void BingImageSearchControl::OnImagesSelected(QObject* sender, const EventArgs::SelectedImagesArgs& args) {
    emit ImagesSelected(sender, args);
}

void BingImageSearchControl::OnCanceled() {
    emit Canceled(this);
}

void BingImageSearchControl::Search_Click() {
    ShowMoreButton();
    platform::FireAndForget(GetImagesFromBing(true), "searching pictures");
}

void BingImageSearchControl::tbSearchTerm_KeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        platform::FireAndForget(GetImagesFromBing(true), "searching pictures");
}

void BingImageSearchControl::Cmb_SelectionChanged() {
    platform::FireAndForget(GetImagesFromBing(true), "searching pictures");
}

void BingImageSearchControl::Suggestion_Click(QPushButton* button) {
    tbSearchTerm->setText(button->property(SuggestionProperty).toString());
    platform::FireAndForget(GetImagesFromBing(true), "searching pictures");
}

QCoro::Task<void> BingImageSearchControl::More_Click() {
    const QPointer<BingImageSearchControl> self(this);
    co_await GetImagesFromBing(false);
    if (self)
        ShowMoreButton();
}

QCoro::Task<WriteableBitmap> BingImageSearchControl::DownloadForInsert(ImagePtr image, int total) {
    const QPointer<BingImageSearchControl> self(this);
    WriteableBitmap bitmap = co_await DownloadImage(image->Url, image->ThumbnailImageUrl());
    if (!self)
        co_return bitmap;
    ++_downloadsFinished;
    co_await RefreshLoadingProgressAsync(true, std::min(_downloadsFinished, total));
    co_return bitmap;
}

QCoro::Task<void> BingImageSearchControl::Insert_Click() {
    // The pictures and their count are fixed here; a second insert waits for this one to end.
    const QList<ImagePtr> selected = ImagesGrid->SelectedItems();
    if (selected.isEmpty() || _isInserting)
        co_return;
    const QPointer<BingImageSearchControl> self(this);
    _isInserting = true;
    _downloadsFinished = 0;
    _insertCount = static_cast<int>(selected.size());

    std::vector<QCoro::Task<WriteableBitmap>> downloads;
    downloads.reserve(selected.size());
    for (const ImagePtr& image : selected)
        downloads.push_back(DownloadForInsert(image, _insertCount));
    InsertButton->setEnabled(false);
    QList<WriteableBitmap> bitmaps;
    for (auto& download : downloads)
        bitmaps.append(co_await std::move(download));
    if (!self)
        co_return;

    co_await QCoro::sleepFor(std::chrono::milliseconds(FinishedPauseMs));
    if (!self)
        co_return;
    co_await RefreshLoadingProgressAsync(false, 0);

    const EventArgs::SelectedImagesArgs args(tbSearchTerm->text(), bitmaps, SelectedType(), SelectedSize());
    _isInserting = false;
    UpdateInsertButton();
    OnImagesSelected(this, args);
}

void BingImageSearchControl::Cancel_Click() {
    emit Canceled(this);
}

void BingImageSearchControl::ImagesGrid_SelectionChanged() {
    const QList<ImagePtr> selected = ImagesGrid->SelectedItems();
    LimitNote->setVisible(selected.size() == MaxSelection);
    if (selected.size() > MaxSelection) {
        // Raises this handler again, with one fewer.
        ImagesGrid->Deselect(selected.last());
        return;
    }
    UpdateInsertButton();
}

void BingImageSearchControl::UpdateInsertButton() {
    const qsizetype count = ImagesGrid->SelectedItems().size();
    InsertButton->setEnabled(count > 0 && !_isInserting);
    InsertButton->setText(count == 0 ? InsertText
                                     : QString(InsertCountText).replace(QStringLiteral("{0}"), QString::number(count)));
}

void BingImageSearchControl::ItemsWrapGrid_SizeChanged(QSizeF newSize) {
    const double width = newSize.width();
    if (!std::isfinite(width) || width < 1)
        return;
    const int columns = std::max(1, static_cast<int>(std::floor(width / TileWidth)));
    const double side = width / columns;
    ImagesGrid->SetMaximumRowsOrColumns(columns);
    ImagesGrid->SetItemWidth(side);
    ImagesGrid->SetItemHeight(side);
}

void BingImageSearchControl::ScrollViewerImages_ViewChanged() {
    if (!_scrollViewer)
        _scrollViewer = ImagesGrid;
    ShowMoreButton();
}

void BingImageSearchControl::ShowStatus(const QString& text) {
    StatusText->setText(text);
    StatusText->setVisible(!text.isEmpty());
}

void BingImageSearchControl::ShowSetupState() {
    const QString notSetUp = ImageSearchSettings::NotSetUpText();
    if (!_service->IsConfigured())
        ShowStatus(notSetUp);
    else if (StatusText->text() == notSetUp)
        ShowStatus({});
}

bool BingImageSearchControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tbSearchTerm && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tbSearchTerm_KeyDown(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BingImageSearchControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again by the host, not by the window coming back from a minimise.
    if (!event->spontaneous())
        ImagesGrid->ClearSelection();
}

} // namespace mq::BingImageSearch
