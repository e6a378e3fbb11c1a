#pragma once

#include "platform/input/PointerPoint.h"

#include <QObject>
#include <QRectF>

namespace mq::platform {

class InkPresenter;

struct CoreInkIndependentPointerEventArgs {
    // Position and contact rectangle in the ink canvas's coordinates (page units).
    PointerPoint CurrentPoint;
    quint32 PointerId = 0;
    platform::PointerDeviceType PointerDeviceType = platform::PointerDeviceType::Mouse;
    QRectF ContactRect;
    bool Handled = false;
};

// Sees each contact of the presenter's enabled devices over its canvas before
// the presenter routes it, on the UI thread, so what a listener changes (the
// pen size, say) applies to that very contact. A listener that sets Handled on
// PointerPressing takes the contact away from the presenter: it is neither
// inked nor reported, and no element gets it, up to its release.
class CoreInkIndependentInputSource : public QObject {
    Q_OBJECT
public:
    // Owned by the presenter; a presenter can have several.
    static CoreInkIndependentInputSource* Create(InkPresenter& presenter);

    platform::InkPresenter& InkPresenter() const { return _presenter; }

signals:
    void PointerEntering(mq::platform::CoreInkIndependentInputSource* sender,
                         mq::platform::CoreInkIndependentPointerEventArgs& args);
    void PointerPressing(mq::platform::CoreInkIndependentInputSource* sender,
                         mq::platform::CoreInkIndependentPointerEventArgs& args);
    void PointerExiting(mq::platform::CoreInkIndependentInputSource* sender,
                        mq::platform::CoreInkIndependentPointerEventArgs& args);

private:
    explicit CoreInkIndependentInputSource(platform::InkPresenter& presenter);

    platform::InkPresenter& _presenter;
};

} // namespace mq::platform
