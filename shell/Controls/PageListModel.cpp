#include "shell/Controls/PageListModel.h"

#include <QtConcurrent/QtConcurrentMap>

namespace mq {

PageListModel::~PageListModel() {
    LetGoOfAll();
}

void PageListModel::SetBook(DrawingBookPtr book) {
    beginResetModel();
    LetGoOfAll();
    _book = std::move(book);
    if (_book) {
        _collection = connect(&_book->Pages, &platform::ObservableListNotifier::CollectionChanged, this,
                              &PageListModel::PagesChanged);
        _pages = _book->Pages.Items();
        for (const DrawingPagePtr& page : _pages)
            Follow(page);
    }
    endResetModel();
}

DrawingPagePtr PageListModel::PageAt(int row) const {
    return row >= 0 && row < _pages.size() ? _pages[row] : nullptr;
}

void PageListModel::PrepareThumbnails(const QList<int>& rows) const {
    QList<DrawingPagePtr> pages;
    for (int row : rows)
        if (DrawingPagePtr page = PageAt(row))
            pages.append(page);
    // Reading a thumbnail draws it when it is still to be drawn. Each page is
    // read by one thread only, and nothing else touches the pages meanwhile:
    // the UI thread waits here, and every other worker holds copies of what
    // it writes or draws.
    if (pages.size() == 1)
        pages.front()->Thumbnail();
    else if (pages.size() > 1)
        QtConcurrent::blockingMap(pages, [](const DrawingPagePtr& page) { page->Thumbnail(); });
}

int PageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_pages.size());
}

QVariant PageListModel::data(const QModelIndex& index, int role) const {
    const DrawingPagePtr page = index.isValid() ? PageAt(index.row()) : nullptr;
    if (!page)
        return {};
    switch (role) {
    case Qt::DecorationRole:
        return page->Thumbnail();
    case Qt::DisplayRole:
        return QString::number(page->PageNumber());
    default:
        return {};
    }
}

bool PageListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                             const QModelIndex& destinationParent, int destinationChild) {
    if (!_book || sourceParent.isValid() || destinationParent.isValid() || count != 1)
        return false;
    const int pages = _book->Pages.Count();
    if (sourceRow < 0 || sourceRow >= pages || destinationChild < 0 || destinationChild > pages ||
        _pages.size() != pages)
        return false;
    const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    if (to == sourceRow)
        return false;
    // A remove and an add, as the platform's reorder makes them: the book
    // renumbers its order on each, and whoever follows the collection sees
    // the page arrive at its new place.
    const DrawingPagePtr page = _book->Pages[sourceRow];
    _book->Pages.RemoveAt(sourceRow);
    _book->Pages.Insert(to, page);
    return true;
}

void PageListModel::PagesChanged(const platform::CollectionChange& change) {
    const auto& pages = _book->Pages;
    switch (change.Action) {
    case platform::CollectionChangeAction::Add: {
        const int row = change.NewIndex;
        if (row < 0 || row > _pages.size() || row >= pages.Count())
            break;
        beginInsertRows(QModelIndex(), row, row);
        _pages.insert(row, pages[row]);
        Follow(_pages[row]);
        endInsertRows();
        return;
    }
    case platform::CollectionChangeAction::Remove: {
        const int row = change.OldIndex;
        if (row < 0 || row >= _pages.size())
            break;
        beginRemoveRows(QModelIndex(), row, row);
        LetGo(_pages.takeAt(row));
        endRemoveRows();
        return;
    }
    case platform::CollectionChangeAction::Move: {
        const int from = change.OldIndex;
        const int to = change.NewIndex;
        if (from < 0 || from >= _pages.size() || to < 0 || to >= _pages.size())
            break;
        if (from == to)
            return;
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        _pages.move(from, to);
        endMoveRows();
        return;
    }
    case platform::CollectionChangeAction::Reset:
        break;
    }
    // A reset, or a change this model cannot place: start again from the list as it is.
    beginResetModel();
    for (const DrawingPagePtr& page : _pages)
        LetGo(page);
    _pages = pages.Items();
    for (const DrawingPagePtr& page : _pages)
        Follow(page);
    endResetModel();
}

void PageListModel::Follow(const DrawingPagePtr& page) {
    if (!page)
        return;
    const DrawingPage* raw = page.get();
    connect(page.get(), &platform::PropertyChangedNotifier::PropertyChanged, this,
            [this, raw](const QString& name) { PagePropertyChanged(raw, name); });
}

void PageListModel::LetGo(const DrawingPagePtr& page) {
    if (page)
        disconnect(page.get(), nullptr, this, nullptr);
}

void PageListModel::LetGoOfAll() {
    disconnect(_collection);
    for (const DrawingPagePtr& page : _pages)
        LetGo(page);
    _pages.clear();
    _book.reset();
}

void PageListModel::PagePropertyChanged(const DrawingPage* page, const QString& name) {
    int role = 0;
    if (name == QLatin1String("Thumbnail"))
        role = Qt::DecorationRole;
    else if (name == QLatin1String("PageNumber"))
        role = Qt::DisplayRole;
    else
        return;
    // Pages are numbered by their rows: a renumbering finds each page at once.
    int row = page->PageNumber() - 1;
    if (row < 0 || row >= _pages.size() || _pages[row].get() != page) {
        row = -1;
        for (int r = 0; r < _pages.size() && row < 0; ++r)
            if (_pages[r].get() == page)
                row = r;
    }
    if (row < 0)
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {role});
}

} // namespace mq
