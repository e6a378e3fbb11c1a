#pragma once

#include "platform/ink/InkStroke.h"

#include <QList>
#include <QString>

namespace mq::platform {

// Ink on the system clipboard: the ink file's bytes (InkFile) under a MIME
// type of our own, alone, so no other application takes them for something
// it can paste. UI thread only; without a QGuiApplication there is no
// clipboard, and these put nothing and find nothing.
namespace InkClipboard {

QString MimeType();

// Replaces everything on the clipboard with the strokes (their transforms
// kept); a stroke the ink file cannot hold is left out and logged. False when
// there is no clipboard or no stroke can be written; the clipboard is then
// left as it was.
bool SetStrokes(const QList<InkStrokePtr>& strokes);
// New strokes read from the clipboard, those without points left out; none
// when it holds no ink of ours or the ink is damaged (never throws).
QList<InkStrokePtr> GetStrokes();
// GetStrokes would give at least one stroke.
bool HasStrokes();

} // namespace InkClipboard

} // namespace mq::platform
