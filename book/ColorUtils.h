#pragma once

#include "platform/core/SolidColorBrush.h"

#include <QColor>
#include <QString>

namespace mq::ColorUtils {

// "#AARRGGBB" (any number of "#" anywhere is ignored), two digits per
// channel in either letter case; anything unreadable gives White.
QColor ColorFromHex(const QString& hex);
// "#" and eight upper-case hexadecimal digits, alpha first.
QString ToHex(const QColor& color);
// Sticky-note colours by exact name; any other name (or none) gives yellow.
QColor NoteBackground(const QString& name);
// Pen colours by name in any letter case; any other name gives Black.
QColor ColorFromName(const QString& name);
platform::SolidColorBrush GetSolidColorBrush(const QString& hex);
// Transparent with opacity 0.
platform::SolidColorBrush GetClearBrush();

} // namespace mq::ColorUtils
