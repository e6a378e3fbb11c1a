/*
 * Pen settings read by the outline builder and the ink file; a round nib takes its diameter from
 * the width alone, and equality compares every field.
 */
#pragma once

#include <QColor>
#include <QSizeF>

namespace mq::platform {

enum class PenTipShape { Circle = 0, Rectangle = 1 };

struct InkDrawingAttributes {
    QColor Color = Qt::black;
    QSizeF Size{2, 2};
    PenTipShape PenTip = PenTipShape::Circle;
    bool IgnorePressure = false;
    bool IgnoreTilt = true;
    bool FitToCurve = true;
    bool DrawAsHighlighter = false;

    friend bool operator==(const InkDrawingAttributes&, const InkDrawingAttributes&) = default;
};

} // namespace mq::platform
