#pragma once

#include "platform/core/Failure.h"

#include <QList>
#include <QObject>

namespace mq::platform {

enum class CollectionChangeAction { Add, Remove, Move, Reset };

// What changed: for Add the new index, for Remove the old one, for Move both.
struct CollectionChange {
    CollectionChangeAction Action = CollectionChangeAction::Reset;
    int NewIndex = -1;
    int OldIndex = -1;
};

// The signal half of ObservableList (templates cannot carry signals).
class ObservableListNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Raised after the change has been made.
    void CollectionChanged(const mq::platform::CollectionChange& change);
};

// A list that raises CollectionChanged after every change. Out-of-range
// insertions, removals and moves fail with Failure and change nothing.
template <typename T> class ObservableList : public ObservableListNotifier {
public:
    using ObservableListNotifier::ObservableListNotifier;

    int Count() const { return static_cast<int>(_items.size()); }
    bool IsEmpty() const { return _items.isEmpty(); }
    const T& operator[](int index) const { return At(index); }
    const T& At(int index) const {
        if (index < 0 || index >= Count())
            throw Failure(QStringLiteral("Index was out of range."));
        return _items[index];
    }
    int IndexOf(const T& item) const { return static_cast<int>(_items.indexOf(item)); }
    bool Contains(const T& item) const { return _items.contains(item); }
    const QList<T>& Items() const { return _items; }
    auto begin() const { return _items.cbegin(); }
    auto end() const { return _items.cend(); }

    void Add(T item) { Insert(Count(), std::move(item)); }

    void Insert(int index, T item) {
        if (index < 0 || index > Count())
            throw Failure(QStringLiteral("Index must be within the bounds of the List."));
        _items.insert(index, std::move(item));
        emit CollectionChanged({CollectionChangeAction::Add, index, -1});
    }

    void RemoveAt(int index) {
        if (index < 0 || index >= Count())
            throw Failure(QStringLiteral("Index was out of range."));
        _items.removeAt(index);
        emit CollectionChanged({CollectionChangeAction::Remove, -1, index});
    }

    // Removes the first occurrence; false when the item is not in the list.
    bool Remove(const T& item) {
        const int index = IndexOf(item);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }

    void Move(int oldIndex, int newIndex) {
        if (oldIndex < 0 || oldIndex >= Count() || newIndex < 0 || newIndex >= Count())
            throw Failure(QStringLiteral("Index was out of range."));
        _items.move(oldIndex, newIndex);
        emit CollectionChanged({CollectionChangeAction::Move, newIndex, oldIndex});
    }

    void Clear() {
        _items.clear();
        emit CollectionChanged({CollectionChangeAction::Reset, -1, -1});
    }

private:
    QList<T> _items;
};

} // namespace mq::platform
