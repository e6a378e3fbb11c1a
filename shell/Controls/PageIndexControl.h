#pragma once

#include "book/DrawingBook.h"
#include "platform/core/ObservableList.h"
#include "shell/Controls/ButtonActionEventArgs.h"

#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace mq::platform {
class GridView;
class ScrollViewer;
} // namespace mq::platform

namespace mq {

class PageListModel;
class ToolbarImageButton;

// A page of the strip: its id and its index in the book's pages.
struct PageIndexChangeEventArgs {
    QString PageId;
    int Index = -1;

    friend bool operator==(const PageIndexChangeEventArgs&, const PageIndexChangeEventArgs&) = default;
};

// The page strip: an overlay of the main page with a thumbnail of every page
// of the open book in one horizontally scrolling grid, the displayed page
// selected. A tap picks a page, a drag reorders the book's pages, and the
// back and forward buttons scroll the strip. It writes nothing: it reads the
// open book and reports picks and moves.
class PageIndexControl : public QWidget {
    Q_OBJECT
public:
    // The first showing selects the displayed page again this long after,
    // once the grid has laid out its items.
    static constexpr int ScrollTimerIntervalMs = 100;
    static constexpr int ScrollButtonWidth = 54;

    explicit PageIndexControl(QWidget* parent = nullptr);
    ~PageIndexControl() override;

    // Points the strip at the open book, letting go of every page of the
    // one before, and arms the first-show timer again.
    void UpdateDataContext();
    void ShowPageIndex();
    void ClosePageIndex();
    void SetUpForScreenRatio();
    void SetButtonState();
    bool IsFirstItemVisible() const;
    bool IsLastItemVisible() const;

    const DrawingBookPtr& DataContext() const { return _dataContext; }

    double ImageHeight() const { return _imageHeight; }
    void SetImageHeight(double value);
    double ImageWidth() const { return _imageWidth; }
    void SetImageWidth(double value);
    double OuterGridHeight() const { return _outerGridHeight; }
    void SetOuterGridHeight(double value);
    double InnerGridHeight() const { return _innerGridHeight; }
    void SetInnerGridHeight(double value);

    // The layout's elements.
    QWidget* OuterGrid = nullptr;
    QWidget* InnerGrid = nullptr;
    platform::GridView* PageGridView = nullptr;
    ToolbarImageButton* ImageButtonBack = nullptr;
    ToolbarImageButton* ImageButtonForward = nullptr;

    // The state the strip's releases and its first showing depend on.
    bool IsFirstShow() const { return _firstShow; }
    bool IsJustShown() const { return _justShown; }
    bool IsButtonUsed() const { return _buttonUsed; }
    bool IsFollowingPages() const { return static_cast<bool>(_pagesSubscription); }
    const QTimer& ScrollTimer() const { return _timer; }
    // Found by the first tick of the timer; null before.
    platform::ScrollViewer* GridScrollViewer() const { return _gridScrollViewer; }

signals:
    void OnPageSelected(QObject* sender, const mq::PageIndexChangeEventArgs& e);
    void OnPageMoved(QObject* sender, const mq::PageIndexChangeEventArgs& e);
    void PropertyChanged(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PageIndexControl_Loaded();
    void _timer_Tick();
    void ImageButtonBack_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void ImageButtonForward_OnOnAction(QObject* sender, const ButtonActionEventArgs& e);
    void PageGridView_OnItemClick(int index);
    void Pages_CollectionChanged(const platform::CollectionChange& change);
    void OuterGrid_PointerReleased();

    void BuildLayout();
    void ApplySizes();
    void FollowPages();
    void StopFollowingPages();
    void SelectActivePage();
    void SetJustShown(bool value);
    static void SetScrollButtonEnabled(ToolbarImageButton* button, bool enabled);

    QTimer _timer;
    bool _firstShow = true;
    platform::ScrollViewer* _gridScrollViewer = nullptr;
    bool _buttonUsed = false;
    bool _justShown = false;
    bool _loaded = false;
    double _imageHeight = 0;
    double _imageWidth = 0;
    double _outerGridHeight = 0;
    double _innerGridHeight = 0;

    DrawingBookPtr _dataContext;
    PageListModel* _pages = nullptr;
    QMetaObject::Connection _pagesSubscription;
};

} // namespace mq
