#pragma once

#include "platform/input/PointerInputConverter.h"

#include <QAbstractItemModel>
#include <QCache>
#include <QColor>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <optional>

namespace mq::platform {

class GridView;
class ScrollViewer;

// The container of one item of a grid view: the item's picture over its
// label, in a cell of the view. The picture is read from the items source
// only when the container is drawn, and scaled for the screen once per
// picture (the view keeps the scaled pictures, within a budget): items that
// never scroll into view cost nothing.
class GridViewItem : public QGraphicsObject {
    Q_OBJECT
public:
    GridViewItem(GridView* view, int index);

    // The item's position in the items source.
    int Index() const { return _index; }
    double ActualWidth() const;
    double ActualHeight() const;
    bool IsSelected() const { return _selected; }
    // The cache key of the picture this container last drew; 0 before it drew one.
    qint64 DrawnPictureKey() const { return _drawnFrom; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    friend class GridView;
    void SetIndex(int index);
    void SetSelected(bool selected);

    GridView* _view;
    int _index;
    bool _selected = false;
    qint64 _drawnFrom = 0;
    // New, or its picture changed, and not announced since.
    bool _contentPending = true;
};

// A horizontal strip of items, each shown in a container of the same size:
// a picture and a label under it (Qt::DecorationRole, a QImage, and
// Qt::DisplayRole of the items source's rows). Items are clicked, one is
// selected, any is scrolled into view, and they are reordered by dragging:
// a mouse or a pen drags an item as soon as it moves; a finger pans the strip
// when it moves along it and drags an item when it moves across it or holds
// still on it for a moment. A reorder moves the row in the items source
// (moveRows), which does the actual change.
class GridView : public QGraphicsView {
    Q_OBJECT
public:
    // The room around each picture, and the label band under it.
    static constexpr int HorizontalItemMargin = 8;
    static constexpr int VerticalItemMargin = 4;
    static constexpr int LabelHeight = 22;
    // A finger that holds still this long on an item starts dragging it.
    static constexpr int HoldToDragMs = 500;

    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // The items: one per row of the model, which the view does not own.
    void SetItemsSource(QAbstractItemModel* model);
    QAbstractItemModel* ItemsSource() const { return _model; }
    int Count() const { return static_cast<int>(_items.size()); }

    // The size pictures are drawn at, in whole pixels so they stay crisp;
    // each picture fills it as far as its aspect allows, centred.
    void SetPictureSize(QSize size);
    QSize PictureSize() const { return _pictureSize; }
    // Each container's size: the picture, the label band, the margins.
    QSizeF ContainerSize() const;

    bool IsItemClickEnabled() const { return _itemClickEnabled; }
    void SetIsItemClickEnabled(bool enabled) { _itemClickEnabled = enabled; }
    bool CanReorderItems() const { return _canReorder; }
    void SetCanReorderItems(bool enabled) { _canReorder = enabled; }

    // The selected item's index, or -1.
    int SelectedIndex() const { return _selected; }
    // An index that names no item clears the selection.
    void SetSelectedIndex(int index);
    // Scrolls as little as needed to show the whole item, at once.
    void ScrollIntoView(int index);
    // Null for an index that names no item.
    GridViewItem* ContainerFromIndex(int index) const;
    platform::ScrollViewer* ScrollViewer() const { return _scrollViewer; }

    QColor LabelColor() const { return _labelColor; }
    void SetLabelColor(const QColor& color);
    QColor SelectionColor() const { return _selectionColor; }
    void SetSelectionColor(const QColor& color);

    // Whether an item is being dragged.
    bool IsReordering() const { return _contact && _contact->state == ContactState::Reordering; }

signals:
    // A tap or click on an item that did not move it.
    void ItemClick(int index);
    void SelectionChanged(int index);
    // The items were replaced: a new items source, or the source reset.
    void DataContextChanged();
    // A drag that moved an item from one position to another.
    void DragItemsCompleted(int from, int to);
    // Just before containers are drawn whose item is new or whose picture
    // changed since they last drew it: the source may get those pictures
    // ready now, all at once, rather than one by one as each is drawn.
    void ContainerContentChanging(const QList<int>& indices);

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class GridViewItem;
    enum class ContactState { Pending, Panning, Reordering };
    struct Contact {
        quint32 pointerId = 0;
        PointerDeviceType device = PointerDeviceType::Mouse;
        ContactState state = ContactState::Pending;
        QPointF start;
        QPointF position;
        // The item pressed, or -1.
        int item = -1;
        double startOffset = 0;
        // Where on the dragged item the contact holds it.
        QPointF grab;
        int target = -1;
    };

    void Rebuild();
    void RowsInserted(const QModelIndex& parent, int first, int last);
    void RowsRemoved(const QModelIndex& parent, int first, int last);
    void RowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
    void DataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    // Every container in its cell (the dragged one aside), and the scene as wide as all cells.
    void LayOut();
    QPointF CellPosition(int slot) const;
    int ItemAt(QPointF viewportPosition) const;
    QImage PictureOf(int index) const;
    QString LabelOf(int index) const;
    // The picture scaled to size, from the view's budget of scaled pictures.
    QImage ScaledPicture(const QImage& picture, QSize size);

    void HandleInput(const PointerInput& input);
    void Pressed(const PointerInput& input);
    void Moved(const PointerInput& input);
    void Released(const PointerInput& input);
    void Canceled();
    void StartReorder();
    void FollowDrag();
    void EndReorder(bool commit);
    void AutoScrollStep();
    void HoldElapsed();

    QGraphicsScene* _scene;
    platform::ScrollViewer* _scrollViewer;
    QPointer<QAbstractItemModel> _model;
    QList<QMetaObject::Connection> _modelConnections;
    QList<GridViewItem*> _items;
    QSize _pictureSize{192, 108};
    int _selected = -1;
    bool _itemClickEnabled = true;
    bool _canReorder = true;
    QColor _labelColor = Qt::black;
    QColor _selectionColor{0x1E, 0x88, 0xE5};
    QCache<QString, QImage> _scaledPictures;

    PointerInputConverter _converter;
    std::optional<Contact> _contact;
    QTimer _hold;
    QTimer _autoScroll;
};

} // namespace mq::platform
