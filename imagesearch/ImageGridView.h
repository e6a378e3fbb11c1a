#pragma once

#include "imagesearch/Image.h"
#include "platform/core/ObservableList.h"

#include <QList>
#include <QListView>
#include <QSizeF>

namespace mq::BingImageSearch {

class ImageListModel;

// The results grid: one square tile per found picture, showing its
// thumbnail as soon as it arrives (a light placeholder before), in rows that
// wrap. A click or the space bar selects or deselects a tile; several may be
// selected, and SelectedItems keeps them in the order they were selected.
// The wrapping panel's layout is set through MaximumRowsOrColumns (tiles per
// row) and the tile size; ItemsPanelSizeChanged tells when its width changes.
class ImageGridView : public QListView {
    Q_OBJECT
public:
    // The room between a thumbnail and the edge of its tile.
    static constexpr int TileMargin = 4;

    explicit ImageGridView(QWidget* parent = nullptr);
    ~ImageGridView() override;

    // The items: the view follows every change of the list, which it does not own.
    void SetItemsSource(platform::ObservableList<Models::ImagePtr>* images);
    int Count() const;
    Models::ImagePtr ItemAt(int index) const;

    // In the order they were selected.
    QList<Models::ImagePtr> SelectedItems() const { return _selectedItems; }
    void Select(int index);
    void Deselect(const Models::ImagePtr& image);
    void ClearSelection();

    int MaximumRowsOrColumns() const { return _maximumRowsOrColumns; }
    void SetMaximumRowsOrColumns(int count);
    double ItemWidth() const { return _itemWidth; }
    void SetItemWidth(double width);
    double ItemHeight() const { return _itemHeight; }
    void SetItemHeight(double height);
    // The tile of that item in viewport coordinates; empty for no item.
    QRect TileRect(int index) const;

signals:
    void SelectionChanged();
    // The wrapping panel (the view's viewport) has a new size.
    void ItemsPanelSizeChanged(QSizeF newSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyItemSize();
    void OnSelectionModelChanged(const QItemSelection& selected, const QItemSelection& deselected);
    // Drops selected items the model no longer holds or no longer selects.
    void SyncSelection();

    ImageListModel* _model;
    QList<Models::ImagePtr> _selectedItems;
    int _maximumRowsOrColumns = 1;
    double _itemWidth = 160;
    double _itemHeight = 160;
};

} // namespace mq::BingImageSearch
