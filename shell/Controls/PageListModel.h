#pragma once

#include "book/DrawingBook.h"
#include "book/DrawingPage.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>

namespace mq {

// The pages of a book as rows for a grid view: a page's thumbnail
// (Qt::DecorationRole, drawn only when asked for) and its number
// (Qt::DisplayRole). It follows the book's page collection and each page's
// notifications; moving a row removes the page from the collection and adds
// it at its new place, as a drag in the page strip does.
class PageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    ~PageListModel() override;

    // Follows this book from now on, and lets go of every page of the one before.
    void SetBook(DrawingBookPtr book);
    const DrawingBookPtr& Book() const { return _book; }
    DrawingPagePtr PageAt(int row) const;
    // Draws the thumbnails of these rows that are still to be drawn, side by
    // side on the worker threads while the UI thread waits: a strip of just
    // loaded pages costs the time of one thumbnail, not of all in view.
    void PrepareThumbnails(const QList<int>& rows) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

private:
    void PagesChanged(const platform::CollectionChange& change);
    void Follow(const DrawingPagePtr& page);
    void LetGo(const DrawingPagePtr& page);
    void LetGoOfAll();
    void PagePropertyChanged(const DrawingPage* page, const QString& name);

    DrawingBookPtr _book;
    // The rows as the view knows them; the book's list is already changed
    // when its notification arrives.
    QList<DrawingPagePtr> _pages;
    QMetaObject::Connection _collection;
};

} // namespace mq
