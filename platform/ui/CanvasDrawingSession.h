#pragma once

#include "platform/ink/InkStroke.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QPointer>
#include <QRect>

namespace mq::platform {

class CanvasVirtualControl;

// Drawing into a region of a CanvasVirtualControl, in page units. The region
// starts transparent; what is drawn outside it is cut off. The control takes
// the pixels when the session is destroyed; a session outliving its control,
// or a change of the control's scale or size, drops them.
class CanvasDrawingSession {
public:
    ~CanvasDrawingSession();
    CanvasDrawingSession(const CanvasDrawingSession&) = delete;
    CanvasDrawingSession& operator=(const CanvasDrawingSession&) = delete;

    QPainter& Painter() { return _painter; }
    // Fills the whole region with the colour (replacing, not blending).
    void Clear(QColor color);
    // Draws the strokes (page units) with the one stroke renderer.
    void DrawInk(const QList<InkStrokePtr>& strokes);
    // Draws the image with its top-left at the point; the image counts as
    // 96 dpi, so it covers its pixel size in page units.
    void DrawImage(const QImage& image, QPointF topLeft = QPointF());

private:
    friend class CanvasVirtualControl;
    CanvasDrawingSession(CanvasVirtualControl* control, QRect pixelRect, double scale, quint64 grid);
    // Replaces the transparent start with these pixels (the region's size).
    void SetStartPixels(const QImage& pixels);

    QPointer<CanvasVirtualControl> _control;
    QRect _pixelRect;
    quint64 _grid;
    QImage _pixels;
    QPainter _painter;
};

} // namespace mq::platform
