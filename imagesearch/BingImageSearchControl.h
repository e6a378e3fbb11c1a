#pragma once

#include "imagesearch/BingImageSearchService.h"
#include "imagesearch/Image.h"
#include "imagesearch/ImageSize.h"
#include "imagesearch/ImageType.h"
#include "imagesearch/SelectedImagesArgs.h"
#include "imagesearch/Suggestion.h"
#include "platform/core/ObservableList.h"
#include "platform/imaging/Bitmap.h"
#include "platform/net/Http.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QAbstractScrollArea;

namespace mq::BingImageSearch {

class ImageGridView;
class ProgressRing;

// The web image search panel. The user types a query, narrows it by size
// and type, searches, pages through the results twenty at a time, follows
// query suggestions, selects up to three pictures and inserts them: the panel
// downloads them with a progress figure and hands the bitmaps over in
// ImagesSelected. Cancel raises Canceled. The host shows and hides it.
//
// Without a service address or a subscription key it says that web search
// is not set up and where to set it, and sends nothing. A failed search says
// so and leaves the panel as usable as before.
class BingImageSearchControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString APIKey READ APIKey WRITE SetAPIKey)
public:
    // Results come this many at a time.
    static constexpr int PageSize = 20;
    // At most this many pictures are inserted at once.
    static constexpr int MaxSelection = 3;
    // Tiles are about this wide; a width that holds no whole tile still has one column.
    static constexpr double TileWidth = 160;
    // The progress figure stays this long at 100 % before the pictures are handed over.
    static constexpr int FinishedPauseMs = 100;

    static const QList<Models::ImageSize>& SizeFilters();
    static const QList<Models::ImageType>& TypeFilters();

    explicit BingImageSearchControl(QWidget* parent = nullptr);
    ~BingImageSearchControl() override;

    QString APIKey() const;
    void SetAPIKey(const QString& key);

    // --- Elements the behaviour relies on ---
    QLineEdit* tbSearchTerm = nullptr;
    QPushButton* SearchButton = nullptr;
    QComboBox* cmbSize = nullptr;
    QComboBox* cmbType = nullptr;
    QWidget* SuggestionPanel = nullptr;
    ImageGridView* ImagesGrid = nullptr;
    QPushButton* MoreButton = nullptr;
    QLabel* LimitNote = nullptr;
    QPushButton* InsertButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QWidget* ProgressPanel = nullptr;
    QLabel* ProgressText = nullptr;
    // "Not set up" and "the search failed"; hidden while there is nothing to say.
    QLabel* StatusText = nullptr;

    // --- State ---
    Services::BingImageSearchService* Service() const { return _service; }
    platform::ObservableList<Models::ImagePtr>& Images() { return _images; }
    const std::optional<QList<Models::Suggestion>>& Suggestions() const { return _suggestions; }
    int Offset() const { return _offset; }
    bool IsLoading() const { return _isLoading; }
    bool IsInserting() const { return _isInserting; }
    int DownloadsFinished() const { return _downloadsFinished; }

    // The time-out and size cap of every request the panel makes.
    void SetHttpLimits(const platform::HttpLimits& limits);

    // --- Operations ---
    // A new search, or the next page of the current one; completes later.
    QCoro::Task<void> GetImagesFromBing(bool newSearch);
    // No list (a reply without a "Web" group) shows no suggestions.
    void SetSuggestions(const std::optional<QList<Models::Suggestion>>& suggestions);
    void ShowMoreButton();
    QCoro::Task<void> setIsLoadingAsync(bool loading);
    QCoro::Task<void> RefreshLoadingProgressAsync(bool show, int finished);
    // The picture, or when that fails its thumbnail; null when both fail.
    QCoro::Task<platform::WriteableBitmap> DownloadImage(QString url, QString thumbnailUrl);
    // Null for any failure, an address that is not http or https included.
    QCoro::Task<platform::WriteableBitmap> GetImageFromUrl(QString url);
    void OnImagesSelected(QObject* sender, const EventArgs::SelectedImagesArgs& args);
    void OnCanceled();

    // --- Event handlers ---
    void Search_Click();
    void tbSearchTerm_KeyDown(int key);
    void Cmb_SelectionChanged();
    void Suggestion_Click(QPushButton* button);
    QCoro::Task<void> More_Click();
    QCoro::Task<void> Insert_Click();
    void Cancel_Click();
    void ImagesGrid_SelectionChanged();
    void ItemsWrapGrid_SizeChanged(QSizeF newSize);
    void ScrollViewerImages_ViewChanged();

    // The selected filters; no value when nothing is selected.
    std::optional<Models::ImageType> SelectedType() const;
    std::optional<Models::ImageSize> SelectedSize() const;

signals:
    void ImagesSelected(QObject* sender, const mq::BingImageSearch::EventArgs::SelectedImagesArgs& args);
    void Canceled(QObject* sender);
    // Declared for the host; never raised.
    void UnhandledExceptions(QObject* sender, const mq::BingImageSearch::EventArgs::ExceptionsEventArgs& args);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void InitializeComponent();
    void UpdateInsertButton();
    void ShowStatus(const QString& text);
    void ShowSetupState();
    QCoro::Task<platform::WriteableBitmap> DownloadForInsert(Models::ImagePtr image, int total);

    Services::BingImageSearchService* _service;
    platform::ObservableList<Models::ImagePtr> _images;
    std::optional<QList<Models::Suggestion>> _suggestions;
    int _offset = 0;
    bool _isLoading = false;
    bool _isInserting = false;
    int _downloadsFinished = 0;
    // How many pictures the running insert fetches, fixed when it starts.
    int _insertCount = 0;
    QString _searchButtonContent;
    ProgressRing* _searchRing = nullptr;
    ProgressRing* _progressRing = nullptr;
    QScrollArea* _suggestionScroller = nullptr;
    QHBoxLayout* _suggestionLayout = nullptr;
    QPointer<QAbstractScrollArea> _scrollViewer;
    platform::HttpLimits _limits;
};

} // namespace mq::BingImageSearch
