/*
 * Draws a translucent disc with a degree scale and bends strokes that begin at or just outside its
 * rim onto that rim. GuideFor receives a stroke's start twice: the local position decides whether
 * the rim captures it, and the page position gives the ArcGuide its starting direction. The guide
 * holds its own centre and radius in page units, so a stroke keeps its circle even if the
 * protractor moves meanwhile. Hit testing, bounds and painting work around the local origin, and
 * Transform() carries results to the page.
 */
#include "platform/ui/InkPresenterProtractor.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QtMath>
#include <cmath>

namespace mq::platform {

namespace {
// Every point goes to the rim along its ray from the centre; the centre
// itself, which has no ray, goes the way the stroke started.
class ArcGuide : public InkStencilGuide {
public:
    ArcGuide(QPointF center, double radius, QPointF start) : _center(center), _radius(radius) {
        const double distance = QLineF(center, start).length();
        // A start exactly on the centre has no direction to normalise, so the positive x axis
        // stands in.
        _startDirection = distance > 0 ? (start - center) / distance : QPointF(1, 0);
    }

    QPointF Constrain(QPointF pagePoint) const override {
        const QPointF offset = pagePoint - _center;
        const double distance = std::hypot(offset.x(), offset.y());
        // With centre (100, 100) and radius 200, the point (130, 140) has offset (30, 40) and
        // distance 50, so direction (0.6, 0.8) puts it at (220, 260).
        const QPointF direction = distance > 1e-9 ? offset / distance : _startDirection;
        return _center + direction * _radius;
    }

private:
    QPointF _center;
    double _radius;
    QPointF _startDirection;
};

constexpr double DegreeMark = 8;
constexpr double FiveDegreeMark = 12;
constexpr double TenDegreeMark = 18;
constexpr double LabelHeight = 11;
} // namespace

InkPresenterProtractor::InkPresenterProtractor(InkStencilHost& host) : InkStencilBase(host) {
    setObjectName(QStringLiteral("InkPresenterProtractor"));
    SetRadius(_radius);
}

void InkPresenterProtractor::SetRadius(double radius) {
    // Must come before _radius changes, because boundingRect is computed from it and the scene
    // still indexes the old rectangle.
    prepareGeometryChange();
    _radius = std::max(0.0, radius);
    UIElement::SetWidth(2 * _radius);
    UIElement::SetHeight(2 * _radius);
    // Comes after the size setters, since it restores the placement they disturb.
    ShapeChanged();
}

QPointF InkPresenterProtractor::MarkPosition(double degrees) const {
    const double a = qDegreesToRadians(degrees);
    // Local y grows downwards, so the sine is negated: at radius 200, 90 degrees is (0, -200), the
    // top.
    return Transform().map(QPointF(_radius * std::cos(a), -_radius * std::sin(a)));
}

std::unique_ptr<InkStencilGuide> InkPresenterProtractor::GuideFor(QPointF localStart, QPointF pageStart) const {
    const double distance = std::hypot(localStart.x(), localStart.y());
    // A start exactly on the rim is still guided; one inside the disc stays free.
    if (distance < _radius || distance > _radius + GuideReach)
        return nullptr;
    // The rim's radius in page units: the placement is rigid, but a scaled one still lines up.
    const double pageRadius = _radius * std::sqrt(std::abs(Transform().determinant()));
    // A uniform scale of 2 has determinant 4, whose root turns a radius of 200 into 400.
    return std::make_unique<ArcGuide>(Center(), pageRadius, pageStart);
}

bool InkPresenterProtractor::HitTestCore(QPointF localPosition) const {
    return std::hypot(localPosition.x(), localPosition.y()) < _radius;
}

QRectF InkPresenterProtractor::boundingRect() const {
    return QRectF(-_radius, -_radius, 2 * _radius, 2 * _radius).adjusted(-1, -1, 1, 1);
}

void InkPresenterProtractor::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(QPen(QColor(90, 90, 90), 1));
    painter->setBrush(QColor(225, 225, 225, 178));
    painter->drawEllipse(QPointF(0, 0), _radius, _radius);

    painter->setPen(QPen(QColor(30, 30, 30), 1, Qt::SolidLine, Qt::FlatCap));
    // The zero line and the centre, to set the protractor on a vertex.
    painter->drawLine(QPointF(-_radius + TenDegreeMark, 0), QPointF(_radius - TenDegreeMark, 0));
    painter->drawLine(QPointF(0, -6), QPointF(0, 6));

    QFont font = painter->font();
    font.setPixelSize(static_cast<int>(LabelHeight));
    painter->setFont(font);
    for (int degree = 0; degree < 360; ++degree) {
        // Tens are tested first because they also divide by 5: 30 gets 18, 35 gets 12 and 37 gets
        // 8.
        const double mark = degree % 10 == 0 ? TenDegreeMark : degree % 5 == 0 ? FiveDegreeMark : DegreeMark;
        painter->save();
        // Degrees run anticlockwise on screen; the painter turns clockwise.
        painter->rotate(-degree);
        painter->drawLine(QPointF(_radius - mark, 0), QPointF(_radius, 0));
        painter->restore();
        // Discs of radius 47 or less show marks without numbers.
        if (degree % 10 == 0 && _radius > 2 * TenDegreeMark + LabelHeight) {
            painter->save();
            // Labels read upright from outside the rim.
            painter->rotate(90 - degree);
            // At radius 200 the label's top is at -180, two units inside the mark's inner end.
            const double labelTop = -(_radius - TenDegreeMark - 2);
            painter->drawText(QRectF(-20, labelTop, 40, LabelHeight + 4), Qt::AlignHCenter | Qt::AlignTop,
                              QString::number(degree));
            painter->restore();
        }
    }
    painter->restore();
}

} // namespace mq::platform
