#pragma once

#include "platform/ink/InkStroke.h"

#include <QCoroTask>
#include <QIODevice>
#include <QList>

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

    // Writes every stroke in the ink file format (InkFile) to the stream.
    QCoro::Task<void> SaveAsync(QIODevice& stream) const;
    // Replaces the strokes with those read from the stream. Any damage fails
    // with Failure and leaves the container as it was; an empty stream is no strokes.
    QCoro::Task<void> LoadAsync(QIODevice& stream);

private:
    QList<InkStrokePtr> _strokes;
};

} // namespace mq::platform
