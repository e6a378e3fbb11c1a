#pragma once

#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeSnapshot.h"

#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <vector>

namespace mq::platform {

// The strokes of one page, in drawing order. UI thread only: a container
// given a snapshot makes its mutable strokes from it when first asked for.
class InkStrokeContainer {
public:
    void AddStroke(InkStrokePtr stroke);
    void AddStrokes(const QList<InkStrokePtr>& strokes);
    QList<InkStrokePtr> GetStrokes() const { return Strokes(); }
    int Count() const { return _clonesPending ? _lastSnapshot.Count() : static_cast<int>(_strokes.size()); }

    // Removes the selected strokes; gives the bounds of what was removed.
    QRectF DeleteSelected();
    void Clear() {
        _strokes.clear();
        _clonesPending = false;
    }
    QRectF BoundingRect() const;

    // The selection is the strokes' Selected flags. Each Select call replaces
    // it, and these calls give the bounds (InkStroke::BoundingRect) of the
    // selected strokes, or an empty rectangle when none is selected.

    // Selects the strokes whose polyline, in page coordinates, the segment
    // crosses or touches. A stroke whose points all lie at one place (a dot)
    // is crossed when the segment passes within half its pen size of it.
    QRectF SelectWithLine(QPointF from, QPointF to);
    // Selects the strokes with at least four fifths of their points, in page
    // coordinates, inside the loop; the loop is closed from the last point to
    // the first, and a point is inside by the non-zero winding rule, so the
    // area a self-crossing lasso encircles twice still counts. A share rather
    // than all points lets a lasso that clips the end of a stroke still take it.
    // Fewer than three points select nothing.
    QRectF SelectWithPolyLine(const QList<QPointF>& polyline);
    // Moves the selected strokes by the translation (page units, applied after
    // their point transform); their Version changes, so snapshots see the move.
    QRectF MoveSelected(QPointF translation);

    // Puts the selected strokes, their point transforms kept, alone on the
    // system clipboard (InkClipboard). Gives their bounds; when nothing with
    // points is selected, or the strokes cannot be written, the clipboard is
    // left as it was and the rectangle is empty.
    QRectF CopySelectedToClipboard();
    bool CanPasteFromClipboard() const;
    // Adds the clipboard's strokes as new strokes after the others, unselected,
    // their point transforms moved so that the top-left of their bounds lands
    // at position. Gives their bounds; empty when nothing was pasted (no ink of
    // ours on the clipboard, damaged ink, or a position that is not finite).
    QRectF PasteFromClipboard(QPointF position);

    // The strokes as they are now, frozen. Strokes unchanged since the last
    // snapshot (same stroke, same Version) keep their frozen copy, and runs of
    // the last snapshot that are still the same are shared, so a snapshot
    // after one change costs the changed strokes and one run. Mutating a
    // stroke through its pointer is seen by its Version. UI thread only: the
    // container remembers the last snapshot to share with.
    InkStrokeSnapshot TakeSnapshot() const;
    // Replaces the strokes with the snapshot's, and remembers it as the last
    // snapshot, so the next snapshot shares all of it that is still unchanged
    // (applying an undo, or taking a page over, does not copy the page again).
    // The fresh clones that GetStrokes and every change work on are made only
    // when first needed; until then TakeSnapshot gives this snapshot back.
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

    // The strokes, cloned from the last snapshot first when they are still pending.
    const QList<InkStrokePtr>& Strokes() const;
    bool IsFrozenFrom(const FrozenFrom& entry, const InkStrokePtr& stroke) const;
    // The stroke at index is the one frozen at that index of the last snapshot, unchanged since.
    bool IsUnchangedAt(std::size_t index) const;

    mutable QList<InkStrokePtr> _strokes;
    // The strokes are those of _lastSnapshot, not cloned yet.
    mutable bool _clonesPending = false;
    mutable InkStrokeSnapshot _lastSnapshot;
    mutable std::vector<FrozenFrom> _frozenFrom;
    // InkStroke::ChangeCount when _frozenFrom was last checked against every stroke.
    mutable std::uint64_t _changeCountAtFreeze = ~std::uint64_t(0);
};

} // namespace mq::platform
