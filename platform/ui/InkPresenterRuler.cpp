/*
 * Draws the ruler band with its centimetre scale and steers strokes that start near its long
 * edges. Length and width pass through one resize step, which keeps the graphics item, the element
 * size and the placement in step. A stroke start arrives in local coordinates, is measured against
 * the nearer long edge, and may yield a guide holding that edge in page units. Painting and hit
 * testing both work from the same body rectangle.
 */
#include "platform/ui/InkPresenterRuler.h"

#include "platform/ui/PageView.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <cmath>

namespace mq::platform {

namespace {
// Every point goes to its foot on the infinite line through an edge, so the
// ink runs along the edge and on past its ends.
class EdgeGuide : public InkStencilGuide {
public:
    EdgeGuide(QPointF a, QPointF b) : _a(a), _direction(b - a) {}

    QPointF Constrain(QPointF pagePoint) const override {
        // With a at (0, 100) and b at (1000, 100), the point (1200, 130) gives 1200000 / 1000000 =
        // 1.2 and lands on (1200, 100), past b. A ruler of zero length has no direction, so the
        // points then collapse onto a instead of dividing by zero.
        const double lengthSquared = QPointF::dotProduct(_direction, _direction);
        if (lengthSquared == 0)
            return _a;
        return _a + _direction * (QPointF::dotProduct(pagePoint - _a, _direction) / lengthSquared);
    }

private:
    QPointF _a;
    QPointF _direction;
};

constexpr double MillimetreMark = 6;
constexpr double HalfCentimetreMark = 10;
constexpr double CentimetreMark = 15;
constexpr double FiveCentimetreMark = 20;
constexpr double TenCentimetreMark = 26;
constexpr double LabelHeight = 11;
} // namespace

InkPresenterRuler::InkPresenterRuler(InkStencilHost& host) : InkStencilBase(host) {
    setObjectName(QStringLiteral("InkPresenterRuler"));
    Resize(_length, _width);
    // Until it is placed, its middle lies on the page's centre, as the protractor's does.
    SetTransform(
        QTransform::fromTranslate(PageView::PageWidth / 2 - _length / 2, PageView::PageHeight / 2 - _width / 2));
}

void InkPresenterRuler::SetLength(double length) {
    Resize(length, _width);
}

void InkPresenterRuler::SetWidth(double width) {
    Resize(_length, width);
}

void InkPresenterRuler::Resize(double length, double width) {
    // Must come before the fields change, because boundingRect() is computed from them. Negative
    // sizes become 0.
    prepareGeometryChange();
    _length = std::max(0.0, length);
    _width = std::max(0.0, width);
    // The element's own size reports the band's, for anyone laying it out as an element.
    UIElement::SetWidth(_length);
    // The base's setter is named explicitly: the ruler's own SetWidth would come back into Resize.
    UIElement::SetHeight(_width);
    ShapeChanged();
}

QPointF InkPresenterRuler::MarkPosition(double centimetres) const {
    return Transform().map(QPointF(ScaleInset + centimetres * PageUnitsPerCentimetre, 0));
}

std::unique_ptr<InkStencilGuide> InkPresenterRuler::GuideFor(QPointF localStart, QPointF) const {
    // The hit test is strict, so a start exactly on the edge is not inside and can still get a
    // guide.
    if (HitTestCore(localStart))
        return nullptr;
    // Beyond either end, the distance to that end counts too.
    const double along = std::max({0.0, -localStart.x(), localStart.x() - _length});
    // A start exactly at mid-width counts towards the bottom edge.
    const double edgeY = localStart.y() < _width / 2 ? 0 : _width;
    const double across = std::abs(localStart.y() - edgeY);
    // With the default size, a start at (1010, 115) is hypot(10, 15), about 18, from the corner
    // and is guided; (1015, 115) is about 21 away and stays free.
    if (std::hypot(along, across) > GuideReach)
        return nullptr;
    return std::make_unique<EdgeGuide>(Transform().map(QPointF(0, edgeY)), Transform().map(QPointF(_length, edgeY)));
}

bool InkPresenterRuler::HitTestCore(QPointF localPosition) const {
    const QRectF body = Body();
    return localPosition.x() > body.left() && localPosition.x() < body.right() && localPosition.y() > body.top() &&
           localPosition.y() < body.bottom();
}

QRectF InkPresenterRuler::boundingRect() const {
    // The outline is one unit wide and centred on the body's border, so it paints outside the
    // body.
    return Body().adjusted(-1, -1, 1, 1);
}

void InkPresenterRuler::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF body = Body();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(QPen(QColor(90, 90, 90), 1));
    painter->setBrush(QColor(225, 225, 225, 178));
    painter->drawRect(body);

    painter->setPen(QPen(QColor(30, 30, 30), 1, Qt::SolidLine, Qt::FlatCap));
    QFont font = painter->font();
    font.setPixelSize(static_cast<int>(LabelHeight));
    painter->setFont(font);
    const double zero = body.left() + ScaleInset;
    // The default length gives (1000 - 10) / 37.8 * 10, floored to 261 marks after zero. A band
    // shorter than the inset gives a negative count and no marks.
    const int millimetres = static_cast<int>(std::floor((body.width() - ScaleInset) / PageUnitsPerCentimetre * 10));
    for (int mm = 0; mm <= millimetres; ++mm) {
        const double x = zero + mm * PageUnitsPerCentimetre / 10;
        if (x >= body.right())
            break;
        // The coarsest step is tested first, since 100 also divides by 50, 10 and 5.
        double mark = MillimetreMark;
        if (mm % 100 == 0)
            mark = TenCentimetreMark;
        else if (mm % 50 == 0)
            mark = FiveCentimetreMark;
        else if (mm % 10 == 0)
            mark = CentimetreMark;
        else if (mm % 5 == 0)
            mark = HalfCentimetreMark;
        painter->drawLine(QPointF(x, body.top()), QPointF(x, body.top() + mark));
        if (mm % 10 == 0) {
            const QRectF label(x - 20, body.top() + TenCentimetreMark + 2, 40, LabelHeight + 4);
            painter->drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(mm / 10));
        }
    }
    painter->restore();
}

} // namespace mq::platform
