#pragma once

#include "platform/ink/InkDrawingAttributes.h"
#include "platform/ink/InkPoint.h"

#include <QRectF>
#include <QTransform>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace mq::platform {

using InkPointList = std::vector<InkPoint>;

class InkStroke;
using InkStrokePtr = std::shared_ptr<InkStroke>;

// One stroke. Its points are immutable and shared: clones and copies of a
// stroke cost no copy of the points. The point transform (an affine 3x2
// matrix) maps the stored points to the page.
//
// Every value a stroke holds is a finite number, so every stroke can be
// drawn and saved: a point without a finite position is dropped, a pressure
// or tilt that is not finite counts as unknown (InkPoint's defaults), a pen
// size that is not finite takes the standard size, and a transform that is
// not finite or not affine is refused (the identity when the stroke is made,
// the previous one when it is changed).
class InkStroke {
public:
    InkStroke(std::shared_ptr<const InkPointList> points, InkDrawingAttributes attributes,
              QTransform pointTransform = QTransform());
    InkStroke(const InkStroke&) = default;
    // Takes the other stroke's looks, and counts that as a change (Version).
    InkStroke& operator=(const InkStroke& other);

    // Unique for the life of the process; a clone gets a new one.
    std::uint32_t Id() const { return _id; }

    bool Selected() const { return _selected; }
    void SetSelected(bool selected) { _selected = selected; }

    const QTransform& PointTransform() const { return _pointTransform; }
    void SetPointTransform(const QTransform& transform);

    const InkDrawingAttributes& DrawingAttributes() const { return _attributes; }
    void SetDrawingAttributes(const InkDrawingAttributes& attributes);

    // Counts the changes to what a snapshot keeps (attributes and transform),
    // so a container can tell a stroke it froze earlier is still the same.
    // The selection is not counted: snapshots do not keep it.
    std::uint64_t Version() const { return _version; }
    // Counts such changes over every stroke: while it stands still no stroke
    // changed, and a container need not look at each one.
    static std::uint64_t ChangeCount() { return _changeCount.load(std::memory_order_relaxed); }

    const InkPointList& GetInkPoints() const { return *_points; }
    const std::shared_ptr<const InkPointList>& PointData() const { return _points; }

    // The transformed points' bounds, widened by half the pen size on each side.
    QRectF BoundingRect() const;
    // The stored points' bounds, before the transform and without the pen.
    const QRectF& PointBounds() const { return _pointBounds; }
    // A rectangle the transformed points surely lie in: exact unless the
    // transform turns or shears, never too small.
    QRectF TransformedPointBounds() const { return _pointTransform.mapRect(_pointBounds); }

    // Points (shared), attributes and transform; not the selection.
    InkStrokePtr Clone() const;

    // Affine with finite entries: a transform a stroke can take.
    static bool IsUsableTransform(const QTransform& transform);

private:
    void Changed() {
        ++_version;
        _changeCount.fetch_add(1, std::memory_order_relaxed);
    }

    static inline std::atomic<std::uint64_t> _changeCount = 0;
    std::uint32_t _id;
    bool _selected = false;
    std::uint64_t _version = 0;
    std::shared_ptr<const InkPointList> _points;
    // Taken once: the points never change, and tests over many strokes
    // reject most of them by their bounds.
    QRectF _pointBounds;
    InkDrawingAttributes _attributes;
    QTransform _pointTransform;
};

} // namespace mq::platform
