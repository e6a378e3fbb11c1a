#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace mq::platform {

// The scroll viewer of any scroll area (a list, a grid view): its offsets
// and viewport as the platform reports them, ChangeView, and the view-change
// events. It reads and moves the area's scroll bars, so scrolling by any
// other means (panning, the wheel, a scroll bar) is reported too. One per
// area, made on first ask and owned by the area.
class ScrollViewer : public QObject {
    Q_OBJECT
public:
    // How long an animated ChangeView takes.
    static constexpr int AnimationDurationMs = 150;

    // The scroll viewer of the area; null for a null area.
    static ScrollViewer* Of(QAbstractScrollArea* area);

    QAbstractScrollArea* Area() const { return _area; }

    // How far the content is scrolled, in viewport pixels from its start.
    double HorizontalOffset() const;
    double VerticalOffset() const;
    double ViewportWidth() const;
    double ViewportHeight() const;
    // How far the content can be scrolled in each direction.
    double ScrollableWidth() const;
    double ScrollableHeight() const;
    // The area does not zoom: always 1.
    float ZoomFactor() const { return 1.0f; }

    // Scrolls to the offsets, clamped to the scrollable extent; an absent
    // value keeps the current one. The area does not zoom, so the zoom
    // factor is ignored. With animation the view glides there and reports
    // intermediate changes on the way; a new call takes over from wherever
    // the last one has got to. False, changing nothing, for an offset that
    // is not a finite number.
    bool ChangeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset,
                    std::optional<float> zoomFactor, bool disableAnimation = false);
    bool IsAnimating() const;

    // While a contact pans the area, its changes are intermediate; the end
    // of the pan reports the final view.
    void SetIsManipulating(bool manipulating);
    bool IsManipulating() const { return _manipulating; }

signals:
    // As each change of the offsets is made, before its ViewChanged.
    void ViewChanging();
    // After each change of the offsets or of the scrollable extent;
    // intermediate while an animation or a pan goes on.
    void ViewChanged(bool isIntermediate);

private:
    explicit ScrollViewer(QAbstractScrollArea* area);
    void OffsetChanged();
    void ExtentChanged();
    void ReportFinal();

    QPointer<QAbstractScrollArea> _area;
    QVariantAnimation* _animation = nullptr;
    bool _manipulating = false;
    // Offsets set by the animation itself, not by someone else.
    bool _stepping = false;
};

} // namespace mq::platform
