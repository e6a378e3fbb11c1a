/*
 * Lays a translucent veil with a turning arc and an optional header over a parent widget while it
 * is busy. SetIsBusy shows the veil and starts a timer, or stops and hides both; each tick runs
 * Advance, which moves the angle and requests a repaint that paintEvent draws from it. An event
 * filter on the parent keeps the veil at the parent's size.
 */
#include "platform/ui/BusyIndicator.h"

#include "platform/input/PointerEvents.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace mq::platform {

namespace {
constexpr int FrameMilliseconds = 33;
// 360 / 12 gives 30 steps, so a full turn takes about 30 * 33 = 990 ms.
constexpr int DegreesPerFrame = 12;
constexpr int ArcDiameter = 48;
constexpr int ArcWidth = 5;
constexpr int TextGap = 12;
} // namespace

BusyIndicator::BusyIndicator(QWidget* covered) : QWidget(covered) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    _timer.setInterval(FrameMilliseconds);
    connect(&_timer, &QTimer::timeout, this, &BusyIndicator::Advance);
    if (covered) {
        setGeometry(covered->rect());
        covered->installEventFilter(this);
    }
    // An explicit hide keeps Qt from showing this child along with its parent.
    hide();
}

void BusyIndicator::SetHeader(const QString& header) {
    if (header == _header)
        return;
    _header = header;
    update();
}

void BusyIndicator::SetIsBusy(bool busy) {
    // Calls are not counted: one false ends the busy state however many times true was set.
    if (busy == _isBusy)
        return;
    _isBusy = busy;
    if (busy) {
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        // Over everything the covered widget holds, including children added since.
        raise();
        show();
        _timer.start();
    } else {
        _timer.stop();
        hide();
    }
}

void BusyIndicator::Advance() {
    _angle = (_angle + DegreesPerFrame) % 360;
    update();
}

bool BusyIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool BusyIndicator::event(QEvent* event) {
    // Pointer input stops here: an ignored event would go on to the covered widget.
    if (IsPointerEvent(event->type())) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(255, 255, 255, 96));

    const QFontMetrics metrics(font());
    // Without a header the arc alone is centred; with a 16 px font in a 200 px high widget,
    // textHeight is 28 and top is (200 - 48 - 28) / 2 = 62.
    const int textHeight = _header.isEmpty() ? 0 : metrics.height() + TextGap;
    const int top = (height() - ArcDiameter - textHeight) / 2;
    const QRectF arc((width() - ArcDiameter) / 2.0, top, ArcDiameter, ArcDiameter);
    // The pen straddles its path, so insetting by half its width keeps the stroke inside the 48 px
    // box.
    const QRectF ring = arc.adjusted(ArcWidth / 2.0, ArcWidth / 2.0, -ArcWidth / 2.0, -ArcWidth / 2.0);
    QColor track = palette().color(QPalette::Highlight);
    track.setAlpha(60);
    painter.setPen(QPen(track, ArcWidth));
    painter.drawEllipse(ring);
    painter.setPen(QPen(palette().color(QPalette::Highlight), ArcWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, -_angle * 16, 270 * 16);

    if (!_header.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect text(0, top + ArcDiameter + TextGap, width(), metrics.height());
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, _header);
    }
}

} // namespace mq::platform
