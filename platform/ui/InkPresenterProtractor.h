#pragma once

#include "platform/ui/InkStencilBase.h"

namespace mq::platform {

// A round protractor over the ink: a translucent disc with degree marks
// around its rim. Strokes started just outside the rim run along its circle.
// In its own coordinates the disc is centred on the origin; degrees count
// anticlockwise from the local x axis.
class InkPresenterProtractor : public InkStencilBase {
    Q_OBJECT
public:
    explicit InkPresenterProtractor(InkStencilHost& host);

    double Radius() const { return _radius; }
    void SetRadius(double radius);
    // The centre in page units.
    QPointF Center() const { return Transform().map(QPointF(0, 0)); }

    // The page point on the rim where the scale reads these degrees.
    QPointF MarkPosition(double degrees) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    std::unique_ptr<InkStencilGuide> GuideFor(QPointF localStart, QPointF pageStart) const override;
    bool HitTestCore(QPointF localPosition) const override;
    // The wheel turns the scale in place.
    QPointF WheelPivot(QPointF) const override { return Center(); }

private:
    double _radius = 200;
};

} // namespace mq::platform
