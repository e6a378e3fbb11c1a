#pragma once

#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeSnapshot.h"

#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <cstdint>
#include <memory>
#include <vector>

namespace mq::platform {

// The strokes of one page, in drawing order.
class InkStrokeContainer {
public:
    void AddStroke(InkStrokePtr stroke);
    void AddStrokes(const QList<InkStrokePtr>& strokes);
    QList<InkStrokePtr> GetStrokes() const { return _strokes; }
    int Count() const { return static_cast<int>(_strokes.size()); }

    // Removes the selected strokes; gives the bounds of what was removed.
    QRectF DeleteSelected();
    void Clear() { _strokes.clear(); }
    QRectF BoundingRect() const;

    // The strokes as they are now, frozen. Strokes unchanged since the last
    // snapshot (same stroke, same Version) keep their frozen copy, and runs of
    // the last snapshot that are still the same are shared, so a snapshot
    // after one change costs the changed strokes and one run. Mutating a
    // stroke through its pointer is seen by its Version. UI thread only: the
    // container remembers the last snapshot to share with.
    InkStrokeSnapshot TakeSnapshot() const;
    // Replaces the strokes with fresh clones of the snapshot's, and remembers
    // it as the last snapshot, so the next snapshot shares all of it that is
    // still unchanged (applying an undo does not copy the page again).
    void RestoreSnapshot(const InkStrokeSnapshot& snapshot);

    // Writes every stroke in the ink file format (InkFile) to the stream.
    QCoro::Task<void> SaveAsync(QIODevice& stream) const;
    // Replaces the strokes with those read from the stream. Any damage fails
    // with Failure and leaves the container as it was; an empty stream is no strokes.
    QCoro::Task<void> LoadAsync(QIODevice& stream);

private:
    // Which stroke, at which Version, each stroke of the last snapshot was frozen
    // from. The weak pointer keeps the stroke's control block, so a stroke made
    // later at the same address is never taken for the one that was dropped.
    struct FrozenFrom {
        const InkStroke* Address = nullptr;
        std::weak_ptr<const InkStroke> Source;
        std::uint64_t Version = 0;
    };

    bool IsFrozenFrom(const FrozenFrom& entry, const InkStrokePtr& stroke) const;
    // The stroke at index is the one frozen at that index of the last snapshot, unchanged since.
    bool IsUnchangedAt(std::size_t index) const;

    QList<InkStrokePtr> _strokes;
    mutable InkStrokeSnapshot _lastSnapshot;
    mutable std::vector<FrozenFrom> _frozenFrom;
};

} // namespace mq::platform
