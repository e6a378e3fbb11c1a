#pragma once

#include "platform/ui/InkStencilBase.h"

namespace mq::platform {

// A straight edge over the ink: a translucent band with centimetre marks
// along its top edge. Strokes started just outside either long edge run
// along that edge's line. In its own coordinates the band extends from the
// origin, its top-left end: its length along x, its width down y. So a
// placement at the page's corner shows it from there onto the page.
class InkPresenterRuler : public InkStencilBase {
    Q_OBJECT
public:
    static constexpr double PageUnitsPerCentimetre = 96 / 2.54;
    // Where the scale's zero lies inside the left end.
    static constexpr double ScaleInset = 10;

    explicit InkPresenterRuler(InkStencilHost& host);

    // Length along the scale and Width across it. As an element the ruler
    // reports its band as Width x Height = Length x Width. A new size keeps
    // the top-left end where it is.
    double Length() const { return _length; }
    void SetLength(double length);
    double Width() const { return _width; }
    void SetWidth(double width);

    // The page point on the marked edge where the scale reads this many centimetres.
    QPointF MarkPosition(double centimetres) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    std::unique_ptr<InkStencilGuide> GuideFor(QPointF localStart, QPointF pageStart) const override;
    bool HitTestCore(QPointF localPosition) const override;

private:
    QRectF Body() const { return {0, 0, _length, _width}; }
    void Resize(double length, double width);

    double _length = 1000;
    double _width = 100;
};

} // namespace mq::platform
