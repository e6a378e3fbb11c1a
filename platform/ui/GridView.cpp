/*
 * Shows the rows of an item model as one horizontal strip of equal cells, with selection, clicks,
 * panning and drag reordering. Model signals keep the item list in row order, and LayOut turns
 * that order into positions. Touch, pen and mouse events become pointer inputs that drive a single
 * contact, which starts as pending and ends as a click, a pan or a reorder. A finished reorder is
 * written to the model, whose own signals then rearrange the items. Pictures and labels are read
 * from the model at paint time.
 */
#include "platform/ui/GridView.h"

#include "platform/ui/ScrollViewer.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace mq::platform {

namespace {
// Scaled pictures kept for the screen, in kilobytes: some hundreds of
// thumbnails, far more than a strip shows at once.
constexpr int ScaledPictureBudgetKb = 64 * 1024;
// Near either end of the view a dragged item scrolls the strip, faster the closer it gets.
constexpr int AutoScrollZone = 40;
// Pixels per timer tick at full speed: 24 every 16 ms is about 1500 pixels a second.
constexpr int AutoScrollMaxStep = 24;
constexpr int AutoScrollIntervalMs = 16;
// A dragged item is lifted a little out of its row.
constexpr double DragLift = 3;
constexpr double DraggedOpacity = 0.85;

QString ItemName(const GridView* view, int index) {
    const QString base = view->objectName().isEmpty() ? QStringLiteral("GridView") : view->objectName();
    return QStringLiteral("%1Item%2").arg(base).arg(index);
}
} // namespace

GridViewItem::GridViewItem(GridView* view, int index) : _view(view), _index(index) {
    setObjectName(ItemName(view, index));
}

double GridViewItem::ActualWidth() const {
    return _view->ContainerSize().width();
}

double GridViewItem::ActualHeight() const {
    return _view->ContainerSize().height();
}

QRectF GridViewItem::boundingRect() const {
    return QRectF(QPointF(0, 0), _view->ContainerSize());
}

// Painting looks the row up in the model by this index, so a shifted item must be repainted even
// though its own data is unchanged.
void GridViewItem::SetIndex(int index) {
    if (index == _index)
        return;
    _index = index;
    setObjectName(ItemName(_view, index));
    update();
}

void GridViewItem::SetSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void GridViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    const QSize box = _view->PictureSize();
    const QRect boxRect(GridView::HorizontalItemMargin, GridView::VerticalItemMargin, box.width(), box.height());
    const QImage picture = _view->PictureOf(_index);

    // The picture fills the box as far as its aspect allows, centred, on whole pixels.
    QRect target = boxRect;
    if (!picture.isNull()) {
        // A 1000 x 1000 picture in a 120 x 160 box becomes 120 x 120 and starts 20 below the top
        // of the box. A very long, thin picture could round to zero in one direction, so each side
        // is kept at one pixel or more.
        QSize fitted = picture.size();
        fitted.scale(box, Qt::KeepAspectRatio);
        fitted = fitted.expandedTo(QSize(1, 1));
        target = QRect(boxRect.left() + (box.width() - fitted.width()) / 2,
                       boxRect.top() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    }
    if (picture.isNull()) {
        painter->fillRect(target, Qt::white);
    } else {
        // The picture is scaled to device pixels, not logical ones: a target 120 wide on a screen
        // with ratio 1.5 needs 180. Setting the same ratio on the result makes it draw at 120
        // again, without a second scaling.
        const double ratio = widget ? widget->devicePixelRatioF() : painter->device()->devicePixelRatioF();
        const QSize pixels(std::max(1, static_cast<int>(std::lround(target.width() * ratio))),
                           std::max(1, static_cast<int>(std::lround(target.height() * ratio))));
        QImage scaled = _view->ScaledPicture(picture, pixels);
        scaled.setDevicePixelRatio(ratio);
        painter->drawImage(target.topLeft(), scaled);
        _drawnFrom = picture.cacheKey();
    }
    // The page's edge, on any background.
    painter->setPen(QPen(QColor(0, 0, 0, 70), 1));
    painter->setBrush(Qt::NoBrush);
    // Half a unit outwards puts the centre of the one-unit pen just outside the picture, so the
    // line covers none of it.
    painter->drawRect(QRectF(target).adjusted(-0.5, -0.5, 0.5, 0.5));
    if (_selected) {
        painter->setPen(QPen(_view->SelectionColor(), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // A pen 3 wide, centred 2 outside, covers from 0.5 to 3.5 units beyond the picture.
        painter->drawRect(QRectF(target).adjusted(-2, -2, 2, 2));
    }

    const QString label = _view->LabelOf(_index);
    if (!label.isEmpty()) {
        QFont font = painter->font();
        font.setPixelSize(15);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(_view->LabelColor());
        // QRect::bottom() is the last row inside the box, so one more is the first row below it.
        const QRectF band(0, boxRect.bottom() + 1, boundingRect().width(), GridView::LabelHeight);
        painter->drawText(band, Qt::AlignCenter, label);
    }
}

GridView::GridView(QWidget* parent) : QGraphicsView(parent), _scene(new QGraphicsScene(this)) {
    setScene(_scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A strip shorter than the viewport would otherwise be centred in it.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // The scene gets no mouse interaction from the view; viewportEvent handles the input itself.
    setInteractive(false);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Qt::NoBrush);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    _scrollViewer = ScrollViewer::Of(this);
    _scaledPictures.setMaxCost(ScaledPictureBudgetKb);

    _hold.setSingleShot(true);
    _hold.setInterval(HoldToDragMs);
    connect(&_hold, &QTimer::timeout, this, &GridView::HoldElapsed);
    _autoScroll.setInterval(AutoScrollIntervalMs);
    connect(&_autoScroll, &QTimer::timeout, this, &GridView::AutoScrollStep);
}

// Left to QObject, the connections would last until its own destructor, when this class's members
// are already gone.
GridView::~GridView() {
    for (const auto& connection : _modelConnections)
        disconnect(connection);
}

// Accepts null, which leaves an empty strip. The former model is disconnected first, so its later
// changes cannot alter items that stand for another model's rows.
void GridView::SetItemsSource(QAbstractItemModel* model) {
    for (const auto& connection : _modelConnections)
        disconnect(connection);
    _modelConnections.clear();
    _model = model;
    if (model) {
        _modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this, &GridView::RowsInserted),
            connect(model, &QAbstractItemModel::rowsRemoved, this, &GridView::RowsRemoved),
            connect(model, &QAbstractItemModel::rowsMoved, this, &GridView::RowsMoved),
            connect(model, &QAbstractItemModel::dataChanged, this, &GridView::DataChanged),
            connect(model, &QAbstractItemModel::modelReset, this, &GridView::Rebuild),
            connect(model, &QAbstractItemModel::layoutChanged, this, &GridView::Rebuild),
            connect(model, &QObject::destroyed, this, [this] { Rebuild(); }),
        };
    }
    Rebuild();
}

void GridView::SetPictureSize(QSize size) {
    size = size.expandedTo(QSize(1, 1));
    if (size == _pictureSize)
        return;
    _pictureSize = size;
    for (GridViewItem* item : _items)
        item->prepareGeometryChange();
    LayOut();
    viewport()->update();
}

// The one measure for the whole strip: row i starts at i times this width. Layout, hit testing,
// scrolling and dragging all rely on the cells being equal.
QSizeF GridView::ContainerSize() const {
    return {static_cast<double>(_pictureSize.width() + 2 * HorizontalItemMargin),
            static_cast<double>(_pictureSize.height() + 2 * VerticalItemMargin + LabelHeight)};
}

// An index out of range clears the selection. Setting the current index again emits nothing, so a
// handler may set it back without looping.
void GridView::SetSelectedIndex(int index) {
    if (index < 0 || index >= Count())
        index = -1;
    if (index == _selected)
        return;
    if (GridViewItem* old = ContainerFromIndex(_selected))
        old->SetSelected(false);
    _selected = index;
    if (GridViewItem* now = ContainerFromIndex(_selected))
        now->SetSelected(true);
    emit SelectionChanged(_selected);
}

void GridView::ScrollIntoView(int index) {
    if (!ContainerFromIndex(index))
        return;
    // Scrolls by the least that shows the item. With cells 100 wide and a viewport of 350 at
    // offset 0, item 4 ends at 500 and the offset becomes 150; an item cut off on the left is
    // aligned to the left edge instead.
    const double width = ContainerSize().width();
    const double left = index * width;
    const double right = left + width;
    const double offset = _scrollViewer->HorizontalOffset();
    const double viewportWidth = _scrollViewer->ViewportWidth();
    if (left < offset)
        _scrollViewer->ChangeView(left, std::nullopt, std::nullopt, true);
    else if (right > offset + viewportWidth)
        _scrollViewer->ChangeView(right - viewportWidth, std::nullopt, std::nullopt, true);
}

GridViewItem* GridView::ContainerFromIndex(int index) const {
    return index >= 0 && index < Count() ? _items[index] : nullptr;
}

void GridView::SetLabelColor(const QColor& color) {
    _labelColor = color;
    viewport()->update();
}

void GridView::SetSelectionColor(const QColor& color) {
    _selectionColor = color;
    viewport()->update();
}

void GridView::Rebuild() {
    if (_contact) {
        _hold.stop();
        _autoScroll.stop();
        _contact.reset();
    }
    qDeleteAll(_items);
    _items.clear();
    // The selection does not survive a rebuild, as the old rows cannot be matched with the new
    // ones. Its loss is reported after the new items are laid out, so handlers find a complete
    // strip.
    const bool hadSelection = _selected >= 0;
    _selected = -1;
    const int rows = _model ? _model->rowCount() : 0;
    _items.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        auto* item = new GridViewItem(this, row);
        _scene->addItem(item);
        _items.append(item);
    }
    LayOut();
    if (hadSelection)
        emit SelectionChanged(-1);
    emit DataContextChanged();
}

void GridView::RowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    // A change from elsewhere ends a drag: its positions no longer hold.
    if (_contact)
        Canceled();
    for (int row = first; row <= last; ++row) {
        auto* item = new GridViewItem(this, row);
        _scene->addItem(item);
        _items.insert(row, item);
    }
    for (int row = last + 1; row < Count(); ++row)
        _items[row]->SetIndex(row);
    // The same item stays selected under a new number, so no signal is emitted: with row 3
    // selected, inserting rows 1 to 2 makes it 5. No selection, -1, is below any inserted row and
    // stays as it is.
    if (_selected >= first)
        _selected += last - first + 1;
    LayOut();
}

void GridView::RowsRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (_contact)
        Canceled();
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    if (first > last)
        return;
    // Going from the last row down keeps the remaining row numbers valid while items are taken
    // out. Deleting an item also removes it from the scene.
    for (int row = last; row >= first; --row)
        delete _items.takeAt(row);
    for (int row = first; row < Count(); ++row)
        _items[row]->SetIndex(row);
    bool selectionLost = false;
    if (_selected >= first && _selected <= last) {
        _selected = -1;
        selectionLost = true;
    } else if (_selected > last) {
        // With row 5 selected, removing rows 1 to 2 leaves the same item selected as row 3, again
        // without a signal.
        _selected -= last - first + 1;
    }
    LayOut();
    if (selectionLost)
        emit SelectionChanged(-1);
}

void GridView::RowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row) {
    if (parent.isValid() || destination.isValid())
        return;
    if (_contact)
        Canceled();
    // The selected item is remembered by pointer before the list changes; its new position is
    // looked up afterwards, which covers both moved and displaced items.
    GridViewItem* selected = ContainerFromIndex(_selected);
    QList<GridViewItem*> moved = _items.mid(start, end - start + 1);
    _items.remove(start, end - start + 1);
    // The model gives the destination in the numbering from before the move. Moving row 1 of A B C
    // D E to before row 4 takes B out first, so it goes in at 3 and gives A C D B E.
    const int insertAt = row > start ? row - static_cast<int>(moved.size()) : row;
    for (qsizetype k = 0; k < moved.size(); ++k)
        _items.insert(insertAt + k, moved[k]);
    for (int i = 0; i < Count(); ++i)
        _items[i]->SetIndex(i);
    _selected = selected ? static_cast<int>(_items.indexOf(selected)) : -1;
    LayOut();
}

void GridView::DataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // An empty role list means that any role may have changed. The pending mark is kept until the
    // item is next exposed, so pictures out of sight are not asked for yet.
    const bool picture = roles.isEmpty() || roles.contains(Qt::DecorationRole);
    for (int row = std::max(0, topLeft.row()); row <= bottomRight.row() && row < Count(); ++row) {
        if (picture)
            _items[row]->_contentPending = true;
        _items[row]->update();
    }
}

QPointF GridView::CellPosition(int slot) const {
    return {slot * ContainerSize().width(), 0};
}

// Places the items in row order, or around a gap while one is dragged. With A B C D E and B
// dragged to slot 3, C and D close up to slots 1 and 2, and E is pushed back to 4, leaving 3 open.
// The dragged item is skipped because FollowDrag positions it.
void GridView::LayOut() {
    const int count = Count();
    const bool dragging = IsReordering();
    const int from = dragging ? _contact->item : -1;
    const int target = dragging ? _contact->target : -1;
    for (int row = 0; row < count; ++row) {
        if (row == from)
            continue;
        int slot = row;
        if (dragging) {
            // The order with the dragged item taken out and put back at its target.
            if (row > from)
                --slot;
            if (slot >= target)
                ++slot;
        }
        _items[row]->setPos(CellPosition(slot));
    }
    const QSizeF cell = ContainerSize();
    // A fixed rectangle keeps the scroll range equal to the cells; a computed one would grow with
    // a dragged item pulled past an end.
    setSceneRect(QRectF(0, 0, count * cell.width(), cell.height()));
}

// Only the horizontal position counts, so margins, the label and the space below a cell belong to
// its item. With cells 100 wide, x = 250 in the scene gives item 2; positions before the first or
// after the last give -1.
int GridView::ItemAt(QPointF viewportPosition) const {
    const QPointF scenePoint = viewportTransform().inverted().map(viewportPosition);
    const double width = ContainerSize().width();
    if (width <= 0 || scenePoint.x() < 0)
        return -1;
    const int index = static_cast<int>(std::floor(scenePoint.x() / width));
    return index < Count() ? index : -1;
}

QImage GridView::PictureOf(int index) const {
    if (!_model)
        return {};
    const QVariant value = _model->data(_model->index(index, 0), Qt::DecorationRole);
    return value.value<QImage>();
}

QString GridView::LabelOf(int index) const {
    if (!_model)
        return {};
    return _model->data(_model->index(index, 0), Qt::DisplayRole).toString();
}

QImage GridView::ScaledPicture(const QImage& picture, QSize size) {
    if (picture.size() == size)
        return picture;
    // The cache key of an image changes when its pixels do, so an altered picture misses its old
    // entry, which ages out of the cache.
    const QString key = QStringLiteral("%1:%2x%3").arg(picture.cacheKey()).arg(size.width()).arg(size.height());
    if (const QImage* cached = _scaledPictures.object(key))
        return *cached;
    // Averaged down, so page lines and handwriting stay smooth at a third of their size.
    auto* scaled = new QImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // QCache takes ownership and may delete the object during insert when its cost exceeds the
    // budget, so the result is copied first. At four bytes a pixel, 240 x 320 costs 300 KB, and
    // about 218 of these fit.
    const QImage result = *scaled;
    _scaledPictures.insert(key, scaled, std::max<qsizetype>(1, scaled->sizeInBytes() / 1024));
    return result;
}

bool GridView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        for (const PointerInput& input : _converter.FromTouch(*static_cast<QTouchEvent*>(event)))
            HandleInput(input);
        // Accepting the begin event is what makes Qt deliver the rest of the touch sequence here.
        event->accept();
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        if (auto input = _converter.FromTablet(*static_cast<QTabletEvent*>(event)))
            HandleInput(*input);
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // Mouse events made from touch or pen are dropped: those came on their own.
        if (auto input = _converter.FromMouse(*static_cast<QMouseEvent*>(event)))
            HandleInput(*input);
        event->accept();
        return true;
    case QEvent::Wheel: {
        // The strip runs one way: either wheel scrolls it, half an item a notch.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Holds angle units, not notches: a usual notch is 120, hence the division below. With
        // cells 100 wide, a delta of -120 moves the view 50 forward. The horizontal delta wins
        // when both are present.
        const int notches = delta.x() != 0 ? delta.x() : delta.y();
        const double step = ContainerSize().width() / 2;
        _scrollViewer->ChangeView(_scrollViewer->HorizontalOffset() - notches / 120.0 * step, std::nullopt,
                                  std::nullopt, true);
        event->accept();
        return true;
    }
    default:
        return QGraphicsView::viewportEvent(event);
    }
}

void GridView::paintEvent(QPaintEvent* event) {
    const QRectF exposed = viewportTransform().inverted().mapRect(QRectF(event->rect()));
    // Rows are collected first and announced together, because a handler may change the item list.
    // Each mark is cleared before the signal, so a data change made by the handler can set it
    // again for the next paint. The handler may even delete the view, hence the guard.
    QList<int> changing;
    for (GridViewItem* item : _items) {
        if (item->_contentPending && item->sceneBoundingRect().intersects(exposed)) {
            item->_contentPending = false;
            changing.append(item->Index());
        }
    }
    if (!changing.isEmpty()) {
        QPointer<GridView> self(this);
        emit ContainerContentChanging(changing);
        if (!self)
            return;
    }
    QGraphicsView::paintEvent(event);
}

void GridView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    LayOut();
}

void GridView::HandleInput(const PointerInput& input) {
    switch (input.Kind) {
    case PointerEventKind::Pressed:
        Pressed(input);
        break;
    case PointerEventKind::Moved:
        Moved(input);
        break;
    case PointerEventKind::Released:
        Released(input);
        break;
    // The pointer is checked here because Canceled takes none: model changes call it too, whatever
    // pointer is down.
    case PointerEventKind::Canceled:
        if (_contact && _contact->pointerId == input.Point.PointerId)
            Canceled();
        break;
    case PointerEventKind::WheelChanged:
    case PointerEventKind::Left:
        break;
    }
}

void GridView::Pressed(const PointerInput& input) {
    // One contact at a time: a second finger neither taps nor drags.
    if (_contact)
        return;
    const PointerPoint& point = input.Point;
    if (point.DeviceType == PointerDeviceType::Mouse && !point.Properties.IsLeftButtonPressed)
        return;
    Contact contact;
    contact.pointerId = point.PointerId;
    contact.device = point.DeviceType;
    contact.start = point.Position;
    contact.position = point.Position;
    // May be -1 beside the items; such a contact can still pan, but neither clicks nor drags.
    contact.item = ItemAt(point.Position);
    contact.startOffset = _scrollViewer->HorizontalOffset();
    _contact = contact;
    // Only a finger needs the hold, since its sideways movement means panning. Mouse and pen pick
    // up an item simply by moving.
    if (contact.device == PointerDeviceType::Touch && contact.item >= 0 && _canReorder)
        _hold.start();
}

void GridView::Moved(const PointerInput& input) {
    if (!_contact || _contact->pointerId != input.Point.PointerId)
        return;
    Contact& contact = *_contact;
    contact.position = input.Point.Position;
    const QPointF delta = contact.position - contact.start;
    if (contact.state == ContactState::Pending) {
        if (std::hypot(delta.x(), delta.y()) < QGuiApplication::styleHints()->startDragDistance())
            return;
        _hold.stop();
        // A finger moved by (4, 12) takes the item, one moved by (12, 4) pans. Mouse and pen drag
        // in any direction from an item, and pan when they start beside one or when reordering is
        // off.
        const bool onItem = contact.item >= 0 && _canReorder;
        // A finger moving along the strip pans it; across it, it takes the item.
        const bool drags =
            contact.device == PointerDeviceType::Touch ? onItem && std::abs(delta.y()) > std::abs(delta.x()) : onItem;
        if (drags) {
            StartReorder();
            return;
        }
        contact.state = ContactState::Panning;
        _scrollViewer->SetIsManipulating(true);
    }
    if (contact.state == ContactState::Panning) {
        // Measured from the offset at the press, so rounding or limits met on the way do not add
        // up. From offset 200, moving 30 to the left gives 230.
        _scrollViewer->ChangeView(contact.startOffset - delta.x(), std::nullopt, std::nullopt, true);
    } else if (contact.state == ContactState::Reordering) {
        FollowDrag();
        const double x = contact.position.x();
        // Near an edge the timer takes over, so the strip keeps scrolling while the pointer rests
        // there.
        const bool nearEdge = x < AutoScrollZone || x > viewport()->width() - AutoScrollZone;
        if (nearEdge && !_autoScroll.isActive())
            _autoScroll.start();
        else if (!nearEdge)
            _autoScroll.stop();
    }
}

void GridView::Released(const PointerInput& input) {
    if (!_contact || _contact->pointerId != input.Point.PointerId)
        return;
    _hold.stop();
    // A copy, because the contact is cleared before ItemClick goes out; a handler may then change
    // the model without meeting a contact still in progress.
    const Contact contact = *_contact;
    switch (contact.state) {
    case ContactState::Pending: {
        _contact.reset();
        if (_itemClickEnabled && contact.item >= 0 && contact.item == ItemAt(input.Point.Position))
            emit ItemClick(contact.item);
        break;
    }
    case ContactState::Panning:
        _contact.reset();
        _scrollViewer->SetIsManipulating(false);
        break;
    case ContactState::Reordering:
        // The release may lie beyond the last move, so the target is worked out once more before
        // it is committed.
        _contact->position = input.Point.Position;
        FollowDrag();
        EndReorder(true);
        break;
    }
}

void GridView::Canceled() {
    if (!_contact)
        return;
    _hold.stop();
    switch (_contact->state) {
    case ContactState::Pending:
        _contact.reset();
        break;
    case ContactState::Panning:
        _contact.reset();
        _scrollViewer->SetIsManipulating(false);
        break;
    case ContactState::Reordering:
        EndReorder(false);
        break;
    }
}

void GridView::StartReorder() {
    Contact& contact = *_contact;
    GridViewItem* item = ContainerFromIndex(contact.item);
    if (!item) {
        contact.state = ContactState::Panning;
        return;
    }
    contact.state = ContactState::Reordering;
    contact.target = contact.item;
    // Taken from where the press began, not from the current position, so the item stays under the
    // point it was gripped by despite the distance moved before the drag started.
    contact.grab = viewportTransform().inverted().map(contact.start) - item->pos();
    item->setZValue(1);
    item->setOpacity(DraggedOpacity);
    FollowDrag();
}

void GridView::FollowDrag() {
    if (!IsReordering())
        return;
    Contact& contact = *_contact;
    GridViewItem* item = ContainerFromIndex(contact.item);
    if (!item)
        return;
    const double width = ContainerSize().width();
    const QPointF scenePoint = viewportTransform().inverted().map(contact.position);
    // The item may hang half a cell over either end. With five cells of 100, x stays within -50 to
    // 450; x = 160 rounds to slot 2, and 450 rounds to 5, which the second clamp brings back to 4.
    const double x = std::clamp(scenePoint.x() - contact.grab.x(), -width / 2, (Count() - 0.5) * width);
    item->setPos(x, -DragLift);
    const int target = std::clamp(static_cast<int>(std::lround(x / width)), 0, Count() - 1);
    // The other items need new places only when the gap moves, not at every pointer move.
    if (target != contact.target) {
        contact.target = target;
        LayOut();
    }
}

void GridView::EndReorder(bool commit) {
    _autoScroll.stop();
    if (!IsReordering())
        return;
    const int from = _contact->item;
    const int to = _contact->target;
    if (GridViewItem* item = ContainerFromIndex(from)) {
        item->setZValue(0);
        item->setOpacity(1);
    }
    // The drag is over before the source hears of it: the source's changes lay the items out.
    _contact.reset();
    bool moved = false;
    if (commit && _model && to != from && to >= 0) {
        const bool wasSelected = _selected == from;
        // A move may come as a removal and an addition: the strip is one item
        // shorter in between, which must not pull the view back.
        const double offset = _scrollViewer->HorizontalOffset();
        QPointer<GridView> self(this);
        // moveRow counts the destination before the row is taken out: going from 1 to 3 means
        // inserting before row 4, while going back from 3 to 1 passes 1 unchanged. A model that
        // refuses returns false and the items return to their old order.
        moved = _model->moveRow(QModelIndex(), from, QModelIndex(), to > from ? to + 1 : to);
        if (!self)
            return;
        // A model that reports a removal and an insertion has cleared the selection by now, so it
        // is set again. After a real move signal the index already matches and nothing happens.
        if (moved && wasSelected)
            SetSelectedIndex(to);
        LayOut();
        _scrollViewer->ChangeView(offset, std::nullopt, std::nullopt, true);
    }
    // Also reached by cancelled and unmoved drags, where it puts the dragged item back into its
    // cell.
    LayOut();
    if (moved)
        emit DragItemsCompleted(from, to);
}

void GridView::AutoScrollStep() {
    if (!IsReordering()) {
        _autoScroll.stop();
        return;
    }
    const double x = _contact->position.x();
    const double width = viewport()->width();
    // Speed grows in proportion to the depth inside the zone: at x = 10 it is 30 / 40 of 24, or 18
    // pixels to the left per tick. Beyond the edge it stays at 24.
    double step = 0;
    if (x < AutoScrollZone)
        step = -AutoScrollMaxStep * std::min(1.0, (AutoScrollZone - x) / AutoScrollZone);
    else if (x > width - AutoScrollZone)
        step = AutoScrollMaxStep * std::min(1.0, (x - (width - AutoScrollZone)) / AutoScrollZone);
    if (step == 0) {
        _autoScroll.stop();
        return;
    }
    _scrollViewer->ChangeView(_scrollViewer->HorizontalOffset() + step, std::nullopt, std::nullopt, true);
    // The content has moved beneath a resting pointer, so the item's position and target must be
    // worked out anew.
    FollowDrag();
}

// Lets a finger that stays still pick up its item. The conditions are tested again because
// reordering may have been switched off since the press.
void GridView::HoldElapsed() {
    if (_contact && _contact->state == ContactState::Pending && _contact->device == PointerDeviceType::Touch &&
        _contact->item >= 0 && _canReorder)
        StartReorder();
}

} // namespace mq::platform
