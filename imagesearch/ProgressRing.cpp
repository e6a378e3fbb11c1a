#include "imagesearch/ProgressRing.h"

#include <QPainter>
#include <algorithm>

namespace mq::BingImageSearch {

namespace {
constexpr int FrameMilliseconds = 33;
constexpr int DegreesPerFrame = 12;
} // namespace

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer.setInterval(FrameMilliseconds);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + DegreesPerFrame) % 360;
        update();
    });
    hide();
}

void ProgressRing::SetIsActive(bool active) {
    if (active == IsActive())
        return;
    if (active) {
        _timer.start();
        show();
    } else {
        _timer.stop();
        hide();
    }
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double pen = std::max(2.0, side / 8);
    const QRectF ring((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    painter.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, -_angle * 16, 270 * 16);
}

} // namespace mq::BingImageSearch
