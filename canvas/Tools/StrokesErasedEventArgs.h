#pragma once

#include "platform/ink/InkStroke.h"

#include <QList>
#include <QMetaType>

namespace mq {

// What one erasing step changes: the strokes to delete and the pieces of them
// that stay, to be added after the other strokes.
struct StrokesErasedEventArgs {
    QList<platform::InkStrokePtr> AddedStrokes;
    QList<platform::InkStrokePtr> ErasedStrokes;
};

} // namespace mq
