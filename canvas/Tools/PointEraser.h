#pragma once

#include "canvas/Tools/StrokesErasedEventArgs.h"
#include "platform/ink/InkStrokeContainer.h"

#include <QObject>

namespace mq::platform {
class Ellipse;
class InkCanvas;
} // namespace mq::platform

namespace mq {

// Erases the ink of the surface's container under an erasing contact. It
// never changes the container's strokes itself: StrokesErased says what to
// delete and add, and OnRecordInkStrokeState asks for an undo snapshot first.
class PointEraser : public QObject {
    Q_OBJECT
public:
    PointEraser(platform::InkCanvas* inkCanvas, platform::InkStrokeContainer& inkContainer,
                platform::Ellipse* eraserEllipse, QObject* parent = nullptr);

    platform::InkCanvas* InkCanvas = nullptr;
    platform::InkStrokeContainer* InkContainer = nullptr;
    platform::Ellipse* EraserEllipse = nullptr;
    // The next erasing press asks for an undo snapshot.
    bool RecordPending = false;

signals:
    void OnRecordInkStrokeState(QObject* sender, const mq::StrokesErasedEventArgs& args);
    void StrokesErased(QObject* sender, const mq::StrokesErasedEventArgs& args);
    // A gesture that changed ink has ended, or the whole page was erased: the
    // surface hands the page's ink to the open book.
    void OnErasingEnded(QObject* sender);
};

} // namespace mq
