#pragma once

#include "canvas/Tools/StrokesErasedEventArgs.h"
#include "platform/ink/InkStrokeContainer.h"

#include <QObject>

namespace mq {

// Erases the ink of the surface's container under an erasing contact. It
// never changes the container's strokes itself: StrokesErased says what to
// delete and add, and OnRecordInkStrokeState asks for an undo snapshot first.
class PointEraser : public QObject {
    Q_OBJECT
public:
    explicit PointEraser(platform::InkStrokeContainer& inkContainer, QObject* parent = nullptr);

    platform::InkStrokeContainer* InkContainer = nullptr;
    // The next erasing press asks for an undo snapshot.
    bool RecordPending = false;

signals:
    void OnRecordInkStrokeState(QObject* sender, const mq::StrokesErasedEventArgs& args);
    void StrokesErased(QObject* sender, const mq::StrokesErasedEventArgs& args);
};

} // namespace mq
