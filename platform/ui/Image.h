#pragma once

#include "platform/ui/UIElement.h"

#include <QImage>

namespace mq::platform {

// Shows its source stretched to Width x Height; the whole rectangle is hit
// while there is a source to show.
class Image : public UIElement {
    Q_OBJECT
public:
    explicit Image(QGraphicsItem* parent = nullptr);

    QImage Source() const { return _source; }
    void SetSource(const QImage& source);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    bool HitTestCore(QPointF localPosition) const override;

private:
    QImage _source;
};

} // namespace mq::platform
