#pragma once

#include "platform/ui/UIElement.h"

#include <QPointer>
#include <memory>

namespace mq::platform {

class InkPresenter;

// A page-sized surface (page units, 1920 x 1080 unless resized) that collects
// ink through its presenter. It holds, bottom to top, whatever the app puts
// in it (the dry ink control), the presenter's own dry ink, the wet ink and
// the stencil layer. It is hit over its whole area, background or not, except
// by pointers whose device its presenter does not take: those reach the
// elements beneath, unless a stencil on it is under them.
//
// The presenter sees the input of the PageView showing the canvas: the canvas
// attaches itself whenever it enters a scene a PageView shows, and
// AttachToView chooses a view explicitly until the canvas changes scene again.
class InkCanvas : public UIElement {
    Q_OBJECT
public:
    explicit InkCanvas(QGraphicsItem* parent = nullptr);
    ~InkCanvas() override;

    platform::InkPresenter& InkPresenter() const { return *_presenter; }

    void AttachToView(PageView* view);
    PageView* AttachedView() const;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    bool HitTestCore(QPointF localPosition) const override;
    bool PassesPointerThrough(const PointerPoint& point) const override;

private:
    std::unique_ptr<platform::InkPresenter> _presenter;
    QPointer<PageView> _view;
};

} // namespace mq::platform
