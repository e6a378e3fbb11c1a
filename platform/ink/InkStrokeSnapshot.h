#pragma once

#include "platform/ink/InkStroke.h"

#include <QList>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

namespace mq::platform {

// A frozen stroke: a copy that nobody changes once it is in a snapshot, so
// any number of snapshots may hold the same one.
using FrozenInkStroke = std::shared_ptr<const InkStroke>;

// A forward iterator over a read-only sequence indexed with [].
template <typename Sequence, typename Value, typename Index> class IndexIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = const Value&;

    IndexIterator() = default;
    IndexIterator(const Sequence* sequence, Index index) : _sequence(sequence), _index(index) {}
    reference operator*() const { return (*_sequence)[_index]; }
    pointer operator->() const { return &(*_sequence)[_index]; }
    IndexIterator& operator++() {
        ++_index;
        return *this;
    }
    IndexIterator operator++(int) {
        IndexIterator before = *this;
        ++_index;
        return before;
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a._index == b._index; }

private:
    const Sequence* _sequence = nullptr;
    Index _index = 0;
};

// An immutable list of frozen strokes, in drawing order. The strokes are kept
// in fixed runs (chunks) held by shared pointers, so snapshots of a page taken
// one change apart share every run the change did not touch, and copying a
// snapshot copies one pointer. The undo history of a page then grows with the
// ink drawn, not with strokes times changes.
class InkStrokeSnapshot {
public:
    static constexpr int ChunkSize = 32;

    // Chunks are kept in groups of this many, so a snapshot taken after a
    // change copies the pointers of one group, not of every chunk of the page.
    static constexpr int GroupSize = 32;

    struct Chunk {
        std::vector<FrozenInkStroke> Strokes;
    };
    using ChunkPtr = std::shared_ptr<const Chunk>;

    struct Group {
        std::vector<ChunkPtr> Chunks;
    };
    using GroupPtr = std::shared_ptr<const Group>;

    // The chunks in order, as a read-only random-access list.
    class ChunkList {
    public:
        using iterator = IndexIterator<ChunkList, ChunkPtr, std::size_t>;

        std::size_t size() const { return _size; }
        bool empty() const { return _size == 0; }
        const ChunkPtr& operator[](std::size_t k) const { return _groups[k / GroupSize]->Chunks[k % GroupSize]; }
        const ChunkPtr& front() const { return (*this)[0]; }
        const ChunkPtr& back() const { return (*this)[_size - 1]; }
        iterator begin() const { return iterator(this, 0); }
        iterator end() const { return iterator(this, _size); }

    private:
        friend class InkStrokeSnapshot;
        ChunkList(std::span<const GroupPtr> groups, std::size_t size) : _groups(groups), _size(size) {}
        std::span<const GroupPtr> _groups;
        std::size_t _size = 0;
    };

    using const_iterator = IndexIterator<InkStrokeSnapshot, FrozenInkStroke, int>;

    // No strokes.
    InkStrokeSnapshot() = default;
    // Freezes copies of the strokes (null ones are left out); later changes
    // to the given strokes do not reach the snapshot.
    explicit InkStrokeSnapshot(const QList<InkStrokePtr>& strokes);

    // A snapshot of the chunks, which must all be full (ChunkSize strokes)
    // but the last, which must not be empty. Groups of chunks that are the
    // same as the previous snapshot's at that place are shared with it.
    static InkStrokeSnapshot FromChunks(std::vector<ChunkPtr> chunks, const InkStrokeSnapshot& previous = {});
    // A frozen copy of the stroke: points (shared), attributes and transform.
    static FrozenInkStroke Freeze(const InkStroke& stroke);

    int Count() const { return _spine ? _spine->Count : 0; }
    bool IsEmpty() const { return Count() == 0; }
    const FrozenInkStroke& At(int index) const {
        const int chunk = index / ChunkSize;
        return _spine->Groups[chunk / GroupSize]->Chunks[chunk % GroupSize]->Strokes[index % ChunkSize];
    }
    const FrozenInkStroke& operator[](int index) const { return At(index); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }

    // New mutable strokes with the snapshot's looks (points shared), unselected;
    // whoever takes them may change them without touching the snapshot.
    QList<InkStrokePtr> ToClones() const;

    ChunkList Chunks() const;

    // Adds the memory of every part of the snapshot not yet in seen (the group
    // list, the groups, the chunks, the frozen strokes and their point data) to bytes, and
    // marks those parts seen. Seeding seen with point data that others own
    // leaves it out; walking many snapshots with one set counts shared parts once.
    void CollectMemory(std::unordered_set<const void*>& seen, std::size_t& bytes) const;
    // The memory this snapshot holds, counting shared parts as its own.
    std::size_t ApproximateBytes() const;

private:
    struct Spine {
        std::vector<GroupPtr> Groups;
        int Count = 0;
        std::size_t ChunkCount = 0;
    };

    explicit InkStrokeSnapshot(std::shared_ptr<const Spine> spine) : _spine(std::move(spine)) {}

    std::shared_ptr<const Spine> _spine;
};

} // namespace mq::platform
