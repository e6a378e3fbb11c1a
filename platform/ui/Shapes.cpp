/*
 * Draws and hit tests outlines that have an optional fill and an optional stroke. Painting, bounds
 * and hit testing start from the path a subclass builds in Geometry(), made anew at each call.
 * Setters therefore only store a value and tell the scene that bounds or pixels change.
 */
#include "platform/ui/Shapes.h"

#include <QPainter>
#include <QPainterPathStroker>

namespace mq::platform {

namespace {
QColor ColorOf(const SolidColorBrush& brush) {
    QColor color = brush.Color;
    // Brush opacity multiplies the colour's own alpha: 0.5 with an opacity of 0.5 paints at 0.25.
    color.setAlphaF(float(color.alphaF() * brush.Opacity));
    return color;
}
} // namespace

Shape::Shape(QGraphicsItem* parent) : UIElement(parent) {}

void Shape::SetFill(std::optional<SolidColorBrush> fill) {
    _fill = fill;
    update();
}

void Shape::SetStroke(std::optional<SolidColorBrush> stroke) {
    // This must run before _stroke changes, because the scene still needs the old bounds to
    // repaint them.
    GeometryChanged();
    _stroke = stroke;
}

void Shape::SetStrokeThickness(double thickness) {
    GeometryChanged();
    _strokeThickness = std::max(0.0, thickness);
}

void Shape::GeometryChanged() {
    prepareGeometryChange();
}

QPainterPath Shape::StrokeOutline() const {
    QPainterPathStroker stroker;
    stroker.setWidth(_strokeThickness);
    // Cap and join match the pen in paint(), so bounds and hits agree with the drawn stroke.
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(Geometry());
}

QRectF Shape::boundingRect() const {
    const QRectF own = UIElement::boundingRect();
    if (!_stroke || _strokeThickness <= 0)
        return own | Geometry().boundingRect();
    return own | StrokeOutline().boundingRect();
}

void Shape::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    PaintBackground(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = Geometry();
    if (_fill)
        painter->fillPath(path, ColorOf(*_fill));
    if (_stroke && _strokeThickness > 0) {
        QPen pen(ColorOf(*_stroke), _strokeThickness, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter->strokePath(path, pen);
    }
}

bool Shape::HitTestCore(QPointF localPosition) const {
    if (UIElement::HitTestCore(localPosition))
        return true;
    const QPainterPath path = Geometry();
    if (_fill && path.contains(localPosition))
        return true;
    return _stroke && _strokeThickness > 0 && StrokeOutline().contains(localPosition);
}

Ellipse::Ellipse(QGraphicsItem* parent) : Shape(parent) {}

QPainterPath Ellipse::Geometry() const {
    // The stroke stays inside Width x Height, as the platform draws it.
    const double inset = Stroke() ? StrokeThickness() / 2 : 0;
    QPainterPath path;
    const QRectF bounds = QRectF(0, 0, Width(), Height()).adjusted(inset, inset, -inset, -inset);
    // With a width of 8 and a stroke of 10 the inset is 5 and the width -2, so the path stays
    // empty.
    if (bounds.isValid())
        path.addEllipse(bounds);
    return path;
}

Polyline::Polyline(QGraphicsItem* parent) : Shape(parent) {}

void Polyline::SetPoints(const QPolygonF& points) {
    GeometryChanged();
    _points = points;
}

QPainterPath Polyline::Geometry() const {
    QPainterPath path;
    if (_points.isEmpty())
        return path;
    // The path stays open: no stroke joins the last point to the first, though a fill closes it
    // implicitly.
    path.addPolygon(_points);
    return path;
}

} // namespace mq::platform
