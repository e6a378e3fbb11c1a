/*
 * Builds each glyph as a fresh QPainterPath from fixed coordinates, y growing downwards. The
 * points keep between 2 and 22 in both directions, which leaves the stroke some room inside the
 * box. Many subpaths are open lines, so the paths suit stroking: a fill would close them and cover
 * the gaps.
 */
#include "platform/ui/Glyphs.h"

#include <QRectF>

namespace mq::platform::Glyphs {

// The blades are mirrored about x = 12 and cross there, at a height of about 10.8.
QPainterPath Scissors() {
    QPainterPath path;
    path.addEllipse(QPointF(7, 18), 3, 3);
    path.addEllipse(QPointF(17, 18), 3, 3);
    path.moveTo(9, 15.5);
    path.lineTo(17, 3);
    path.moveTo(15, 15.5);
    path.lineTo(7, 3);
    return path;
}

// The back sheet's line starts on the front sheet's top edge (y = 7) and ends on its right edge (x
// = 16), so moving the front rectangle means moving those two ends.
QPainterPath Copy() {
    QPainterPath path;
    path.moveTo(8, 7);
    path.lineTo(8, 3);
    path.lineTo(20, 3);
    path.lineTo(20, 17);
    path.lineTo(16, 17);
    path.addRoundedRect(QRectF(4, 7, 12, 14), 1.5, 1.5);
    return path;
}

QPainterPath Trash() {
    QPainterPath path;
    path.moveTo(4, 6);
    path.lineTo(20, 6);
    path.moveTo(9, 6);
    path.lineTo(9, 3);
    path.lineTo(15, 3);
    path.lineTo(15, 6);
    path.moveTo(6, 6);
    path.lineTo(7, 21);
    path.lineTo(17, 21);
    path.lineTo(18, 6);
    path.moveTo(10, 10);
    path.lineTo(10, 17);
    path.moveTo(14, 10);
    path.lineTo(14, 17);
    return path;
}

QPainterPath Duplicate() {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 3, 12, 12), 1.5, 1.5);
    path.addRoundedRect(QRectF(9, 9, 12, 12), 1.5, 1.5);
    return path;
}

QPainterPath CropFrame() {
    QPainterPath path;
    path.moveTo(7, 2);
    path.lineTo(7, 17);
    path.lineTo(22, 17);
    path.moveTo(2, 7);
    path.lineTo(17, 7);
    path.lineTo(17, 22);
    return path;
}

QPainterPath Check() {
    QPainterPath path;
    path.moveTo(4, 13);
    path.lineTo(10, 19);
    path.lineTo(20, 5);
    return path;
}

QPainterPath Cross() {
    QPainterPath path;
    path.moveTo(5, 5);
    path.lineTo(19, 19);
    path.moveTo(19, 5);
    path.lineTo(5, 19);
    return path;
}

QPainterPath Pencil() {
    QPainterPath path;
    path.moveTo(4, 20);
    path.lineTo(5, 15);
    path.lineTo(16, 4);
    path.lineTo(20, 8);
    path.lineTo(9, 19);
    path.closeSubpath();
    return path;
}

// Qt measures arc angles counter-clockwise from three o'clock, so the negative sweep runs
// clockwise, from 150 to -120 degrees. The other branch is the same drawing mirrored about x = 12
// (150 becomes 30, 19 becomes 5); change both together.
QPainterPath Turn(bool clockwise) {
    QPainterPath path;
    const QRectF circle(5, 5, 14, 14);
    if (clockwise) {
        // Without this move, arcTo would first draw a line from the path's origin to the start of
        // the arc.
        path.arcMoveTo(circle, 150);
        path.arcTo(circle, 150, -270);
        path.moveTo(19, 5);
        path.lineTo(19, 10);
        path.lineTo(14, 10);
    } else {
        path.arcMoveTo(circle, 30);
        path.arcTo(circle, 30, 270);
        path.moveTo(5, 5);
        path.lineTo(5, 10);
        path.lineTo(10, 10);
    }
    return path;
}

} // namespace mq::platform::Glyphs
