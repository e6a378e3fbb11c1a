#pragma once

#include "platform/ui/UIElement.h"

#include <QPainterPath>
#include <QPolygonF>

namespace mq::platform {

// What Ellipse and Polyline share: a fill and a stroke, each hit only where it is painted.
class Shape : public UIElement {
    Q_OBJECT
public:
    explicit Shape(QGraphicsItem* parent = nullptr);

    std::optional<SolidColorBrush> Fill() const { return _fill; }
    void SetFill(std::optional<SolidColorBrush> fill);
    std::optional<SolidColorBrush> Stroke() const { return _stroke; }
    void SetStroke(std::optional<SolidColorBrush> stroke);
    double StrokeThickness() const { return _strokeThickness; }
    void SetStrokeThickness(double thickness);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // The outline in local coordinates.
    virtual QPainterPath Geometry() const = 0;
    bool HitTestCore(QPointF localPosition) const override;
    void GeometryChanged();

private:
    QPainterPath StrokeOutline() const;

    std::optional<SolidColorBrush> _fill;
    std::optional<SolidColorBrush> _stroke;
    double _strokeThickness = 1;
};

// An ellipse filling Width x Height, its stroke drawn inside the bounds.
class Ellipse : public Shape {
    Q_OBJECT
public:
    explicit Ellipse(QGraphicsItem* parent = nullptr);

protected:
    QPainterPath Geometry() const override;
    void OnSizeChanged() override { GeometryChanged(); }
};

// Connected line segments through Points, in local coordinates. A fill, if
// any, fills the polygon the points enclose.
class Polyline : public Shape {
    Q_OBJECT
public:
    explicit Polyline(QGraphicsItem* parent = nullptr);

    QPolygonF Points() const { return _points; }
    void SetPoints(const QPolygonF& points);

protected:
    QPainterPath Geometry() const override;

private:
    QPolygonF _points;
};

} // namespace mq::platform
