/*
 * Shows a list of pictures as a grid and tracks which are selected. A change in the source list
 * reaches ImageListModel, which alters its own rows between Qt's begin and end calls; the view
 * then repaints through TileDelegate, which asks the model for the bitmap. Selection changes come
 * from Qt's selection model as row indexes and are turned into images, so the selected list still
 * holds when rows move. Resizes and the layout setters end in ApplyItemSize, which sets the grid
 * size that the delegate also reports.
 */
#include "imagesearch/ImageGridView.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace mq::BingImageSearch {

using Models::ImagePtr;

// The grid's rows: a copy of the result list, kept in step with it, so the
// view is told of every change before and after it as Qt's models must.
class ImageListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void SetSource(platform::ObservableList<ImagePtr>* source) {
        // The old list is let go first, or its later changes would still be applied to rows copied
        // from the new one. A null source leaves the grid empty.
        if (_source)
            disconnect(_source, nullptr, this, nullptr);
        _source = source;
        if (_source)
            connect(_source, &platform::ObservableListNotifier::CollectionChanged, this, &ImageListModel::Follow);
        Reset();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _rows.size())
            return {};
        const ImagePtr& image = _rows[index.row()];
        // The bitmap is fetched anew on each call and not kept here, so announcing a change of the
        // row is enough to have a newly arrived thumbnail drawn.
        if (role == Qt::DecorationRole && image->Bmp())
            return image->Bmp()->Bitmap();
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("Picture %1").arg(index.row() + 1);
        return {};
    }

    // A row out of range gives a null pointer instead of failing, so callers have to test the
    // result.
    ImagePtr At(int row) const { return row >= 0 && row < _rows.size() ? _rows[row] : ImagePtr(); }
    // Compares pointers, not contents, and gives the first match, or -1 when the image is not in
    // the rows.
    int RowOf(const ImagePtr& image) const { return static_cast<int>(_rows.indexOf(image)); }

private:
    void Follow(const platform::CollectionChange& change) {
        switch (change.Action) {
        case platform::CollectionChangeAction::Add:
            beginInsertRows({}, change.NewIndex, change.NewIndex);
            // The new item is read from the source, so the source must already hold it at NewIndex
            // when it reports the addition.
            _rows.insert(change.NewIndex, _source->At(change.NewIndex));
            Watch(_rows[change.NewIndex]);
            endInsertRows();
            break;
        case platform::CollectionChangeAction::Remove:
            beginRemoveRows({}, change.OldIndex, change.OldIndex);
            // The image may live on elsewhere after its row is gone; without this its bitmap would
            // go on calling this model.
            if (platform::BitmapImage* bitmap = _rows[change.OldIndex]->Bmp())
                disconnect(bitmap, nullptr, this, nullptr);
            _rows.removeAt(change.OldIndex);
            endRemoveRows();
            break;
        case platform::CollectionChangeAction::Move: {
            // Qt wants the row in front of which the item lands, counted before the move, while
            // QList::move wants its final index. Moving row 1 to 3 passes 4 to Qt, as row 1 still
            // counts; moving row 3 to 1 passes 1.
            const int destination = change.NewIndex > change.OldIndex ? change.NewIndex + 1 : change.NewIndex;
            beginMoveRows({}, change.OldIndex, change.OldIndex, {}, destination);
            _rows.move(change.OldIndex, change.NewIndex);
            endMoveRows();
            break;
        }
        case platform::CollectionChangeAction::Reset:
            Reset();
            break;
        }
    }

    void Reset() {
        beginResetModel();
        // Images that are also in the new list would otherwise be connected twice and announce
        // each arrival twice. This has to run while _rows still holds the old images.
        for (const ImagePtr& image : _rows) {
            if (image->Bmp())
                disconnect(image->Bmp(), nullptr, this, nullptr);
        }
        _rows = _source ? _source->Items() : QList<ImagePtr>();
        for (const ImagePtr& image : _rows)
            Watch(image);
        endResetModel();
    }

    // Each thumbnail is drawn as soon as it arrives.
    void Watch(const ImagePtr& image) {
        platform::BitmapImage* bitmap = image->Bmp();
        // Only a bitmap that is there now gets connected, so an image needs its thumbnail address
        // set before it enters the list.
        if (!bitmap)
            return;
        // The connection lives as long as the bitmap, which the image owns; a shared pointer
        // captured here would make the image keep itself alive.
        const std::weak_ptr<Models::Image> weak = image;
        auto changed = [this, weak] {
            // The row is looked up on arrival because it may have shifted since the connection was
            // made.
            const int row = RowOf(weak.lock());
            if (row >= 0)
                emit dataChanged(index(row), index(row), {Qt::DecorationRole});
        };
        connect(bitmap, &platform::BitmapImage::ImageOpened, this, changed);
    }

    platform::ObservableList<ImagePtr>* _source = nullptr;
    QList<ImagePtr> _rows;
};

namespace {

// A tile: the thumbnail filling a rounded square (cut to it, never
// stretched), a placeholder until it arrives, and a ring with a tick when
// selected.
class TileDelegate : public QStyledItemDelegate {
public:
    explicit TileDelegate(ImageGridView* view) : QStyledItemDelegate(view), _view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return _view->gridSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF tile = QRectF(option.rect)
                                .adjusted(ImageGridView::TileMargin, ImageGridView::TileMargin,
                                          -ImageGridView::TileMargin, -ImageGridView::TileMargin);
        QPainterPath shape;
        shape.addRoundedRect(tile, 4, 4);
        painter->fillPath(shape, option.palette.color(QPalette::Midlight));

        const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
        if (!picture.isNull() && tile.width() > 0 && tile.height() > 0) {
            // The middle of the picture with the tile's proportions.
            const double scale = std::max(tile.width() / picture.width(), tile.height() / picture.height());
            // Dividing by the larger ratio gives the part of the picture that just covers the
            // tile. A 304 by 200 picture in a 152 by 152 tile has ratios 0.5 and 0.76, so 200 by
            // 200 of it is shown, starting at x 52 and y 0.
            const QSizeF shown(tile.width() / scale, tile.height() / scale);
            const QRectF source((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2,
                                shown.width(), shown.height());
            painter->setClipPath(shape);
            painter->drawImage(tile, picture, source);
            // The rings below are drawn centred on the tile's edge; with the clip still on, their
            // outer half would be cut away.
            painter->setClipping(false);
        }

        const QColor accent = option.palette.color(QPalette::Highlight);
        if (option.state & QStyle::State_Selected) {
            painter->setPen(QPen(accent, 4));
            painter->drawPath(shape);
            // A sixth of the tile within limits: a tile 152 wide gives 25.3, held to 24, and one
            // 60 wide gives 10, raised to 14.
            const double badge = std::clamp(tile.width() / 6, 14.0, 24.0);
            const QRectF circle(tile.right() - badge - 4, tile.top() + 4, badge, badge);
            painter->setPen(QPen(Qt::white, 1.5));
            painter->setBrush(accent);
            painter->drawEllipse(circle);
            QPainterPath tick;
            tick.moveTo(circle.left() + badge * 0.27, circle.top() + badge * 0.52);
            tick.lineTo(circle.left() + badge * 0.43, circle.top() + badge * 0.68);
            tick.lineTo(circle.left() + badge * 0.74, circle.top() + badge * 0.34);
            // drawPath fills open paths too, so the brush left from the circle has to go before
            // the tick is drawn.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(Qt::white, std::max(1.5, badge / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(tick);
        } else if (option.state & QStyle::State_MouseOver) {
            QColor hover = accent;
            hover.setAlpha(140);
            painter->setPen(QPen(hover, 2));
            painter->drawPath(shape);
        }
        if ((option.state & QStyle::State_HasFocus) && _view->hasFocus()) {
            painter->setPen(QPen(option.palette.color(QPalette::WindowText), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        }
        painter->restore();
    }

private:
    ImageGridView* _view;
};

} // namespace

ImageGridView::ImageGridView(QWidget* parent) : QListView(parent), _model(new ImageListModel(this)) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::MultiSelection);
    setSelectionRectVisible(false);
    setDragEnabled(false);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles are sized to the viewport's width: a scroll bar that came and
    // went would change that width and size them again, back and forth.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(new TileDelegate(this));
    setModel(_model);
    // setModel gives the view a new selection model, so this connection must come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ImageGridView::OnSelectionModelChanged);
    // Qt's selection model clears itself on a model reset without emitting selectionChanged, so
    // this is what takes the vanished images out of _selectedItems.
    connect(_model, &QAbstractItemModel::modelReset, this, &ImageGridView::SyncSelection);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &ImageGridView::SyncSelection);
    ApplyItemSize();
}

ImageGridView::~ImageGridView() = default;

void ImageGridView::SetItemsSource(platform::ObservableList<ImagePtr>* images) {
    _model->SetSource(images);
}

int ImageGridView::Count() const {
    return _model->rowCount();
}

ImagePtr ImageGridView::ItemAt(int index) const {
    return _model->At(index);
}

void ImageGridView::Select(int index) {
    if (index >= 0 && index < Count())
        selectionModel()->select(_model->index(index), QItemSelectionModel::Select);
}

void ImageGridView::Deselect(const ImagePtr& image) {
    const int row = _model->RowOf(image);
    if (row >= 0)
        selectionModel()->select(_model->index(row), QItemSelectionModel::Deselect);
}

void ImageGridView::ClearSelection() {
    selectionModel()->clearSelection();
    SyncSelection();
}

void ImageGridView::SetMaximumRowsOrColumns(int count) {
    // The count is held to at least 1, which ApplyItemSize relies on when it divides by it.
    if (std::max(1, count) == _maximumRowsOrColumns)
        return;
    _maximumRowsOrColumns = std::max(1, count);
    ApplyItemSize();
}

void ImageGridView::SetItemWidth(double width) {
    // NaN, infinity and anything below 1 are ignored and the former width stays, so the cast to
    // whole pixels gets a usable number.
    if (std::isfinite(width) && width >= 1 && width != _itemWidth) {
        _itemWidth = width;
        ApplyItemSize();
    }
}

void ImageGridView::SetItemHeight(double height) {
    if (std::isfinite(height) && height >= 1 && height != _itemHeight) {
        _itemHeight = height;
        ApplyItemSize();
    }
}

QRect ImageGridView::TileRect(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return visualRect(_model->index(index));
}

void ImageGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Emitted before the tiles are sized, so a directly connected listener can set a new count or
    // tile size and have it counted in the call below.
    emit ItemsPanelSizeChanged(QSizeF(viewport()->size()));
    ApplyItemSize();
}

void ImageGridView::ApplyItemSize() {
    // Whole pixels, rounded down; Qt wraps a row whose last cell touches the
    // viewport's last pixel column, so a full row stays one pixel short of it.
    int width = static_cast<int>(std::floor(_itemWidth));
    int height = static_cast<int>(std::floor(_itemHeight));
    const int room = viewport()->width() - 1;
    // Tiles only shrink to fit, they never grow to fill the row. With a viewport 500 wide, 3 per
    // row and 170 square tiles, room is 499 and 510 is too much, so tiles become 166 and a row
    // takes 498. The height follows only when it was set equal to the width. A viewport without
    // room yet leaves the set size as it is.
    if (room > 0 && width * _maximumRowsOrColumns > room) {
        const int fitted = std::max(1, room / _maximumRowsOrColumns);
        height = _itemHeight == _itemWidth ? fitted : height;
        width = fitted;
    }
    setGridSize(QSize(width, height));
}

void ImageGridView::OnSelectionModelChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    for (const QModelIndex& index : deselected.indexes())
        _selectedItems.removeAll(_model->At(index.row()));
    // A selection does not promise its indexes in row order. Sorting makes rows selected in one
    // step join in that order, so rows 5 and 2 taken together are appended as 2, then 5.
    QModelIndexList added = selected.indexes();
    std::sort(added.begin(), added.end());
    for (const QModelIndex& index : added) {
        const ImagePtr image = _model->At(index.row());
        // Keeps each image in the list once, at the place where it was first selected.
        if (image && !_selectedItems.contains(image))
            _selectedItems.append(image);
    }
    emit SelectionChanged();
}

void ImageGridView::SyncSelection() {
    QList<ImagePtr> kept;
    for (const ImagePtr& image : _selectedItems) {
        const int row = _model->RowOf(image);
        if (row >= 0 && selectionModel()->isSelected(_model->index(row)))
            kept.append(image);
    }
    // The kept images stay in their old order, so the lists differ only when something was
    // dropped, and only then are listeners told.
    if (kept == _selectedItems)
        return;
    _selectedItems = kept;
    emit SelectionChanged();
}

} // namespace mq::BingImageSearch
