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

// An immutable list of frozen strokes, in drawing order. The strokes are kept
// in fixed runs (chunks) held by shared pointers, so snapshots of a page taken
// one change apart share every run the change did not touch, and copying a
// snapshot copies one pointer. The undo history of a page then grows with the
// ink drawn, not with strokes times changes.
class InkStrokeSnapshot {
public:
    static constexpr int ChunkSize = 32;

    struct Chunk {
        std::vector<FrozenInkStroke> Strokes;
    };
    using ChunkPtr = std::shared_ptr<const Chunk>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FrozenInkStroke;
        using difference_type = std::ptrdiff_t;
        using pointer = const FrozenInkStroke*;
        using reference = const FrozenInkStroke&;

        const_iterator() = default;
        reference operator*() const { return _snapshot->At(_index); }
        pointer operator->() const { return &_snapshot->At(_index); }
        const_iterator& operator++() {
            ++_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++_index;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a._index == b._index; }

    private:
        friend class InkStrokeSnapshot;
        const_iterator(const InkStrokeSnapshot* snapshot, int index) : _snapshot(snapshot), _index(index) {}
        const InkStrokeSnapshot* _snapshot = nullptr;
        int _index = 0;
    };

    // No strokes.
    InkStrokeSnapshot() = default;
    // Freezes copies of the strokes (null ones are left out); later changes
    // to the given strokes do not reach the snapshot.
    explicit InkStrokeSnapshot(const QList<InkStrokePtr>& strokes);

    // A snapshot of the chunks, which must all be full (ChunkSize strokes)
    // but the last, which must not be empty.
    static InkStrokeSnapshot FromChunks(std::vector<ChunkPtr> chunks);
    // A frozen copy of the stroke: points (shared), attributes and transform.
    static FrozenInkStroke Freeze(const InkStroke& stroke);

    int Count() const { return _spine ? _spine->Count : 0; }
    bool IsEmpty() const { return Count() == 0; }
    const FrozenInkStroke& At(int index) const { return _spine->Chunks[index / ChunkSize]->Strokes[index % ChunkSize]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }

    // New mutable strokes with the snapshot's looks (points shared), unselected;
    // whoever takes them may change them without touching the snapshot.
    QList<InkStrokePtr> ToClones() const;

    std::span<const ChunkPtr> Chunks() const;

    // Adds the memory of every part of the snapshot not yet in seen (the chunk
    // list, the chunks, the frozen strokes and their point data) to bytes, and
    // marks those parts seen. Seeding seen with point data that others own
    // leaves it out; walking many snapshots with one set counts shared parts once.
    void CollectMemory(std::unordered_set<const void*>& seen, std::size_t& bytes) const;
    // The memory this snapshot holds, counting shared parts as its own.
    std::size_t ApproximateBytes() const;

private:
    struct Spine {
        std::vector<ChunkPtr> Chunks;
        int Count = 0;
    };

    explicit InkStrokeSnapshot(std::shared_ptr<const Spine> spine) : _spine(std::move(spine)) {}

    std::shared_ptr<const Spine> _spine;
};

} // namespace mq::platform
