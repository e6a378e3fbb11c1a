/*
 * Builds, copies out and measures immutable stroke snapshots. Strokes are frozen into chunks,
 * FromChunks packs the chunks into groups under one shared spine, and reading walks back down that
 * tree. A snapshot without strokes has a null spine, so code that reaches for the spine tests it
 * first. The memory count walks the same tree and uses the caller's set of addresses to count a
 * shared part once.
 */
#include "platform/ink/InkStrokeSnapshot.h"

#include <QtGlobal>
#include <algorithm>

namespace mq::platform {

namespace {
// The counts of a shared pointer's control block that std::make_shared puts
// in front of the object.
constexpr std::size_t ControlBlockBytes = 2 * sizeof(void*);

template <typename T> constexpr std::size_t SharedBytes() {
    return ControlBlockBytes + sizeof(T);
}

// Uses capacity, not size, because reserved slots take memory too: a chunk built from a list with
// a single stroke still counts 32 slots.
template <typename T> std::size_t VectorBytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}
} // namespace

InkStrokeSnapshot::InkStrokeSnapshot(const QList<InkStrokePtr>& strokes) {
    std::vector<ChunkPtr> chunks;
    std::shared_ptr<Chunk> chunk;
    for (const InkStrokePtr& stroke : strokes) {
        if (!stroke)
            continue;
        // Null strokes are skipped before this test, so they leave no holes: 70 non-null strokes
        // give chunks of 32, 32 and 6.
        if (!chunk || chunk->Strokes.size() == ChunkSize) {
            chunk = std::make_shared<Chunk>();
            chunk->Strokes.reserve(ChunkSize);
            chunks.push_back(chunk);
        }
        chunk->Strokes.push_back(Freeze(*stroke));
    }
    *this = FromChunks(std::move(chunks));
}

InkStrokeSnapshot InkStrokeSnapshot::FromChunks(std::vector<ChunkPtr> chunks, const InkStrokeSnapshot& previous) {
    if (chunks.empty())
        return InkStrokeSnapshot();
    auto spine = std::make_shared<Spine>();
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const std::size_t size = chunks[k]->Strokes.size();
        // At() finds a stroke by division alone, so a short chunk in the middle would shift every
        // later index. Stroke 70 must be slot 6 of chunk 2.
        Q_ASSERT(k + 1 == chunks.size() ? size > 0 && size <= ChunkSize : size == ChunkSize);
        spine->Count += static_cast<int>(size);
    }
    spine->ChunkCount = chunks.size();
    const std::span<const GroupPtr> before =
        previous._spine ? std::span<const GroupPtr>(previous._spine->Groups) : std::span<const GroupPtr>();
    // Rounds up, so 33 chunks reserve (33 + 31) / 32 = 2 groups.
    spine->Groups.reserve((chunks.size() + GroupSize - 1) / GroupSize);
    for (std::size_t start = 0; start < chunks.size(); start += GroupSize) {
        const std::size_t end = std::min(chunks.size(), start + GroupSize);
        const std::size_t g = start / GroupSize;
        // Compares chunk pointers, not strokes, so equal ink in a newly built chunk does not
        // match. Passing both ends also rejects a group of another length, such as a last group
        // that has since grown.
        if (g < before.size() && std::equal(chunks.begin() + start, chunks.begin() + end, before[g]->Chunks.begin(),
                                            before[g]->Chunks.end())) {
            spine->Groups.push_back(before[g]);
            continue;
        }
        auto group = std::make_shared<Group>();
        // Moving empties these slots of the local vector, but its size stays the same and later
        // rounds read only higher slots.
        group->Chunks.assign(std::make_move_iterator(chunks.begin() + start),
                             std::make_move_iterator(chunks.begin() + end));
        spine->Groups.push_back(std::move(group));
    }
    return InkStrokeSnapshot(std::move(spine));
}

FrozenInkStroke InkStrokeSnapshot::Freeze(const InkStroke& stroke) {
    return stroke.Clone();
}

QList<InkStrokePtr> InkStrokeSnapshot::ToClones() const {
    QList<InkStrokePtr> clones;
    clones.reserve(Count());
    for (const FrozenInkStroke& stroke : *this)
        clones.push_back(stroke->Clone());
    return clones;
}

InkStrokeSnapshot::ChunkList InkStrokeSnapshot::Chunks() const {
    if (!_spine)
        return ChunkList({}, 0);
    // The list only views the spine's groups and does not own them, so some snapshot must keep
    // that spine alive while the list is used.
    return ChunkList(_spine->Groups, _spine->ChunkCount);
}

void InkStrokeSnapshot::CollectMemory(std::unordered_set<const void*>& seen, std::size_t& bytes) const {
    if (!_spine || !seen.insert(_spine.get()).second)
        return;
    bytes += SharedBytes<Spine>() + VectorBytes(_spine->Groups);
    for (const GroupPtr& group : _spine->Groups) {
        if (!seen.insert(group.get()).second)
            continue;
        bytes += SharedBytes<Group>() + VectorBytes(group->Chunks);
    }
    for (const ChunkPtr& chunk : Chunks()) {
        if (!seen.insert(chunk.get()).second)
            continue;
        bytes += SharedBytes<Chunk>() + VectorBytes(chunk->Strokes);
        for (const FrozenInkStroke& stroke : chunk->Strokes) {
            if (!seen.insert(stroke.get()).second)
                continue;
            bytes += SharedBytes<InkStroke>();
            const InkPointList* points = stroke->PointData().get();
            if (seen.insert(points).second)
                bytes += SharedBytes<InkPointList>() + VectorBytes(*points);
        }
    }
}

std::size_t InkStrokeSnapshot::ApproximateBytes() const {
    std::unordered_set<const void*> seen;
    std::size_t bytes = 0;
    CollectMemory(seen, bytes);
    return bytes;
}

} // namespace mq::platform
